/*
 * Checks how tracer_ini_class turns the [substance_transport] section of a control file into a
 * count and a table of TracerRecord. Each test composes the control text, and the constructor does
 * all the reading, so the result can be judged as soon as the object exists: a status code,
 * printed messages, the count and the table pointer. Status 0 means the tracers were taken over,
 * and their records start at index 1. Other codes name the kind of refusal, and several tests then
 * require count and table to be exactly as they were before the call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "setup/tracerini.h"
#include "testutil.h"

namespace {

// A tracer set-up constructed from a control file holding `text`.
struct TracerSetup {
    // Declared first and therefore destroyed last: the directory outlives the object that was
    // built from a file inside it.
    TempDir dir;
    std::ostringstream out;
    // Starts at a value that is neither success nor one of the expected codes, so a test for 0
    // passes only if the constructor really wrote it.
    int status = -1;
    int count = -7;
    // The address of count serves as a pointer value that no real table can have. It is only
    // compared, never dereferenced. Null would not do as the marker, because null is the valid
    // result for zero tracers. count must stay declared before table.
    TracerRecord* table = reinterpret_cast<TracerRecord*>(&count);  // "not set" marker
    std::unique_ptr<tracer_ini_class> object;

    explicit TracerSetup(const std::string& text) {
        const std::string file = dir.write("basin.ctl.$$$", text);
        // A refused control file still yields an object, since failures are read from status here.
        // The tests can therefore inspect the messages and the destructor can use object in either
        // case.
        object = std::make_unique<tracer_ini_class>(status, out, file, count, table, false, "", "");
    }
    // Runs after successful and refused set-ups alike, and a second time in the test that already
    // calls FreeMemory itself, so FreeMemory has to tolerate an empty or already released table.
    ~TracerSetup() { object->FreeMemory(); }
    bool OutParametersUntouched() const {
        return count == -7 && table == reinterpret_cast<const TracerRecord*>(&count);
    }
};

// The adjacent literals join into one line with a single newline at its end. That newline matters,
// because each tracer occupies exactly one line and the tests append further tracers directly
// behind it.
const char kRadioactive[] =
    "Tritium radioactive half_time = 12.3 d evaporating min_conc = 0.1 max_conc = 5 mg/l "
    "soilini = 0.5 gwini = 0.25 statcode = 2001 gridcode = 21 path = /data/out/ statext = sta "
    "gridext = grd\n";
// The same items in another order, with the "non_" forms and blanks
// around "=" of the numbers as the user likes them.
const char kStable[] =
    "Na gridext = g2 statext = s2 path = ./trc/ gridcode = 0 statcode = 1001 gwini=7 "
    "soilini= 2.5e-1 min_conc =0 non_evaporating evaporating non_radioactive max_conc = 8\n";

}  // namespace

TEST(TracerSetup, NoTracersGiveNoTable) {
    // The section is found behind another one. The last line would fail as a tracer, so status 0
    // shows that a count of 0 stops the reading before it.
    TracerSetup s("[model_time]\n1\n[substance_transport]\n0\nnot a tracer line\n");
    ASSERT_EQ(s.status, 0) << s.out.str();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.table, nullptr);
    EXPECT_EQ(s.object->objectName, "tracer_ini");
    EXPECT_EQ(s.out.str().find("reading parameters"), std::string::npos);
    EXPECT_EQ(s.object->controlStream, nullptr) << "the control file is closed";
}

TEST(TracerSetup, TwoTracersWithEveryKeyword) {
    // The text behind the 2 shows that a remark after the count does no harm.
    TracerSetup s(std::string("[substance_transport]\n2  # count\n") + kRadioactive + kStable);
    ASSERT_EQ(s.status, 0) << s.out.str();
    ASSERT_EQ(s.count, 2);
    ASSERT_NE(s.table, nullptr);
    // The table handed out is the object's own storage, not a copy, so it may be used only until
    // FreeMemory.
    EXPECT_EQ(s.table, s.object->tracerTable.data());
    // Two tracers need three entries: index 0 is no tracer, and the records sit at 1 and 2.
    EXPECT_EQ(s.object->tracerTable.size(), 3u);

    const TracerRecord& a = s.table[1];
    // Names are cut to three characters and put in lower case, Tritium becoming tri. Shorter ones
    // are filled up with underscores, as Na becomes na_ below.
    EXPECT_EQ(a.name, "tri");
    EXPECT_EQ(a.radioactive, 1);
    EXPECT_EQ(a.evaporating, 1);
    EXPECT_DOUBLE_EQ(a.half_time, 12.3);
    EXPECT_DOUBLE_EQ(a.min_conc, 0.1);
    // The number is kept as written: 5 mg/l is stored as 5, without conversion to another unit.
    EXPECT_DOUBLE_EQ(a.max_conc, 5);
    EXPECT_DOUBLE_EQ(a.soilini, 0.5);
    EXPECT_DOUBLE_EQ(a.gwini, 0.25);
    // Reading the half-life does not derive the decay factor; it is still 0 after the set-up.
    EXPECT_EQ(a.decayFactor, 0);
    EXPECT_EQ(a.statcode, 2001);
    EXPECT_EQ(a.gridcode, 21);
    EXPECT_EQ(a.path, "/data/out/");
    EXPECT_EQ(a.statext, "sta");
    EXPECT_EQ(a.gridext, "grd");

    const TracerRecord& b = s.table[2];
    EXPECT_EQ(b.name, "na_");
    EXPECT_EQ(b.radioactive, 0) << "\"non_radioactive\" holds \"radioactive\" and wins";
    EXPECT_EQ(b.half_time, -9999) << "no half_time item needed";
    EXPECT_EQ(b.evaporating, 0) << "\"non_evaporating\" wins over \"evaporating\"";
    EXPECT_DOUBLE_EQ(b.min_conc, 0);
    EXPECT_DOUBLE_EQ(b.max_conc, 8) << "no unit counts as kg/kg";
    EXPECT_DOUBLE_EQ(b.soilini, 0.25);
    EXPECT_DOUBLE_EQ(b.gwini, 7);
    EXPECT_EQ(b.statcode, 1001);
    EXPECT_EQ(b.gridcode, 0);
    EXPECT_EQ(b.path, "./trc/");
    EXPECT_EQ(b.statext, "s2");
    EXPECT_EQ(b.gridext, "g2");

    // Both lines are searched as one string, so nothing may be printed between the two tracers.
    EXPECT_NE(s.out.str().find("reading parameters for tracer 1 ...done.\n"
                               "reading parameters for tracer 2 ...done.\n"),
              std::string::npos)
        << s.out.str();

    // Must follow all the checks above: a and b refer into the table that this call empties.
    s.object->FreeMemory();
    EXPECT_TRUE(s.object->tracerTable.empty());
}

TEST(TracerSetup, CountIsReadAsAnyIntegerBase) {
    const std::string two = std::string(kRadioactive) + kStable;
    // Hexadecimal, octal and decimal spellings of the same number.
    for (const char* count : {"0x2", "02", "2"}) {
        TracerSetup s(std::string("[substance_transport]\n") + count + "\n" + two);
        EXPECT_EQ(s.status, 0) << count;
        EXPECT_EQ(s.count, 2) << count;
    }
}

TEST(TracerSetup, MoreThanNineTracersAreRefusedBeforeAnyLine) {
    std::string lines;
    // All ten lines carry the same name, which would give code 59 if they were compared. Code 58
    // below shows that the count is tested first.
    for (int i = 0; i < 10; ++i) lines += kStable;
    TracerSetup s("[substance_transport]\n10\n" + lines);
    EXPECT_EQ(s.status, 58);
    EXPECT_TRUE(s.OutParametersUntouched());
    EXPECT_NE(s.out.str().find("not more than 9 tracer species are allowed at one time (they "
                               "need a very lot of memory!)\n"),
              std::string::npos);
    EXPECT_EQ(s.out.str().find("reading parameters"), std::string::npos);
}

TEST(TracerSetup, NamesAlikeInTheirFirstThreeLettersAreRefused) {
    const std::string rest =
        " non_radioactive evaporating min_conc = 0 soilini = 0 gwini = 0 statcode = 1 "
        "gridcode = 1 path = p statext = s gridext = g max_conc = 1\n";
    // Sulfate and sulphur differ only from the fourth letter on and in case, so both shorten to
    // sul. Both lines are otherwise complete, which leaves the name as the only reason to refuse.
    TracerSetup s("[substance_transport]\n2\nSulfate" + rest + "sulphur" + rest);
    EXPECT_EQ(s.status, 59);
    EXPECT_TRUE(s.OutParametersUntouched());
    EXPECT_NE(s.out.str().find("\n\n----------- ERROR in substance_transport ---------\n\n"
                               "substance #2 and substance #1 have the same\n"
                               "first 3 chars (lowercase) in its name (sul <-> sul)\n\n"
                               "--------------------------------------------------\n"),
              std::string::npos)
        << s.out.str();
}

TEST(TracerSetup, MissingOrUnreadableSectionAndFile) {
    {
        TracerSetup s("[model_time]\n1\n");
        EXPECT_EQ(s.status, 17);
        EXPECT_NE(s.out.str().find("error in control file, [substance_transport](EOF)not found!"),
                  std::string::npos);
    }
    {
        TracerSetup s("[substance_transport]\nmany\n");
        EXPECT_EQ(s.status, 17);
        EXPECT_NE(s.out.str().find(" number of tracers in tracer_ininot found!"),
                  std::string::npos);
    }
    {
        // A negative count is a readable number, yet it gets the same code as an unreadable one.
        TracerSetup s("[substance_transport]\n-1\n");
        EXPECT_EQ(s.status, 17);
        EXPECT_TRUE(s.OutParametersUntouched());
    }
    {
        std::ostringstream out;
        int status = -1, count = 0;
        TracerRecord* table = nullptr;
        // Built without TracerSetup, whose constructor would always write the file first.
        // FreeMemory then has to be called by hand.
        tracer_ini_class t(status, out, "/nonexistent/dir/basin.ctl.$$$", count, table, false, "",
                           "");
        EXPECT_EQ(status, 28);
        EXPECT_EQ(out.str(), "error opening /nonexistent/dir/basin.ctl.$$$\n");
        t.FreeMemory();
    }
}

// Every fault of a tracer line is code 56 with its own message. Each case
// is the first tracer's line.
TEST(TracerSetup, UnreadableItemsOfATracerLine) {
    const std::string tail = " statcode = 1 gridcode = 2 path = p/ statext = s gridext = g";
    // Complete except for max_conc, so a case can append its own form of that item or leave it
    // out.
    const std::string stable =
        "Cl non_radioactive evaporating min_conc = 1 soilini = 2 gwini = 3" + tail;
    struct Case {
        std::string line;
        std::string message;
    };
    // The lines also fix the order of the checks: radioactive comes first, then half_time,
    // evaporating and min_conc. A line with several gaps reports the earliest, so "half_time = x
    // d" is blamed although evaporating is missing too. Blanks around "=" matter for some items
    // only: min_conc=1 is accepted, while statcode=5 counts as a missing key word. The length
    // cases sit just past their limits, such as 300 characters where 299 are allowed.
    const Case cases[] = {
        {"Cl evaporating min_conc = 1 soilini = 2 gwini = 3" + tail,
         "\nerror reading parameters for tracer 1:\n need a key word \"radioactive\" or "
         "\"non_radioactive\"\n(may be, the number of tracers (1) is wrong?\n"},
        {"Cs radioactive evaporating min_conc = 1 soilini = 2 gwini = 3" + tail,
         "\n error in tracer_info_table tracer 1: need a \"half_time = xxxx d\" sequence!\n"},
        {"Cs radioactive evaporating min_conc = 1 soilini = 2 gwini = 3" + tail + " half_time 30 d",
         "\nerror reading half_time for tracer 1: no \"half_time =\" found!\n"},
        {"Cs radioactive evaporating min_conc = 1 soilini = 2 gwini = 3" + tail + " half_time = 30",
         "\nerror reading half_time for tracer 1\n"},
        {"Cs radioactive half_time = x d" + tail, "\nerror reading half_time for tracer 1\n"},
        {"Cs radioactive half_time = 30 h" + tail,
         "\nerror reading half_time for tracer 1: no \"d\" for measure found!\n"},
        {"Cs radioactive half_time = 0 d" + tail,
         "\n error in half_time for tracer 1: must be greater than 0!\n"},
        {"Cs radioactive half_time = -2 d" + tail,
         "\n error in half_time for tracer 1: must be greater than 0!\n"},
        {"Cl non_radioactive min_conc = 1" + tail,
         "\nerror reading parameters for tracer 1:\n need a key word \"evaporating\" or "
         "\"non_evaporating\"\n(may be, the number of tracers (1) is wrong?\n"},
        {"Cl non_radioactive evaporating soilini = 2 gwini = 3" + tail,
         "\nerror reading parameters for tracer 1:\nneed a key word \"min_conc = xxxx\"\n"},
        {"Cl non_radioactive evaporating" + tail + " min_conc 1",
         "\nerror reading min_conc for tracer 1: no \"min_conc =\" found!\n"},
        {"Cl non_radioactive evaporating min_conc = low" + tail,
         "\nerror reading min_conc for tracer 1\n"},
        {stable, "\nerror reading parameters for tracer 1:\nneed a key word \"max_conc = xxxx\"\n"},
        {stable + " max_conc 5",
         "\nerror reading max_conc for tracer 1: no \"max_conc =\" found!\n"},
        {stable + " max_conc = 5 ppm",
         "\nerror reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. "
         "no measure are allowed!)\nread here: ppm\n"},
        {"Cl non_radioactive evaporating min_conc = 1 gwini = 3 max_conc = 1 g/l" + tail,
         "\nerror reading parameters for tracer 1:\nneed a key word \"soilini = xxxx\"\n"},
        {"Cl non_radioactive evaporating min_conc = 1 soilini = x gwini = 3 max_conc = 1 g/l" +
             tail,
         "\nerror reading soilini for tracer 1!\n"},
        {"Cl non_radioactive evaporating min_conc = 1 soilini = 1 gwini = max_conc = 1 kg/kg" +
             tail,
         "\nerror reading gwini for tracer 1!\n"},
        {"Cl non_radioactive evaporating min_conc=1 soilini=2 gwini=3 statcode=5 gridcode = 2 "
         "path = p/ statext = s gridext = g max_conc = 1 kg/kg",
         "\nerror reading statcode for tracer 1:\nneed a key word \"statcode = xxxx\"\n"},
        {"Cl non_radioactive evaporating min_conc=1 soilini=2 gwini=3 statcode = 5 gridcode = x "
         "path = p/ statext = s gridext = g max_conc = 1 Kg/Kg",
         "\nerror reading gridcode for tracer 1!\n"},
        {"Cl non_radioactive evaporating min_conc=1 soilini=2 gwini=3 statcode = 99999999999 "
         "gridcode = 1 path = p/ statext = s gridext = g max_conc = 1",
         "\nerror reading statcode for tracer 1!\n"},
        {"Cl non_radioactive evaporating min_conc=1 soilini=2 gwini=3 statcode = 5 gridcode = 1 "
         "statext = s gridext = g max_conc = 1",
         "\nerror reading path for tracer 1:\nneed a key word \"path = xxxx\"\n"},
        {"Cl non_radioactive evaporating min_conc=1 soilini=2 gwini=3 statcode = 5 gridcode = 1 "
         "max_conc = 1 mg/l statext = s gridext = g path = ",
         "\nerror reading path for tracer 1!\n"},
        {"Cl non_radioactive evaporating min_conc=1 soilini=2 gwini=3 statcode = 5 gridcode = 1 "
         "max_conc = 1 mg/l gridext = g path = p statext = " +
             std::string(300, 'x'),
         "\nerror reading statext for tracer 1: longer than 299 characters!\n"},
        {stable + " max_conc = 1 " + std::string(1200, ' '),
         "\nerror reading parameters for tracer 1: line longer than 1199 characters\n"},
    };
    for (const Case& c : cases) {
        TracerSetup s("[substance_transport]\n1\n" + c.line + "\n");
        EXPECT_EQ(s.status, 56) << c.line;
        EXPECT_TRUE(s.OutParametersUntouched()) << c.line;
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.line << "\n--- printed:\n"
                                                                  << s.out.str();
        // The closing word of the progress line must not appear for a tracer that was refused.
        EXPECT_EQ(s.out.str().find("done."), std::string::npos) << c.line;
    }
}

TEST(TracerSetup, UnreadableMaxConcIsZeroAndAPathOf299CharactersFits) {
    // Begins with a blank because it is joined directly to the item before it. The path of 299
    // characters is the longest allowed; the table of faults above has the refusal at 300, for
    // statext.
    const std::string tail =
        " evaporating min_conc = 1 soilini = 2 gwini = 3 statcode = 1 gridcode = 2 path = " +
        std::string(299, 'p') + " statext = s gridext = g";
    // An unreadable max_conc value is not reported and leaves the field 0;
    // a path of 299 characters fits.
    TracerSetup s("[substance_transport]\n3\nSr radioactive half_time = 12.3 d" + tail +
                  " max_conc = none\n"
                  "I radioactive half_time = 8.02d max_conc = 2.5g/l" +
                  tail + "\nX non_radioactive max_conc = 1e-3 kg/kg" + tail + "\n");
    ASSERT_EQ(s.status, 0) << s.out.str();
    EXPECT_DOUBLE_EQ(s.table[1].half_time, 12.3);
    EXPECT_EQ(s.table[1].max_conc, 0);
    EXPECT_EQ(s.table[1].path.size(), 299u);
    EXPECT_EQ(s.table[2].name, "i__");
    EXPECT_DOUBLE_EQ(s.table[2].half_time, 8.02);
    EXPECT_DOUBLE_EQ(s.table[2].max_conc, 2.5);
    EXPECT_DOUBLE_EQ(s.table[3].max_conc, 1e-3);
}

TEST(TracerSetup, TooFewLinesFailOnTheMissingLine) {
    // Three tracers are announced but two lines follow. Nothing is left to read for the third, so
    // it fails at the first key word looked for, with the general code 56 rather than one for the
    // end of the file.
    TracerSetup s(std::string("[substance_transport]\n3\n") + kRadioactive + kStable);
    EXPECT_EQ(s.status, 56);
    EXPECT_NE(s.out.str().find("reading parameters for tracer 3 ...\nerror reading parameters "
                               "for tracer 3:\n need a key word \"radioactive\""),
              std::string::npos)
        << s.out.str();
}
