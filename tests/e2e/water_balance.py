#!/usr/bin/env python3
"""Water balance of a zelbo run from its daily statistics tables.

    water_balance.py OUTDIR

Reads the basin column (tot_average, mm over the basin) of the tables the
example basin writes and checks, over the run and for every step:

1. Above the ground, exactly but for the rounding of the tables:
       precipitation = snow evaporation + interception evaporation
                       + throughfall reaching the ground ("throughfall0")
                       + change of the snow storage (solid + liquid)
                       + change of the canopy storage (layer 0)
   Snow and canopy start empty. The snow storage table is written by the
   snow step, before snow evaporation takes its share of the same step, so
   the storage a step leaves is its table value less that step's snow
   evaporation.
2. The total real evapotranspiration is its parts:
       real evapotranspiration = real transpiration (layer 1) + real soil
                                 evaporation + snow evaporation
                                 + interception evaporation
3. The whole basin, from the end of the first step to the end of the run:
       precipitation = real evapotranspiration + total runoff of the soil
                       model + change of the stores the tables show (snow,
                       canopy, drainage and interflow storage, less the
                       change of the saturation deficit)
   The root-zone store is tabled as a relative filling only, and the deep
   storage and the runoff still travelling to the subbasin outlets are not
   tabled: what they gain stays in the remainder, which must stay below 3 %
   of the precipitation. In the example the root zone starts at 60 % and
   fills up in the first year (some 30 mm), which is most of it.

Tolerances: precipitation and snow storage are printed with 3 decimals,
the snow outflow with 4, the other tables with 5. Per step the rounding of
one balance is at most 0.0005 (precipitation) + 2 x 0.0005 (snow storage
difference) + 5 x 0.000005 < 0.0016 mm; over the run the roundings mostly
cancel, and 0.05 mm holds them with a wide margin while a lost share of any
flux (the smallest, the canopy storage, is about 1 mm) would not pass.

Exits 1 with a message when a balance does not close; prints the terms.
"""
import os
import sys


def basin_column(out, name):
    """The tot_average column of a table, one value per step."""
    path = os.path.join(out, name)
    with open(path) as f:
        lines = f.read().splitlines()[3:]
    return [float(line.split("\t")[-1]) for line in lines]


def main():
    out = sys.argv[1]
    t = {name: basin_column(out, name + ".tab") for name in [
        "precipitation", "snow_evaporation", "interception_evaporation", "throughfall",
        "snow_storage", "interception_storage", "etr", "etr_Layer_1", "evaporation_real",
        "Qg", "SUZ", "SIF", "SD", "SB"]}
    steps = len(t["precipitation"])
    for name, values in t.items():
        if len(values) != steps:
            sys.exit("%s.tab has %d rows, precipitation.tab %d" % (name, len(values), steps))
    if steps < 2:
        sys.exit("too few steps: %d" % steps)

    P, ES, EI, Q0 = t["precipitation"], t["snow_evaporation"], t["interception_evaporation"], \
        t["throughfall"]
    snow = [s - e for s, e in zip(t["snow_storage"], ES)]  # after snow evaporation
    canopy = t["interception_storage"]
    failures = []

    # 1. Above the ground, step by step and over the run.
    worst = 0.0
    for i in range(steps):
        before_snow = snow[i - 1] if i > 0 else 0.0
        before_canopy = canopy[i - 1] if i > 0 else 0.0
        rest = P[i] - ES[i] - EI[i] - Q0[i] - (snow[i] - before_snow) - (canopy[i] - before_canopy)
        worst = max(worst, abs(rest))
    if worst > 0.0016:
        failures.append("surface balance of a step off by %.5f mm" % worst)
    surface = sum(P) - sum(ES) - sum(EI) - sum(Q0) - snow[-1] - canopy[-1]
    if abs(surface) > 0.05:
        failures.append("surface balance of the run off by %.4f mm" % surface)

    # 2. The total of real evapotranspiration.
    worst_et = max(abs(t["etr"][i] - t["etr_Layer_1"][i] - t["evaporation_real"][i] - ES[i] - EI[i])
                   for i in range(steps))
    if worst_et > 3e-5:
        failures.append("real evapotranspiration differs from its parts by %.6f mm" % worst_et)

    # 3. The whole basin from the end of step 1 on.
    later = range(1, steps)
    stores = (snow[-1] - snow[0]) + (canopy[-1] - canopy[0]) + \
        (t["SUZ"][-1] - t["SUZ"][0]) + (t["SIF"][-1] - t["SIF"][0]) - (t["SD"][-1] - t["SD"][0])
    precipitation = sum(P[i] for i in later)
    evaporation = sum(t["etr"][i] for i in later)
    runoff = sum(t["Qg"][i] for i in later)
    remainder = precipitation - evaporation - runoff - stores
    if abs(remainder) > 0.03 * precipitation:
        failures.append("basin balance leaves %.2f mm of %.2f mm precipitation" %
                        (remainder, precipitation))

    print("steps %d; over the run, mm over the basin:" % steps)
    print("  precipitation %.3f = snow evaporation %.3f + interception evaporation %.3f"
          " + throughfall %.3f + snow left %.3f + canopy left %.3f  (off by %.4f; worst step %.5f)"
          % (sum(P), sum(ES), sum(EI), sum(Q0), snow[-1], canopy[-1], surface, worst))
    print("  steps 2..%d: precipitation %.3f = real evapotranspiration %.3f + runoff %.3f"
          " + store change %.3f + remainder %.3f (%.2f %%; root zone filled from %.3f to %.3f)"
          % (steps, precipitation, evaporation, runoff, stores, remainder,
             100 * remainder / precipitation if precipitation else 0, t["SB"][0], t["SB"][-1]))
    if failures:
        for f in failures:
            print("FAIL: " + f)
        sys.exit(1)


if __name__ == "__main__":
    main()
