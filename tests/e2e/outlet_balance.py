#!/usr/bin/env python3
"""Water balance of the whole basin at its outlet, over one run that
continues another through the storage content file.

    outlet_balance.py BEFORE AFTER --outlet CODE --zones GRID --lake TABLE
                      --root-zone MM --direct-storage H,... --deep-storage H,...
                      --step-hours H

BEFORE is the directory of the run that ends where the balance starts,
AFTER that of the run that continues it (each with its control file's
directory: out/ holds the tables and the routing part of the storage
content file, the waterlevel-discharge tables lie beside the control file).
Every term is in mm over the basin (the cells of the subbasin grid GRID),
summed over the steps of AFTER:

    precipitation = real evapotranspiration + routed outflow at the outlet
                    + change of the land's stores + change of the lake
                    + change of the water in the channels

The land's stores, per subbasin and weighted with the area shares of the
tables' third line: snow (solid and liquid, less the step's snow
evaporation, which the snow table does not see yet), canopy, root zone
(relative filling x MM, the usable field capacity the run fixes; the
table holds it before the step's real evapotranspiration, so what that
took from the soil, transpiration and soil evaporation less what the
lake's cells took from its water, is taken from it at both ends), drainage
and interflow storage, less the saturation deficit, and the two linear
storages of each subbasin, direct runoff (QD) and deep storage (QBB). A
linear storage that recedes by e = exp(-dt/k) in a step and passes on
Q_t = (1 - e) I_t + e Q_{t-1} of its input I_t keeps, summed over the
steps, sum(I - Q) = e / (1 - e) (Q_last - Q_first): its content is
e / (1 - e) Q, exactly (k of the control file in hours, one per
subbasin). The lake: the change of V[m3] in its table (the reservoir of
the routing, fed by the channels and by its cells' water). The channels:
each sub-channel's main channel is such a storage over every sub-step of
the step (e = exp(-1/kh), kh as the waterlevel-discharge table gives it),
so it holds e / (1 - e) of its outflows of the last step, their mean over
the sub-steps in mm per step over the channel row's catchment. That holds
only while no water flows on the flood plains and no translation delays
it: a waterlevel-discharge table with a translation (delta above 0) or a
state with water on the flood plains at either end is refused, and flood
plains in use between would leave a remainder. The example's channels
reach their flood plains only above 172.8 mm a day.

Tolerance: the rounding of the tables. The precipitation table has 3
decimals, so the precipitation of n steps is off by at most n x 0.0005 mm;
evapotranspiration (5 decimals) by n x 0.000005 mm; the routed outflow
(m3/s, 5 decimals) by n x 0.000005 x 60 dt / A x 1000 mm (A the basin in
m2); the store changes, each from two rounded values, by 0.01 mm together
(the snow storage's 3 decimals and the root zone's 5 decimals of a
relative filling times MM the largest). The lake's volume has 6 digits and
the storage content file 9: their share is below 1e-4 mm. The arithmetic
in single precision is some 1e-7 of the water per step, below 1e-3 mm in
a year. A year of the example is held to 0.2 mm that way, less than the
change of the lake or of the channels: a balance without either of them
would not close.

Prints the terms; exits 1 when the remainder is beyond the tolerance.
"""
import argparse
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from water_balance import read_table, storage_content  # noqa: E402


def basin_area(zone_grid):
    """Area of the basin's cells in km2."""
    with open(zone_grid) as f:
        lines = f.read().splitlines()
    head = {l.split()[0].lower(): float(l.split()[1]) for l in lines[:6]}
    cells = sum(1 for l in lines[6:] for v in l.split() if float(v) != head["nodata_value"])
    return cells * head["cellsize"] ** 2 / 1e6


def wq_table(path):
    """The storage constant of the main channel (as given), the catchment
    area (km2) and the sub-step count of a waterlevel-discharge table;
    refuses a table with flood-plain flow or a translation."""
    with open(path) as f:
        text = f.read()

    def value(label):
        m = re.search(re.escape(label) + r"\s*:\s*([-0-9.]+)", text)
        if not m:
            sys.exit("%s: no '%s'" % (path, label))
        return float(m.group(1))

    rows = [l.split() for l in text.splitlines() if re.match(r"^\s*\d+\s+[0-9.]+\s", l)]
    if not rows:
        sys.exit("%s: no table rows" % path)
    for r in rows:
        if int(r[-2]) != 0:
            sys.exit("%s: a translation in row %s: the channel holds water the balance does"
                     " not see" % (path, r[0]))
    return (value("storage constant mean channel [h]"), value("catchment area         [km^2]"),
            int(value("sub-intervals (time)   [-]")))


def channel_content(run):
    """Water in the channels (m3) at the end of a run, from the routing part
    of its storage content file (out/soil_state.qmv) and the
    waterlevel-discharge tables beside its control file."""
    with open(os.path.join(run, "out", "soil_state.qmv")) as f:
        lines = f.read().splitlines()
    if not lines or lines[0] != "[routing_model]":
        sys.exit("%s: no routing part in the storage content file" % run)
    description, position, kind = None, None, None
    rows = {}  # (description, row) -> (kind, position, [[outflows of sub-channel k]])
    for line in lines[1:]:
        m = re.match(r"^(\d+) \(routing subbasin with tributaries", line)
        if m:
            description = m.group(1)
            continue
        m = re.match(r"^0 (\d+) \(tracer/flow index and (tributary subbasin|external inflow)\)",
                     line)
        if m:
            position, kind = int(m.group(1)), m.group(2)
            continue
        m = re.match(r"^(.*) \(wqtab\[local tributary (\d+)\]\.Qaus\[subchannel (\d+)\]", line)
        if m:
            key = (description, int(m.group(2)))
            k = int(m.group(3))
            values = [float(v) for v in m.group(1).split()]
            _, _, channels = rows.get(key, (None, None, {}))
            # The tributaries of a summed row repeat the row's sub-channels:
            # each sub-channel counts once; the row's own position comes last.
            channels[k] = values
            rows[key] = (kind, position, channels)
            continue
        m = re.match(r"^([-0-9.e]+) \(wqtab\[local tributary \d+\]\.qvzuq", line)
        if m and float(m.group(1)) != 0:
            sys.exit("%s: water on the flood plains at the end of the run" % run)
    if not rows:
        sys.exit("%s: no channel rows in the storage content file" % run)
    total = 0.0
    for (description, r), (kind, position, channels) in sorted(rows.items()):
        name = ("wq_tabZL.%03d" if kind == "external inflow" else "wq_table.%03d") % position
        kh, area, substeps = wq_table(os.path.join(run, name))
        e = math.exp(-1.0 / kh)
        for k, outflows in channels.items():
            if len(outflows) != substeps:
                sys.exit("%s: %d outflows of a sub-channel, %d sub-steps" % (name, len(outflows),
                                                                             substeps))
            total += e / (1 - e) * sum(outflows) / substeps * area * 1e3  # mm km2 -> m3
    return total


def lake_rows(path):
    """Every step of a lake's table, its columns by name."""
    with open(path) as f:
        rows = [l.split("\t") for l in f.read().splitlines()]
    head = rows[0]
    return [{h: float(v) for h, v in zip(head[4:], r[4:])}
            for r in rows if len(r) == len(head) and r[0].strip().isdigit()]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("before")
    p.add_argument("after")
    p.add_argument("--outlet", required=True)
    p.add_argument("--zones", required=True)
    p.add_argument("--lake", required=True)
    p.add_argument("--root-zone", type=float, required=True)
    p.add_argument("--direct-storage", required=True)
    p.add_argument("--deep-storage", required=True)
    p.add_argument("--step-hours", type=float, required=True)
    a = p.parse_args()

    def tables(run, name):
        return read_table(os.path.join(run, "out"), name + ".tab")

    shares, _ = tables(a.after, "precipitation")
    zones = len(shares)
    names = ["precipitation", "snow_evaporation", "etr", "snow_storage", "interception_storage",
             "SB", "SUZ", "SIF", "SD", "QD", "QBB", "etr_Layer_1", "evaporation_real"]
    before, after = {}, {}
    for name in names:
        s0, r0 = tables(a.before, name)
        s1, r1 = tables(a.after, name)
        if s0 != shares or s1 != shares:
            sys.exit("%s.tab has other subbasins than precipitation.tab" % name)
        before[name], after[name] = r0[-1], r1
    steps = len(after["precipitation"])
    for name in names:
        if len(after[name]) != steps:
            sys.exit("%s.tab has %d rows, precipitation.tab %d" % (name, len(after[name]), steps))

    def factor(text):
        ks = [float(v) for v in text.split(",")]
        if len(ks) != zones:
            sys.exit("%d storage constants for %d subbasins" % (len(ks), zones))
        return [storage_content(ks, z, a.step_hours) for z in range(zones)]

    direct, deep = factor(a.direct_storage), factor(a.deep_storage)

    def mean(values):
        return sum(w * v for w, v in zip(shares, values)) / sum(shares)

    def change(name, scale=None):
        first = before[name]
        last = after[name][-1]
        if name == "snow_storage":
            first = [s - e for s, e in zip(first, before["snow_evaporation"])]
            last = [s - e for s, e in zip(last, after["snow_evaporation"][-1])]
        return mean([(y - x) * (scale[z] if scale else 1) for z, (x, y) in
                     enumerate(zip(first, last))])

    area = basin_area(a.zones)  # km2
    to_mm = 1.0 / (area * 1e3)  # m3 -> mm over the basin
    lake0 = lake_rows(os.path.join(a.before, "out", a.lake))[-1]
    lake1 = lake_rows(os.path.join(a.after, "out", a.lake))
    if len(lake1) != steps:
        sys.exit("%s has %d rows, precipitation.tab %d" % (a.lake, len(lake1), steps))

    # The root zone table holds the storage before the step's real
    # evapotranspiration: what that took from the soil (transpiration and
    # soil evaporation, less what the lake's cells took from its water) is
    # still in it.
    def taken(transpiration, evaporation, lake_row):
        return mean([t + e for t, e in zip(transpiration, evaporation)]) - \
            lake_row["ETR[m3]"] * to_mm
    root_zone = a.root_zone * change("SB") - (
        taken(after["etr_Layer_1"][-1], after["evaporation_real"][-1], lake1[-1]) -
        taken(before["etr_Layer_1"], before["evaporation_real"], lake0))

    P = sum(mean(row) for row in after["precipitation"])
    ETR = sum(mean(row) for row in after["etr"])
    land = (change("snow_storage") + change("interception_storage") +
            root_zone + change("SUZ") + change("SIF") - change("SD") +
            change("QD", direct) + change("QBB", deep))

    outflows = read_routed(os.path.join(a.after, "out", "routed_discharge.tab"), a.outlet)
    if len(outflows) != steps:
        sys.exit("routed_discharge.tab has %d daily rows, precipitation.tab %d" %
                 (len(outflows), steps))
    Q = sum(outflows) * a.step_hours * 3600 * to_mm
    lake = (lake1[-1]["V[m3]"] - lake0["V[m3]"]) * to_mm
    c0, c1 = channel_content(a.before), channel_content(a.after)
    channels = (c1 - c0) * to_mm

    remainder = P - ETR - Q - land - lake - channels
    tolerance = (steps * (0.0005 + 0.000005 + 0.000005 * a.step_hours * 3600 * to_mm) + 0.01
                 + 1e-3)
    print("basin of %.2f km2 at outlet %s, %d steps; mm over the basin:" % (area, a.outlet, steps))
    print("  precipitation %.3f = real evapotranspiration %.3f + routed outflow %.3f"
          " + land stores %.3f + lake %.3f + channels %.4f (%.1f m3 -> %.1f m3)"
          " + remainder %.4f" % (P, ETR, Q, land, lake, channels, c0, c1, remainder))
    print("lake %.4f channels %.4f remainder %.4f tolerance %.4f"
          % (lake, channels, remainder, tolerance))
    if abs(remainder) > tolerance:
        print("FAIL: the basin's balance leaves %.4f mm, beyond the rounding of %.4f mm"
              % (remainder, tolerance))
        sys.exit(1)


def read_routed(path, code):
    """The daily values of one column of the routed discharge table, which
    must be in m3/s."""
    with open(path) as f:
        lines = f.read().splitlines()
    head = [v.strip('"') for v in lines[0].split("\t")]
    if "m3 per sec" not in lines[1]:
        sys.exit("%s: not in m3/s: %s" % (path, lines[1]))
    column = head.index(code)
    rows = [l.split("\t") for l in lines[3:]]
    return [float(r[column]) for r in rows if re.match(r"^\d{4}$", r[0])]


if __name__ == "__main__":
    main()
