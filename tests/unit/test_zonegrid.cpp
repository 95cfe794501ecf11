// The zone grid of the set-up object: reading it, ranking its zones, the
// grid maximum over the row ranges, the radiation-correction switch and the
// filling of a cell from its neighbours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_fixture.h"
#include "setup/zones.h"
#include "setup_fixture.h"
#include "testutil.h"

using gridtest::AsciiGridText;
using gridtest::BinaryGridText;
using gridtest::Rows;
using gridtest::TwoZoneRows;
using setup_test::SetupObject;

namespace {

constexpr float ND = gridtest::kNodata;

// Reads the zone grid from `text` into a set-up object.
int ReadZoneGrid(SetupObject& s, TempDir& dir, const std::string& text,
                 const std::string& name = "zones.asc") {
    // The zone grid goes into table entry 1: the tests read its cells back from table[1].data, and
    // RankZones is handed the same table. The name has to be set before the call, because
    // ReadFirstGrid takes no file argument.
    s.table[1].fileName = dir.write(name, text);
    s.table[1].internalName = "[zone_grid]";
    defaultini& d = *s.ini;
    // The object's own members are passed as the output arguments, so the header values land in
    // the object, where the later RankZones calls pick up ncols and nrows. CodeOf yields 0 for a
    // normal return and otherwise the code the call stopped with.
    return CodeOf([&] {
        d.ReadFirstGrid(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize, d.nodata_value);
    });
}

}  // namespace

// The corners 1000.5 and 2000.25 are exact in binary floating point, so exact comparison holds for
// the text form too. The attached cells count from 1 while the source rows count from 0, hence
// z[r][c] against rows[r - 1][c - 1].
TEST(ReadFirstGrid, BothFormsSetTheGeometryAndAttachTheCells) {
    for (bool binary : {false, true}) {
        TempDir dir;
        SetupObject s;
        const std::string text = binary
                                     ? BinaryGridText(TwoZoneRows(), 1000.5f, 2000.25f, 100, -9999)
                                     : AsciiGridText(TwoZoneRows(), 1000.5f, 2000.25f, 100, -9999);
        ASSERT_EQ(ReadZoneGrid(s, dir, text), 0) << s.messages();
        const defaultini& d = *s.ini;
        EXPECT_EQ(d.ncols, 5);
        EXPECT_EQ(d.nrows, 4);
        EXPECT_EQ(d.xllcorner, 1000.5f);
        EXPECT_EQ(d.yllcorner, 2000.25f);
        EXPECT_EQ(d.cellsize, 100.0f);
        EXPECT_EQ(d.nodata_value, -9999.0f);
        float** z = s.table[1].data;
        ASSERT_NE(z, nullptr);
        const Rows rows = TwoZoneRows();
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) EXPECT_EQ(z[r][c], rows[r - 1][c - 1]) << binary;
    }
}

TEST(ReadFirstGrid, ADamagedHeaderIsRefusedBeforeAnythingIsAllocated) {
    const char* headers[] = {
        "ncols 0\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 5\nnrows -3.4e38\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 1e9\nnrows 1e9\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 0\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize -100\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner nan\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner 0\nyllcorner inf\ncellsize 100\nnodata_value -9999\n",
    };
    for (const char* header : headers) {
        TempDir dir;
        SetupObject s;
        // One line of cells follows each header, too few for four rows, so a reader that accepted
        // the header would also end with 22. The code alone therefore proves little; the message
        // and the null data pointer below settle it.
        EXPECT_EQ(ReadZoneGrid(s, dir, std::string(header) + "1 1 1 1 1\n", "bad.asc"), 22)
            << header;
        // A fault in the cells reads "error reading grid " before the name. Finding the name
        // directly after "error reading " shows that the header was refused.
        EXPECT_NE(s.messages().find("error reading " + dir.file("bad.asc") + ": "),
                  std::string::npos)
            << s.messages();
        EXPECT_EQ(s.table[1].data, nullptr);
    }
}

// The message is searched for together with the file name behind it, so "error reading " and
// "error reading grid " cannot stand in for one another. The uncut text with code 0 is the
// control: the same sample reads well until it is shortened.
TEST(ReadFirstGrid, UnreadableFilesGiveTheirCodesNamingTheFile) {
    struct Case {
        std::string text;
        int code;
        const char* message;
    } cases[] = {
        {"ncols 5\nnrows 4\nxllcorner 0\n", 22, "error reading "},
        {std::string("ab"), 22, "error reading "},
        {AsciiGridText({{1, 2, 3}, {4, 5, 6}}).substr(0, 80), 22, "error reading grid "},
        {AsciiGridText({{1, 2, 3}, {4, 5, 6}}) + "", 0, ""},
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2 3\n4 x 6\n",
         22, "error reading grid "},
        {BinaryGridText({{1, 2, 3}, {4, 5, 6}}).substr(0, 48 + 20), 22, "error reading "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s;
        EXPECT_EQ(ReadZoneGrid(s, dir, c.text, "z.grd"), c.code) << c.text;
        if (c.code != 0) {
            EXPECT_NE(s.messages().find(c.message + dir.file("z.grd")), std::string::npos)
                << s.messages();
        }
    }
    // A file that cannot be opened has its own code, 21, against 22 for one that opens but cannot
    // be read. The whole output is compared here, so a second message would fail the test.
    TempDir dir;
    SetupObject s;
    s.table[1].fileName = dir.file("missing.asc");
    defaultini& d = *s.ini;
    EXPECT_EQ(CodeOf([&] {
                  d.ReadFirstGrid(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize,
                                  d.nodata_value);
              }),
              21);
    EXPECT_EQ(s.messages(), "error opening " + dir.file("missing.asc") + "\n");
}

TEST(RankZones, TheSetUpObjectHoldsTheZoneSetOfItsZoneGrid) {
    TempDir dir;
    SetupObject s;
    ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(TwoZoneRows())), 0);
    defaultini& d = *s.ini;
    // The null argument means no weight grid, so a cell counts as 1. Zone 3 then has 5 of 11
    // cells, and entry 0 holds the total area: 11 x 100 x 100 m² = 0.11 km².
    d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, d.nodata_value);
    EXPECT_EQ(s.messages(), "ranking zones from " + dir.file("zones.asc") + " for defaults\n");
    ASSERT_EQ(d.zoneCount, 2);
    EXPECT_EQ(d.maxZoneCode, 7);
    EXPECT_EQ(d.zoneTable[1].zonenwert, 3);
    EXPECT_EQ(d.zoneTable[2].zonenwert, 7);
    EXPECT_NEAR(d.zoneTable[1].rel, 5.0 / 11.0, 1e-7);
    EXPECT_NEAR(d.zoneTable[0].rel, 0.11, 1e-9);
    EXPECT_EQ(d.zoneIndex[3], 1);
    EXPECT_EQ(d.zoneIndex[7], 2);
    // Code 5 lies below the largest code 7 but does not occur in the grid; position 0 marks such a
    // code, as real zones start at position 1.
    EXPECT_EQ(d.zoneIndex[5], 0);
    EXPECT_EQ(d.rowRanges[2].first, 2);
    EXPECT_EQ(d.rowRanges[2].last, 5);
    EXPECT_EQ(d.rowRanges[4].first, 4);
}

TEST(RankZones, FaultsPrintTheirMessagesAndCodes) {
    struct Case {
        Rows rows;
        float nodata;
        int code;
        std::string message;  // after the file name
    } cases[] = {
        {{{1, 32768}}, ND, 3, "!\n (codes has to be between 0 and 32767)!\n"},
        {{{-1, 2}}, ND, 3, "!\n (codes has to be between 0 and 32767)!\n"},
        {{{ND, ND}}, ND, 7, " are NODATA!\n"},
        {{{7, 3}, {5, 5}}, 5, 3, " is not below every zone code: cell value 3 at row 1, column 2"},
    };
    // Runs parallel to the cases through the counter i, so a new case needs its head at the same
    // position. The expected text is the head, the file name and the case's message in one piece.
    const char* heads[] = {"invalid zone code in ", "invalid zone code in ",
                           "all cells in the zone grid ", "the nodata value 5 of the zone grid "};
    int i = 0;
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s;
        ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(c.rows, 0, 0, 1, c.nodata)), 0);
        defaultini& d = *s.ini;
        EXPECT_EQ(CodeOf([&] { d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, c.nodata); }),
                  c.code);
        EXPECT_NE(s.messages().find(heads[i] + dir.file("zones.asc") + c.message),
                  std::string::npos)
            << s.messages();
        ++i;
    }
}

TEST(RankZones, MoreThanSixteenThousandZonesAreRefused) {
    Rows rows(1);
    // The loop includes kMaxZones, which gives codes 0 to kMaxZones and so one zone more than
    // allowed. The codes stay below 32768, so the count is what fails and not the code check.
    for (int c = 0; c <= kMaxZones; ++c) rows[0].push_back(static_cast<float>(c));
    TempDir dir;
    SetupObject s;
    ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(rows)), 0);
    defaultini& d = *s.ini;
    EXPECT_EQ(
        CodeOf([&] { d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, d.nodata_value); }), 4);
    EXPECT_NE(s.messages().find("too much zones in " + dir.file("zones.asc") + ", (max. 16000)!\n"),
              std::string::npos);
}

TEST(GridMaximum, RunsOverTheRowRangesOnly) {
    TempDir dir;
    SetupObject s;
    ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(TwoZoneRows())), 0);
    defaultini& d = *s.ini;
    // The ranking has to come first, since it fills the row ranges that the maximum walks over.
    d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, d.nodata_value);
    s.table[2].internalName = "[elevation_model]";
    s.table[2].data = d.matrix(1, 4, 1, 5);
    float** e = s.table[2].data;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) e[r][c] = 100.0f * r + c;
    // Each of these three outliers exceeds 404, so one cell taken from outside the ranges would
    // change the result.
    e[4][5] = 5000;  // row 4 ends at column 4: outside the ranges
    e[1][1] = 4000;  // row 1 starts at column 3
    e[3][5] = 3000;  // row 3 ends at column 4
    // Row 2 runs from 2 to 5; (4, 4) = 404 is the largest inside the ranges.
    EXPECT_EQ(d.GetGridMaximum(2), 404.0f);
    e[2][1] = 9000;  // before the range of row 2
    e[3][3] = 700;   // inside
    EXPECT_EQ(d.GetGridMaximum(2), 700.0f);
    EXPECT_EQ(d.GetMaxElevation(), 700.0f);
    // A grid below -9999 everywhere keeps the start value.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) e[r][c] = -20000;
    EXPECT_EQ(d.GetGridMaximum(2), -9999.0f);
}

TEST(RadiationCorrectionSwitch, FirstValueOfItsSectionOrZero) {
    struct Case {
        const char* text;
        int code;
        int value;
    } cases[] = {
        {"[radiation_correction]\n1 # switch\n60\n", 0, 1},
        {"[x]\n5\n[radiation_correction]\n2\n", 0, 2},
        {"[radiation_correction]\nnone\n", 0, 0},
        {"[other]\n1\n", 17, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s(dir.write("c.ctl", c.text));
        // The switch starts at a value that no case expects, so the 0 for "none" must have been
        // assigned by the call.
        s.ini->radiationCorrectionSwitch = 9;
        EXPECT_EQ(CodeOf([&] { s.ini->ReadRadiationCorrectionSwitch(); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(s.ini->radiationCorrectionSwitch, c.value) << c.text;
        }
    }
}

TEST(FillFromNeighbours, MeanOfTheValidNeighboursOfTheModelGrid) {
    SetupObject s;
    defaultini& d = *s.ini;
    // No grid is read here, so the dimensions and the nodata value that bound the neighbour search
    // are set by hand.
    d.nrows = 2;
    d.ncols = 3;
    d.nodata_value = ND;
    gridtest::Matrix g({{1, ND, 3}, {ND, ND, 8}});
    // The valid neighbours are 1, 3 and 8, with mean 4. The order of the two calls matters: (2,1)
    // then averages 1 and the new 4 to 2.5, while filled first it would see only the 1.
    d.FillFromNeighbours(2, 2, g.data());
    EXPECT_FLOAT_EQ(g[2][2], 4.0f);
    d.FillFromNeighbours(2, 1, g.data());  // (1,1), (1,2) nodata, (2,2) just filled
    EXPECT_FLOAT_EQ(g[2][1], 2.5f);
}
