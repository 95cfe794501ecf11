#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "surface/canopy.h"

using namespace canopy;

namespace {

constexpr float kMm = 2e-6f;  // tolerance of water amounts, mm

using Rule = EvaporationRule;

LayerInput Layer(float capacity, float coverage, float storage, float etp, float eip = 0) {
    return {true, capacity, coverage, storage, etp, eip};
}

LayerInput Absent(float storage = 0, float etp = 0) { return {false, 0, 0, storage, etp, 0}; }

// input + storage before = throughfall + storage after + evaporation.
void ExpectLayerBalance(const LayerInput& in, float input, const LayerResult& r) {
    EXPECT_NEAR(input + in.storage, r.throughfall + r.storage + r.evaporation, kMm)
        << "layer balance";
}

}  // namespace

TEST(Canopy, MethodsMapToTheirEvaporationRules) {
    EXPECT_EQ(EvaporationRuleOf(1), Rule::kTranspirationPotential);
    EXPECT_EQ(EvaporationRuleOf(2), Rule::kInterceptionPotential);
    EXPECT_EQ(EvaporationRuleOf(0), Rule::kNone);
    EXPECT_EQ(EvaporationRuleOf(3), Rule::kNone);
    EXPECT_EQ(EvaporationRuleOf(-1), Rule::kNone);
}

TEST(Canopy, CapacityFromLeafAreaAndTheTypesCapacity) {
    struct Row {
        const char* name;
        float intercepCap, perLeafArea, lai, expected;
    };
    const Row rows[] = {
        {"type's capacity 0.2 mm x LAI 3", 0.2f, 0.35f, 3, 0.6f},
        {"no IntercepCap (-1): 0.35 mm x LAI 2", -1, 0.35f, 2, 0.7f},
        {"IntercepCap 0 holds nothing", 0, 0.35f, 4, 0},
        {"no leaves", 0.2f, 0.35f, 0, 0},
        {"a negative per-leaf capacity holds nothing", -1, -0.5f, 2, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(InterceptionCapacity(r.intercepCap, r.perLeafArea, r.lai), r.expected, kMm);
    }
}

// One present layer over one step: the storage before, the input and the
// potentials, and what the hand computation gives.
TEST(Canopy, OneLayerFillsOverflowsAndEvaporates) {
    struct Row {
        std::string name;
        LayerInput layer;
        float input;
        Rule rule;
        float storage, evaporation, throughfall, etp;
    };
    const Row rows[] = {
        // Method 1, storage 2 (capacity 5, no input): ETp 0.5 < 2 evaporates
        // all of it, storage 1.5, ETp 0.
        {"method 1, potential below the storage", Layer(5, 0.5f, 2, 0.5f), 0,
         Rule::kTranspirationPotential, 1.5f, 0.5f, 0, 0},
        // ETp 3 >= 2: the storage evaporates, ETp 3 - 2 = 1.
        {"method 1, potential above the storage", Layer(5, 0.5f, 2, 3), 0,
         Rule::kTranspirationPotential, 0, 2, 0, 1},
        // Method 2, storage 2, EIp 1, ETp 0.4: E = 1, storage 1, ETp lowered
        // by min(1, 0.4) to 0.
        {"method 2, transpiration below the evaporation", Layer(5, 0.5f, 2, 0.4f, 1), 0,
         Rule::kInterceptionPotential, 1, 1, 0, 0},
        // Method 2, storage 2, EIp 3: E = 2, storage 0, ETp 2.5 - 2 = 0.5.
        {"method 2, potential above the storage", Layer(5, 0.5f, 2, 2.5f, 3), 0,
         Rule::kInterceptionPotential, 0, 2, 0, 0.5f},
        // No method: capacity 1, v 0.8, input 2: Q = 0.4, S = 1.6 > 1, so
        // Q = 1.0 and S = 1; nothing evaporates, ETp stays.
        {"no method fills to the capacity", Layer(1, 0.8f, 0, 0.7f, 0.7f), 2, Rule::kNone, 1, 0,
         1.0f, 0.7f},
        // Coverage 0: input 1.2 falls through; the storage 0.3 still
        // evaporates within ETp 0.1: S 0.2, ETp 0.
        {"coverage 0 lets everything through", Layer(1, 0, 0.3f, 0.1f), 1.2f,
         Rule::kTranspirationPotential, 0.2f, 0.1f, 1.2f, 0},
        // Coverage 1: input 0.4 goes into the storage 0.1 -> 0.5 <= 0.6,
        // then ETp 0.2 evaporates: S 0.3, Q 0.
        {"coverage 1 catches everything", Layer(0.6f, 1, 0.1f, 0.2f), 0.4f,
         Rule::kTranspirationPotential, 0.3f, 0.2f, 0, 0},
        // Capacity 0 (IntercepCap 0): the caught half 1.0 overflows at once,
        // nothing is left to evaporate, ETp stays 0.5.
        {"capacity 0 passes what it catches", Layer(0, 0.5f, 0, 0.5f), 2,
         Rule::kTranspirationPotential, 0, 0, 2, 0.5f},
        // A storage above a capacity that shrank overflows with the input:
        // S = 1.5 + 0.5 x 1 = 2 > 0.8: Q = 0.5 + 1.2 = 1.7, S 0.8, E 0.3.
        {"storage above a smaller capacity overflows", Layer(0.8f, 0.5f, 1.5f, 0.3f), 1,
         Rule::kTranspirationPotential, 0.5f, 0.3f, 1.7f, 0},
        // A negative potential adds no water to the storage.
        {"negative potential takes nothing", Layer(1, 1, 0.5f, -0.2f, -0.2f), 0,
         Rule::kInterceptionPotential, 0.5f, 0, 0, -0.2f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const LayerResult got = InterceptLayer(r.layer, r.input, r.rule);
        EXPECT_NEAR(got.storage, r.storage, kMm);
        EXPECT_NEAR(got.evaporation, r.evaporation, kMm);
        EXPECT_NEAR(got.throughfall, r.throughfall, kMm);
        EXPECT_NEAR(got.potTranspiration, r.etp, kMm);
        ExpectLayerBalance(r.layer, r.input, got);
    }
}

// Two layers, method 1, over three steps, the storages carried from step to
// step. Layer 1 (top): capacity 1.0, coverage 0.8; layer 2: capacity 0.5,
// coverage 0.5.
//   step 1, P 2.0, ETp 0.2 / 0.1, ETp0 0.5:
//     L1: Q = 0.4, S = 1.6 > 1 -> Q 1.0, S 1.0; E 0.2, S 0.8, ETp 0
//     L2: I 1.0, Q = 0.5, S = 0.5; E 0.1, S 0.4, ETp 0
//     E0 0.3, S0 1.2, Q0 0.5, ETp0 0.5 - 0.3 = 0.2
//   step 2, P 0.5, ETp 0.3 / 0.2, ETp0 0.7:
//     L1: Q = 0.1, S = 0.8 + 0.4 = 1.2 -> Q 0.3, S 1.0; E 0.3, S 0.7
//     L2: I 0.3, Q = 0.15, S = 0.55 -> Q 0.2, S 0.5; E 0.2, S 0.3
//     E0 0.5, S0 1.0, Q0 0.2, ETp0 0.2
//   step 3, P 0, ETp 0.4 / 0.5, ETp0 1.2:
//     L1: S 0.7; E 0.4, S 0.3, ETp 0
//     L2: S 0.3; E = min(0.5, 0.3) = 0.3, S 0, ETp 0.2
//     E0 0.7, S0 0.3, Q0 0, ETp0 1.2 - 0.7 = 0.5
TEST(Canopy, TwoLayersOverThreeStepsCloseTheirBalance) {
    struct Step {
        float p, etp1, etp2, etp0;
        float s1, s2, e1, e2, q1, q2, etp1After, etp2After;
        float s0, e0, q0, etp0After;
    };
    const Step steps[] = {
        {2.0f, 0.2f, 0.1f, 0.5f, 0.8f, 0.4f, 0.2f, 0.1f, 1.0f, 0.5f, 0, 0, 1.2f, 0.3f, 0.5f, 0.2f},
        {0.5f, 0.3f, 0.2f, 0.7f, 0.7f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0, 0, 1.0f, 0.5f, 0.2f, 0.2f},
        {0.0f, 0.4f, 0.5f, 1.2f, 0.3f, 0, 0.4f, 0.3f, 0, 0, 0, 0.2f, 0.3f, 0.7f, 0, 0.5f},
    };
    std::array<LayerInput, 2> layers = {Layer(1.0f, 0.8f, 0, 0), Layer(0.5f, 0.5f, 0, 0)};
    std::array<LayerResult, 2> results{};
    float storedTotal = 0;
    float inputSum = 0, throughfallSum = 0, evaporationSum = 0;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        layers[0].potTranspiration = s.etp1;
        layers[1].potTranspiration = s.etp2;
        const CanopyTotals t =
            CanopyCell(layers, s.p, s.etp0, Rule::kTranspirationPotential, results);
        EXPECT_NEAR(results[0].storage, s.s1, kMm);
        EXPECT_NEAR(results[1].storage, s.s2, kMm);
        EXPECT_NEAR(results[0].evaporation, s.e1, kMm);
        EXPECT_NEAR(results[1].evaporation, s.e2, kMm);
        EXPECT_NEAR(results[0].throughfall, s.q1, kMm);
        EXPECT_NEAR(results[1].throughfall, s.q2, kMm);
        EXPECT_NEAR(results[0].potTranspiration, s.etp1After, kMm);
        EXPECT_NEAR(results[1].potTranspiration, s.etp2After, kMm);
        EXPECT_NEAR(t.storage, s.s0, kMm);
        EXPECT_NEAR(t.evaporation, s.e0, kMm);
        EXPECT_NEAR(t.throughfall, s.q0, kMm);
        EXPECT_NEAR(t.potTranspiration, s.etp0After, kMm);
        // The cell's balance of the step.
        EXPECT_NEAR(s.p, t.throughfall + (t.storage - storedTotal) + t.evaporation, kMm);
        storedTotal = t.storage;
        inputSum += s.p;
        throughfallSum += t.throughfall;
        evaporationSum += t.evaporation;
        layers[0].storage = results[0].storage;
        layers[1].storage = results[1].storage;
    }
    // Over the run: 2.5 = 0.7 + 0.3 + 1.5.
    EXPECT_NEAR(inputSum, throughfallSum + storedTotal + evaporationSum, 1e-5f);
    EXPECT_NEAR(evaporationSum, 1.5f, 1e-5f);
}

// Method 2 over two layers: each evaporates its own interception potential
// and lowers its transpiration by at most what it holds. Layer 1: capacity
// 2, coverage 1, storage 1.5, EIp 0.5, ETp 0.3; layer 2: capacity 1,
// coverage 0.5, storage 0, EIp 0.4, ETp 1.
//   L1: S = 1.5 + 1 = 2.5 > 2 -> Q 0.5, S 2; E 0.5, S 1.5, ETp 0.3 - 0.3 = 0
//   L2: I 0.5: Q 0.25, S 0.25; E 0.25, S 0, ETp 1 - 0.25 = 0.75
//   ETp0 2 - 0.3 - 0.25 = 1.45
TEST(Canopy, InterceptionPotentialLowersEachLayersTranspirationByWhatItHolds) {
    const std::array<LayerInput, 2> layers = {Layer(2, 1, 1.5f, 0.3f, 0.5f),
                                              Layer(1, 0.5f, 0, 1, 0.4f)};
    std::array<LayerResult, 2> r{};
    const CanopyTotals t = CanopyCell(layers, 1, 2, Rule::kInterceptionPotential, r);
    EXPECT_NEAR(r[0].evaporation, 0.5f, kMm);
    EXPECT_NEAR(r[0].storage, 1.5f, kMm);
    EXPECT_NEAR(r[0].potTranspiration, 0, kMm);
    EXPECT_NEAR(r[1].evaporation, 0.25f, kMm);
    EXPECT_NEAR(r[1].storage, 0, kMm);
    EXPECT_NEAR(r[1].potTranspiration, 0.75f, kMm);
    EXPECT_NEAR(t.evaporation, 0.75f, kMm);
    EXPECT_NEAR(t.throughfall, 0.25f, kMm);
    EXPECT_NEAR(t.storage, 1.5f, kMm);
    EXPECT_NEAR(t.potTranspiration, 1.45f, kMm);
}

// With one layer the totals are copies of the layer, the total potential
// included: capacity 1, coverage 0.5, input 0.8 -> Q 0.4, S 0.4; ETp 1.0
// (ETp0 1.5 holding the soil evaporation too): E 0.4, S 0, ETp1 = ETp0 = 0.6.
TEST(Canopy, OneLayerTotalsAreCopiesOfTheLayer) {
    const std::array<LayerInput, 1> layers = {Layer(1, 0.5f, 0, 1.0f)};
    std::array<LayerResult, 1> r{};
    const CanopyTotals t = CanopyCell(layers, 0.8f, 1.5f, Rule::kTranspirationPotential, r);
    EXPECT_NEAR(r[0].throughfall, 0.4f, kMm);
    EXPECT_NEAR(r[0].evaporation, 0.4f, kMm);
    EXPECT_NEAR(r[0].potTranspiration, 0.6f, kMm);
    EXPECT_FLOAT_EQ(t.throughfall, r[0].throughfall);
    EXPECT_FLOAT_EQ(t.storage, r[0].storage);
    EXPECT_FLOAT_EQ(t.evaporation, r[0].evaporation);
    EXPECT_FLOAT_EQ(t.potTranspiration, r[0].potTranspiration);
}

// A layer without land use at the cell passes its input on unchanged, so
// the water reaches the layers below and the ground.
TEST(Canopy, AbsentLayerPassesItsInputThrough) {
    const LayerInput lower = Layer(0.5f, 0.5f, 0, 0.1f);  // capacity 0.5, coverage 0.5
    const LayerInput upper = Layer(1.0f, 0.8f, 0, 0.2f);
    std::array<LayerResult, 2> r{};
    {
        // Upper absent: layer 2 receives P = 2: Q = 1.0, S = 1.0 > 0.5 ->
        // Q 1.5, S 0.5; E 0.1, S 0.4. The ground gets 1.5.
        SCOPED_TRACE("upper layer absent");
        const std::array<LayerInput, 2> layers = {Absent(0, 0.3f), lower};
        const CanopyTotals t = CanopyCell(layers, 2, 0.5f, Rule::kTranspirationPotential, r);
        EXPECT_NEAR(r[0].throughfall, 2, kMm);
        EXPECT_NEAR(r[0].storage, 0, kMm);
        EXPECT_NEAR(r[0].evaporation, 0, kMm);
        EXPECT_NEAR(r[0].potTranspiration, 0.3f, kMm);  // untouched
        EXPECT_NEAR(r[1].throughfall, 1.5f, kMm);
        EXPECT_NEAR(t.throughfall, 1.5f, kMm);
        EXPECT_NEAR(t.storage, 0.4f, kMm);
        EXPECT_NEAR(t.evaporation, 0.1f, kMm);
        EXPECT_NEAR(t.potTranspiration, 0.4f, kMm);  // 0.5 - 0.1
        EXPECT_NEAR(2.0f, t.throughfall + t.storage + t.evaporation, kMm);
    }
    {
        // Lower absent: the ground gets the upper layer's throughfall,
        // P 2: Q = 0.4, S = 1.6 > 1 -> Q 1.0; E 0.2, S 0.8.
        SCOPED_TRACE("lower layer absent");
        const std::array<LayerInput, 2> layers = {upper, Absent()};
        const CanopyTotals t = CanopyCell(layers, 2, 0.5f, Rule::kTranspirationPotential, r);
        EXPECT_NEAR(r[0].throughfall, 1.0f, kMm);
        EXPECT_NEAR(r[1].throughfall, 1.0f, kMm);
        EXPECT_NEAR(t.throughfall, 1.0f, kMm);
        EXPECT_NEAR(t.storage, 0.8f, kMm);
        EXPECT_NEAR(2.0f, t.throughfall + t.storage + t.evaporation, kMm);
    }
    {
        SCOPED_TRACE("no layer present");
        const std::array<LayerInput, 2> layers = {Absent(), Absent()};
        const CanopyTotals t = CanopyCell(layers, 2, 0.5f, Rule::kTranspirationPotential, r);
        EXPECT_NEAR(t.throughfall, 2, kMm);
        EXPECT_NEAR(t.storage, 0, kMm);
        EXPECT_NEAR(t.evaporation, 0, kMm);
        EXPECT_NEAR(t.potTranspiration, 0.5f, kMm);
    }
    {
        // The single layer of a run without layers, without land use.
        SCOPED_TRACE("one absent layer");
        const std::array<LayerInput, 1> layers = {Absent(0, 0.3f)};
        std::array<LayerResult, 1> one{};
        const CanopyTotals t = CanopyCell(layers, 1.25f, 0.9f, Rule::kTranspirationPotential, one);
        EXPECT_NEAR(t.throughfall, 1.25f, kMm);
        EXPECT_NEAR(t.potTranspiration, 0.3f, kMm);
    }
    {
        // Water an absent layer still held (a storage file) goes down
        // with the input: 2 + 0.25 reach layer 2.
        SCOPED_TRACE("absent layer holding water");
        const std::array<LayerInput, 2> layers = {Absent(0.25f), Layer(0, 0, 0, 0)};
        const CanopyTotals t = CanopyCell(layers, 2, 0, Rule::kTranspirationPotential, r);
        EXPECT_NEAR(r[0].throughfall, 2.25f, kMm);
        EXPECT_NEAR(r[0].storage, 0, kMm);
        EXPECT_NEAR(t.throughfall, 2.25f, kMm);
    }
}

// A glacier cell holds no canopy water: the input, and what the layers
// still held (0.5 + 0.2), reach the ground; nothing evaporates.
TEST(Canopy, GlacierCellPassesItsInputAndHeldWaterToTheGround) {
    const std::array<LayerInput, 2> layers = {Absent(0.5f), Layer(1, 1, 0.2f, 0.4f)};
    const CanopyTotals t = GlacierCanopyCell(layers, 3, 0.9f);
    EXPECT_NEAR(t.throughfall, 3.7f, kMm);
    EXPECT_EQ(t.storage, 0);
    EXPECT_EQ(t.evaporation, 0);
    EXPECT_FLOAT_EQ(t.potTranspiration, 0.9f);
    const std::vector<LayerInput> empty(2, Absent());
    EXPECT_FLOAT_EQ(GlacierCanopyCell(empty, 3, 0).throughfall, 3);
}
