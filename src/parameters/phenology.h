#pragma once
// Dynamic phenology of one cell and vegetation layer for one day: forcing and
// chilling units, the forcing threshold, the start of vegetation and the leaf
// fall. Pure functions over the cell's values, called by CalcPhenology.
#include "parameters/landuse.h"

namespace phenology {

// Sigmoid forcing rate 28.4 / (1 + exp(-0.185 (T - Tb - 18.4))) above the base
// temperature, else 0.
float SigmoidRate(float T, float Tb) noexcept;
// Linear forcing rate T - Tb above the base temperature (at it too when
// `atBase`), else 0.
float LinearRate(float T, float Tb, bool atBase) noexcept;
// Chilling units of a daily mean: a triangle rising from o1 to 1 at Tc and
// falling back to 0 at o2.
float ChillingUnits(float Ta, float o1, float Tc, float o2) noexcept;
// Stress term of the root-zone water content theta (no grid: pass null).
double StressTerm(const float* theta, float hReduDry) noexcept;
// The forcing sum after adding `rate`, weighted by the stress when the
// record's stress factor is above 0.
float AddForcing(float sum, float rate, double stress, float stressFactor) noexcept;

// The next sample of a start-time array q (positions 0..n + 1): 1 when d
// <= q[1] or q[1] <= 0; otherwise the first m with d <= q[m] or q[m] <= 0,
// going up only while the next entry is a sample (above nodata + 1) and
// never beyond the record's n samples.
int NextSample(const float* q, int n, int d, float nodata) noexcept;

// A sample's entry in a start-time array when its day is `shift` days away
// from the day as read: a negative sample day (a start not reached yet) is
// kept as it is; an ordinary sample stays reached, on day 1 at the earliest.
float StartTimeOfSample(const LanduseTableEntry& record, int i, long shift) noexcept;

// The state of one cell and layer; a pointer that is null means the grid
// does not exist.
struct CellState {
    float forcingSum = 0;          // F
    float startDay = -1;           // P, below 0 while the start is pending
    float chillingSum = 0;         // C
    float threshold = 0;           // T*
    float* startTimes = nullptr;   // q, positions 0..n + 1
    float* leafFallDay = nullptr;  // L of the cell
    float* coolDays = nullptr;     // cool-day counter of the cell
};

struct DayInput {
    int day = 0;            // d
    float meanT = 0;        // Ta, the day's mean temperature
    float movingMeanT = 0;  // Tm, the seven-day mean
    double stress = 0;      // s
    float nodata = -9999;
};

// One day of the rules of the record's method (method 3 also for the first
// season of methods 4 and 6, while phenologyActive is raised).
void Advance(const LanduseTableEntry& record, const DayInput& in, CellState& cell) noexcept;

}  // namespace phenology
