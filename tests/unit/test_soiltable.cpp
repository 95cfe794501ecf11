/*
 * Feeds soil descriptions as text to the reader and compares the resulting fields, error codes and
 * messages with values worked out by hand. Entries come in two forms, a braced block with horizons
 * and a single line, and both go through the same kind of check: parse, then look at the filled
 * entry or at the thrown code and the output stream. Entries with layers also get retention and
 * conductivity tables, which the look-up tests query after a successful parse. The last tests run
 * a whole control-file section through the reader. Layer vectors count from 1, and their slot 0
 * repeats layer 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/soiltable.h"
#include "tables_support.h"

using tables_test::SetupUnderTest;

namespace {

// Two horizons of 2 and 1 layers; the keys every block entry needs.
const std::string kLoam =
    "3 loam method = MultipleHorizons {\n"
    " layers = 2 1; ksat = 1e-5 2e-6; thickness = 0.1 0.5;\n"
    " theta_sat = 0.45 0.40; theta_res = 0.05 0.04; alpha = 1.0 2.0; Par_n = 2.0 1.25;\n";

// Closes the block that kLoam leaves open. Extra keys land after the standard ones, so a key
// already in kLoam appears twice and the later one counts.
std::string Loam(const std::string& more = "") { return kLoam + more + "}\n"; }

// Turns a thrown ErrorCode into a return value, with 0 for a normal return, so a test can compare
// codes directly. Exceptions of other types pass through and fail the test.
int Parse(SoilTableEntry& r, const std::string& text, std::string* messages = nullptr) {
    std::ostringstream out;
    int code = 0;
    try {
        ParseSoilEntry(r, out, text);
    } catch (const ErrorCode& e) {
        code = e.code;
    }
    // Copied after the catch block, so text written before a throw still reaches the caller.
    if (messages != nullptr) *messages = out.str();
    return code;
}

// Lets a braced list stand inside a gtest macro: the parentheses of the call keep its commas from
// splitting the macro's arguments. Vectors compared this way must match exactly, without
// tolerance.
std::vector<double> D(std::initializer_list<double> v) { return v; }

}  // namespace

TEST(SoilBlockEntry, HorizonsAreSplitIntoLayers) {
    SoilTableEntry r(1);
    ASSERT_EQ(Parse(r, Loam()), 0);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.name, "loam");
    EXPECT_EQ(r.horizons, 2);
    EXPECT_EQ(r.layers, 3);
    // Slot 0 holds the total over the horizons, 2 + 1 = 3, unlike the layer vectors below, where
    // it repeats layer 1.
    EXPECT_EQ(r.layersPerHorizon, (std::vector<int32_t>{3, 2, 1}));
    // Thickness is given per layer, not per horizon: both layers of the first horizon are 0.1 m
    // thick, not 0.05 m. Three layers give four elements because of slot 0.
    EXPECT_EQ(r.thickness, D({0.1, 0.1, 0.1, 0.5}));
    EXPECT_EQ(r.theta_sat, D({0.45, 0.45, 0.45, 0.40}));
    EXPECT_EQ(r.theta_res, D({0.05, 0.05, 0.05, 0.04}));
    EXPECT_EQ(r.alpha, D({1.0, 1.0, 1.0, 2.0}));
    EXPECT_EQ(r.Par_n, D({2.0, 2.0, 2.0, 1.25}));
    // An ASSERT, because the loop below indexes four elements and must not run on a shorter
    // vector.
    ASSERT_EQ(r.Par_m.size(), 4u);
    for (std::size_t l = 0; l < 4; ++l)
        EXPECT_NEAR(r.Par_m[l], l < 3 ? 0.5 : 0.2, 1e-15) << "1 - 1/n, layer " << l;
    EXPECT_EQ(r.Par_tau, D({0.5, 0.5, 0.5, 0.5}));
    // Without k_recession the conductivity stays as given.
    EXPECT_EQ(r.ksat, D({1e-5, 1e-5, 1e-5, 2e-6}));
    // The default texture sums to exactly the 1.0 that a given grain size distribution has to
    // reach.
    EXPECT_DOUBLE_EQ(r.sand, 0.3333);
    EXPECT_DOUBLE_EQ(r.silt, 0.3333);
    EXPECT_DOUBLE_EQ(r.clay, 0.3334);
    EXPECT_EQ(r.thetaPoints, 30);
    EXPECT_EQ(r.suctionPoints, 30);
    // single values left out
    EXPECT_FLOAT_EQ(r.FCap, 25.0f);
    EXPECT_FLOAT_EQ(r.mSB, 35.0f);
    EXPECT_FLOAT_EQ(r.ksat_pendrast, 1e-5f);
    EXPECT_FLOAT_EQ(r.suction, 300.0f);
    // Derived from the two values above as (mSB - FCap) / 100, here (35 - 25) / 100.
    EXPECT_FLOAT_EQ(r.drainablePorosity, 0.1f);
    EXPECT_DOUBLE_EQ(r.maxratio, 1000.0);
    // Rates are stored divided by 3,600,000, the factor between mm/h and m/s, so the default
    // corresponds to an input of 1000.
    EXPECT_DOUBLE_EQ(r.PMacroThresh, 1000.0 / 3600000.0);
    EXPECT_DOUBLE_EQ(r.MacroCapacity, 0.0);
    EXPECT_DOUBLE_EQ(r.MacroDepth, 1.0);
    EXPECT_DOUBLE_EQ(r.CapacityRedu, 1.0);
}

TEST(SoilBlockEntry, ConductivityDecreasesWithDepthInsideEachHorizon) {
    SoilTableEntry r;
    ASSERT_EQ(Parse(r, Loam(" k_recession = 0.5 0.8;\n")), 0);
    // layer centres 0.05 and 0.15 m into horizon 1, 0.25 m into horizon 2
    EXPECT_NEAR(r.ksat[1], 9.659363289248456e-06, 1e-15);   // 1e-5 * 0.5^0.05
    // The exponent is the depth of the layer centre in metres: 0.1 for the layer above plus half
    // of 0.1.
    EXPECT_NEAR(r.ksat[2], 9.012504626108303e-06, 1e-15);   // 1e-5 * 0.5^0.15
    // Depth starts again at each horizon's top. Counted from the surface, the centre would be at
    // 0.2 + 0.25 = 0.45 m and the result smaller.
    EXPECT_NEAR(r.ksat[3], 1.8914832180063516e-06, 1e-15);  // 2e-6 * 0.8^0.25
    EXPECT_EQ(r.k_recession, D({0.5, 0.5, 0.5, 0.8}));
}

TEST(SoilBlockEntry, LayersBelowTwoMetresKeepTheirConductivity) {
    SoilTableEntry r;
    const std::string text =
        "4 deep method = MultipleHorizons {\n layers = 3; ksat = 1e-5; thickness = 1.5;\n"
        " theta_sat = 0.4; theta_res = 0.05; alpha = 1; Par_n = 2; k_recession = 0.5;\n}\n";
    ASSERT_EQ(Parse(r, text), 0);
    // centres 0.75, 2.25 and 3.75 m: only the first lies above 2 m
    EXPECT_NEAR(r.ksat[1], 5.946035575013605e-06, 1e-15);  // 1e-5 * 0.5^0.75
    // Below the limit the given value returns in full. Holding the factor at its 2 m value would
    // give 1e-5 * 0.5^2 = 2.5e-6 instead.
    EXPECT_DOUBLE_EQ(r.ksat[2], 1e-5);
    EXPECT_DOUBLE_EQ(r.ksat[3], 1e-5);
}

TEST(SoilBlockEntry, SingleValuesAndGivenShapes) {
    SoilTableEntry r;
    ASSERT_EQ(Parse(r, Loam(" FCap = 20; mSB = 42; ksat_pendrast = 3e-6; suction = 250;\n"
                            " maxratio = 50; PMacroThresh = 3600; MacroCapacity = 7200;\n"
                            " MacroDepth = 0.6; CapacityRedu = 0.8; Par_tau = 0.4 1.0;\n"
                            " Par_m = 0.6 0.3;\n")),
              0);
    EXPECT_FLOAT_EQ(r.FCap, 20.0f);
    EXPECT_FLOAT_EQ(r.mSB, 42.0f);
    // (42 - 20) / 100, computed from the values given in the entry rather than from the defaults.
    EXPECT_FLOAT_EQ(r.drainablePorosity, 0.22f);
    EXPECT_FLOAT_EQ(r.ksat_pendrast, 3e-6f);
    EXPECT_FLOAT_EQ(r.suction, 250.0f);
    EXPECT_DOUBLE_EQ(r.maxratio, 50.0);
    // 3600 / 3,600,000 = 0.001; the capacity below is converted the same way, 7200 giving 0.002.
    EXPECT_DOUBLE_EQ(r.PMacroThresh, 0.001);
    EXPECT_DOUBLE_EQ(r.MacroCapacity, 0.002);
    EXPECT_DOUBLE_EQ(r.MacroDepth, 0.6);
    EXPECT_DOUBLE_EQ(r.CapacityRedu, 0.8);
    EXPECT_EQ(r.Par_tau, D({0.4, 0.4, 0.4, 1.0}));
    // Given shapes take precedence over 1 - 1/n, which would yield 0.5 and 0.2 for this entry.
    EXPECT_EQ(r.Par_m, D({0.6, 0.6, 0.6, 0.3}));
}

TEST(SoilBlockEntry, KsatIsNotTakenFromKsatPendrast) {
    // "ksat_pendrast" after "ksat": each key keeps its own value.
    SoilTableEntry r;
    ASSERT_EQ(Parse(r, Loam(" ksat_pendrast = 4e-4;\n")), 0);
    // Since the last occurrence of a key counts, a search that accepted "ksat" as the start of a
    // longer key would pick up 4e-4 here.
    EXPECT_EQ(r.ksat, D({1e-5, 1e-5, 1e-5, 2e-6}));
    EXPECT_FLOAT_EQ(r.ksat_pendrast, 4e-4f);
}

TEST(SoilBlockEntry, PerHorizonKeysTakeTheirLastOccurrence) {
    SoilTableEntry r;
    // Both keys already stand in kLoam, so these are second occurrences. The second one also has
    // its equals sign on the next line, which must not hide the key.
    ASSERT_EQ(Parse(r, Loam(" alpha = 3 4;\n theta_sat\n = 0.5,\n 0.6;\n")), 0);
    EXPECT_EQ(r.alpha, D({3, 3, 3, 4}));
    EXPECT_EQ(r.theta_sat, D({0.5, 0.5, 0.5, 0.6})) << "line ends and commas separate values";
}

TEST(SoilBlockEntry, GrainSizeDistribution) {
    struct Case {
        std::string fractions;
        int code;
        std::string specific;
    };
    const std::string general = "Soil table code 3: some values couldn't be read\n";
    // Each refused case breaks a single rule, so the message identifies the check: the third sums
    // to 1.0002, the fourth sums to 1 but has no sand, and the fifth sums to 1 with a negative
    // clay fraction. A deviation of 0.0002 is thus already too much.
    const std::vector<Case> cases{
        {"0.5 0.3 0.2 0 0 0 0", 0, ""},
        {"0.5 0.2 0.1 0.1 0.05 0.05 0", 0, ""},
        {"0.5 0.3 0.2002 0 0 0 0", 29,
         " Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be "
         "1.0\n soil type: 3\n"},
        {"0 0.5 0.5 0 0 0 0", 29,
         " Grainsize distribution: fraction of sand must be > 0 \nsoil type: 3\n"},
        {"0.6 0.5 -0.1 0 0 0 0", 29,
         " Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil "
         "type: 3\n"},
    };
    for (const Case& c : cases) {
        SoilTableEntry r;
        std::string messages;
        const std::string text = Loam(" GrainSizeDist = " + c.fractions + ";\n");
        EXPECT_EQ(Parse(r, text, &messages), c.code) << c.fractions;
        if (c.code == 0) {
            EXPECT_EQ(messages, "");
            continue;
        }
        // A refused distribution prints the entry twice, once behind the specific reason and once
        // behind the general message.
        EXPECT_EQ(messages, c.specific + text + "\n" + general + text + "\n") << c.fractions;
    }
    SoilTableEntry r;
    ASSERT_EQ(Parse(r, Loam(" GrainSizeDist = 0.5 0.2 0.1 0.1 0.05 0.05 0;\n")), 0);
    // Seven different targets in one comparison: a swap of two unequal fractions, or a shift by
    // one position, would show.
    EXPECT_EQ(D({r.sand, r.silt, r.clay, r.stones1, r.stones2, r.stones3, r.stones4}),
              D({0.5, 0.2, 0.1, 0.1, 0.05, 0.05, 0}));
}

TEST(SoilBlockEntry, RefusedEntriesRaise29) {
    // Cuts one assignment out of the standard entry, from the space before the key to its
    // semicolon, leaving its neighbours intact. The key must occur in kLoam as " key ="; otherwise
    // find returns npos and erase throws std::out_of_range.
    auto without = [](const std::string& key) {
        std::string text = Loam();
        const std::size_t at = text.find(" " + key + " =");
        text.erase(at, text.find(';', at) - at + 1);
        return text;
    };
    // The first seven lack a required key. Optional keys may be left out, but once given they must
    // be complete and numeric. In the last text the second horizon has 0 layers, which is refused
    // although all keys are present.
    const std::vector<std::string> texts{
        without("layers"),
        without("ksat"),
        without("theta_sat"),
        without("theta_res"),
        without("alpha"),
        without("Par_n"),
        without("thickness"),
        Loam(" Par_tau = 0.5;\n"),            // one value for two horizons
        Loam(" FCap = many;\n"),              // no number
        Loam(" GrainSizeDist = 0.5 0.5;\n"),  // fewer than seven fractions
        "3 loam method = MultipleHorizons {\n layers = 2 0; ksat = 1 1; thickness = 1 1;\n"
        " theta_sat = 1 1; theta_res = 0 0; alpha = 1 1; Par_n = 2 2;\n}\n",
    };
    for (const std::string& text : texts) {
        SoilTableEntry r;
        std::string messages;
        EXPECT_EQ(Parse(r, text, &messages), 29) << text;
        EXPECT_EQ(messages, "Soil table code 3: some values couldn't be read\n" + text + "\n")
            << text;
    }
    SoilTableEntry r;
    std::string messages;
    // "Horizons" is the tail of the accepted method name, so a loose match would let it through.
    // This refusal shares code 29 but prints its own message without the general one.
    const std::string other = "3 loam method = Horizons {\n layers = 1;\n}\n";
    EXPECT_EQ(Parse(r, other, &messages), 29);
    EXPECT_EQ(messages, "soil table definition method unknown " + other + "\n");
}

// --- hydraulic tables and look-ups ---

TEST(SoilHydraulics, TablesFollowVanGenuchtenAndMualem) {
    SoilTableEntry r;
    ASSERT_EQ(Parse(r, Loam()), 0);
    // layer 1: theta_s 0.45, theta_r 0.05, alpha 1, n 2, m 0.5, tau 0.5;
    // values worked out from Se = (1 / (1 + (alpha psi)^n))^m
    const std::vector<double>& ret = r.retentionTable[1];
    // Conductivity is stored relative to saturation: it runs from 1 to 0, whatever the layer's
    // ksat is.
    const std::vector<double>& kt = r.conductivityTable[1];
    EXPECT_DOUBLE_EQ(ret[0], 0.45);
    EXPECT_DOUBLE_EQ(ret[1], 0.45);  // suction 0
    // The last point is set to theta_r itself. The formula at suction 150 would give Se = 0.0067
    // and a theta of about 0.0527.
    EXPECT_DOUBLE_EQ(ret[30], 0.05);
    EXPECT_DOUBLE_EQ(r.conductivityTheta[1][0], 0.45);
    EXPECT_DOUBLE_EQ(r.conductivityTheta[1][30], 0.05);
    EXPECT_DOUBLE_EQ(kt[1], 1.0);
    EXPECT_DOUBLE_EQ(kt[30], 0.0);
    EXPECT_DOUBLE_EQ(r.suctionTable[1][1], 0.0);
    EXPECT_DOUBLE_EQ(r.suctionTable[1][19], 1.2);
    EXPECT_DOUBLE_EQ(r.suctionTable[1][30], 150.0);
    // Se = 1 / sqrt(1 + 0.8^2) = 0.78087, so theta = 0.05 + 0.4 * 0.78087 = 0.36235.
    EXPECT_NEAR(ret[18], 0.36234752377721213, 1e-12);  // suction 0.8
    EXPECT_NEAR(ret[19], 0.306073759865792, 1e-12);    // suction 1.2
    EXPECT_NEAR(ret[20], 0.261999576001272, 1e-12);    // suction 1.6
    // Mualem with the same Se: Se^0.5 * (1 - (1 - Se^2)^0.5)^2 = 0.88367 * 0.14085 = 0.12447.
    EXPECT_NEAR(kt[18], 0.12446797633132355, 1e-12);
    EXPECT_NEAR(kt[19], 0.042983291116504715, 1e-12);
    EXPECT_NEAR(kt[20], 0.01682032441968023, 1e-12);
    // Both tables share their theta values, so one index addresses matching points of suction,
    // theta and conductivity.
    EXPECT_DOUBLE_EQ(r.conductivityTheta[1][19], ret[19]);
}

TEST(SoilHydraulics, LookUpsInterpolateTheTablesAndStopAtTheirEnds) {
    SoilTableEntry r;
    ASSERT_EQ(Parse(r, Loam()), 0);
    struct Case {
        const char* what;
        double got;
        double expected;
    };
    const double theta12 = 0.306073759865792;
    const double theta16 = 0.261999576001272;
    // Between points the look-ups are linear, not the formula: at suction 1.4 the mean of the
    // neighbouring thetas is 0.28404, while van Genuchten itself gives about 0.2825. Arguments
    // beyond the table ends take the end value, as for suction 400, theta 0.5 and theta 0.04.
    const std::vector<Case> cases{
        {"theta at suction 0", r.ThetaFromSuction(1, 0), 0.45},
        {"theta at a table suction", r.ThetaFromSuction(1, 1.2), theta12},
        {"theta between 1.2 and 1.6", r.ThetaFromSuction(1, 1.4), 0.284036667933532},
        {"theta at 150", r.ThetaFromSuction(1, 150), 0.05},
        {"theta above 150", r.ThetaFromSuction(1, 400), 0.05},
        {"suction at theta_s", r.SuctionFromTheta(1, 0.45), 0.0},
        {"suction above theta_s", r.SuctionFromTheta(1, 0.5), 0.0},
        {"suction at a table theta", r.SuctionFromTheta(1, theta12), 1.2},
        {"suction halfway", r.SuctionFromTheta(1, (theta12 + theta16) / 2), 1.4},
        {"suction at theta_r", r.SuctionFromTheta(1, 0.05), 150.0},
        {"conductivity at theta_s", r.ConductivityFromTheta(1, 0.45), 1.0},
        {"conductivity at a table theta", r.ConductivityFromTheta(1, theta12),
         0.042983291116504715},
        {"conductivity halfway", r.ConductivityFromTheta(1, (theta12 + theta16) / 2),
         0.029901807768092474},
        {"conductivity below theta_r", r.ConductivityFromTheta(1, 0.04), 0.0},
        {"layer 3 at suction 0", r.ThetaFromSuction(3, 0), 0.40},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-9) << c.what;

    // The entry has three layers, so 4 lies just past the last one; a layer out of range raises
    // instead of being clamped like suction and theta.
    EXPECT_THROW(r.ThetaFromSuction(4, 1), ErrorCode);
    EXPECT_THROW(r.SuctionFromTheta(-1, 0.3), ErrorCode);
}

// --- one-line entries ---

TEST(SoilOneLineEntry, SingleLayerValues) {
    SoilTableEntry r(1);
    std::ostringstream out;
    r.ReadOldSoilEntry(out, "7 sand 20 40 2e-5 250\n", 1);
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.name, "sand");
    EXPECT_FLOAT_EQ(r.FCap, 20.0f);
    EXPECT_FLOAT_EQ(r.mSB, 40.0f);
    EXPECT_FLOAT_EQ(r.drainablePorosity, 0.2f);
    EXPECT_FLOAT_EQ(r.ksat_pendrast, 2e-5f);
    EXPECT_FLOAT_EQ(r.suction, 250.0f);
    EXPECT_EQ(r.layers, 0);
    EXPECT_TRUE(r.retentionTable.empty());
    // The one-line default differs from the block default, which is 1000 / 3,600,000.
    EXPECT_DOUBLE_EQ(r.PMacroThresh, 1.0);
    EXPECT_DOUBLE_EQ(r.CapacityRedu, 1.0);
    EXPECT_THROW(r.ThetaFromSuction(0, 1), ErrorCode) << "a one-line entry has no tables";
}

TEST(SoilOneLineEntry, ModelVariant2Layers) {
    SoilTableEntry r(1);
    std::ostringstream out;
    // method 1, theta_s 0.4, theta_r 0.05, alpha 1, n 2, 4 layers of 0.5 m,
    // maxratio 100, decrease factor 0.5
    r.ReadOldSoilEntry(out, "7 sand 20 40 2e-5 250 1 0.4 0.05 1 2 4 0.5 100 0.5\n", 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(r.layers, 4);
    EXPECT_EQ(r.method, 1);
    // The top 0.5 m layer is divided into 0.05 m and the remaining 0.45 m, and both parts count
    // towards the 4 layers. The profile is therefore 1.5 m deep, not 2 m.
    EXPECT_EQ(r.thickness, D({0.05, 0.05, 0.45, 0.5, 0.5}));
    EXPECT_DOUBLE_EQ(r.Par_m[2], 0.5);
    EXPECT_DOUBLE_EQ(r.maxratio, 100.0);
    // Widening the float matters: 2e-5f differs from the double 2e-5 by about 5e-13, far more than
    // the tolerance of 1e-15 below.
    const double k = 2e-5f;  // the stored float
    EXPECT_NEAR(r.ksat[1], k * std::pow(0.5, 0.025), 1e-15);
    EXPECT_NEAR(r.ksat[2], k * std::pow(0.5, 0.25), 1e-15);  // (0.45 - 0.05) * 0.5 + 0.05
    EXPECT_NEAR(r.ksat[3], k * std::pow(0.5, 0.75), 1e-15);  // (3 - 1.5) * 0.5
    EXPECT_NEAR(r.ksat[4], k * std::pow(0.5, 1.25), 1e-15);
    // 0.35 is theta_s - theta_r and 0.64018 is Se at suction 1.2. This also shows that a one-line
    // entry with layers gets tables, unlike the single-layer form.
    EXPECT_NEAR(r.ThetaFromSuction(1, 1.2), 0.05 + 0.35 * 0.6401843996644799, 1e-12);
}

TEST(SoilOneLineEntry, RefusedLinesRaise30) {
    struct Case {
        std::string line;
        int variant;
        std::string specific;
        std::string code;
    };
    // The first line lacks its last value and the second has no numeric code. The fourth fails
    // because 0.08 m is less than twice the 0.05 m top layer, 0.1 m.
    const std::vector<Case> cases{
        {"7 sand 20 40 2e-5\n", 1, "", "7"},
        {"seven sand 20 40 2e-5 250\n", 1, "", "2"},
        {"7 sand 20 40 2e-5 250 2 0.4 0.05 1 2 4 0.5 100 0.5\n", 2,
         "error reading soil parameters for soil type 7: only old method 1 (van-Genuchten "
         "Parameter) is supported in Zelbo newer than 6.4.\nUse the new soil type table format "
         "instead.\n",
         "7"},
        {"7 sand 20 40 2e-5 250 1 0.4 0.05 1 2 4 0.08 100 0.5\n", 2,
         "\nerror soil type 7:\nthickness of single layers (here 0.08 m)\nhas to be at minimum "
         "twice as thick as the\nthickness of the top layer (here 0.05 m)\n",
         "7"},
    };
    for (const Case& c : cases) {
        // The 2 passed here is the code reported when the line's own code can't be read, as with
        // "seven"; the other cases report the 7 they read.
        SoilTableEntry r(2);
        std::ostringstream out;
        int code = 0;
        try {
            r.ReadOldSoilEntry(out, c.line, c.variant);
        } catch (const ErrorCode& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 30) << c.line;
        EXPECT_EQ(out.str(), c.specific + "soil table code " + c.code +
                                 ": some values couldn't be read\n" + c.line + "\n");
    }
}

// --- the section ---

TEST(SoilTable, ReadsEntriesInOrder) {
    // The count may be followed by words. The second entry closes its brace on the line of its
    // last key, and both soils have 3 layers because a table must not mix layer counts.
    SetupUnderTest s("[soil_table]\n2 soil types\n" + Loam() +
                     "9 clay method = MultipleHorizons { layers = 3; ksat = 1e-6;\n"
                     " thickness = 0.2; theta_sat = 0.5; theta_res = 0.1; alpha = 0.5; Par_n = "
                     "1.5; }\n[next]\n");
    s.ini->ReadSoilTable(1);
    const SoilTableEntry* t = s.ini->soilTable;
    ASSERT_NE(t, nullptr);
    // Slot 0 is no soil: its code carries the number of types, and the entries follow from 1 in
    // file order.
    EXPECT_EQ(t[0].code, 2);
    EXPECT_EQ(t[1].code, 3);
    EXPECT_EQ(t[2].code, 9);
    EXPECT_EQ(t[2].horizons, 1);
    EXPECT_EQ(t[2].layers, 3);
}

TEST(SoilTable, OneLineEntries) {
    SetupUnderTest s("[soil_table]\n2\n7 sand 20 40 2e-5 250\n8 silt 30 45 1e-5 300\n");
    s.ini->ReadSoilTable(1);
    EXPECT_EQ(s.ini->soilTable[1].code, 7);
    EXPECT_EQ(s.ini->soilTable[2].code, 8);
    EXPECT_FLOAT_EQ(s.ini->soilTable[2].drainablePorosity, 0.15f);
}

TEST(SoilTable, RefusedSections) {
    struct Case {
        std::string name;
        std::string control;
        int code;
        std::string message;
    };
    // In the first case the one-line soil has 0 layers and the block has 3, which raises 30
    // although both entries are readable on their own. The cases with an incomplete section raise
    // 29, and a section that isn't there raises 17.
    const std::vector<Case> cases{
        {"one-line then block", "[soil_table]\n2\n7 sand 20 40 2e-5 250\n" + Loam(), 30,
         "the numbers of soil layers has to be equal for all soil types\n(here: soil type 3: 3 "
         "layers, but soil type 7: 0 layers)\n\n"},
        {"method and brace without MultipleHorizons",
         "[soil_table]\n1\n3 loam method = Horizons {\n layers = 1;\n}\n", 29,
         "soil table definition method unknown 3 loam method = Horizons {\n"},
        {"no closing brace", "[soil_table]\n1\n" + kLoam, 29,
         "end of file in [soil_table]: no \"}\" closes entry 1"},
        {"too few entries", "[soil_table]\n2\n7 sand 20 40 2e-5 250\n", 29,
         "end of file in [soil_table]: entry 2 of 2 is missing\n"},
        // Room is made entry by entry, not for the whole count first.
        {"count far beyond the entries", "[soil_table]\n1000000000\n7 sand 20 40 2e-5 250\n", 29,
         "end of file in [soil_table]: entry 2 of 1000000000 is missing\n"},
        {"no section", "[landuse_table]\n0\n", 17,
         "error in control file, [soil_table](EOF)not found!\n"},
    };
    for (const Case& c : cases) {
        // A new setup per case keeps the output of earlier cases out of the message search.
        SetupUnderTest s(c.control);
        EXPECT_EQ(CodeOf([&] { s.ini->ReadSoilTable(1); }), c.code) << c.name;
        // Searches for a part of the output, so other text around the expected message doesn't
        // fail the case.
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.name << "\n" << s.out.str();
    }
}
