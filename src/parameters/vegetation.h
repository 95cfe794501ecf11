#pragma once
// Cell arithmetic of the vegetation parameter update: the land-use record of
// a cell, one layer's parameters at a located day with their limits, and the
// rescaling of the soil model's grids when the root depth changes. Pure
// functions over the values of one cell; the set-up object's update walks
// the grids and calls them.
#include <cstdint>

#include "parameters/landuse.h"
#include "parameters/vegparams.h"

// The soil model's grids that follow the largest root depth of a cell:
// "soil_storage_old", "saturated_soil_partition", "inaktive_field_capacity"
// and "inaktive_soil_moisture". All null while the soil model is off.
struct RootZoneGrids {
    float** soilStorageOld = nullptr;
    float** saturatedSoilPartition = nullptr;
    float** inactiveFieldCapacity = nullptr;
    float** inactiveSoilMoisture = nullptr;

    // The rescaling needs all four.
    bool Complete() const noexcept {
        return soilStorageOld != nullptr && saturatedSoilPartition != nullptr &&
               inactiveFieldCapacity != nullptr && inactiveSoilMoisture != nullptr;
    }
};

namespace vegetation {

// The record of a cell whose land-use layer grid holds `position`; none for
// a position outside 1..n of the table (nodata, or a layer the type lacks).
inline const LanduseTableEntry* RecordAt(const LanduseTableEntry* table, float position) noexcept {
    if (table == nullptr) return nullptr;
    if (!(position >= 1.0f && position < static_cast<float>(table[0].code) + 1.0f)) return nullptr;
    return &table[static_cast<int>(position)];
}

// One layer's parameters of one cell on one day.
struct LayerValues {
    float rootDepth = 0;
    float leafAreaIndex = 0;
    float coverage = 0;
    float canopyResistance = 0;
    float interceptionResistance = 0;
    float roughness = 0;
};

// The six parameters of a layer at the day `point` locates, the resistances
// at the date (the monthly mode of one-line entries). Reports a failure in
// the status and prints nothing.
VegStatus LayerAt(const LanduseTableEntry& record, const SamplePoint& point, int64_t day,
                  int64_t month, int64_t year, LayerValues& values) noexcept;

// Root depth and roughness at least 0.01, cover within 0..1, leaf area index
// and resistances at least 0.
void ApplyLimits(LayerValues& v) noexcept;

// One cell of the soil model's grids, with the cell's usable field capacity.
struct SoilCell {
    float availableMoisture = 0;  // n, "available_soil_moisture" (mm)
    float storage = 0;            // SB, relative storage of the root zone
    float storageOld = 0;         // SBold
    float saturatedShare = 0;     // SSP
    float inactiveCapacity = 0;   // nFKia (mm)
    float inactiveMoisture = 0;   // SBia, relative moisture below the roots
};

// Moves capacity with its water between the root zone and the soil below it
// when the largest root depth changes from oldDepth to newDepth: the usable
// field capacity becomes n * newDepth / oldDepth. Shares stay within 0..1.
// False (cell unchanged) when a depth or the capacity is 0, negative or
// `nodata`, or a soil value is `nodata`.
bool RescaleSoil(SoilCell& cell, float oldDepth, float newDepth, float nodata) noexcept;

}  // namespace vegetation
