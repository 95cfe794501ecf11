// The soil parameter grids of the single-layer soil model, derived from the
// soil-type grid and the soil table where they are not given as input grids.
#include "parameters/soiltable.h"
#include "setup/defltuzr.h"

void defaultini::CreateSoilParameterGrids() {
    availableSoilMoisturePosition = 0;
    hydraulicConductivityPosition = 0;
    fillablePorosityPosition = 0;
    const int soilPosition = FindGrid("soil_types");
    if (soilPosition == 0) return;
    const std::string soilFile = gridinfo[soilPosition].fileName;
    float** soil = gridinfo[soilPosition].data;
    float** zone = gridinfo[1].data;
    const float nd = nodata_value;

    if (rowRanges == nullptr) return;

    // The usable field capacity counts the cells above the nodata value as
    // the basin, the other two every cell that differs from it.
    enum class Value { capacity, conductivity, porosity };
    struct Derived {
        const char* name;
        const char* suffix;
        Value value;
        const char* tableFull;
        int* position;
    };
    const Derived grids[] = {
        {"available_soil_moisture", ".$fk", Value::capacity,
         "no free grid found in memory (at position ", &availableSoilMoisturePosition},
        {"hydraulic_conductivity", ".$k", Value::conductivity,
         "no free grid found in memeory (at position ", &hydraulicConductivityPosition},
        {"fillable_porosity", ".$na", Value::porosity,
         "no free grid found in memeory (at position ", &fillablePorosityPosition},
    };
    for (const Derived& g : grids) {
        const int given = FindGrid(g.name);
        if (given != 0) {
            *g.position = given;
            continue;
        }
        if (FirstFreeGridPosition(gridinfo) == 0) {
            // The first message has no closing parenthesis.
            msg() << g.tableFull << gridmaxanzahl << (g.value == Value::capacity ? "\n" : ")\n");
            RaiseError(12);
        }
        float** rootDepth = nullptr;
        if (g.value == Value::capacity) rootDepth = gridinfo[RequireGrid("root_depth1")].data;
        const int p =
            RegisterSetupGrid(g.name, SetupDerivedFileName(soilFile, g.suffix), g.tableFull);
        *g.position = p;
        float** out = gridinfo[p].data;
        const SoilTableEntry* table = soilTable;
#pragma omp parallel for schedule(runtime)
        for (int r = 1; r <= nrows; ++r) {
            const RowRange range = GridRowRange(*this, r);
            for (int c = range.first; c <= range.last; ++c) {
                const bool basin = g.value == Value::capacity ? zone[r][c] > nd : zone[r][c] != nd;
                const SoilTableEntry* S = basin ? SoilRecordAt(table, soil[r][c]) : nullptr;
                if (S == nullptr) {
                    out[r][c] = nd;
                } else if (g.value == Value::capacity) {
                    // Usable field capacity in mm for a root depth in m.
                    const float depth = rootDepth[r][c];
                    out[r][c] = depth == nd ? nd : depth * S->FCap * 10.0f;
                } else if (g.value == Value::conductivity) {
                    out[r][c] = S->ksat_pendrast;
                } else {
                    out[r][c] = S->mSB * 0.01f;
                }
            }
        }
        WriteSetupGridOnce(p);
    }
}
