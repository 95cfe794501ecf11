/*
 * Exercises the text and arithmetic parts of the regional superposition first on literal inputs,
 * then the complete module on a grid of 4 by 5 cells. The fixture fills grid table positions 1 to
 * 8, writes a control file into a temporary directory and constructs the module from it.
 * Construction registers an output grid per entity from position 9 on, so results can be read
 * straight from the table after RunTimeStep. Files exist to compare after WriteResults and, for
 * the statistics table, FlushStatistics; FreeMemory comes last and empties the positions again.
 * Grid rows, columns and table positions count from 1.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "meteo/superpos.h"
#include "testutil.h"

namespace {

// Shares the fixture's nodata mark, so that cells can be compared with it exactly rather than
// within a tolerance.
constexpr float ND = gridtest::kNodata;

// Starts from an empty list on every call and drops the returned count, because SplitWords appends
// to the list it is given.
std::vector<std::string> Split(const std::string& text, const std::string& delimiters,
                               bool keepEmpty) {
    std::vector<std::string> list;
    SplitWords(text, delimiters, list, keepEmpty);
    return list;
}

}  // namespace

TEST(SplitWords, RunsOfDelimitersGiveNoEmptyWords) {
    using V = std::vector<std::string>;
    // Five delimiters: newline, tab, blank, semicolon and comma. A mixed run such as ";;\t"
    // separates two words just as a single one does.
    const std::string d = "\n\t ;,";
    EXPECT_EQ(Split("1,  2", d, false), (V{"1", "2"}));
    EXPECT_EQ(Split(" 1 2 ", d, false), (V{"1", "2"}));
    EXPECT_EQ(Split("\n\t1;;\t2,\n3", d, false), (V{"1", "2", "3"}));
    EXPECT_EQ(Split("", d, false), V{});
    // Delimiters without a word between them leave the list empty, the same result as for an empty
    // text.
    EXPECT_EQ(Split(" ;, ", d, false), V{});
    // Keep-empty adds one empty word for a trailing delimiter only.
    EXPECT_EQ(Split("a;b;", ";", true), (V{"a", "b", ""}));
    // Two delimiters in the middle add nothing even with keep-empty on, so the result cannot be
    // used to count columns.
    EXPECT_EQ(Split("a;;b", ";", true), (V{"a", "b"}));
    // A text made up of two delimiters gives two empty words, while the empty text in the next
    // check gives none.
    EXPECT_EQ(Split(";;", ";", true), (V{"", ""}));
    EXPECT_EQ(Split("", ";", true), V{});
    // Quoted words run through the next unescaped quote; the character
    // after the closing quote is passed over.
    EXPECT_EQ(Split("\"a b\" c", " ", false), (V{"\"a b\"", "c"}));
    // Without the C++ escapes the text is "a\" b" c. The quote behind the backslash does not close
    // the word; the next quote does.
    EXPECT_EQ(Split("\"a\\\" b\" c", " ", false), (V{"\"a\\\" b\"", "c"}));
    // Here the text is "a\\" b. The first backslash escapes the second, so the quote after them is
    // a real closing quote.
    EXPECT_EQ(Split("\"a\\\\\" b", " ", false), (V{"\"a\\\\\"", "b"}));
    // A quote that is never closed takes the rest of the text as one word, the opening quote
    // included.
    EXPECT_EQ(Split("\"open end", " ", false), (V{"\"open end"}));
    // The b directly behind the closing quote is the character passed over, so it shows up in
    // neither word.
    EXPECT_EQ(Split("\"a\"b c", " ", false), (V{"\"a\"", "c"}));
    // Being a delimiter takes precedence over opening a quoted word: x"y z falls into three words.
    EXPECT_EQ(Split("x\"y z", "\" ", false), (V{"x", "y", "z"})) << "a quote as delimiter";

    // One word is already in the list, so adding p and q must give 3, not 2.
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(SplitWords("p q", " ", list, false), 3) << "the count of the whole list";
}

// Both layouts must fill the same fields, which is why one set of expectations runs over the two
// blocks.
TEST(EntityParser, TheExampleBlockOnOneLineAndOverSeveral) {
    const std::string oneLine =
        "prec_mix { entityinputgrid = precipitation; regions = 1 2; weights = 1.0 0.4; "
        "entityinputgrid = prec_radar; regions = 1 2; weights = 0.0 0.6; outputgrid = "
        "precmix.grd; writecode = 2; outputtable = precmix.tab; statcode = 1001; }";
    // Differs from the one-line form in more than line breaks: a comma and a tab separate list
    // words, and the four output keys come in another order. The keys must therefore be found by
    // name and not by place.
    const std::string lines =
        "\t prec_mix\n{\n  entityinputgrid = precipitation;\n  regions = 1,  2;\n"
        "  weights = 1.0\t0.4;\n  entityinputgrid = prec_radar;\n  regions = 1 2;\n"
        "  weights = 0.0 0.6;\n  statcode = 1001;  outputtable = precmix.tab;\n"
        "  writecode = 2;\n  outputgrid = precmix.grd;\n}\n";
    for (const std::string& block : {oneLine, lines}) {
        EntityText e;
        // An empty return text means success. The check is fatal because the fields below mean
        // nothing after a refused block.
        ASSERT_EQ(ParseEntityBlock(block, e), "") << block;
        EXPECT_EQ(e.name, "prec_mix");
        // Stops here when the count is wrong, since the lines below index both inputs.
        ASSERT_EQ(e.inputs.size(), 2u);
        EXPECT_EQ(e.inputs[0].gridName, "precipitation");
        EXPECT_EQ(e.inputs[0].regionWords, (std::vector<std::string>{"1", "2"}));
        // Weights stay words at this stage: "1.0" is kept as written and not turned into a number.
        EXPECT_EQ(e.inputs[0].weightWords, (std::vector<std::string>{"1.0", "0.4"}));
        EXPECT_EQ(e.inputs[1].gridName, "prec_radar");
        EXPECT_EQ(e.inputs[1].weightWords, (std::vector<std::string>{"0.0", "0.6"}));
        EXPECT_EQ(e.outputGridFile, "precmix.grd");
        EXPECT_EQ(e.writeCode, 2);
        EXPECT_EQ(e.statisticsFile, "precmix.tab");
        EXPECT_EQ(e.statCode, 1001);
    }
}

TEST(EntityParser, IncompleteBlocksAreRefusedWithTheirReason) {
    // A complete tail including the closing brace. A case that appends it lacks just the one part
    // named in its reason.
    const std::string outputs =
        " outputgrid = o.grd; writecode = 0; outputtable = o.tab; statcode = 0; }";
    const struct {
        std::string block;
        std::string reason;
    } cases[] = {
        {"mix entityinputgrid = a; }", "no \"{\" after the entity name"},
        {" { entityinputgrid = a; }", "no entity name before \"{\""},
        {"mix { entityinputgrid = a; regions = 1; weights = 1;", "no \"}\""},
        {"mix { entityinputgrid = ; regions = 1; weights = 1;" + outputs, "no grid name"},
        {"mix { entityinputgrid = a; weights = 1;" + outputs, "no \"regions = "},
        {"mix { entityinputgrid = a; regions = 1;" + outputs, "no \"weights = "},
        {"mix { writecode = 0; outputtable = o.tab; statcode = 0; }", "no \"outputgrid = "},
        {"mix { outputgrid = o.grd; outputtable = o.tab; statcode = 0; }", "no \"writecode = "},
        {"mix { outputgrid = o.grd; writecode = 0; statcode = 0; }", "no \"outputtable = "},
        {"mix { outputgrid = o.grd; writecode = 0; outputtable = o.tab; }", "no \"statcode = "},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so no field read from an earlier block can hide a missing
        // one.
        EntityText e;
        const std::string why = ParseEntityBlock(c.block, e);
        // Searches for a part of the reason, which leaves the wording around it free; the block is
        // printed when the search fails.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.block << " -> " << why;
    }
    // Without inputs the block itself is complete.
    EntityText e;
    // No input is no parse error. Such an entity is refused later, when the module adds up the
    // weights per region and gets 0.
    EXPECT_EQ(ParseEntityBlock("mix {" + outputs, e), "");
    EXPECT_TRUE(e.inputs.empty());
}

TEST(EntityParser, LeadingNumbersAreReadAndNoNumberGivesZero) {
    EXPECT_EQ(LeadingInteger("12"), 12);
    // Reading stops at the point, so the fraction is cut off and not rounded: 7.9 gives 7.
    EXPECT_EQ(LeadingInteger("7.9"), 7);
    // A word without a number cannot be told from a written 0; callers get no error for it.
    EXPECT_EQ(LeadingInteger("x"), 0);
    // Leading blanks are skipped, the sign counts, and whatever follows the digits is ignored.
    EXPECT_EQ(LeadingInteger(" -3abc"), -3);
    // Too large for a 32-bit int, so the result stays at the largest value, 2^31 - 1, and does not
    // wrap round.
    EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(LeadingNumber("0.4"), 0.4);
    // The exponent belongs to the number: 1e-1 is read and the x ends it.
    EXPECT_DOUBLE_EQ(LeadingNumber("1e-1x"), 0.1);
    EXPECT_DOUBLE_EQ(LeadingNumber("w"), 0.0);
}

TEST(SuperposeCell, RegionWeightsBlendedByTransitionWeights) {
    // Inputs A = 10 and B = 20; A has the weights 1.0 (region 1) and 0.4
    // (region 2), B 0.0 and 0.6.
    const float wa[] = {0, 1.0f, 0.4f};
    // Place 0 stands for "no region" and has weight 0 in both arrays, so region positions 1 and 2
    // index them directly.
    const float wb[] = {0, 0.0f, 0.6f};
    const float* weights[] = {wa, wb};
    const float both[] = {10, 20};
    const float bMissing[] = {10, ND};
    // A value of -10000 lies below the nodata mark, so a test for equality with nodata alone would
    // let it into the sum.
    const float bBelow[] = {10, -10000};
    const float none[] = {ND, ND};
    // A level pairs a region position with its transition weight. The array always has room for
    // three levels; levelCount says how many are filled.
    const struct {
        const float* values;
        CellRegionLevel levels[3];
        int levelCount;
        float expected;
    } cases[] = {
        {both, {{1, 1.0f}}, 1, 10},                           // region 1: A
        {both, {{2, 1.0f}}, 1, 16},                           // 0.4 A + 0.6 B
        {both, {{1, 0.7f}, {2, 0.3f}}, 2, 11.8f},             // 0.7 A + 0.3 (0.4 A + 0.6 B)
        {both, {{1, 0.7f}, {0, 0.3f}}, 2, 7},                 // level 2 without a region
        {both, {{2, 0.5f}, {1, 0.3f}, {2, 0.2f}}, 3, 14.2f},  // 0.5 * 16 + 0.3 * 10 + 0.2 * 16
        {bMissing, {{2, 1.0f}}, 1, 4},                        // a missing input is skipped
        {bBelow, {{2, 1.0f}}, 1, 4},                          // so is one below nodata
        {none, {{1, 1.0f}, {2, 0.5f}}, 2, ND},                // no valid input
        {both, {{-1, 1.0f}}, 1, ND},                          // code not in the region set
        {both, {{1, 0.6f}, {-1, 0.4f}}, 2, ND},
    };
    // Weights are not rescaled when a part drops out: with B missing in region 2 the result is 0.4
    // * 10 = 4, and with an empty second level it is 0.7 * 10 = 7. One level of position -1, in
    // contrast, turns the whole cell into nodata, whatever the other levels hold.
    for (const auto& c : cases)
        EXPECT_NEAR(SuperposeCell(c.values, weights, 2, c.levels, c.levelCount, ND), c.expected,
                    1e-5f)
            << c.expected;
}

TEST(SuperposeCell, CodesGiveTheirRegionPositionAndUnknownCodesMinusOne) {
    // The subscript is the region code, the entry its position. An entry of 0 at codes 1 and 3
    // marks codes that are not in the set, hence -1 for the value 3.
    const int index[] = {0, 0, 1, 0, 2, 3};  // codes 2, 4, 5
    // NaN and 1e30 have no valid int value, so they must be caught before the conversion to a
    // subscript.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are cut off, so 2.7 counts as code 2 and 0.5 as code 0. Code 0 and nodata give
    // position 0, meaning no region, which differs from the -1 of an unknown code; 6 lies above
    // the largest code 5.
    const struct {
        float value;
        int position;
    } cases[] = {{2, 1},      {2.7f, 1}, {4, 2}, {5, 3},    {3, -1}, {6, -1},
                 {1e30f, -1}, {nan, -1}, {0, 0}, {0.5f, 0}, {ND, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RegionPositionOf(c.value, index, 5), c.position) << c.value;
    // Without an index array no code can be known, so even 2, valid above, gives -1.
    EXPECT_EQ(RegionPositionOf(2, nullptr, 5), -1);
}

namespace {

// Zones (7 met first, 3) of 4 x 5 cells; regions 1 in columns 1 to 3, 2 in
// columns 4 and 5. The cell (2,3) lies in the transition: own weight 0.7,
// region 2 with 0.3. Inputs A = 10, B = 20 but missing at (3,4).
//   zones           regions
//   .  .  7  7  .   .  .  1  2  .
//   .  7  7  3  3   .  1  1  2  2
//   7  7  3  3  .   1  1  1  2  .
//   .  .  .  3  .   .  .  .  2  .
class Superposition : public ::testing::Test {
protected:
    // Gives every test its own table and grids, since several tests overwrite cells, names or
    // settings.
    void SetUp() override {
        const gridtest::Rows zoneRows = gridtest::TwoZoneRows();
        table = gridtest::FreshTable();
        // Fills one grid and enters it at position p. Cells outside the basin get nodata whatever
        // the value function says, so each grid has the outline of the zone grid.
        auto add = [&](int p, const std::string& name, auto value) {
            // The grid goes into the deque first and the table keeps just its row pointers, so the
            // deque has to outlive their use.
            float** g = grids.emplace_back(4, 5).data();
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c)
                    g[r][c] = zoneRows[r - 1][c - 1] == ND ? ND : value(r, c);
            table[p].internalName = name;
            table[p].fileName = name + ".grd";
            table[p].data = g;
            return g;
        };
        // The zone rows count from 0 and the grid from 1, hence the shift by one in both
        // directions.
        add(1, "[zone_grid]", [&](int r, int c) { return zoneRows[r - 1][c - 1]; });
        add(2, "[elevation_model]", [](int, int) { return 500.0f; });
        // The row pointers are kept because some tests change regions after this set-up.
        regions = add(3, "regression_regions", [](int, int c) { return c <= 3 ? 1.0f : 2.0f; });
        // The first-level weight is 1 everywhere but in the transition cell (2,3), where 0.7 here
        // and 0.3 at the second level add up to 1.
        add(4, "regression_weights1", [](int r, int c) { return r == 2 && c == 3 ? 0.7f : 1.0f; });
        // Region 0 at the second level means that away from the transition cell there is no second
        // region to blend in.
        add(5, "regression_regions2", [](int r, int c) { return r == 2 && c == 3 ? 2.0f : 0.0f; });
        add(6, "regression_weights2", [](int r, int c) { return r == 2 && c == 3 ? 0.3f : 0.0f; });
        add(7, "A", [](int, int) { return 10.0f; });
        add(8, "B", [](int r, int c) { return r == 3 && c == 4 ? ND : 20.0f; });

        ranges = gridtest::RowRangesOf(zoneRows, ND);
        // Records run in ascending order of zone code, although zone 7 is met first in the grid.
        // Zone 3 has 5 of the 11 basin cells and zone 7 has 6, which gives the area shares.
        zones[1] = ZoneRecord{5, 5, 3, 5.0 / 11, 5};
        zones[2] = ZoneRecord{6, 6, 7, 6.0 / 11, 6};
        settings.moduleName = "RegionalSuperposition";
        settings.statisticDescriptors = descriptors.data();
        settings.statisticDescriptorCount = kStatisticDescriptorCount;
        settings.outputInterval = 24;
        // The settings hold pointers into the fixture's members, so the vectors behind them must
        // not be resized once this is done.
        settings.gridinfo = table.data();
        settings.zoneIndex = zoneIndex;
        settings.zoneTable = zones;
        settings.zoneCount = 2;
        settings.maxZoneCode = 7;
        settings.rowRanges = ranges.data();
        settings.regionCount = 2;
        settings.maxRegionCode = 2;
        settings.regionIndex = regionIndex;
        settings.ncols = 5;
        settings.nrows = 4;
        settings.cellsize = 100;
        settings.nodata_value = ND;
        settings.outputList = &outputList;
        settings.date = ModelDate{24, 31, 12, 2000};
    }

    // The input text goes into the block unchanged, so a caller can pass faulty lists. Both output
    // files take the entity's name and lie in the temporary directory.
    std::string Entity(const std::string& name, const std::string& inputs, int statcode = 1001,
                       int writecode = 1) {
        return name + " {\n" + inputs + "\n  outputgrid = " + dir.file(name + ".grd") +
               ";\n  writecode = " + std::to_string(writecode) +
               ";\n  outputtable = " + dir.file(name + ".tab") +
               ";\n  statcode = " + std::to_string(statcode) + ";\n}\n";
    }

    // Builds the superposition from the section text after the time step.
    std::unique_ptr<RegionalSuperposition> Make(const std::string& body, int flowControl = 1) {
        // Sections before and after make sure the module has to find its own header and stop at
        // the next one. The two numbers are the flow control and the time step in minutes.
        settings.controlFile = dir.write("control.txt", "[other]\n1\n[RegionalSuperposition]\n" +
                                                            std::to_string(flowControl) + "\n60\n" +
                                                            body + "[next]\n");
        // Starts at -1 so that the 0 expected below must have been set by the constructor.
        int status = -1;
        auto s = std::make_unique<RegionalSuperposition>(status, out, settings);
        EXPECT_EQ(status, 0);
        return s;
    }
    // A refused section makes the constructor throw, so Make never reaches its status check and
    // returns no object.
    int FailureOf(const std::string& body) {
        return CodeOf([&] { Make(body); });
    }

    // Entities: prec_mix as in the example; double_mix over prec_mix and A.
    std::string TwoEntities() {
        // The order matters: double_mix reads the grid that prec_mix registers and computes. In
        // both entities the weights add up to 1 for each region: 1.0 + 0.0 and 0.4 + 0.6, then 0.5
        // + 0.5 and 1 + 0.
        return "NumberOfEntities = 2;\n" +
               Entity("prec_mix",
                      "entityinputgrid = A; regions = 1 2; weights = 1.0 0.4;\n"
                      "entityinputgrid = B; regions = 1 2; weights = 0.0 0.6;") +
               Entity("double_mix",
                      "entityinputgrid = prec_mix; regions = 1 2; weights = 0.5 1;\n"
                      "entityinputgrid = A; regions = 1 2; weights = 0.5 0;");
    }

    TempDir dir;
    std::vector<GridTableEntry> table;
    std::deque<gridtest::Matrix> grids;  // a deque keeps them in place
    float** regions = nullptr;
    std::vector<RowRange> ranges;
    // Subscript is the zone code: code 3 leads to record 1 and code 7 to record 2; 0 means no such
    // zone.
    int zoneIndex[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    ZoneRecord zones[3];
    int regionIndex[3] = {0, 1, 2};
    std::vector<int> outputList = {0};
    std::vector<StatisticDescriptor> descriptors =
        std::vector<StatisticDescriptor>(kStatisticDescriptorCount + 1);
    SubmodelSettings settings;
    std::ostringstream out;
};

}  // namespace

TEST_F(Superposition, TwoEntitiesOverTwoRegions) {
    auto s = Make(TwoEntities());
    EXPECT_EQ(s->entityCount, 2);
    ASSERT_EQ(s->entities.size(), 2u);
    // The control file is closed again by the end of construction; nothing is read from it during
    // the run.
    EXPECT_EQ(s->controlStream, nullptr);
    EXPECT_EQ(table[9].internalName, "prec_mix");
    EXPECT_EQ(table[10].internalName, "double_mix");
    // Positions 9 and 10 are the first free ones behind the eight grids of the fixture.
    EXPECT_EQ(s->entities[0]->outputGridPosition, 9);
    // The parsed lists gain a leading 0, so that region position 1 finds its weight and code at
    // subscript 1.
    EXPECT_EQ(s->entities[0]->inputs[1].regionWeights, (std::vector<float>{0, 0.0f, 0.6f}));
    EXPECT_EQ(s->entities[0]->inputs[1].regionCodes, (std::vector<int>{0, 1, 2}));
    // Zero in the basin and nodata outside before the first step.
    EXPECT_EQ(table[9].data[2][2], 0.0f);
    EXPECT_EQ(table[9].data[1][1], ND);

    s->RunTimeStep(24, 1, 1, 2000);
    EXPECT_EQ(s->currentDate.year, 2000);
    float** mix = table[9].data;
    float** twice = table[10].data;
    // In region 2 the blend is 0.4 * 10 + 0.6 * 20 = 16.
    const float A = 10, B = 20, mixed2 = 0.4f * A + 0.6f * B;
    const float cell23 = 0.7f * A + 0.3f * mixed2;  // 11.8
    // In the transition cell double_mix gets 0.5 * 11.8 + 0.5 * 10 = 10.9 for region 1 and 11.8
    // for region 2, thus 0.7 * 10.9 + 0.3 * 11.8 = 11.17. It uses the prec_mix value of the same
    // step, so entities must be computed in their listed order.
    const struct {
        int r, c;
        float mix, twice;
    } cells[] = {
        {1, 3, A, A},           {2, 2, A, A},
        {3, 3, A, A},           {2, 3, cell23, 0.7f * (0.5f * cell23 + 0.5f * A) + 0.3f * cell23},
        {1, 4, mixed2, mixed2}, {2, 5, mixed2, mixed2},
        {4, 4, mixed2, mixed2}, {3, 4, 0.4f * A, 0.4f * A},  // B missing there
        {1, 1, ND, ND},         {3, 5, ND, ND},
    };
    for (const auto& c : cells) {
        EXPECT_NEAR(mix[c.r][c.c], c.mix, 1e-5f) << c.r << "," << c.c;
        EXPECT_NEAR(twice[c.r][c.c], c.twice, 1e-5f) << c.r << "," << c.c;
    }

    s->WriteResults();
    // The table file is read right below, so buffered lines have to be written out first.
    s->FlushStatistics();
    // Zone 7: 10, 16, 10, 11.8, 10, 10 (mean 11.3); zone 3: 16, 16, 10, 4, 16
    // (mean 12.4); total 11.3 * 6/11 + 12.4 * 5/11 = 11.8.
    EXPECT_EQ(ReadFileText(dir.file("prec_mix.tab")),
              "YY\tMM\tDD\tHH\ttot_average\nprec_mix_submodel:RegionalSuperposition\n"
              "--\t--\t--\t--\t1.0000\n2000\t 1\t 1\t24\t11.8000\n");
    const std::string grid = ReadFileText(dir.file("prec_mix.grd"));
    // Twelve header words and 20 cells of four bytes each make 128 bytes. The check is fatal
    // because it keeps the copy below within the array of 32 floats.
    ASSERT_EQ(grid.size(), (12u + 20u) * 4u);
    float cellsInFile[32];
    std::memcpy(cellsInFile, grid.data(), grid.size());
    // The cells follow the header row by row: 12 header words, 5 cells of row 1, then 2 cells to
    // reach column 3.
    EXPECT_NEAR(cellsInFile[12 + 5 + 2], cell23, 1e-5f) << "row 2, column 3";
    EXPECT_EQ(cellsInFile[12 + 0], ND);

    // Releases the entities and gives back their table positions, clearing the name as well as the
    // data pointer.
    s->FreeMemory();
    EXPECT_TRUE(s->entities.empty());
    EXPECT_TRUE(table[9].internalName.empty());
    EXPECT_EQ(table[10].data, nullptr);
}

// With a weight of 1 on a single input the output must equal that input exactly, its missing cell
// (3,4) included.
TEST_F(Superposition, OneRegionAndOneInputGivesTheInput) {
    settings.regionCount = 1;
    settings.maxRegionCode = 1;
    // Turns every region 2 into region 1 inside the basin; nodata outside stays, so the outline
    // does not change.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            if (regions[r][c] != ND) regions[r][c] = 1;
    // Without level 2 the second-level grids are not used.
    auto s = Make("NumberOfEntities = 1;\n" +
                  Entity("copy", "entityinputgrid = B; regions = 1; weights = 1;", 0));
    // Raises the first-level weight of the transition cell from 0.7 to 1, since no second level
    // adds the remaining 0.3 here.
    table[4].data[2][3] = 1.0f;
    s->RunTimeStep(24, 1, 1, 2000);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(table[9].data[r][c], table[8].data[r][c]);
    s->WriteResults();
    EXPECT_TRUE(std::filesystem::exists(dir.file("copy.grd")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy.tab"))) << "statcode 0: no table";
    s->FreeMemory();
}

TEST_F(Superposition, ACellOutsideTheRegionSetGetsNodata) {
    // The region grid is changed after construction on purpose: codes are looked up in the grid at
    // each time step, not fixed when the module is built.
    auto s = Make(TwoEntities());
    regions[3][2] = 5;     // no such region
    // Cut off to code 0, which means no region. The second level is 0 here too, so no level is
    // left and the cell becomes nodata.
    regions[3][1] = 0.5f;  // no region at all
    s->RunTimeStep(24, 1, 1, 2000);
    EXPECT_EQ(table[9].data[3][2], ND);
    EXPECT_EQ(table[9].data[3][1], ND);
    EXPECT_EQ(table[10].data[3][2], ND) << "the same region grid for every entity";
    // A neighbour in region 1 keeps its value: a bad code affects just its own cell.
    EXPECT_FLOAT_EQ(table[9].data[2][2], 10.0f);
    s->FreeMemory();
}

TEST_F(Superposition, SwitchedOffReadsNoEntityAndComputesNothing) {
    // Flow control 0 with an empty body: construction must succeed although there is no
    // NumberOfEntities line.
    auto s = Make("", 0);
    EXPECT_TRUE(s->entities.empty());
    s->RunTimeStep(12, 2, 3, 2001);
    EXPECT_EQ(s->currentDate.hour, 12) << "the date is kept also while off";
    // The usual sequence of calls has to work without any entity, because a caller need not ask
    // whether the module is on.
    s->WriteResults();
    s->FlushStatistics();
    s->FreeMemory();
    EXPECT_TRUE(table[9].internalName.empty());
    EXPECT_EQ(out.str(), "initializing module RegionalSuperposition\n") << "no progress line";
}

TEST_F(Superposition, RegionListsThatDoNotMatchTheRegionSet) {
    // A correct second input. Together with a correct first one it would give sums of 1, so each
    // case fails for its first input alone.
    const std::string b = "entityinputgrid = B; regions = 1 2; weights = 0 0.6;";
    // The expected messages are matched character for character. The checks cover order, unknown
    // codes, the number of regions, the number of weights and the sum per region, where 0.4998 +
    // 0.6 = 1.0998.
    const struct {
        std::string input;
        std::string message;
    } cases[] = {
        {"entityinputgrid = A; regions = 2 1; weights = 1.0 0.4;",
         "\nerror reading regions in RegionalSuperposition entity: mix, inputgrid A"
         "\nregion on position 1 in the region list should have value 1\nbut was read as 2"
         "\nAll regions must be listet in ascending order here\n"
         "regardless of their actual weight for this superposition instance\n\n"},
        {"entityinputgrid = A; regions = 1 5; weights = 1.0 0.4;",
         "\nerror reading regions in RegionalSuperposition entity: mix, inputgrid A"
         "\nregion on position 2 was read as 5"
         "\nThere is now region with this code in the region grid\n"
         "\nOnly the region codes from the region grid must be listet in ascending order here\n"
         "regardless of their actual weight for this superposition instance\n\n"},
        {"entityinputgrid = A; regions = 1 2 3; weights = 1.0 0.4;",
         "\nerror reading regions in RegionalSuperposition entity: mix, inputgrid A"
         "\nThe number of regions here (3) does not equal the number of"
         "\nregions in the regiongrid (2)\n\n"},
        {"entityinputgrid = A; regions = 1 2; weights = 1.0;",
         "\nerror reading weights for regions in RegionalSuperposition entity: mix, inputgrid A"
         "\nThe number of regions (2) does not equal the number of weights (1)\n\n"},
        {"entityinputgrid = A; regions = 1 2; weights = 1.0 0.4998;",
         "\nerror reading weights for regions in RegionalSuperposition\nentity: mix"
         "\nregion 2: The sum of all weights is not 1.0 but 1.0998 \n\n"},
    };
    for (const auto& c : cases) {
        // Empties the log so that the search below cannot find the message of an earlier case.
        out.str("");
        EXPECT_EQ(FailureOf("NumberOfEntities = 1;\n" + Entity("mix", c.input + "\n" + b)), 134)
            << c.input;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
        EXPECT_TRUE(table[9].internalName.empty()) << "nothing left registered";
    }
    // 0.4 + 0.59995 differs from 1 by 5e-5: accepted.
    auto s = Make("NumberOfEntities = 1;\n" +
                  Entity("mix",
                         "entityinputgrid = A; regions = 1 2; weights = 1 0.4;\n"
                         "entityinputgrid = B; regions = 1 2; weights = 0 0.59995;"));
    EXPECT_EQ(s->entities.size(), 1u);
    s->FreeMemory();
    out.str("");
    // The block parses, but without inputs the weights of region 1 add up to 0, so it is refused
    // with the same code as a wrong sum.
    EXPECT_EQ(FailureOf("NumberOfEntities = 1;\n" + Entity("none", "")), 134);
    EXPECT_NE(out.str().find("\nregion 1: The sum of all weights is not 1.0 but 0 \n"),
              std::string::npos);
}

TEST_F(Superposition, SectionFaultsStopWithTheirCodes) {
    // Code 133 stands for a missing entity count, 134 for a fault inside an entity block.
    EXPECT_EQ(FailureOf("Entities = 1;\n"), 133);
    EXPECT_NE(out.str().find("Error: could not read \"NumberOfEntities\" keyword in section "
                             "[RegionalSuperposition]\n\n\n"),
              std::string::npos);
    out.str("");
    // The block is never closed, so reading meets the next section before a closing brace.
    EXPECT_EQ(FailureOf("NumberOfEntities = 1;\nmix { entityinputgrid = A;\n"), 134);
    EXPECT_NE(out.str().find("ends before the \"}\""), std::string::npos);
    // The section is the last text of the file: no line follows.
    settings.controlFile = dir.write("end.txt", "[RegionalSuperposition]\n1\n60\n");
    int status = 0;
    // Built directly and not through Make, which would put text behind the section.
    EXPECT_EQ(CodeOf([&] { RegionalSuperposition r(status, out, settings); }), 133);
    out.str("");
    // The fixture has no grid named C. The lists themselves are in order, so the failure comes
    // from the search in the grid table.
    EXPECT_EQ(FailureOf("NumberOfEntities = 1;\n" +
                        Entity("mix", "entityinputgrid = C; regions = 1 2; weights = 1 1;")),
              33);
    EXPECT_NE(out.str().find("C not found in memory"), std::string::npos);
    out.str("");
    EXPECT_EQ(FailureOf("NumberOfEntities = 1;\nmix { outputgrid = o.grd; }\n"), 134);
    EXPECT_NE(out.str().find("no \"writecode = <code>;\""), std::string::npos);
    // No count between "=" and ";" means no entity.
    auto s = Make("NumberOfEntities = ;\n");
    // The keyword is present, so this is accepted with zero entities and is not the missing-count
    // error 133.
    EXPECT_EQ(s->entityCount, 0);
    s->FreeMemory();
}

TEST_F(Superposition, AFailingStatisticsTableOrAFullGridTableLeavesNothingRegistered) {
    // The codes begin at place 1 of the list, so with a count of 1 it is the 5 that gets looked
    // up.
    outputList = {1, 5};  // code 5 is no zone
    settings.outputListCount = 1;
    // The weights are valid, so construction gets as far as the statistics table and then has to
    // undo what it registered for the grid.
    EXPECT_EQ(FailureOf("NumberOfEntities = 1;\n" +
                        Entity("mix", "entityinputgrid = A; regions = 1 2; weights = 1 1;", 5001)),
              1);
    EXPECT_TRUE(table[9].internalName.empty());
    EXPECT_EQ(table[9].data, nullptr);

    // A name alone marks a position as taken, so filling the names up to the limit leaves no room
    // for the output grid.
    for (int p = 9; p < gridmaxanzahl; ++p) table[p].internalName = "taken";
    out.str("");
    EXPECT_EQ(FailureOf("NumberOfEntities = 1;\n" +
                        Entity("mix", "entityinputgrid = A; regions = 1 2; weights = 1 1;")),
              12);
    EXPECT_NE(out.str().find("no free grid anymore, allowed number of grids is 1000!\n"),
              std::string::npos);
    for (int p = 9; p < gridmaxanzahl; ++p) table[p].internalName.clear();
}

TEST_F(Superposition, RowsGiveTheSameGridOnOneAndOnFourThreads) {
    auto s = Make(TwoEntities());
    std::vector<float> results[2];
    // The module is built once and run twice on the same inputs, so the thread count is the one
    // thing that differs.
    const int threads[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        omp_set_num_threads(threads[k]);
        s->RunTimeStep(24, 1, 1, 2000);
        // Collects double_mix, which depends on prec_mix; a difference in either entity would
        // therefore show up here.
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) results[k].push_back(table[10].data[r][c]);
    }
    // The thread count is process-wide and would otherwise carry over from whatever the loop set
    // last.
    omp_set_num_threads(4);
    // Exact equality of floats is fair here because each cell is computed by itself, with no sum
    // running across rows.
    EXPECT_EQ(results[0], results[1]);
    s->FreeMemory();
}
