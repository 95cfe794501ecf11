/*
 * Splits one cell's water input into infiltration, macropore inflow and surface excess, keeping no
 * state between calls. GreenAmptCell takes its pore space from FillablePorosity, and the caller
 * has to carry the returned marker into the next step.
 */
#include "soil/greenampt.h"

#include <cmath>

float FillablePorosity(float drainablePorosity, float SD, float SUZ, float nFK, float SB,
                       float rootDepth) noexcept {
    float fp = SD > 0 ? (1 - SUZ / SD) * drainablePorosity : 0.0f;
    // nFK is in mm and rootDepth in m, hence the factor 0.001: 200 mm at SB 0.6 over 1 m adds
    // 0.08.
    if (rootDepth > 0 && nFK > 0) fp += nFK * (1 - SB) * 0.001f / rootDepth;
    return fp;
}

InfiltrationCellResult GreenAmptCell(const InfiltrationCellInput& cell,
                                     float macroporeShare) noexcept {
    InfiltrationCellResult out;
    out.waterInput = cell.waterInput;
    if (cell.covered) {
        out.fillablePorosity = cell.fillablePorosity;
        return out;
    }
    const float fp = FillablePorosity(cell.drainablePorosity, cell.SD, cell.SUZ, cell.nFK, cell.SB,
                                      cell.rootDepth);
    out.fillablePorosity = fp;

    const float I = cell.waterInput;
    const float Ks = cell.Ks;
    if (!(I > Ks && Ks > 0 && fp > 0)) return out;

    const float A = cell.suction * fp;
    float ts = 0;
    float r = 1;
    if (cell.marker < 0.5f) {
        ts = A / I / (I / Ks - 1);
        // The surface does not saturate within this step.
        if (ts > 1) return out;
        r = 1 - ts;
    }
    const double kt = static_cast<double>(Ks) * r;
    const double early = static_cast<double>(ts) * I;  // input before the surface saturated
    // I 10, Ks 2 and A 20 give ts 0.5, kt 1, early 5 and F about 8.9 mm.
    const double F = 0.5 * kt + std::sqrt(0.25 * kt * kt + (2.0 * A + early) * kt + early * early);
    const float f = F < I ? static_cast<float>(F) : I;

    out.pondingTime = ts;
    out.infiltration = f;
    out.excess = (I - f) * (1 - macroporeShare);
    out.waterInput = (I - f) * macroporeShare + f;
    out.marker = 1;
    return out;
}
