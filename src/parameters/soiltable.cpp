/*
 * Turns soil table text into per-layer parameters with retention and conductivity tables, and
 * answers look-ups in them. ParseSoilEntry reads the layer list first because it sizes the
 * per-layer arrays, then spreads horizon values over the layers, builds the tables and reduces
 * ksat with depth. ReadOldSoilEntry fills the same record from one line and builds tables just for
 * model variant 2. The look-ups need an entry whose tables have been built. Unreadable block
 * values travel as an exception to ParseSoilEntry, which raises 29.
 */
#include "parameters/soiltable.h"

#include <cmath>
#include <iostream>

#include "framework/errorcode.h"
#include "framework/keyedtext.h"
#include "framework/strhelp.h"
#include "parameters/landuse.h"

using namespace keyedtext;

// Position 1 has suction 0 and stands for saturation. Positions 1 to 30 must rise, because
// ThetaFromSuction searches them by halving.
const double kSoilTableSuctions[kSoilTablePoints + 1] = {
    0,   0,   0.0005, 0.001, 0.002, 0.005, 0.007, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1, 0.15, 0.2, 0.3,
    0.4, 0.6, 0.8,    1.2,   1.6,   2.6,   3.45,  6.9,  20,   35,   50,   75,   100, 125,  150};

namespace {

// Delimiters of the per-horizon lists: white space (line ends included),
// ';' and ','.
constexpr const char* kHorizonDelimiters = " \t\r\n\v\f;,";

// Thrown by the block readers below and caught in ParseSoilEntry, so one message and one error
// code cover the whole entry.
struct EntryFailure {};

// Drops the code and name before the first brace, so key searches do not run over them; without a
// brace the body is empty.
std::string BodyOf(const std::string& text) {
    const std::size_t brace = text.find('{');
    return brace == std::string::npos ? std::string() : text.substr(brace);
}

// The numbers of a per-horizon value text; false when fewer than count
// stand there or one of them is no number.
bool HorizonNumbers(const std::string& value, int count, std::vector<double>& numbers) {
    numbers.clear();
    std::vector<std::string> parts;
    SplitString(value, kHorizonDelimiters, parts, false);
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // Entries beyond the horizon count are dropped unparsed, so with count 2 the list "0.4 0.3
        // x" is accepted.
        if (static_cast<int>(numbers.size()) == count) break;
        double v = 0;
        if (!ParseWholeDouble(part, v)) return false;
        numbers.push_back(v);
    }
    return static_cast<int>(numbers.size()) == count;
}

}  // namespace

int SoilTableEntry::ReadHorizonValues(const std::string& text, const std::string& key,
                                      std::vector<double>* perLayer, int& horizonCount) {
    std::string value;
    if (!KeyValueText(text, key, value, true)) return 0;
    // A horizon count of 0 selects the layer list, so this call must precede those for other keys:
    // "5, 10" gives 2 horizons, layersPerHorizon {15, 5, 10} and 15 layers. Record and count
    // change only after the whole list has passed.
    if (horizonCount <= 0) {
        std::vector<std::string> parts;
        SplitString(value, kHorizonDelimiters, parts, false);
        std::vector<int32_t> perHorizon{0};
        long total = 0;
        for (const std::string& part : parts) {
            if (part.empty()) continue;
            long n = 0;
            // A horizon holds at least one layer.
            if (!ParseWholeInteger(part, n) || n < 1) return -1;
            total += n;
            if (total > 100000) return -1;
            perHorizon.push_back(static_cast<int32_t>(n));
        }
        if (perHorizon.size() < 2) return -1;
        horizonCount = static_cast<int>(perHorizon.size()) - 1;
        perHorizon[0] = static_cast<int32_t>(total);
        horizons = horizonCount;
        layersPerHorizon = perHorizon;
        layers = static_cast<int32_t>(total);
        return layers;
    }
    std::vector<double> numbers;
    if (!HorizonNumbers(value, horizonCount, numbers)) return -1;
    if (perLayer != nullptr) {
        // With horizons of 3 and 2 layers, the values 7 and 4 become 7, 7, 7, 4, 4 at positions 1
        // to 5, and position 0 repeats the 7.
        perLayer->assign(static_cast<std::size_t>(layers) + 1, 0.0);
        int layer = 1;
        for (int h = 1; h <= horizonCount; ++h)
            for (int j = 0; j < layersPerHorizon[h]; ++j) (*perLayer)[layer++] = numbers[h - 1];
        (*perLayer)[0] = (*perLayer)[1];
    }
    return layers;
}

// Writes value only on success, so a caller can preset a default that survives when the key is
// absent.
int ReadKeyDouble(SoilTableEntry&, const std::string& text, const std::string& key, double& value) {
    std::string valueText;
    if (!KeyValueText(text, key, valueText)) return 0;
    double v = 0;
    if (!LeadingDouble(valueText, v)) return -1;
    value = v;
    return 1;
}

// The fractions are stored before they are checked, so after a failed check the record holds the
// rejected numbers.
bool ReadGrainSizeDist(SoilTableEntry& record, std::ostream& out, const std::string& text) {
    std::string value;
    if (!KeyValueText(BodyOf(text), "GrainSizeDist", value)) {
        record.sand = 0.3333;
        record.silt = 0.3333;
        record.clay = 0.3334;
        record.stones1 = record.stones2 = record.stones3 = record.stones4 = 0;
        return true;
    }
    std::vector<double> f;
    if (!HorizonNumbers(value, 7, f)) return false;
    record.sand = f[0];
    record.silt = f[1];
    record.clay = f[2];
    record.stones1 = f[3];
    record.stones2 = f[4];
    record.stones3 = f[5];
    record.stones4 = f[6];
    if (!(record.sand > 0)) {
        out << " Grainsize distribution: fraction of sand must be > 0 \nsoil type: " << record.code
            << "\n"
            << text << "\n";
        return false;
    }
    for (int i = 1; i < 7; ++i) {
        if (f[i] < 0) {
            out << " Grainsize distribution: all grain size fractions must be >= 0 (sand must be "
                   ">0)\nsoil type: "
                << record.code << "\n"
                << text << "\n";
            return false;
        }
    }
    double sum = 0;
    for (double x : f) sum += x;
    // The tolerance admits rounded input: with no stones, three fractions of 0.33335 sum to
    // 1.00005 and pass, while three of 0.333 give 0.999 and fail.
    if (std::fabs(sum - 1.0) > 1e-4) {
        out << " Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must "
               "be 1.0\n soil type: "
            << record.code << "\n"
            << text << "\n";
        return false;
    }
    return true;
}

// Returns quietly, leaving the tables untouched, when the layer is out of range or a parameter
// array is too short. Par_m and Par_tau must therefore be filled before this call, like the other
// four.
void SoilTableEntry::BuildSoilHydraulicTables(int layer) {
    if (layer < 0 || layer > layers) return;
    const std::size_t need = static_cast<std::size_t>(layer) + 1;
    for (const auto* p : {&theta_sat, &theta_res, &alpha, &Par_n, &Par_m, &Par_tau})
        if (p->size() < need) return;
    const std::size_t size = static_cast<std::size_t>(layers) + 1;
    for (auto* t : {&conductivityTheta, &conductivityTable, &retentionTable, &suctionTable})
        if (t->size() < size) t->resize(size);
    std::vector<double>& ct = conductivityTheta[layer];
    std::vector<double>& ck = conductivityTable[layer];
    std::vector<double>& rt = retentionTable[layer];
    std::vector<double>& st = suctionTable[layer];
    ct.assign(kSoilTablePoints + 1, 0.0);
    ck.assign(kSoilTablePoints + 1, 0.0);
    rt.assign(kSoilTablePoints + 1, 0.0);
    st.assign(kSoilTableSuctions, kSoilTableSuctions + kSoilTablePoints + 1);
    st[0] = 0;

    const double ts = theta_sat[layer];
    const double tr = theta_res[layer];
    const double a = alpha[layer];
    const double n = Par_n[layer];
    const double m = Par_m[layer];
    const double tau = Par_tau[layer];
    for (int i = 1; i < kSoilTablePoints; ++i) {
        const double psi = st[i];
        // se is the van Genuchten saturation. With alpha 10, n 2, m 0.5 and psi 0.1 it is 0.5 to
        // the power 0.5, about 0.707, so theta_sat 0.45 and theta_res 0.05 give a water content of
        // about 0.333.
        const double se = std::pow(1.0 / (1.0 + std::pow(a * psi, n)), m);
        rt[i] = tr + (ts - tr) * se;
        ct[i] = rt[i];
        // Mualem's relative conductivity, without ksat: for the same numbers and tau 0.5, inner is
        // about 0.293 and the result about 0.072.
        const double inner = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
        ck[i] = std::pow(se, tau) * inner * inner;
    }
    // The ends are set directly, so the table closes at the residual content and conductivity 0,
    // where the formulas would still give more.
    rt[0] = ct[0] = ts;
    rt[kSoilTablePoints] = ct[kSoilTablePoints] = tr;
    ck[kSoilTablePoints] = 0;
}

// Testing the retention table is enough, since the builder sizes all four together. The look-ups
// index right after this call and rely on the raised error not returning.
void SoilTableEntry::CheckTables(int layer) const {
    if (layer >= 0 && layer <= layers && static_cast<std::size_t>(layer) < retentionTable.size() &&
        retentionTable[layer].size() == kSoilTablePoints + 1)
        return;
    std::cout << "soil type " << code << ": no hydraulic tables for layer " << layer
              << " (the entry has " << layers << " layers)\n";
    RaiseError(29);
}

// Inverts the retention table by linear interpolation. Contents beyond its ends give suction 150
// or 0, which also keeps the search inside positions 1 to 30.
double SoilTableEntry::SuctionFromTheta(int layer, double theta) const {
    CheckTables(layer);
    const std::vector<double>& r = retentionTable[layer];
    const std::vector<double>& s = suctionTable[layer];
    if (theta <= r[kSoilTablePoints]) return s[kSoilTablePoints];
    if (theta >= r[1]) return 0;
    // r falls with the position: find k with r[k] > theta >= r[k+1].
    int lo = 1;
    int hi = kSoilTablePoints;
    // Each pass keeps r[lo] > theta >= r[hi], so the loop ends with hi = lo + 1 and a divisor
    // above 0 for the weight.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (r[mid] > theta)
            lo = mid;
        else
            hi = mid;
    }
    const double w = (theta - r[lo + 1]) / (r[lo] - r[lo + 1]);
    return w * s[lo] + (1 - w) * s[lo + 1];
}

// Returns a factor relative to saturated conductivity, with no ksat in it: 0 when drier than the
// residual content, 1 from saturation up.
double SoilTableEntry::ConductivityFromTheta(int layer, double theta) const {
    CheckTables(layer);
    const std::vector<double>& t = conductivityTheta[layer];
    const std::vector<double>& k = conductivityTable[layer];
    if (theta < t[kSoilTablePoints]) return k[kSoilTablePoints];
    if (theta >= t[1]) return 1;
    int lo = 1;
    int hi = kSoilTablePoints;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (t[mid] > theta)
            lo = mid;
        else
            hi = mid;
    }
    const double w = (theta - t[lo + 1]) / (t[lo] - t[lo + 1]);
    return w * k[lo] + (1 - w) * k[lo + 1];
}

double SoilTableEntry::ThetaFromSuction(int layer, double psi) const {
    CheckTables(layer);
    const std::vector<double>& r = retentionTable[layer];
    const std::vector<double>& s = suctionTable[layer];
    if (psi >= s[kSoilTablePoints]) return r[kSoilTablePoints];
    if (psi <= s[1]) return r[1];
    // s rises with the position: find k with s[k] < psi <= s[k+1].
    int lo = 1;
    int hi = kSoilTablePoints;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (s[mid] < psi)
            lo = mid;
        else
            hi = mid;
    }
    // The two intervals below suction 0.001 are too narrow to interpolate here: psi 0.0007 lies
    // between 0.0005 and 0.001 and returns the wetter content at 0.0005.
    if (s[lo + 1] - s[lo] >= 0.001) {
        const double b = (psi - s[lo]) / (s[lo + 1] - s[lo]);
        return b * r[lo + 1] + (1 - b) * r[lo];
    }
    return r[lo];
}

namespace {

// The layers of the horizons and the van Genuchten / Mualem values per
// horizon, with the grain sizes; h becomes the horizon count.
void ReadHorizonParameters(SoilTableEntry& record, std::ostream& out, const std::string& text,
                           const std::string& body, int& h) {
    h = 0;
    if (record.ReadHorizonValues(body, "layers", nullptr, h) <= 0) throw EntryFailure{};
    const int L = record.layers;
    struct Required {
        const char* key;
        std::vector<double>* values;
    };
    for (const Required& r :
         {Required{"ksat", &record.ksat}, Required{"theta_sat", &record.theta_sat},
          Required{"theta_res", &record.theta_res}, Required{"alpha", &record.alpha},
          Required{"Par_n", &record.Par_n}, Required{"thickness", &record.thickness}}) {
        // For these keys an absent list (0) is as fatal as an unreadable one (-1); the optional
        // keys below fail on -1 alone.
        if (record.ReadHorizonValues(body, r.key, r.values, h) <= 0) throw EntryFailure{};
    }
    if (!ReadGrainSizeDist(record, out, text)) throw EntryFailure{};

    int got = record.ReadHorizonValues(body, "Par_tau", &record.Par_tau, h);
    if (got < 0) throw EntryFailure{};
    if (got == 0) record.Par_tau.assign(static_cast<std::size_t>(L) + 1, 0.5);
    got = record.ReadHorizonValues(body, "k_recession", &record.k_recession, h);
    if (got < 0) throw EntryFailure{};
    if (got == 0) {
        // A factor of 1 leaves ksat unchanged in ApplyConductivityRecession, which starts at layer
        // 1 and does not read position 0.
        record.k_recession.assign(static_cast<std::size_t>(L) + 1, 1.0);
        record.k_recession[0] = 0;
    }
}

// The values that hold for the whole soil: macropores, the ratio limit and
// the parameters of the single-layer soil model.
void ReadSoilValues(SoilTableEntry& record, const std::string& body) {
    auto single = [&](const char* key, double absent) {
        double v = absent;
        if (ReadKeyDouble(record, body, key, v) < 0) throw EntryFailure{};
        return v;
    };
    record.PMacroThresh = single("PMacroThresh", 1000);
    record.MacroCapacity = single("MacroCapacity", 0);
    record.CapacityRedu = single("CapacityRedu", 1);
    record.MacroDepth = single("MacroDepth", 1);
    // Defaults are scaled too: an absent PMacroThresh becomes 1000 / 3600000, about 0.000278.
    record.PMacroThresh /= 3600000.0;
    record.MacroCapacity /= 3600000.0;
    record.maxratio = single("maxratio", 1000);
    record.FCap = static_cast<float>(single("FCap", 25));
    record.mSB = static_cast<float>(single("mSB", 35));
    record.ksat_pendrast = static_cast<float>(single("ksat_pendrast", 1e-5));
    record.suction = static_cast<float>(single("suction", 300));
    record.drainablePorosity =
        static_cast<float>((static_cast<double>(record.mSB) - record.FCap) * 0.01);
}

// Par_m (1 - 1/n unless given) and the tables of every layer.
void BuildLayerTables(SoilTableEntry& record, const std::string& body, int h) {
    const int L = record.layers;
    const int got = record.ReadHorizonValues(body, "Par_m", &record.Par_m, h);
    if (got < 0) throw EntryFailure{};
    if (got == 0) {
        record.Par_m.assign(static_cast<std::size_t>(L) + 1, 0.0);
        // An n of 1.5 gives m 1/3; an n of 0 gives m 0 instead of a division by zero.
        for (int l = 0; l <= L; ++l)
            record.Par_m[l] = record.Par_n[l] == 0 ? 0.0 : 1.0 - 1.0 / record.Par_n[l];
    }
    record.thetaPoints = record.suctionPoints = kSoilTablePoints;
    // Par_m must be complete by now, as the tables are computed from it. Position 0 gets the same
    // tables as layer 1.
    for (int l = 0; l <= L; ++l) record.BuildSoilHydraulicTables(l);
}

// Conductivity decreases with depth inside each horizon, down to a layer
// centre 2 m below the surface.
void ApplyConductivityRecession(SoilTableEntry& record) {
    int layer = 1;
    double depth = 0;
    double above = 0;
    for (int hz = 1; hz <= record.horizons; ++hz) {
        double inHorizon = 0;
        for (int j = 0; j < record.layersPerHorizon[hz]; ++j, ++layer) {
            const double t = record.thickness[layer];
            // Both depths run to the layer centre, but inHorizon restarts in each horizon. With
            // layers of 0.1 and two in the first horizon, the third layer has depth 0.25 and
            // inHorizon 0.05, so its ksat is multiplied by k_recession to the power 0.05.
            inHorizon = j == 0 ? t / 2 : inHorizon + above / 2 + t / 2;
            depth = layer == 1 ? t / 2 : depth + above / 2 + t / 2;
            // The first layer centred below 2 ends the whole walk, so it and the layers beneath
            // keep the ksat read for their horizon.
            if (depth > 2.0) return;
            record.ksat[layer] *= std::pow(record.k_recession[layer], inHorizon);
            above = t;
        }
    }
}

}  // namespace

void ParseSoilEntry(SoilTableEntry& record, std::ostream& out, const std::string& text) {
    if (text.find("MultipleHorizons") == std::string::npos) {
        out << "soil table definition method unknown " << text << "\n";
        RaiseError(29);
    }
    try {
        const std::size_t brace = text.find('{');
        const std::vector<std::string> words =
            Words(brace == std::string::npos ? text : text.substr(0, brace));
        if (!ReadCodeAndName(words, record.code, record.name)) throw EntryFailure{};
        const std::string body = BodyOf(text);
        int h = 0;
        ReadHorizonParameters(record, out, text, body, h);
        ReadSoilValues(record, body);
        BuildLayerTables(record, body, h);
        // Scales ksat in place, so it must run once per reading of the list. The tables are
        // unaffected, as they hold relative conductivity.
        ApplyConductivityRecession(record);
    } catch (const EntryFailure&) {
        out << "Soil table code " << record.code << ": some values couldn't be read\n"
            << text << "\n";
        RaiseError(29);
    }
}

// Words 0 and 1 are code and name, so v[i] holds word i + 2. For variants other than 2 it stops
// after the four soil-model values and builds no tables.
void SoilTableEntry::ReadOldSoilEntry(std::ostream& out, const std::string& line,
                                      int modelVariant) {
    const std::vector<std::string> words = Words(line);
    auto fail = [&]() {
        out << "soil table code " << code << ": some values couldn't be read\n" << line << "\n";
        RaiseError(30);
    };
    if (!ReadCodeAndName(words, code, name)) fail();
    const std::size_t needed = modelVariant == 2 ? 15 : 6;
    if (words.size() < needed) fail();
    std::vector<double> v;
    for (std::size_t i = 2; i < needed; ++i) {
        double x = 0;
        if (!ParseWholeDouble(words[i], x)) fail();
        v.push_back(x);
    }
    FCap = static_cast<float>(v[0]);
    mSB = static_cast<float>(v[1]);
    ksat_pendrast = static_cast<float>(v[2]);
    suction = static_cast<float>(v[3]);
    drainablePorosity = static_cast<float>((static_cast<double>(mSB) - FCap) * 0.01);
    if (modelVariant != 2) return;

    long m = 0;
    long layerCount = 0;
    if (!ParseWholeInteger(words[6], m) || !ParseWholeInteger(words[11], layerCount)) fail();
    method = static_cast<int32_t>(m);
    if (method != 1) {
        out << "error reading soil parameters for soil type " << code
            << ": only old method 1 (van-Genuchten Parameter) is supported in Zelbo newer than "
               "6.4."
            << "\n"
            << "Use the new soil type table format instead."
            << "\n";
        fail();
    }
    if (layerCount < 1 || layerCount > 100000) fail();
    const double t = v[10];
    // Layer 2 is later given t - 0.05, so this minimum keeps it about as thick as the 0.05 top
    // layer or thicker.
    if (t < 0.1) {
        out << "\nerror soil type " << code << ":\nthickness of single layers (here " << t
            << " m)\nhas to be at minimum twice as thick as the\nthickness of the top layer (here "
            << 0.05 << " m)\n";
        fail();
    }
    layers = static_cast<int32_t>(layerCount);
    const std::size_t size = static_cast<std::size_t>(layers) + 1;
    theta_sat.assign(size, v[5]);
    theta_res.assign(size, v[6]);
    alpha.assign(size, v[7]);
    Par_n.assign(size, v[8]);
    Par_m.assign(size, v[8] == 0 ? 0.0 : 1.0 - 1.0 / v[8]);
    Par_tau.assign(size, 0.5);
    maxratio = v[11];
    const double k = v[12];
    thetaPoints = suctionPoints = kSoilTablePoints;
    for (int l = 0; l <= layers; ++l) BuildSoilHydraulicTables(l);

    thickness.assign(size, t);
    thickness[1] = 0.05;
    if (layers >= 2) thickness[2] = t - 0.05;
    thickness[0] = thickness[1];
    ksat.assign(size, 0.0);
    ksat[1] = ksat_pendrast * std::pow(k, 0.025);
    if (layers >= 2) ksat[2] = ksat_pendrast * std::pow(k, (thickness[2] - 0.05) * 0.5 + 0.05);
    for (int i = 3; i <= layers; ++i) {
        // This is the centre depth, since layers 1 and 2 share the first t. With t 0.5, layer 5
        // gives 1.75 and is scaled, while layer 6 gives 2.25 and takes over the ksat of layer 5.
        const double exponent = (i - 1.5) * t;
        ksat[i] = exponent <= 2 ? ksat_pendrast * std::pow(k, exponent) : ksat[i - 1];
    }
    ksat[0] = ksat[1];
}
