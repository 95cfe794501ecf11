#!/usr/bin/env python3
"""Generates a synthetic river basin for zelbo: grids and station data.

The same generator makes the small bundled example and the large benchmark
basin; everything is deterministic from the seed.

    gen_basin.py OUTDIR [--cols 80] [--rows 60] [--cell 100] [--years 3]
                 [--step-hours 24] [--stations 5] [--seed 7] [--steps N]
"""
import argparse
import math
import os
import random

NODATA = -9999


def write_ascii_grid(path, grid, xll, yll, cell, nodata=NODATA, fmt="%g"):
    rows = len(grid)
    cols = len(grid[0])
    with open(path, "w") as f:
        f.write("ncols\t%d\nnrows\t%d\nxllcorner\t%.10g\nyllcorner\t%.10g\ncellsize\t%.10g\n"
                "nodata_value\t%g\n" % (cols, rows, xll, yll, cell, nodata))
        for row in grid:
            f.write("\t".join(fmt % v for v in row))
            f.write("\n")


class Basin:
    """A valley draining west to east with tributaries from the ridges."""

    def __init__(self, cols, rows, cell, seed):
        self.cols, self.rows, self.cell = cols, rows, cell
        self.xll, self.yll = 3500000.0, 5200000.0
        rnd = random.Random(seed)
        self.phase = [rnd.uniform(0, 2 * math.pi) for _ in range(6)]
        self.elev = [[0.0] * cols for _ in range(rows)]
        self.zone = [[NODATA] * cols for _ in range(rows)]
        cy = (rows - 1) / 2.0
        for r in range(rows):
            for c in range(cols):
                u = c / max(cols - 1, 1)          # 0 at the head, 1 at the outlet
                v = (r - cy) / max(cy, 1)         # -1 north ridge .. 1 south ridge
                river = 0.15 * math.sin(3.0 * math.pi * u + self.phase[0])
                d = abs(v - river)
                ridge = 900.0 * d ** 1.5
                side = 120.0 * math.sin(5.0 * math.pi * u + self.phase[1]) * d
                self.elev[r][c] = round(400.0 + 1100.0 * (1.0 - u) ** 1.3 + ridge + side
                                        + 25.0 * math.sin(11.0 * v + self.phase[2]), 1)
                # An irregular basin outline inside the rectangle.
                edge = 0.92 - 0.08 * math.sin(4.0 * math.pi * u + self.phase[3])
                if abs(v) <= edge and 0.02 <= u <= 0.99:
                    # Four subbasins: two headwater halves, a middle and the outlet reach.
                    if u < 0.45:
                        code = 1 if v < river else 2
                    elif u < 0.75:
                        code = 3
                    else:
                        code = 4
                    self.zone[r][c] = code

    def landuse(self):
        grid = [[NODATA] * self.cols for _ in range(self.rows)]
        for r in range(self.rows):
            for c in range(self.cols):
                if self.zone[r][c] == NODATA:
                    continue
                h = self.elev[r][c]
                if h > 1500:
                    code = 4      # alpine meadow
                elif h > 900:
                    code = 3      # forest
                elif (r * 7 + c * 3) % 11 < 3:
                    code = 2      # settlement and arable land
                else:
                    code = 1      # grassland
                grid[r][c] = code
        return grid

    def soil(self):
        grid = [[NODATA] * self.cols for _ in range(self.rows)]
        for r in range(self.rows):
            for c in range(self.cols):
                if self.zone[r][c] != NODATA:
                    grid[r][c] = 1 if self.elev[r][c] < 1000 else 2
        return grid

    def stations(self, count, seed):
        """Stations spread over the altitude range, at basin cells."""
        rnd = random.Random(seed + 1)
        cells = [(self.elev[r][c], r, c) for r in range(self.rows) for c in range(self.cols)
                 if self.zone[r][c] != NODATA]
        cells.sort()
        chosen = []
        for i in range(count):
            k = int((i + 0.5) / count * (len(cells) - 1))
            k = min(len(cells) - 1, max(0, k + rnd.randint(-3, 3)))
            h, r, c = cells[k]
            x = self.xll + (c + 0.5) * self.cell
            y = self.yll + (self.rows - r - 0.5) * self.cell
            chosen.append((h, x, y))
        return chosen


def station_series(stations, start_year, steps, step_hours, seed):
    """Hourly or daily series of every variable at every station."""
    rnd = random.Random(seed + 2)
    names = ["temperature", "precipitation", "wind_speed", "air_humidity", "global_radiation"]
    rows = {n: [] for n in names}
    wet = 0
    t = 0
    year, month, day, hour = start_year, 1, 1, 0 if step_hours < 24 else 24
    month_days = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    for _ in range(steps):
        doy = sum(month_days[:month - 1]) + day
        season = math.cos(2 * math.pi * (doy - 200) / 365.0)
        daily = math.cos(2 * math.pi * ((hour % 24) - 15) / 24.0) if step_hours < 24 else 0.0
        # Weather regimes: spells of wet and dry days.
        if rnd.random() < (0.25 if wet else 0.12):
            wet = 1 - wet
        storm = rnd.random() < 0.04 and wet
        date = (year, month, day, hour)
        temp, prec, wind, hum, rad = [], [], [], [], []
        for h, x, y in stations:
            tv = 8.0 + 9.0 * season + 4.0 * daily - 0.0055 * (h - 500) + rnd.gauss(0, 1.2)
            pv = 0.0
            if wet:
                base = (2.0 if step_hours < 24 else 9.0) * (1 + 0.0006 * (h - 500))
                pv = max(0.0, rnd.expovariate(1.0 / base) - (0.3 if step_hours < 24 else 1.0))
                if storm:
                    pv *= 3.0
            temp.append(round(tv, 1))
            prec.append(round(pv, 1))
            wind.append(round(max(0.2, 2.0 + 0.001 * h + rnd.gauss(0, 0.8)), 1))
            hum.append(round(min(100.0, max(25.0, 75 - 10 * season + (15 if wet else 0)
                                            + rnd.gauss(0, 5))), 0))
            sun = max(0.0, 500 + 350 * season) * (0.35 if wet else 1.0)
            if step_hours < 24:
                sun = max(0.0, sun * 2.2 * math.cos(2 * math.pi * ((hour % 24) - 12) / 24.0))
            rad.append(round(sun, 0))
        for n, vals in zip(names, (temp, prec, wind, hum, rad)):
            rows[n].append((date, vals))
        # advance the date
        hour += step_hours
        while hour > 24 or (step_hours < 24 and hour == 24):
            hour -= 24
            day += 1
            leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
            md = month_days[month - 1] + (1 if month == 2 and leap else 0)
            if day > md:
                day = 1
                month += 1
                if month > 12:
                    month = 1
                    year += 1
        t += 1
    return rows


def write_station_file(path, name, stations, rows):
    with open(path, "w") as f:
        f.write("%s, synthetic stations\n" % name)
        f.write("YY\tMM\tDD\tHH\t" + "\t".join("%g" % h for h, _, _ in stations) + "\n")
        f.write("YY\tMM\tDD\tHH\t" + "\t".join("%.1f" % x for _, x, _ in stations) + "\n")
        f.write("YY\tMM\tDD\tHH\t" + "\t".join("%.1f" % y for _, _, y in stations) + "\n")
        f.write("YY\tMM\tDD\tHH\t" + "\t".join("st%d" % (i + 1) for i in range(len(stations)))
                + "\n")
        for (y, m, d, h), vals in rows:
            f.write("%d\t%d\t%d\t%d\t" % (y, m, d, h) + "\t".join("%g" % v for v in vals) + "\n")


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("outdir")
    p.add_argument("--cols", type=int, default=80)
    p.add_argument("--rows", type=int, default=60)
    p.add_argument("--cell", type=float, default=100.0)
    p.add_argument("--years", type=int, default=3)
    p.add_argument("--steps", type=int, default=0, help="number of records (overrides --years)")
    p.add_argument("--step-hours", type=int, default=24)
    p.add_argument("--stations", type=int, default=5)
    p.add_argument("--start-year", type=int, default=2003)
    p.add_argument("--seed", type=int, default=7)
    a = p.parse_args()

    os.makedirs(a.outdir, exist_ok=True)
    basin = Basin(a.cols, a.rows, a.cell, a.seed)
    g = lambda n: os.path.join(a.outdir, n)
    write_ascii_grid(g("zones.asc"), basin.zone, basin.xll, basin.yll, a.cell, fmt="%d")
    elev = [[basin.elev[r][c] if basin.zone[r][c] != NODATA else NODATA
             for c in range(a.cols)] for r in range(a.rows)]
    write_ascii_grid(g("elevation.asc"), elev, basin.xll, basin.yll, a.cell)
    write_ascii_grid(g("landuse.asc"), basin.landuse(), basin.xll, basin.yll, a.cell, fmt="%d")
    write_ascii_grid(g("soil.asc"), basin.soil(), basin.xll, basin.yll, a.cell, fmt="%d")

    stations = basin.stations(a.stations, a.seed)
    steps = a.steps if a.steps > 0 else int(a.years * 365.25 * 24 / a.step_hours)
    series = station_series(stations, a.start_year, steps, a.step_hours, a.seed)
    for name, rows in series.items():
        write_station_file(g(name + ".dat"), name, stations, rows)


if __name__ == "__main__":
    main()
