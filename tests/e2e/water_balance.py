#!/usr/bin/env python3
"""Water balance of a zelbo run from its daily statistics tables.

    water_balance.py OUTDIR [--root-zone MM] [--deep-storage H,H,...]
                            [--direct-storage H,H,...]
                            [--step-hours H] [--leave-out Z,...]
                            [--lake Z:TABLE --zones GRID]

Reads the subbasin columns of the tables the example basin writes (mm over
each subbasin, weighted by the area shares of the tables' third line). A
glacier subbasin (one whose column in "glacier_runoff.tab" is not 0
throughout) is left out of every check: its runoff comes from the ice as
much as from precipitation, through the glacier's own storages, which no
table shows. Checked:

1. Above the ground, over the other subbasins together, for every step and
   over the run, exactly but for the rounding of the tables:
       precipitation = snow evaporation + interception evaporation
                       + throughfall reaching the ground ("throughfall0")
                       + change of the snow storage (solid + liquid)
                       + change of the canopy storage (layer 0)
   Snow and canopy start empty. The snow storage table is written by the
   snow step, before snow evaporation takes its share of the same step, so
   the storage a step leaves is its table value less that step's snow
   evaporation.
2. The total real evapotranspiration is its parts, every step:
       real evapotranspiration = real transpiration (layer 1) + real soil
                                 evaporation + snow evaporation
                                 + interception evaporation
3. With --root-zone (the usable field capacity, the same in every cell and
   step: the run fixes it and the root depths), each subbasin not left out
   (--leave-out), from the end of the first step to the end of the run:
       precipitation = real evapotranspiration + total runoff
                       + change of snow and canopy storage
                       + change of the root zone (relative filling x MM)
                       + change of the drainage and interflow storage
                       - change of the saturation deficit
                       + change of the linear storages of direct runoff
                         and of the deep storage
                       + what the lake cells give to the lake
   A linear storage that recedes by e = exp(-dt/k) in a step and passes on
   Q_t = (1 - e) I_t + e Q_{t-1} of its input keeps, summed over the steps,
   sum(I - Q) = e / (1 - e) (Q_last - Q_first): its content is e / (1 - e)
   times its outflow (QD and QBB of the tables, k from --direct-storage and
   --deep-storage in hours, one per subbasin). The root zone table holds
   the storage before the step's real evapotranspiration, so what that took
   from the soil (transpiration and soil evaporation; on the lake's cells
   the lake's water gives it) is taken from it at both ends.
   A subbasin that holds a lake (--lake Z:TABLE, subbasin code Z, the
   routing lake's table TABLE) gives it, every step, the water input on
   its cells less the evaporation from its water: PREC[m3] - ETR[m3] of the
   table, over the subbasin's area (its cells in the subbasin grid --zones
   times the cell size squared). The lake's own water, routed inflow and
   outflow come and go through the lake's table, not the subbasin's.

Tolerances: precipitation and snow storage are printed with 3 decimals,
the snow outflow with 4, the other tables with 5. In one step the rounding
of balance 1 is at most 0.0005 (precipitation) + 2 x 0.0005 (snow storage
difference) + 5 x 0.000005 < 0.0016 mm; over the run the roundings mostly
cancel, and 0.05 mm holds them with a wide margin while a lost share of any
flux (the smallest, the canopy storage, is about 1 mm) would not pass.
Balance 2 rounds 5 values of 5 decimals: 3e-5 mm. Balance 3 rounds the
precipitation of n steps by at most n x 0.0005 mm and the other sums and
store changes by less than 0.02 mm: 0.2 mm in a year of the example, whose
smallest store terms (canopy and direct runoff at its end) are some 1 mm.

Exits 1 with a message when a balance does not close; prints the terms.
"""
import argparse
import math
import os
import sys


def read_table(out, name):
    """The area shares and the subbasin values of every step of a table."""
    with open(os.path.join(out, name)) as f:
        lines = f.read().splitlines()
    shares = [float(v) for v in lines[2].split("\t")[4:-1]]
    rows = [[float(v) for v in line.split("\t")[4:-1]] for line in lines[3:]]
    return shares, rows


def glacier_zones(out, zones):
    """The columns of the glacier subbasins."""
    path = os.path.join(out, "glacier_runoff.tab")
    if not os.path.exists(path):
        return set()
    _, rows = read_table(out, "glacier_runoff.tab")
    return {z for z in range(zones) if any(row[z] != 0 for row in rows)}


def storage_content(constants, z, step_hours):
    """Content of subbasin z's linear storage per unit of its outflow:
    e / (1 - e) with e = exp(-dt / k), k in hours (0 without one)."""
    if z >= len(constants) or not constants[z] > 0:
        return 0.0
    e = math.exp(-step_hours / constants[z])
    return e / (1 - e)


def lake_gain(out, spec, zone_grid, steps, column=None):
    """The column of the subbasin of "Z:TABLE" and, per step, what it gave
    to the routing lake of the table, mm over the subbasin (or, with
    `column`, that column of the table over the subbasin)."""
    code, _, name = spec.partition(":")
    with open(os.path.join(out, "precipitation.tab")) as f:
        codes = [v.strip('"') for v in f.readline().rstrip("\n").split("\t")[4:-1]]
    if code not in codes or not name or not zone_grid:
        sys.exit("--lake takes a subbasin code and a lake table (Z:TABLE), and --zones")
    with open(zone_grid) as f:
        lines = f.read().splitlines()
    head = {l.split()[0].lower(): float(l.split()[1]) for l in lines[:6]}
    cells = sum(1 for l in lines[6:] for v in l.split() if float(v) == float(code))
    area = cells * head["cellsize"] ** 2  # m2
    with open(name) as f:
        rows = [l.split("\t") for l in f.read().splitlines()]
    head = rows[0]
    prec, etr = head.index("PREC[m3]"), head.index("ETR[m3]")
    rows = [r for r in rows if len(r) == len(head) and r[0].strip().isdigit()]
    if len(rows) != steps:
        sys.exit("%s has %d rows, precipitation.tab %d" % (name, len(rows), steps))
    if column:
        return codes.index(code), [float(r[head.index(column)]) / area * 1000 for r in rows]
    return codes.index(code), [(float(r[prec]) - float(r[etr])) / area * 1000 for r in rows]


def numbers(text, kind):
    return [kind(v) for v in text.split(",")] if text else []


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--root-zone", type=float)
    p.add_argument("--deep-storage", default="")
    p.add_argument("--direct-storage", default="")
    p.add_argument("--step-hours", type=float, default=24)
    p.add_argument("--leave-out", default="")
    p.add_argument("--lake", default="")
    p.add_argument("--zones")
    a = p.parse_args()

    shares, _ = read_table(a.out, "precipitation.tab")
    zones = len(shares)
    glaciers = glacier_zones(a.out, zones)
    kept = [z for z in range(zones) if z not in glaciers]
    area = sum(shares[z] for z in kept)
    columns = {}
    for name in ["precipitation", "snow_evaporation", "interception_evaporation", "throughfall",
                 "snow_storage", "interception_storage", "etr", "etr_Layer_1",
                 "evaporation_real", "Qg", "SUZ", "SIF", "SD", "SB", "QD", "QBB"]:
        table_shares, rows = read_table(a.out, name + ".tab")
        if table_shares != shares:
            sys.exit("%s.tab has other subbasins than precipitation.tab" % name)
        columns[name] = rows
    steps = len(columns["precipitation"])
    for name, rows in columns.items():
        if len(rows) != steps:
            sys.exit("%s.tab has %d rows, precipitation.tab %d" % (name, len(rows), steps))
    if steps < 2:
        sys.exit("too few steps: %d" % steps)

    def zone(name, z):
        return [row[z] for row in columns[name]]

    def kept_mean(name):
        return [sum(shares[z] * row[z] for z in kept) / area for row in columns[name]]

    failures = []
    print("steps %d; subbasins %s, glaciers %s left out; mm over the subbasins:"
          % (steps, [z + 1 for z in kept], sorted(z + 1 for z in glaciers)))

    # 1. Above the ground.
    P, ES, EI, Q0 = (kept_mean(n) for n in ("precipitation", "snow_evaporation",
                                             "interception_evaporation", "throughfall"))
    snow = [s - e for s, e in zip(kept_mean("snow_storage"), ES)]  # after snow evaporation
    canopy = kept_mean("interception_storage")
    worst = 0.0
    for i in range(steps):
        before_snow = snow[i - 1] if i > 0 else 0.0
        before_canopy = canopy[i - 1] if i > 0 else 0.0
        rest = P[i] - ES[i] - EI[i] - Q0[i] - (snow[i] - before_snow) - (canopy[i] - before_canopy)
        worst = max(worst, abs(rest))
    surface = sum(P) - sum(ES) - sum(EI) - sum(Q0) - snow[-1] - canopy[-1]
    print("  precipitation %.3f = snow evaporation %.3f + interception evaporation %.3f"
          " + throughfall %.3f + snow left %.3f + canopy left %.3f  (off by %.4f; worst step %.5f)"
          % (sum(P), sum(ES), sum(EI), sum(Q0), snow[-1], canopy[-1], surface, worst))
    if worst > 0.0016:
        failures.append("surface balance of a step off by %.5f mm" % worst)
    if abs(surface) > 0.05:
        failures.append("surface balance of the run off by %.4f mm" % surface)

    # 2. The total of real evapotranspiration.
    ETR, ETR1, EVAR = kept_mean("etr"), kept_mean("etr_Layer_1"), kept_mean("evaporation_real")
    worst_et = max(abs(ETR[i] - ETR1[i] - EVAR[i] - ES[i] - EI[i]) for i in range(steps))
    print("  real evapotranspiration %.3f = transpiration %.3f + soil evaporation %.3f"
          " + snow evaporation + interception evaporation (worst step off by %.6f)"
          % (sum(ETR), sum(ETR1), sum(EVAR), worst_et))
    if worst_et > 3e-5:
        failures.append("real evapotranspiration differs from its parts by %.6f mm" % worst_et)

    # 3. Each subbasin as a whole.
    if a.root_zone is not None:
        deep = numbers(a.deep_storage, float)
        left_out = {z - 1 for z in numbers(a.leave_out, int)}
        lake_zone, lake = -1, [0.0] * steps
        if a.lake:
            lake_zone, lake = lake_gain(a.out, a.lake, a.zones, steps)
        direct = numbers(a.direct_storage, float)
        lake_etr = [0.0] * steps
        if a.lake:
            _, lake_etr = lake_gain(a.out, a.lake, a.zones, steps, "ETR[m3]")
        for z in kept:
            def change(name):
                values = zone(name, z)
                return values[-1] - values[0]
            snow_z = [s - e for s, e in zip(zone("snow_storage", z), zone("snow_evaporation", z))]
            # The root zone after the step's real evapotranspiration.
            drawn = [t + e - (lake_etr[i] if z == lake_zone else 0) for i, (t, e) in
                     enumerate(zip(zone("etr_Layer_1", z), zone("evaporation_real", z)))]
            root_zone = a.root_zone * change("SB") - (drawn[-1] - drawn[0])
            stores = (snow_z[-1] - snow_z[0]) + change("interception_storage") + \
                root_zone + change("SUZ") + change("SIF") - change("SD") + \
                storage_content(direct, z, a.step_hours) * change("QD") + \
                storage_content(deep, z, a.step_hours) * change("QBB")
            later = range(1, steps)
            precipitation = sum(zone("precipitation", z)[i] for i in later)
            evaporation = sum(zone("etr", z)[i] for i in later)
            runoff = sum(zone("Qg", z)[i] for i in later)
            if z == lake_zone:
                stores += sum(lake[i] for i in later)
            remainder = precipitation - evaporation - runoff - stores
            note = " (left out)" if z in left_out else ""
            print("  subbasin %d, steps 2..%d: precipitation %.3f = real evapotranspiration %.3f"
                  " + runoff %.3f + store change %.3f + remainder %.3f%s"
                  % (z + 1, steps, precipitation, evaporation, runoff, stores, remainder, note))
            if z not in left_out and abs(remainder) > 0.2:
                failures.append("subbasin %d balance leaves %.3f mm" % (z + 1, remainder))

    if failures:
        for f in failures:
            print("FAIL: " + f)
        sys.exit(1)


if __name__ == "__main__":
    main()
