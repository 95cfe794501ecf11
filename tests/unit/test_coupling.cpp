#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "setup/defltuzr.h"
#include "setup_fixture.h"

using namespace setup_test;

namespace {

// A set-up object of a 4 x 5 model grid whose control file holds `text`.
struct CouplingSetup {
    TempDir dir;
    std::ostringstream out;
    std::vector<GridTableEntry> table = FreshTable();
    std::unique_ptr<defaultini> ini;
    int status = -1;

    explicit CouplingSetup(const std::string& text) {
        const std::string file = dir.write("basin.ctl.$$$", text);
        ini = std::make_unique<defaultini>(status, out, file, 1, table.data());
        ini->nrows = 4;
        ini->ncols = 5;
        ini->nodata_value = -9999;
    }
    ~CouplingSetup() { ini->FreeMemory(); }
    int Read() {
        return CodeOf([&] { ini->ReadExternalCoupling(); });
    }
};

const char kFullSection[] =
    "[model_time]\n0\n"
    "[ExternalCoupling]\n"
    "1   coupling on\n"
    "/x/sem.in\n"
    "250 ms\n"
    "H   (hourly)\n"
    "60\n"
    "2\n"
    "ext/gw.asc GWTableExtern 1 0 ext/rain.asc\n"
    "precipitation 0 1 words after the last entry\n"
    "3\n"
    "out/a.grd soil_moisture Mean\n"
    "out/b.grd soil_moisture SumTotal_DM out/c.grd temperature Current\n"
    "1\n"
    "out/s.txt temperature_statistic Sum\n"
    "sem.out\n"
    "ready\n"
    "[after]\n";

}  // namespace

TEST(CouplingSettings, AbsentSectionOrModeZeroMeanNoCoupling) {
    for (const char* text :
         {"[model_time]\n0\n", "[ExternalCoupling]\n0\n", "[ExternalCoupling]\n0\nX\n"}) {
        CouplingSetup s(text);
        ASSERT_EQ(s.status, 0);
        EXPECT_EQ(s.Read(), 0) << text << s.out.str();
        EXPECT_EQ(s.ini->couplingMode, 0) << text;
        EXPECT_FALSE(s.ini->IsCouplingActive()) << text;
        EXPECT_NE(s.ini->controlStream, nullptr) << "left open for the last set-up step";
        // The defaults of the constructor stand.
        EXPECT_EQ(s.ini->GetWaitInterval(), 100);
        EXPECT_EQ(s.ini->GetCouplingMode(), 'I');
        EXPECT_TRUE(s.ini->externalWriteGrids.empty());
    }
}

TEST(CouplingSettings, FullSectionThroughTheAccessors) {
    CouplingSetup s(kFullSection);
    ASSERT_EQ(s.Read(), 0) << s.out.str();
    defaultini& d = *s.ini;
    EXPECT_TRUE(d.IsCouplingActive());
    EXPECT_EQ(d.GetSemaphoreFile(), "/x/sem.in");
    EXPECT_EQ(d.GetWaitInterval(), 250);
    EXPECT_EQ(d.GetCouplingMode(), 'H');
    EXPECT_EQ(d.GetExternalTimeStep(), 60);
    EXPECT_EQ(d.GetSemaphoreOutFile(), "sem.out");
    EXPECT_EQ(d.GetSemaphoreContent(), "ready");
    EXPECT_TRUE(d.IsGroundwaterTableExternal());

    ASSERT_EQ(d.externalReadGrids.size(), 2u);
    EXPECT_EQ(d.externalReadGrids[0].fileName, "ext/gw.asc");
    EXPECT_EQ(d.externalReadGrids[0].entity, "GWTableExtern");
    EXPECT_EQ(d.externalReadGrids[0].fillCode, 1);
    EXPECT_EQ(d.externalReadGrids[0].renameCode, 0);
    EXPECT_EQ(d.externalReadGrids[1].fileName, "ext/rain.asc");
    EXPECT_EQ(d.externalReadGrids[1].entity, "precipitation");
    EXPECT_EQ(d.externalReadGrids[1].fillCode, 0);
    EXPECT_EQ(d.externalReadGrids[1].renameCode, 1);

    ASSERT_EQ(d.externalWriteGrids.size(), 3u);
    EXPECT_EQ(d.externalWriteGrids[0].writeCode, "Mean");
    EXPECT_EQ(d.externalWriteGrids[1].fileName, "out/b.grd");
    EXPECT_EQ(d.externalWriteGrids[1].writeCode, "SumTotal_DM");
    EXPECT_EQ(d.externalWriteGrids[2].entity, "temperature");
    EXPECT_EQ(d.externalWriteGrids[2].writeCode, "Current");
    EXPECT_NE(d.externalWriteGrids[0].accumulator, nullptr);
    EXPECT_NE(d.externalWriteGrids[1].accumulator, nullptr) << "SumTotal_DM sums like SumTotal";
    EXPECT_EQ(d.externalWriteGrids[2].accumulator, nullptr);
    EXPECT_EQ(d.externalWriteGrids[0].accumulator[4][5], 0.0f);

    ASSERT_EQ(d.externalStats.size(), 1u);
    EXPECT_EQ(d.externalStats[0].fileName, "out/s.txt");
    EXPECT_EQ(d.externalStats[0].entity, "temperature_statistic");
    EXPECT_EQ(d.externalStats[0].writeCode, "Sum");

    d.FreeMemory();
    EXPECT_TRUE(d.externalWriteGrids.empty());
    EXPECT_TRUE(d.externalReadGrids.empty());
    EXPECT_TRUE(d.GetSemaphoreFile().empty());
}

TEST(CouplingSettings, GroundwaterTableNameIsCaseSensitive) {
    CouplingSetup s(
        "[ExternalCoupling]\n1\nsem\n1\nD\n15\n1\ngw.asc gwtableextern 0 2\n0\n0\nout\nx\n");
    ASSERT_EQ(s.Read(), 0) << s.out.str();
    EXPECT_FALSE(s.ini->IsGroundwaterTableExternal());
    EXPECT_EQ(s.ini->GetCouplingMode(), 'D');
    EXPECT_TRUE(s.ini->externalWriteGrids.empty());
}

TEST(CouplingSettings, RefusedValues) {
    const std::string head = "[ExternalCoupling]\n1\nsem.in\n100\n";
    const std::string mode = head + "M\n60\n";
    const std::string longName(1201, 'n');
    const std::string longCode(50, 'c');
    struct Case {
        std::string text;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {head + "X\n60\n0\n0\n0\nout\nok\n", 10,
         "\n-----------------error------------\nerror reading Coupling Mode (I, H, D, M or Y) "
         "for external gw table grid defaults\npossible reason: parameter missing or a linefeed "
         "\nbefore the end of the parameter block\n"},
        {head + " I\n60\n0\n0\n0\nout\nok\n", 10, "error reading Coupling Mode"},
        {head + "i\n60\n0\n0\n0\nout\nok\n", 10, "error reading Coupling Mode"},
        {mode + "2\na.asc gw 1 0\nb.asc rain 1\n", 10,
         "\n-----------------error------------\nerror reading external (read) grid "
         "name/entity/fill code/rename code defaults\npossible reason:"},
        {mode + "0\n2\na.grd soil Sum\nb.grd\n", 10,
         "error reading external (write) grid name/entity/Writecodedefaults\npossible reason:"},
        {mode + "0\n0\n1\ns.txt stat\n", 10,
         "error reading external (write) Statfile name/entity/writecodedefaults\n"},
        {mode + "0\n1\na.grd soil " + longCode + "\n0\nout\nok\n", 17,
         "word longer than 49 characters"},
        {mode + "0\n0\n1\ns.txt stat " + longCode + "\nout\nok\n", 17,
         "word longer than 49 characters"},
        {"[ExternalCoupling]\n1\n" + longName + "\n", 17, "word longer than 1200 characters"},
        {mode + "1\n" + longName + " gw 0 0\n", 17, "word longer than 1200 characters"},
        {"[ExternalCoupling]\n1\nsem.in\nsoon\n", 17,
         "wait interval for scanning for external grids defaultsnot found!"},
        {"[ExternalCoupling]\nyes\n", 17, "Coupling mode defaultsnot found!"},
        {mode + "0\n0\n0\nout\n", 17,
         "semaphore Content for informing the external model defaultsnot found!"},
    };
    for (const Case& c : cases) {
        CouplingSetup s(c.text);
        EXPECT_EQ(s.Read(), c.code) << c.text;
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.text << "\n--\n"
                                                                  << s.out.str();
    }
}

TEST(CouplingSettings, ControlFileThatCannotBeOpenedIs21) {
    CouplingSetup s("");
    s.ini->controlFile = s.dir.file("missing.$$$");
    EXPECT_EQ(s.Read(), 21);
    EXPECT_EQ(s.out.str().substr(s.out.str().find("error opening")),
              "error opening " + s.dir.file("missing.$$$") + "\n");
}
