// The soil part of the storage content file: what the writer puts in it,
// where (anew or behind the routing part of the same run), what the reader
// takes back and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "soil/storagefile.h"
#include "soil_fixture.h"

namespace {

using soiltest::ND;
using soiltest::Rows;
using soiltest::Sections;

TEST(StoredValue, MatchesWithinARelativeToleranceOfTheStoredValue) {
    // The allowed difference is 1e-5 of the stored value: for 20 that is 0.0002, so 20.0002 passes
    // and 20.0003 does not. It has to use the magnitude, or the negative value -5 would never
    // match. A stored 0 leaves no room at all, and even 1e-30 is refused.
    const struct {
        double stored, current;
        bool match;
    } cases[] = {
        {0, 0, true},         {0, 1e-30, false},    {20, 20, true},
        {20, 20.0002, true},  // 1e-5 relative
        {20, 20.0003, false}, {-5, -5.00004, true}, {1, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredValueMatches(c.stored, c.current), c.match) << c.stored << " " << c.current;
}

TEST(ZoneStateLine, IsTakenOnlyForItsZone) {
    float qd = 0, qbb = 0, sd = 0;
    EXPECT_TRUE(ParseZoneStateLine("1.5 0.25 48.125 (QD/QBB/SDmean[3])\n", 3, qd, qbb, sd));
    EXPECT_FLOAT_EQ(qd, 1.5f);
    EXPECT_FLOAT_EQ(qbb, 0.25f);
    EXPECT_FLOAT_EQ(sd, 48.125f);
    EXPECT_FALSE(ParseZoneStateLine("1.5 0.25 48.125 (QD/QBB/SDmean[3])\n", 4, qd, qbb, sd));
    // This is the header line of the next zone's queue. When a file has no state line, the reader
    // meets this line in its place and must not take its numbers for a zone state.
    EXPECT_FALSE(ParseZoneStateLine("4 2 (zone 4 and maxzeit)\n", 4, qd, qbb, sd));
}

// Two zones (codes 3 and 7) with flow times, so that the queues hold water.
class StorageFile : public soiltest::SoilBasin {
protected:
    void SetUp() override {
        SoilBasin::SetUp();
        // The same rows serve for both grids of the basin, so every zone is uniform and the codes
        // 3 and 7 become zones 1 and 2.
        Basin(gridtest::TwoZoneRows(), gridtest::TwoZoneRows());
        Add("flow_times", FlowTimes());
        Set("precipitation", gridtest::Filled(4, 5, 30));
    }
    static Rows FlowTimes() {
        // Seconds per cell. The longest time in zone 3 is 10000 s, or 2.8 steps of 60 minutes,
        // which gives the 3 classes that the writer test expects for zone 1.
        return {{1, 1, 3600, 7200, 1},
                {1, 60, 3600, 7200, 10000},
                {3600, 3600, 60, 7000, 1},
                {1, 1, 1, 100, 1}};
    }
    // Builds the soil model again on the same basin: the flow times in
    // seconds again (the set-up turned them into classes in place).
    Module Again(const Sections& s, int* status = nullptr) {
        Set("flow_times", FlowTimes());
        return Make(s, status);
    }
    int StatusAgain(const Sections& s) {
        int status = -1;
        // The returned module is a temporary and is released at the end of this statement; only
        // the status outlives it.
        Again(s, &status);
        return status;
    }
    static Sections TwoZones(const std::string& stateRead = "0") {
        Sections s;
        s.codeRow = "3 7";
        // Each row holds one parameter with a value for each of the two zones, in the order in
        // which the control file lists them. The first is m in metres, which the storage file
        // shows as 20 and 30 mm.
        s.rows = {"0.02 0.03", "1e-8 1e-8", "1 1",  "1 2",     "5 5", "2 1", "1 1",
                  "0 0",       "0 0",       "10 5", "0.1 0.2", "5 5", "0 0", "0 0"};
        s.stateRead = stateRead;
        return s;
    }
    // A run of `steps` steps that ends with the release (and so the file).
    void RunSteps(Module& m, int steps, int first = 1) {
        // Steps are the hours 1, 2 and so on of 1 January 2002. The storage file is written when
        // the module is released, so a test has to end the module's life before it reads the file.
        for (int i = 0; i < steps; ++i) m->RunTimeStep(first + i, 1, 1, 2002);
    }
};

TEST_F(StorageFile, TheWriterPutsParametersQueuesAndZoneStateWithAllTheirDigits) {
    auto m = Make(TwoZones());
    RunSteps(m, 2);
    // Copied now because the module is gone once the file can be read.
    const float qd = m->QD[2], sd = m->SDmean[2], qdd = m->QDd[2];
    const double queue1 = m->zoneFZT[2].At(1).sx;
    m.reset();
    const std::string text = ReadFileText("storage.qmv");
    // A search that may only match at position 0 tests the beginning of the text. The value 1e-8
    // appears as 9.99999994e-09 because it is held as a float and written with nine digits.
    EXPECT_EQ(
        text.rfind("[soil_model]\n2 (number of subasins)\n3\t7\t(code)\n20\t30\t(m:\trecession "
                   "constant)\n9.99999994e-09\t9.99999994e-09\t(Tkorr:",
                   0),
        0u)
        << text;
    // exp(-60 / 120) and exp(-60 / 60) as floats, nine digits.
    EXPECT_NE(text.find("0.606530666\t0.36787945\t(k_ELS_QI:\trecession constant interflow)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("(SR_Anteil:\tsurface runoff fraction of snowmelt)\n1 3 (zone 1 and "
                        "maxzeit)\n"),
              std::string::npos);
    char line[200];
    std::snprintf(line, sizeof line, "%.9g (QDd[2])\n%.9g 0 %.9g (QD/QBB/SDmean[2])\n\n", qdd, qd,
                  sd);
    EXPECT_NE(text.find(line), std::string::npos) << text << line;
    // The queue holds doubles and is written with 17 digits, the zone state holds floats and is
    // written with 9. These are the digits needed to read the same binary value back, which the
    // warm start test relies on.
    std::snprintf(line, sizeof line, " %.17g 1 ", queue1);
    EXPECT_NE(text.find(line), std::string::npos) << text << line;
}

TEST_F(StorageFile, AWarmStartTakesTheQueuesAndTheZoneStateBack) {
    auto first = Make(TwoZones());
    RunSteps(first, 3);
    const float qd = first->QD[1], sd = first->SDmean[1], qdd = first->QDd[1];
    const double q1 = first->zoneFZT[1].At(1).sx, w2 = first->zoneFZT[1].At(2).RelCellSum;
    first.reset();
    auto second = Again(TwoZones("3"));
    // Compared for exact equality and before any step is run, so the values can only come from the
    // file.
    EXPECT_EQ(second->QD[1], qd);
    EXPECT_EQ(second->SDmean[1], sd);
    EXPECT_EQ(second->QDd[1], qdd);
    EXPECT_EQ(second->zoneFZT[1].At(1).sx, q1);
    EXPECT_EQ(second->zoneFZT[1].At(2).RelCellSum, w2);
}

TEST_F(StorageFile, AWriterCreatesItsFileAnewUnlessRoutingWroteItInThisRun) {
    dir.write("storage.qmv", "[routing_model]\nold routing part\n[soil_model]\nold soil part\n");
    {
        auto m = Make(TwoZones());
        RunSteps(m, 1);
    }
    std::string text = ReadFileText("storage.qmv");
    EXPECT_EQ(text.find("old routing part"), std::string::npos) << "a file of its own: " << text;
    EXPECT_EQ(text.find("old soil part"), std::string::npos);
    EXPECT_EQ(text.rfind("[soil_model]\n", 0), 0u);
    // The writer enters its own file in the list of files written in this run. That is why the
    // list has to be cleared before the second half of the test.
    EXPECT_TRUE(stateFiles.Holds("storage.qmv"));

    // Routing wrote the same file in this run (under another name of it):
    // the soil part goes behind it.
    stateFiles.Clear();
    dir.write("storage.qmv", "[routing_model]\nrouting part of this run\n");
    // The full path and the plain name "storage.qmv" mean the same file. The list has to recognise
    // that, or the soil part would overwrite the routing part.
    stateFiles.Add(dir.file("storage.qmv"));
    {
        auto m = Again(TwoZones());
        RunSteps(m, 1);
    }
    text = ReadFileText("storage.qmv");
    EXPECT_EQ(text.rfind("[routing_model]\nrouting part of this run\n[soil_model]\n2 (number", 0),
              0u)
        << text;
    // The reader skips the routing part.
    auto reader = Again(TwoZones("3"));
    EXPECT_GT(reader->QDd.size(), 2u);
}

TEST_F(StorageFile, AFileThatCannotBeWrittenIsNoSuccess) {
    Sections s = TwoZones();
    // The directory "missing" does not exist, so the file cannot be created.
    s.storageFile = dir.file("missing/storage.qmv");
    auto m = Make(s);
    RunSteps(m, 1);
    // Called by hand so that releaseError can be read while the object still exists.
    m->FreeMemory();
    EXPECT_EQ(m->releaseError, 61);
    EXPECT_NE(
        out.str().find("error writing storage content file " + dir.file("missing/storage.qmv")),
        std::string::npos);
    // Takes the object out of its holder and deletes it directly, so that the holder has nothing
    // left to release.
    delete m.release();
}

TEST_F(StorageFile, TheReaderRefusesAStateOfAnotherBasinOrControlFile) {
    {
        auto m = Make(TwoZones());
        RunSteps(m, 1);
    }
    // Kept as the intact text; the later cases each change one place in it.
    const std::string good = ReadFileText("storage.qmv");
    // m differs: compared in mm.
    Sections s = TwoZones("3");
    s.rows[0] = "0.02 0.031";
    EXPECT_EQ(StatusAgain(s), 71);
    EXPECT_NE(out.str().find("error in storage file content reading m:\nvalue in actual control "
                             "is:   31\nbut value in storage file is: 30\nZelbo throws...\n"),
              std::string::npos)
        << out.str();
    // Another time step: the interflow factor and Pgrenz differ.
    s = TwoZones("3");
    s.dt = "30";
    s.infiltration = "";
    out.str("");
    EXPECT_EQ(StatusAgain(s), 71);
    // Another zone count, another code, another flow-time class count.
    dir.write("storage.qmv", "[soil_model]\n3 (number of subasins)\n");
    out.str("");
    EXPECT_EQ(StatusAgain(TwoZones("3")), 71);
    EXPECT_NE(out.str().find("reading number of subbasins:\nvalue in actual control is:   2\n"),
              std::string::npos);
    // The replaced length must be that of the searched text: "3", tab, "7", tab and "(code)" are
    // 10 characters.
    std::string text = good;
    text.replace(text.find("3\t7\t(code)"), 10, "3\t8\t(code)");
    dir.write("storage.qmv", text);
    EXPECT_EQ(StatusAgain(TwoZones("3")), 71);
    text = good;
    text.replace(text.find("1 3 (zone 1"), 11, "1 4 (zone 1");
    dir.write("storage.qmv", text);
    out.str("");
    EXPECT_EQ(StatusAgain(TwoZones("3")), 71);
    EXPECT_NE(out.str().find("reading maxzeit of actual subbasin"), std::string::npos);
    // A file cut short inside the queues.
    dir.write("storage.qmv", good.substr(0, good.find("(zone 2 and maxzeit)") + 21) + "0.5 1\n");
    out.str("");
    EXPECT_EQ(StatusAgain(TwoZones("3")), 71);
    EXPECT_NE(out.str().find("number of fields for zonal statistics QD"), std::string::npos);
    // No soil part, no file.
    dir.write("storage.qmv", "[routing_model]\n1\n");
    out.str("");
    EXPECT_EQ(StatusAgain(TwoZones("3")), 71);
    EXPECT_NE(out.str().find("error locking for the section soil_model in storage.qmv\n"),
              std::string::npos);
    std::remove("storage.qmv");
    out.str("");
    // A file that cannot be opened gives 61, while one that opens but does not fit gives 71.
    EXPECT_EQ(StatusAgain(TwoZones("3")), 61);
    EXPECT_NE(out.str().find("error opening storage content file storage.qmv\n"),
              std::string::npos);
}

TEST_F(StorageFile, AFileWithoutTheZoneStateLinesStillReads) {
    auto first = Make(TwoZones());
    RunSteps(first, 2);
    const double q1 = first->zoneFZT[1].At(1).sx;
    first.reset();
    std::string text = ReadFileText("storage.qmv");
    // Removes each line that holds a zone state: from behind the line end before the tag up to and
    // including the next one. Every pass takes one tag away, so the loop ends when none is left.
    for (std::size_t at; (at = text.find("(QD/QBB/SDmean[")) != std::string::npos;) {
        const std::size_t begin = text.rfind('\n', at) + 1;
        text.erase(begin, text.find('\n', at) + 1 - begin);
    }
    dir.write("storage.qmv", text);
    auto second = Again(TwoZones("3"));
    EXPECT_EQ(second->zoneFZT[1].At(1).sx, q1);
    // The zone state of the set-up stands: SDini 0.1 x 100 mm.
    EXPECT_FLOAT_EQ(second->SDmean[1], 10);
    // Without state lines the queues still come from the file, but QD keeps the 0 it has after
    // set-up.
    EXPECT_EQ(second->QD[1], 0);
}

}  // namespace
