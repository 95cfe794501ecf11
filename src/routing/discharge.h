#pragma once
// Conversions between a discharge in m³/s and water in mm per routing time
// step over a catchment, and the mix of the concentrations of two amounts
// of water. Routing keeps its flows in mm per step over the
// catchment of each position; rule tables, reservoirs and internal inflows
// speak in m³/s. The area is the catchment area in km² (the description's
// area divided by its area factor), the step length in minutes; both must be
// above 0.
//
// 16.6666667 is the routing's rounded 1000 / 60, so a round trip gains
// 2e-9 of the value; stored tables and results rely on it.

namespace routing {

inline double M3sToMm(double q, double areaKm2, double minutes) noexcept {
    return q * 0.06 * minutes / areaKm2;
}

inline double MmToM3s(double x, double areaKm2, double minutes) noexcept {
    return x * areaKm2 * 16.6666667 / minutes;
}

// Concentration of a mix of two amounts of water (their magnitudes): 0 when
// there is no water.
inline double MixConcentration(double c1, double c2, double amount1, double amount2) noexcept {
    const double a1 = amount1 < 0 ? -amount1 : amount1;
    const double a2 = amount2 < 0 ? -amount2 : amount2;
    const double sum = a1 + a2;
    return sum == 0 ? 0.0 : (a1 * c1 + a2 * c2) / sum;
}

}  // namespace routing
