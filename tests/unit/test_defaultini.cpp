/*
 * Runs the set-up object defaultini step by step against a small control file and checks what each
 * step calls, leaves open, hands over and frees. Recorder sits on top of it: the parsing of
 * symbols, basic parameters and model time runs for real, while the grid and table work is
 * replaced by log entries and tiny grids. The SetupSteps fixture builds a Recorder over a fresh
 * grid table, a test sets switches on it, and repeated InitStep calls then carry the set-up to its
 * end. GetInitResults copies the outcome into a ModelSettings, and FreeMemory has to run before
 * the grid table is replaced or goes away.
 */
#include <algorithm>

#include "setup_fixture.h"

using namespace setup_test;

namespace {

// The expected values further down depend on this text. $hours becomes 24 for the output interval,
// and $base///in/ must come out as /basin/in/, so symbol replacement and the collapsing of slashes
// are both exercised. [output_list] starts with its count, 2, followed by the entries 3 and 7.
// [model_time] gives hour, day, month and year of the start, then the same four for the end.
const char kControlFile[] =
    "# general sections of a small basin\n"
    "$set $hours = 24\n"
    "$set $base = /basin\n"
    "[output_interval]\n"
    "$hours\n"
    "1\n"
    "1\n"
    "60 # minutes\n"
    "WriteAsciiGrids = 1\n"
    "# input and output\n"
    "InitialStateDirectory = $base///in/\n"
    "DefaultOutputDirectory = $base///out/\n"
    "\n"
    "[output_list]\n2\n3\n7\n"
    "[coordinates]\n50.5\n12.25\n15\n1\n"
    "[meteo_data_count]\n2\n"
    "[meteo_names]\ntemperature\nprecipitation\n"
    "[model_time]\n0\n1\n1\n1999\n24\n31\n12\n1999\n";

// A set-up object whose later set-up work is replaced by a record of the
// calls and a few small grids of 4 rows and 5 columns.
class Recorder : public defaultini {
public:
    using defaultini::defaultini;

    // The switches down to variableGridsOpenFile are read when the matching step runs, so a test
    // sets them after Make and before the first InitStep.
    bool withLanduse = true;
    bool withRelCellArea = false;
    bool withMultilayer = false;
    bool irrigationOn = false;
    bool failRadiation = false;
    bool variableGridsOpenFile = true;
    // Both stream flags start at the opposite of what the test expects, so a step that is never
    // reached fails the test instead of passing by default.
    bool streamOpenInStep5 = false;
    bool streamOpenInStep9 = true;
    float** weightsSeen = nullptr;
    // Its address stands in for a table that only has to be non-null. It is a member, not an
    // allocation, so pointers to it are reset before FreeMemory runs.
    int dummy = 0;
    std::vector<std::string> log;

    // The step number is taken at the moment of the call, so comparing the log checks in which
    // step an operation ran as well as the order.
    void Note(const std::string& s) { log.push_back(std::to_string(setupStep) + " " + s); }

    void CompileSymbols(const std::string& a, std::string& b) override {
        Note("CompileSymbols");
        defaultini::CompileSymbols(a, b);
    }
    void ReadBasicParameters(const std::string& f, int& a, int& b, int& c, float& d, int& e,
                             float& g, float& h, float& i, float& j, std::vector<std::string>& k,
                             int& l, std::vector<int>& m) override {
        Note("ReadBasicParameters");
        defaultini::ReadBasicParameters(f, a, b, c, d, e, g, h, i, j, k, l, m);
    }
    // Slots 1 and 2 are fixed for the zone and elevation grids; optional grids follow from slot 3
    // without gaps. setupGridCount counts only those from slot 3 on: with land use alone p ends at
    // 4 and the count is 1, with both it is 2.
    void ReadStandardGrids() override {
        Note("ReadStandardGrids");
        gridinfo[1].internalName = "[zone_grid]";
        gridinfo[1].fileName = "zone.asc";
        gridinfo[2].internalName = "[elevation_model]";
        gridinfo[2].fileName = "dem.asc";
        int p = 3;
        if (withLanduse) gridinfo[p++].internalName = "landuse";
        if (withRelCellArea) gridinfo[p++].internalName = "RelCellArea";
        setupGridCount = p - 3;
    }
    void ReadModelTime() override {
        Note("ReadModelTime");
        defaultini::ReadModelTime();
    }
    void ReadMultilayerLanduseTable(int v) override {
        Note("ReadMultilayerLanduseTable(" + std::to_string(v) + ")");
        if (withMultilayer) multilayerTable = reinterpret_cast<MultilayerLanduseEntry*>(&dummy);
    }
    void ReadLanduseTable(int v) override { Note("ReadLanduseTable(" + std::to_string(v) + ")"); }
    void ReadSoilTable(int v) override { Note("ReadSoilTable(" + std::to_string(v) + ")"); }
    // The table pointer is set even when irrigation is off, which lets a test see that the set-up
    // drops it again while irrigationSwitch stays unset.
    void ReadIrrigationTable(int v) override {
        Note("ReadIrrigationTable(" + std::to_string(v) + ")");
        irrigationTable = reinterpret_cast<IrrigationTableEntry*>(&dummy);
        if (irrigationOn) irrigationSwitch = 1;
    }
    // The stream is noted before the error is raised, so the failing run also passes through here
    // with the control file open.
    void ReadRadiationCorrectionSwitch() override {
        Note("ReadRadiationCorrectionSwitch");
        streamOpenInStep5 = controlStream != nullptr;
        if (failRadiation) RaiseError(17);
    }
    // Columns come before rows in the parameters, but matrix takes the row range first. Its bounds
    // are inclusive and start at 1, so this is 4 rows by 5 columns.
    void ReadFirstGrid(int& c, int& r, float& x, float& y, float& s, float& n) override {
        Note("ReadFirstGrid");
        c = 5;
        r = 4;
        x = 100;
        y = 200;
        s = 50;
        n = -9999;
        gridinfo[1].data = matrix(1, 4, 1, 5);
    }
    // The last slot is setupGridCount + 2 because slots 1 and 2 are not counted: a count of 1
    // fills slots 2 and 3. Slot 1 already got its data from ReadFirstGrid.
    void ReadStandardGridData() override {
        Note("ReadStandardGridData");
        for (int p = 2; p <= setupGridCount + 2; ++p) gridinfo[p].data = matrix(1, 4, 1, 5);
    }
    // Leaves the control file open on purpose, so that RankZones can record whether it was closed
    // in between.
    void ReadVariableGrids() override {
        Note("ReadVariableGrids");
        if (variableGridsOpenFile) OpenControlFile();
    }
    // The counts 3 and 7 differ from the 2 and 9 of CreateRegionGrids, so zone and region values
    // swapped on the way to ModelSettings would show.
    void RankZones(GridTableEntry*, float** w, int c, int r, float n) override {
        Note("RankZones(" + std::to_string(c) + "," + std::to_string(r) + "," +
             std::to_string(static_cast<int>(n)) + ")");
        weightsSeen = w;
        streamOpenInStep9 = controlStream != nullptr;
        zoneCount = 3;
        maxZoneCode = 7;
    }
    void CheckCellSizes() override { Note("CheckCellSizes"); }
    void CreateCoordinateGrids() override { Note("CreateCoordinateGrids"); }
    float GetGridMaximum(int p) override {
        Note("GetGridMaximum(" + std::to_string(p) + ")");
        return 1234.5f;
    }
    void CheckLanduseCodes(int p) override { Note("CheckLanduseCodes(" + std::to_string(p) + ")"); }
    // Three entries stand for two layers, since entry 0 is extra; the test expects a layer count
    // of 2. The data comes from slot 3, so the land use grid must be present.
    void CreateLanduseLayerGrids() override {
        Note("CreateLanduseLayerGrids");
        landuseLayerGrids.assign(3, gridinfo[3].data);
    }
    void InitLanduseParameterGrids(int n) override {
        Note("InitLanduseParameterGrids(" + std::to_string(n) + ")");
    }
    void CheckIrrigationCodes(int p) override {
        Note("CheckIrrigationCodes(" + std::to_string(p) + ")");
    }
    void CheckSoilCodes(int p) override { Note("CheckSoilCodes(" + std::to_string(p) + ")"); }
    void CreateSoilParameterGrids() override { Note("CreateSoilParameterGrids"); }
    void CalcSlopeAspect() override { Note("CalcSlopeAspect"); }
    void CheckGlacierZones() override { Note("CheckGlacierZones"); }
    void CreateRegionGrids() override {
        Note("CreateRegionGrids");
        regionCount = 2;
        maxRegionCode = 9;
    }
    // Opens the control file and does not close it, so the test can check that the last step does.
    void ReadExternalCoupling() override {
        Note("ReadExternalCoupling");
        OpenControlFile();
    }
};

// Owns everything the set-up object refers to. The object gets a raw pointer to the elements of
// table, so table may be replaced only between a TearDown and the next Make.
class SetupSteps : public ::testing::Test {
protected:
    // A failed ASSERT here leaves only Make, not the calling test. The switches of an earlier
    // Recorder are lost, because each call builds a new one.
    void Make(int variant = 1) {
        control = dir.write("basin.ctl", kControlFile);
        int status = -1;
        ini = std::make_unique<Recorder>(status, out, control, variant, table.data());
        ASSERT_EQ(status, 0);
    }
    // Some tests also call this in mid-test to release the first object's grids before building a
    // second. The two table pointers may point at dummy and are cleared first, so FreeMemory never
    // gets to see them.
    void TearDown() override {
        if (!ini) return;
        ini->multilayerTable = nullptr;
        ini->irrigationTable = nullptr;
        ini->FreeMemory();
    }
    // Runs InitStep until completion; the number of calls.
    int RunAll() {
        // The limit of 100 calls turns a set-up that never completes into a wrong call count
        // instead of an endless loop.
        bool complete = false;
        int calls = 0;
        while (!complete && calls < 100) {
            ini->InitStep(complete);
            ++calls;
        }
        return calls;
    }
    // Returns the code of the first failing step, or 0 when the set-up completes without one. It
    // stops at once, so setupStep can be checked as the failure left it.
    int RunUntilFailure() {
        bool complete = false;
        for (int i = 0; i < 100 && !complete; ++i) {
            const int code = CodeOf([&] { ini->InitStep(complete); });
            if (code != 0) return code;
        }
        return 0;
    }

    TempDir dir;
    std::vector<GridTableEntry> table = FreshTable();
    std::ostringstream out;
    // Declared after table and out, so it is destroyed before both of them.
    std::unique_ptr<Recorder> ini;
    std::string control;
};

TEST(DefaultIni, ConstructorPreparesTheObject) {
    auto table = FreshTable();
    std::ostringstream out;
    int status = -1;
    defaultini ini(status, out, "basin.ctl", 1, table.data());
    EXPECT_EQ(status, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the line open.
    EXPECT_EQ(out.str().rfind("file defltuzr, compiled at ", 0), 0u) << out.str();
    EXPECT_EQ(ini.objectName, "defaults");
    EXPECT_EQ(ini.controlFile, "basin.ctl");
    EXPECT_EQ(ini.setupStep, 0);
    EXPECT_EQ(ini.modelVariant, 1);
    EXPECT_EQ(ini.gridinfo, table.data());
    EXPECT_EQ(ini.waitInterval, 100);
    EXPECT_EQ(ini.exchangeMode, 'I');
    EXPECT_FALSE(ini.writeAsciiGrids);
    EXPECT_TRUE(ini.initialStateDirectory.empty());
    EXPECT_TRUE(ini.defaultOutputDirectory.empty());
    ini.FreeMemory();
}

// The error arrives as a status value; the constructor call is not wrapped in CodeOf, so an
// exception would fail the test.
TEST(DefaultIni, OverlongControlFileNameGoesToTheStatus) {
    auto table = FreshTable();
    std::ostringstream out;
    int status = -1;
    defaultini ini(status, out, std::string(1197, 'c'), 1, table.data());
    EXPECT_EQ(status, 28);
    ini.FreeMemory();
}

TEST_F(SetupSteps, StepsCallTheirOperationsInOrder) {
    Make();
    EXPECT_EQ(RunAll(), 24) << "steps 0 to 22, then the finishing call";
    // Steps 8, 15 and 21 leave no entry in this set-up; step 15 logs only when irrigation is on.
    // The 2 and 3 passed in steps 12 and 13 are the slots of the elevation and land use grids, and
    // the 1 in step 14 is the number of land use layers.
    const std::vector<std::string> expected = {
        "0 CompileSymbols",
        "0 ReadBasicParameters",
        "1 ReadStandardGrids",
        "2 ReadModelTime",
        "3 ReadMultilayerLanduseTable(1)",
        "3 ReadLanduseTable(1)",
        "4 ReadSoilTable(1)",
        "5 ReadIrrigationTable(1)",
        "5 ReadRadiationCorrectionSwitch",
        "6 ReadFirstGrid",
        "7 ReadStandardGridData",
        "7 ReadVariableGrids",
        "9 RankZones(5,4,-9999)",
        "10 CheckCellSizes",
        "11 CreateCoordinateGrids",
        "12 GetGridMaximum(2)",
        "13 CheckLanduseCodes(3)",
        "14 InitLanduseParameterGrids(1)",
        "16 CheckSoilCodes(0)",
        "17 CreateSoilParameterGrids",
        "18 CalcSlopeAspect",
        "19 CheckGlacierZones",
        "20 CreateRegionGrids",
        "22 ReadExternalCoupling",
    };
    EXPECT_EQ(ini->log, expected);
    EXPECT_EQ(ini->setupStep, 23);

    // A further call only finishes again.
    bool complete = false;
    ini->InitStep(complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(ini->log.size(), expected.size());
}

TEST_F(SetupSteps, ControlFileIsOpenWhereNeededAndClosedByTheLastStep) {
    Make();
    RunAll();
    EXPECT_TRUE(ini->streamOpenInStep5);
    EXPECT_FALSE(ini->streamOpenInStep9) << "the file the variable grids left open is closed";
    EXPECT_EQ(ini->controlStream, nullptr) << "the coupling's file is closed by the last step";
}

// setupStep stays at 5 because a step that throws does not advance it, and the stream that was
// open during that step must be closed on the way out.
TEST_F(SetupSteps, AFailingStepLeavesNoStreamOpen) {
    Make();
    ini->failRadiation = true;
    EXPECT_EQ(RunUntilFailure(), 17);
    EXPECT_EQ(ini->setupStep, 5);
    EXPECT_EQ(ini->controlStream, nullptr);
}

TEST_F(SetupSteps, GeneralValuesGeometryAndDatesAreHandedOver) {
    Make();
    RunAll();
    EXPECT_EQ(ini->min_to_int_end, 60.0f);
    EXPECT_EQ(ini->hourShift, 1.0f);
    // The key counts every month as 31 days: 744 is 31 * 24 and 8928 is 12 * 744. Here it is
    // 17856768, the same as for hour 0 on 1 January 2000, so hour 24 and the following midnight
    // agree even across the year's end.
    EXPECT_EQ(ini->endKey, 1999 * 8928 + 12 * 744 + 31 * 24 + 24);
    // The month index starts at 1, so entry 2 is February, with 28 days in 1999.
    EXPECT_EQ(ini->monthDays[2], 28);
    EXPECT_EQ(ini->zoneGrid, table[1].data);
    EXPECT_EQ(ini->elevationGrid, table[2].data);
    EXPECT_FLOAT_EQ(ini->maxElevation, 1234.5f);
    EXPECT_EQ(ini->outputInterval, 1) << "the set-up object's own interval";

    ModelSettings s;
    ini->GetInitResults(s);
    EXPECT_EQ(s.controlFile, control + ".$$$");
    EXPECT_EQ(s.outputInterval, 24) << "the value read goes to the other objects";
    EXPECT_EQ(s.verbose, 1);
    EXPECT_EQ(s.outputUnit, 1);
    EXPECT_FLOAT_EQ(s.min_to_int_end, 60.0f);
    EXPECT_EQ(s.meteoCount, 2);
    EXPECT_FLOAT_EQ(s.latitude, 50.5f);
    EXPECT_FLOAT_EQ(s.longitude, 12.25f);
    EXPECT_FLOAT_EQ(s.referenceMeridian, 15.0f);
    EXPECT_FLOAT_EQ(s.timeShift, 1.0f);
    // Names are stored from index 1, which leaves entry 0 empty.
    EXPECT_EQ(s.meteoNames, (std::vector<std::string>{"", "temperature", "precipitation"}));
    EXPECT_EQ(s.outputListCount, 2);
    // Entry 0 holds the count and the listed values follow from index 1.
    EXPECT_EQ(s.outputList, (std::vector<int>{2, 3, 7}));
    EXPECT_EQ(s.setupGridCount, 1);
    EXPECT_EQ(s.zoneCount, 3);
    EXPECT_EQ(s.maxZoneCode, 7);
    EXPECT_EQ(s.regionCount, 2);
    EXPECT_EQ(s.maxRegionCode, 9);
    EXPECT_EQ(s.ncols, 5);
    EXPECT_EQ(s.nrows, 4);
    EXPECT_FLOAT_EQ(s.xllcorner, 100.0f);
    EXPECT_FLOAT_EQ(s.yllcorner, 200.0f);
    EXPECT_FLOAT_EQ(s.cellsize, 50.0f);
    EXPECT_FLOAT_EQ(s.nodata_value, -9999.0f);
    EXPECT_EQ((std::vector<int64_t>{s.startDate.hour, s.startDate.day, s.startDate.month,
                                    s.startDate.year}),
              (std::vector<int64_t>{0, 1, 1, 1999}));
    EXPECT_EQ(
        (std::vector<int64_t>{s.endDate.hour, s.endDate.day, s.endDate.month, s.endDate.year}),
        (std::vector<int64_t>{24, 31, 12, 1999}));
    EXPECT_EQ(s.irrigationTable, nullptr);
    EXPECT_EQ(s.multilayerTable, nullptr);
    EXPECT_TRUE(s.writeAsciiGrids) << "a comment line does not end the option block";
    EXPECT_EQ(s.initialStateDirectory, "/basin/in/");
    EXPECT_EQ(s.defaultOutputDirectory, "/basin/out/");
    EXPECT_TRUE(ini->compiledName.empty());
}

TEST_F(SetupSteps, IrrigationTableOnlyForVariantTwo) {
    Make();
    RunAll();
    // The run has cleared the pointer, so it is set by hand here; otherwise both variants would
    // hand over null and the test could not tell them apart.
    ini->irrigationTable = reinterpret_cast<IrrigationTableEntry*>(&ini->dummy);
    ModelSettings s;
    ini->GetInitResults(s);
    EXPECT_EQ(s.irrigationTable, nullptr);
    ini->modelVariant = 2;
    ini->GetInitResults(s);
    EXPECT_EQ(s.irrigationTable, ini->irrigationTable);
}

// The grid in slot 3 is renamed to landuse1, which is why a search for landuse then gives 0, the
// answer for no match. Entries 0 and 1 share one data pointer, so the grid must not be freed once
// per entry.
TEST_F(SetupSteps, WithoutMultilayerTableTheLanduseGridIsTheOnlyLayer) {
    Make();
    RunAll();
    EXPECT_EQ(table[3].internalName, "landuse1");
    EXPECT_EQ(ini->FindGrid("landuse"), 0);
    ASSERT_EQ(ini->landuseLayerGrids.size(), 2u);
    EXPECT_EQ(ini->landuseLayerGrids[0], table[3].data);
    EXPECT_EQ(ini->landuseLayerGrids[1], table[3].data);
    EXPECT_EQ(ini->landuseLayerCount, 1);
}

// Without the land use grid the run gets through reading and ranking and stops only in step 13,
// where the grid is first looked up.
TEST_F(SetupSteps, WithoutMultilayerTableAndLanduseGridTheMissingGridStopsTheSetUp) {
    Make();
    ini->withLanduse = false;
    EXPECT_EQ(RunUntilFailure(), 33);
    EXPECT_EQ(ini->setupStep, 13);
    EXPECT_NE(out.str().find("landuse not found in memory,\nThese data are needed within defaults"),
              std::string::npos)
        << out.str();
}

// The slot keeps the name landuse here, unlike in the single-layer case, and the layer count of 2
// is passed on to step 14.
TEST_F(SetupSteps, WithMultilayerTableTheLayerGridsAreBuilt) {
    Make();
    ini->withMultilayer = true;
    RunAll();
    EXPECT_EQ(table[3].internalName, "landuse");
    EXPECT_EQ(ini->landuseLayerCount, 2);
    const auto& log = ini->log;
    EXPECT_NE(std::find(log.begin(), log.end(), "13 CreateLanduseLayerGrids"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "14 InitLanduseParameterGrids(2)"), log.end());
}

// RelCellArea lands in slot 4, behind land use, and the same pointer must reach RankZones as its
// weights. In the second run the grid is absent and the weights must be null.
TEST_F(SetupSteps, RelativeCellAreaIsTakenWhenGiven) {
    Make();
    ini->withRelCellArea = true;
    RunAll();
    ASSERT_EQ(table[4].internalName, "RelCellArea");
    EXPECT_EQ(ini->relCellArea, table[4].data);
    EXPECT_EQ(ini->weightsSeen, table[4].data);

    // The order matters: TearDown frees the first object's grids through the old table, then the
    // table is renewed, and only then does Make take its address.
    TearDown();
    table = FreshTable();
    Make();
    RunAll();
    EXPECT_EQ(ini->relCellArea, nullptr);
    EXPECT_EQ(ini->weightsSeen, nullptr);
}

TEST_F(SetupSteps, IrrigationCodesAreCheckedOnlyWhenSwitchedOn) {
    Make();
    RunAll();
    EXPECT_EQ(ini->irrigationTable, nullptr) << "no irrigation: no table";

    TearDown();
    table = FreshTable();
    Make();
    ini->irrigationOn = true;
    RunAll();
    const auto& log = ini->log;
    EXPECT_NE(std::find(log.begin(), log.end(), "15 CheckIrrigationCodes(0)"), log.end());
}

// The variant is also the argument of the table readers, hence the 2 in the step 3 entry.
TEST_F(SetupSteps, SoilParameterGridsOnlyForVariantOne) {
    Make(2);
    RunAll();
    const auto& log = ini->log;
    EXPECT_EQ(std::find(log.begin(), log.end(), "17 CreateSoilParameterGrids"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "3 ReadLanduseTable(2)"), log.end());
}

// With both optional grids setupGridCount is 2, so the set-up owns slots 1 to 4 and slot 5 is the
// first one that must survive.
TEST_F(SetupSteps, FreeMemoryReleasesOnlyTheSetupGrids) {
    Make();
    ini->withRelCellArea = true;
    RunAll();
    // A grid of another object right after the set-up grids.
    float cell = 0;
    float* row = &cell;
    table[5].internalName = "other";
    table[5].data = &row;
    ini->FreeMemory();
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(table[p].data, nullptr) << p;
        EXPECT_TRUE(table[p].internalName.empty()) << p;
    }
    EXPECT_EQ(table[5].internalName, "other");
    EXPECT_EQ(table[5].data, &row);
    EXPECT_TRUE(ini->landuseLayerGrids.empty());
    EXPECT_TRUE(ini->initialStateDirectory.empty());
    // TearDown calls FreeMemory a second time, after cell and row have gone out of scope, so the
    // pointer to them is taken out of the table here.
    table[5] = FreshGridTableEntry();
}

// Uses defaultini itself, not Recorder, because this constructor does the work in one go. A
// missing control file gives 28, an absent [coordinates] section 17.
TEST(DefaultIni, AllInOneConstructorReportsFailuresInItsStatus) {
    TempDir dir;
    auto table = FreshTable();
    std::ostringstream out;
    ModelSettings s;
    int status = -1;
    {
        defaultini ini(status, out, dir.file("none.ctl"), 1, table.data(), s);
        EXPECT_EQ(status, 28);
        // With the step set to 1000, beyond the last real step, InitStep has nothing left to run
        // and only reports completion.
        EXPECT_EQ(ini.setupStep, 1000);
        // A later step call only finishes.
        bool complete = false;
        ini.InitStep(complete);
        EXPECT_TRUE(complete);
        EXPECT_EQ(ini.outputInterval, 1);
        ini.FreeMemory();
    }
    const std::string control = dir.write(
        "basin.ctl", "[output_interval]\n24\n0\n0\n0\n\n[output_list]\n0\n[meteo_data_count]\n0\n");
    {
        // Drops the text of the first object, so the search below sees only the second one's
        // messages.
        out.str("");
        defaultini ini(status, out, control, 1, table.data(), s);
        EXPECT_EQ(status, 17);
        EXPECT_NE(out.str().find("error in control file, [coordinates](EOF)not found!\n"),
                  std::string::npos);
        ini.FreeMemory();
    }
}

}  // namespace
