#pragma once
// One soil type of "[soil_table]": the parameters of the single-layer soil
// model and, for "MultipleHorizons" entries, van Genuchten / Mualem
// parameters per layer with their water-content and conductivity tables.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "framework/records.h"

// Points of the suction, retention and conductivity tables of a layer.
inline constexpr int kSoilTablePoints = 30;

// Per-layer arrays hold positions 0..layers, position 0 a copy of layer 1;
// the tables hold one array of positions 0..30 per layer 0..layers.
struct SoilTableEntry {
    SoilTableEntry() = default;
    explicit SoilTableEntry(int32_t c) : code(c) {}

    std::string name;
    int32_t code = 0;
    int32_t method = 0;
    float FCap = 0;
    float mSB = 0;
    float drainablePorosity = 0;
    float ksat_pendrast = 0;
    float suction = 0;
    int32_t thetaPoints = 0;
    int32_t suctionPoints = 0;
    int32_t layers = 0;
    int32_t horizons = 0;
    std::vector<int32_t> layersPerHorizon;  // 0..horizons, position 0 holds layers
    std::vector<std::vector<double>> conductivityTheta;
    std::vector<std::vector<double>> conductivityTable;
    std::vector<std::vector<double>> retentionTable;
    std::vector<std::vector<double>> suctionTable;
    std::vector<double> ksat;
    std::vector<double> thickness;
    std::vector<double> theta_sat;
    std::vector<double> theta_res;
    std::vector<double> Par_n;
    std::vector<double> Par_m;
    std::vector<double> alpha;
    std::vector<double> Par_tau;
    std::vector<double> k_recession;
    double maxratio = 0;
    double PMacroThresh = 1;
    double MacroCapacity = 0;
    double MacroDepth = 0;
    double CapacityRedu = 1;
    double sand = 0.3333;
    double silt = 0.3333;
    double clay = 0.3334;
    double stones1 = 0;
    double stones2 = 0;
    double stones3 = 0;
    double stones4 = 0;

    // A one-line entry: code, name, FCap, mSB, ksat_pendrast, suction (with
    // model variant 2 followed by the single-method layer parameters).
    // Raises 30 on failure.
    void ReadOldSoilEntry(std::ostream& out, const std::string& line, int modelVariant);

    // With horizonCount not above 0: reads the "layers" list into horizons
    // and layersPerHorizon. Otherwise reads one value per horizon of key
    // (last occurrence) into every layer of that horizon. Returns the number
    // of layers, 0 when the key is absent and -1 when its values cannot be
    // read.
    int ReadHorizonValues(const std::string& text, const std::string& key,
                          std::vector<double>* perLayer, int& horizonCount);

    // The four tables of one layer from its van Genuchten / Mualem
    // parameters.
    void BuildSoilHydraulicTables(int layer);

    // Look-ups in the tables of a layer (0..layers); a layer without tables
    // raises 29 after a message.
    double SuctionFromTheta(int layer, double theta) const;
    double ConductivityFromTheta(int layer, double theta) const;
    double ThetaFromSuction(int layer, double psi) const;

private:
    void CheckTables(int layer) const;
};

// The record at a cell's soil-type position, none for a value that is no
// position of the table (positions 1..table[0].code).
inline const SoilTableEntry* SoilRecordAt(const SoilTableEntry* table, float value) noexcept {
    if (table == nullptr) return nullptr;
    if (!(value >= 1.0f && value < static_cast<float>(table[0].code) + 1.0f)) return nullptr;
    return &table[static_cast<int>(value)];
}

// The fixed suctions of the tables, positions 1..30 (position 0 unused).
extern const double kSoilTableSuctions[kSoilTablePoints + 1];

// Fills one record from a "MultipleHorizons" block entry. Raises 29.
void ParseSoilEntry(SoilTableEntry& record, std::ostream& out, const std::string& text);

// One value of key (first occurrence): 1 read, 0 absent, -1 unreadable.
int ReadKeyDouble(SoilTableEntry& record, const std::string& text, const std::string& key,
                  double& value);

// The seven "GrainSizeDist" fractions with their checks; false after the
// message of a failed check (or when seven numbers cannot be read).
bool ReadGrainSizeDist(SoilTableEntry& record, std::ostream& out, const std::string& text);
