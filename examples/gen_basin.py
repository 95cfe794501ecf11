#!/usr/bin/env python3
"""Generates a synthetic river basin for zelbo: grids and station data.

The same generator makes the small bundled example and the large benchmark
basin; everything is deterministic from the seed.

    gen_basin.py OUTDIR [--control FILE] [--cols 80] [--rows 60] [--cell 100] [--years 3]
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
        self.glacier = self.carve_glacier()
        self.lake_cells = self.place_lake()

    def carve_glacier(self):
        """A small glacier on the highest ground of the subbasin that holds
        the basin's highest cell: 3 % of its cells, firn (2) on the upper two
        fifths, ice (1) below. A glacier is a subbasin of its own (code 5),
        every cell of it ice or firn; returns cell -> 1 or 2."""
        cells = [(self.elev[r][c], r, c) for r in range(self.rows) for c in range(self.cols)
                 if self.zone[r][c] != NODATA]
        top = max(cells)[1:]
        code = self.zone[top[0]][top[1]]
        mine = sorted((cell for cell in cells if self.zone[cell[1]][cell[2]] == code),
                      reverse=True)
        count = max(4, int(round(0.03 * len(mine))))
        glacier = {}
        for i, (_, r, c) in enumerate(mine[:count]):
            glacier[(r, c)] = 2 if i < 0.4 * count else 1
            self.zone[r][c] = 5
        return glacier

    def place_lake(self):
        """A lake of 3 x 3 cells on the valley floor of the middle reach
        (subbasin 3), 3 m deep in its middle, 2 m at its sides and 1 m at its
        corners. The elevation model holds its flat water surface (the soil
        model lowers the lake cells to their beds); returns cell -> depth."""
        cy = (self.rows - 1) / 2.0
        c0 = int(round(0.625 * (self.cols - 1)))
        u = c0 / max(self.cols - 1, 1)
        r0 = int(round(cy + cy * 0.15 * math.sin(3.0 * math.pi * u + self.phase[0])))
        cells = {}
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                r, c = r0 + dr, c0 + dc
                if 0 <= r < self.rows and 0 <= c < self.cols and self.zone[r][c] == 3:
                    cells[(r, c)] = 3.0 - abs(dr) - abs(dc)
        surface = min(self.elev[r][c] for r, c in cells)
        for r, c in cells:
            self.elev[r][c] = surface
        return cells

    def lake_grids(self):
        """Lake codes (lake 1, nodata elsewhere: every cell with a code is a
        lake cell for the soil model), the maximum ponding depth in m and the
        ponding water at the start in mm, 0.1 m below the spill level."""
        codes = [[NODATA] * self.cols for _ in range(self.rows)]
        depth = [[NODATA if z == NODATA else 0 for z in row] for row in self.zone]
        water = [[NODATA if z == NODATA else 0 for z in row] for row in self.zone]
        for (r, c), d in self.lake_cells.items():
            codes[r][c] = 1
            depth[r][c] = d
            water[r][c] = round((d - 0.1) * 1000.0, 1)
        return codes, depth, water

    def ice_firn(self):
        """The glacier's ice (1) and firn (2), nodata elsewhere."""
        grid = [[NODATA] * self.cols for _ in range(self.rows)]
        for (r, c), kind in self.glacier.items():
            grid[r][c] = kind
        return grid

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

    def topographic_index(self):
        """A wetness index: high along the river, low on the ridges."""
        grid = [[NODATA] * self.cols for _ in range(self.rows)]
        cy = (self.rows - 1) / 2.0
        for r in range(self.rows):
            for c in range(self.cols):
                if self.zone[r][c] == NODATA:
                    continue
                u = c / max(self.cols - 1, 1)
                v = (r - cy) / max(cy, 1)
                d = abs(v - 0.15 * math.sin(3.0 * math.pi * u + self.phase[0]))
                grid[r][c] = round(4.0 + 8.0 * math.exp(-3.0 * d), 3)
        return grid

    def flow_times(self):
        """Seconds of overland flow to the subbasin outlet: down the slope to
        the river at 0.1 m/s, then along the valley at 1 m/s."""
        grid = [[NODATA] * self.cols for _ in range(self.rows)]
        cy = (self.rows - 1) / 2.0
        for r in range(self.rows):
            for c in range(self.cols):
                code = self.zone[r][c]
                if code == NODATA:
                    continue
                u = c / max(self.cols - 1, 1)
                v = (r - cy) / max(cy, 1)
                d = abs(v - 0.15 * math.sin(3.0 * math.pi * u + self.phase[0]))
                outlet = {1: 0.45, 2: 0.45, 3: 0.75, 4: 1.0}.get(code)
                if outlet is None:
                    continue
                along = max(0.0, outlet - u) * self.cols * self.cell
                grid[r][c] = round(d * cy * self.cell / 0.1 + along / 1.0)
        # The glacier drains to its lowest cell at 1 m/s, a minute at least.
        low = min(self.glacier, key=lambda cell: self.elev[cell[0]][cell[1]])
        for r, c in self.glacier:
            grid[r][c] = 60 + round(math.hypot(r - low[0], c - low[1]) * self.cell)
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
            # Relative humidity as a fraction of 1.
            hum.append(round(min(100.0, max(25.0, 75 - 10 * season + (15 if wet else 0)
                                            + rnd.gauss(0, 5))), 0) / 100)
            # Global radiation in Wh/m2 per step: a day of 1200 (winter) to
            # 7200 (summer) under a clear sky, spread over the hours as a
            # cosine around noon (its integral over the day is 24 / pi).
            sun = 24 * (175 + 125 * season) * (0.35 if wet else 1.0)
            if step_hours < 24:
                sun = max(0.0, sun * math.pi / 24 * math.cos(2 * math.pi * ((hour % 24) - 12)
                                                            / 24.0))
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


CONTROL_HEAD = """# {title}: five subbasins (one a glacier) on {cols} x {rows} cells of {cell:g} m,
# {years} years of {steplabel} station data (made by gen_basin.py, seed {seed}).
# Run it with "make run" from the top of the source tree.
$set $data = data/
$set $out = out/

[output_interval]
{interval:<11} # hours between progress lines
0           # no per-cell messages
1           # routed discharge in m3/s (0: mm per step)
0           # minutes from the stamped hour to the end of the step
WriteAsciiGrids = 1
DefaultOutputDirectory = $out

[output_list]
2
2
4

[coordinates]
47.5        # latitude
11.5        # longitude
15          # reference meridian
0           # data time to local time

[meteo_data_count]
5

[meteo_names]
temperature
precipitation
wind_speed
air_humidity
global_radiation

[model_time]
{start_hour}
1
1
{start_year}
{end_hour}
{end_day}
{end_month}
{end_year}

[zone_grid]
$data//zones.asc

[elevation_model]
$data//elevation.asc

[standard_grids]
8
$data//landuse.asc landuse 1
$data//soil.asc soil_types 1
$data//zones.asc zonegrid_soilmodel 1        # the soil model's subbasins: the zones
$data//topographic_index.asc topographic_faktor 1
$data//flow_times.asc flow_times 1           # seconds to the subbasin outlet
$data//ice_firn.asc ice_firn 0               # glacier: 1 ice, 2 firn, nodata elsewhere (not filled)
$data//lake_codes.asc lake_codes 0           # lake 1, nodata elsewhere (not filled)
$data//max_ponding.asc max_ponding_storage 0 # depth of the lake below its spill level, m

[variable_grids]
3
albedo.asc albedo 0 0.2   # created with 0.2, replaced by the land-use albedo
0
0
soil_storage.asc soil_storage 0 0.6   # root zone filled to 60 % at the start
{soil_storage_code:<25} # written at the last step
0
$data//ponding.asc ponding_storage_top 0 0   # the lake's water on its cells, mm
0                         # not written
1                         # read from the file

[radiation_correction]
1                         # exposition of every cell to the sun
{step_minutes}
2                         # cast shadow and temperature correction
corr_temperature.asc      # corrected temperature (no sunshine duration: the air temperature)
0                         # not written
1.0                       # spreading factor of the temperature correction
radiation_correction.asc  # exposition factors
{factor_code:<25} # the last step and yearly means
shadow.asc                # cast shadow of the last sub-step
0                         # not written
1                         # computed in every step
{splittings:<25} # sub-steps of one hour

[region_transition_distance]
{transition:<11g} # blending distance at region boundaries, m

[landuse_table]
4
1 grassland method = VariableDayCount {{ RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 110 200 300 366; Albedo = 0.25 0.2 0.2 0.2 0.25; rsc = 90 60 60 70 90;
  LAI = 1 3 4 2 1; Z0 = 0.02 0.04 0.06 0.03 0.02; VCF = 0.6 0.9 1 0.8 0.6;
  RootDepth = 0.2 0.4 0.4 0.3 0.2; AltDep = 0 0 0 0 0; }}
2 arable method = VariableDayCount {{ RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 120 210 250 366; Albedo = 0.25 0.2 0.18 0.25 0.25; rsc = 120 60 55 120 120;
  LAI = 0.5 2 5 0.5 0.5; Z0 = 0.02 0.05 0.15 0.02 0.02; VCF = 0.2 0.6 1 0.2 0.2;
  RootDepth = 0.2 0.5 0.8 0.2 0.2; AltDep = 0 0 0 0 0; }}
3 forest method = VariableDayCount {{ RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 180 366; Albedo = 0.1 0.1 0.1; rsc = 65 55 65; LAI = 7 8 7;
  Z0 = 1.5 1.5 1.5; VCF = 0.95 1 0.95; RootDepth = 1.2 1.2 1.2; AltDep = 0 0 0;
  IntercepCap = 0.3; }}
4 alpine_meadow method = VariableDayCount {{ RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 160 220 280 366; Albedo = 0.3 0.22 0.2 0.25 0.3; rsc = 100 70 65 90 100;
  LAI = 0.5 1.5 3 1 0.5; Z0 = 0.01 0.02 0.03 0.02 0.01; VCF = 0.4 0.7 0.9 0.6 0.4;
  RootDepth = 0.1 0.2 0.3 0.2 0.1; AltDep = 0 0 0 0 0; }}

[soil_table]
2
1 valley_loam method = MultipleHorizons {{ layers = 2 2; ksat = 2e-5 5e-6; thickness = 0.1 0.6;
  theta_sat = 0.45 0.40; theta_res = 0.05 0.04; alpha = 1.5 1.2; Par_n = 1.8 1.4;
  FCap = 28; mSB = 40; ksat_pendrast = 5e-6; suction = 400; }}
2 stony_slope method = MultipleHorizons {{ layers = 2 2; ksat = 8e-5 3e-5; thickness = 0.15 0.35;
  theta_sat = 0.40 0.36; theta_res = 0.03 0.03; alpha = 3.0 2.5; Par_n = 2.5 2.0;
  FCap = 18; mSB = 32; ksat_pendrast = 3e-5; suction = 200; }}

[substance_transport]
0
"""

VARIABLE = """
[{name}]
{method}
$data//{file}
{second}
{grid}
{code:<18} # write code of the result grid
1.0                     # scaling
{stat}
9999                    # nodata magnitude of the station values
2                       # inverse-distance weight
0                       # share of inverse distance (methods 3 and 11)
{maxdist:<23} # largest station distance
0                       # anisotropy: slope of the main axis
1                       # anisotropy: ratio
{lower}
{lower}
{upper}
{upper}
0                       # no scenario
"""

# name, station file, result grid, write code, statistics, limits
VARIABLES = [
    ("temperature", "temperature.asc", 63, "temperature.tab 2001", -60, 60),
    ("precipitation", "precipitation.asc", 220, "precipitation.tab 4001", 0, 500),
    ("wind_speed", "wind_speed.asc", 0, "wind_speed.tab 2001", 0, 60),
    ("air_humidity", "air_humidity.asc", 0, "air_humidity.tab 2001", 0, 1),
    ("global_radiation", "global_radiation.asc", 0, "global_radiation.tab 2001", 0, 10000),
]

# The module sections in their order: evapotranspiration (EVAPOTRANSPIRATION), the snow
# model (SNOW_MODEL) and interception (INTERCEPTION) on, the others switched off; infiltration
# and the soil model (SOIL_MODEL) and the routing (ROUTING_MODEL) follow at the end.
MODULES = ["RegionalSuperposition", "evapotranspiration", "snow_model", "interception_model"]

# The canopy of one vegetation layer: filled up to its capacity (the land use's IntercepCap, else
# SIdicke, times the leaf area index), evaporating within the potential transpiration.
INTERCEPTION = """
[interception_model]
1                       # interception in the canopy
{step_minutes:<23} # time step, minutes
1                       # canopy evaporation within the potential transpiration
throughfall.asc         # the water reaching the ground
{flux_code:<23} # yearly sums
throughfall.tab {table_code}
interception_evaporation.asc
{flux_code:<23} # yearly sums
interception_evaporation.tab {table_code}
interception_storage.asc
{state_code:<23} # written at the last step
interception_storage.tab {table_code}
0.2                     # SIdicke: capacity per unit of leaf area index, mm
0                       # the storages start empty
"""

SOIL_MODEL = """
[infiltration_model]
1                       # infiltration of the water input (Green-Ampt with a saturation marker)
{step_minutes:<23} # time step, minutes (that of the soil model)
infiltration_excess.asc
0                       # not written
infiltration_excess.tab {table_code}
infiltration_saturation.asc
0                       # not written
0.3                     # share of the excess entering the soil through macropores

[soil_model]
1                       # soil water model with the runoff of every subbasin
{step_minutes:<23} # time step, minutes
2                       # with the deep storage and its delayed baseflow
saturation_deficit.asc
{state_code:<23} # written at the last step
unsaturated_zone.asc
{state_code:<23}
interflow_storage.asc
{state_code:<23}
inactive_moisture.asc
{state_code:<23}
inactive_capacity.asc
{state_code:<23}
saturated_share.asc
{state_code:<23}
directflow.asc
{flow_code:<23} # direct runoff: the last day and the sum over the run
interflow.asc
{flow_code:<23}
peakflow.asc
QD.tab {table_code}
QI.tab {table_code}
QB.tab {table_code}
QBB.tab {table_code}
Qg.tab {table_code}
SB.tab {table_code}
SUZ.tab {table_code}
SIF.tab {table_code}
SD.tab {table_code}
1       2       3       4       5       # subbasin codes, one column each (5: the glacier)
0.03    0.03    0.025   0.02    0.03    # m: recession of the saturation deficit, m
1e-8    1e-8    1.2e-8  1.5e-8  1e-8    # Tkorr: transmissivity scaling
1       1       0.8     0.8     1       # Kkorr: percolation scaling
6       6       8       10      6       # k_ELS_QD: storage of direct runoff, h
40      40      50      50      40      # SHmax: interflow storage, mm
48      48      60      72      48      # k_ELS_QI: interflow recession, h
800     800     900     1000    800     # k_ELS_QBB: deep storage, h
0.002   0.002   0.002   0.002   0.002   # alpha: recharge of the deep storage, per h
0.05    0.05    0.08    0.1     0.05    # QBBini: initial delayed baseflow, mm
5       5       5       5       5       # SUZini: initial interflow storage, mm
0.3     0.3     0.25    0.2     0.3     # SDini: initial deficit, share of nFK
8       8       8       8       8       # Pgrenz: macropore threshold, mm/h
0.3     0.3     0.3     0.3     0.3     # Rrueck: reinfiltrating share
0.2     0.2     0.2     0.2     0.2     # QDsnow: direct-runoff share under snow
0                       # no stored state read at the start
soil_state.qmv          # storage content file: the soil part here, the routing part under out/

[lake_model]
1                       # lakes on
2                       # the elevation model holds the lake surface: lowered to the lake bed
0.08                    # Albedo_OpenWater
0.001                   # z0_OpenWater, m
0                       # readgrids: the routing lake spreads its initial volume over its cells
"""

# The headwater halves 1 and 2 and the glacier 5 join at the head of the
# middle reach 3; the channel of 3 ends at the outlet reach 4. The lake of
# the middle reach holds back its outflow, and a canal takes water from the
# lake into the outlet reach. Storage constants are taken per time step;
# the areas are those of the zone grid.
ROUTING_MODEL = """
[routing_model]
1                       # routing of the subbasin runoff to the outlet
{step_minutes:<23} # time step, minutes
1 2000 20 4             # 1 to 2000 l/s/km2 in 20 table intervals, 4 sub-steps per step
routed_discharge.tab {table_code}
$data//observed_discharge.dat
1                       # one column of observed discharges:
4 1                     # the outlet reach 4 in column 1
{offset:<23} # steps before the comparison starts (the soil model settles)
TG 3 (area = {area3:.4f}, area factor = 1)   # the middle reach
  SUMTRIB 1 & 2 & 5 (kh = 0.5, kv = 2, Bm = 6, Bv = 60, Tm = 1.2, Mm = 25, Mv = 15, I = 0.05, L = 2400, A = {area125:.4f})
  AL 1 = intern 0.2 0.3 1.5 m3/s   # the canal: 30 % above 0.2 m3/s, at most 1.5 m3/s
  SP 1 (file = lake_1.tab  V0 = 141000  C0 = 0  dTmin = 3600)   # the lake, 0.1 m below its spill level
TG 4 (area = {area4:.4f}, area factor = 1)   # the outlet reach
  OL 3 (kh = 0.5, kv = 2, Bm = 10, Bv = 100, Tm = 1.5, Mm = 30, Mv = 15, I = 0.02, L = 2000, A = {area1235:.4f})
  ZL 1 = intern (kh = 0.5, kv = 2, Bm = 3, Bv = 10, Tm = 1.5, Mm = 40, Mv = 15, I = 0.01, L = 1500, A = {area1235:.4f})
[end of the routing descriptions]

# Release of the lake (m3 -> m3/s): 0.05 m3/s at a third of its 150000 m3,
# 2 m3/s when full; above, more along the same line, and the whole inflow
# half a metre above the full level.
[abstraction_rule_reservoir_1]
3
0        0
50000    0.05
150000   2

"""

EVAPOTRANSPIRATION = """
[evapotranspiration]
1
{step_minutes}
1                         # Penman-Monteith
1.1 1.1 1.2 1.2 1.3 1.3 1.3 1.3 1.2 1.2 1.1 1.1
0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22
1.0                       # coast factor of WENDLING
etp.asc                   # potential transpiration, layer 0 with the soil evaporation
{etp_code:<25} # yearly sums
etp.tab 2001
etr.asc                   # real evapotranspiration, layer 0 the total of the cell
{etr_code:<25} # yearly sums
etr.tab {table_code}
evaporation.asc           # potential soil evaporation
0
evaporation.tab 0
evaporation_real.asc
0
evaporation_real.tab {table_code}
snow_evaporation.asc
0
snow_evaporation.tab {table_code}
eip.asc                   # potential interception evaporation
0
eip.tab 0
rgex.tab 2001             # the exposition-corrected radiation
0.25 0.45 0.2 0.1         # radiation from sunshine: a0 .. a3
0.072 -0.808 1.749 -0.239 # sunshine from radiation: CS[0] .. CS[3]
0.7 0.05                  # clear-sky transmissivity: mean, annual amplitude
5000                      # height scale of the temperature amplitude, m
5 6 7 8 9 10 10 10 9 8 6 5   # monthly day-night temperature amplitudes, K
0.6 0.1                   # share of the amplitude by day, its annual variation
"""

SNOW_MODEL = """
[snow_model]
1                       # snow accumulation and melt
{step_minutes}
3                       # melt: radiation index when dry, energy balance in rain
1.0                     # transzone: half width of the rain-snow transition, degrees C
0.5                     # T0R: rain-snow threshold, degrees C
0.0                     # T0: melt threshold, degrees C
0.1                     # CWH: liquid water held, share of the solid storage
0.5                     # CRFR: refreezing coefficient
2.5                     # C0: degree-day factor of method 1, mm per degree C and day
0.2                     # C1: wind-independent melt coefficient
0.1                     # C2: wind-dependent melt coefficient
0.1                     # z0 (not used)
1.5                     # RMFMIN: radiation melt factor in midwinter
3.5                     # RMFMAX: radiation melt factor in midsummer
0.45                    # ALBsnow_min: albedo of old snow
0.9                     # ALBsnow_max: albedo of fresh snow
rain_rate.asc           # rain falling on the snow cover or the ground
0                       # not written
p_rain.tab 4001         # daily sums per subbasin
snow_rate.asc           # snowfall
0                       # not written
p_snow.tab 4001         # daily sums per subbasin
days_snow.asc           # snow-cover days
{days_code:<23} # yearly sums
snow_days.tab 4001      # daily sums per subbasin
snow_age.asc            # days since the last snowfall
0                       # not written
snow_age.tab 2001       # daily means per subbasin
albedo.tab 2001         # daily means per subbasin
snowcover_outflow.asc   # water leaving the snow cover
{outflow_code:<23} # yearly sums
snow_outflow.tab 4001   # daily sums per subbasin
melt_from_snowcover.asc # its part in steps with melt
0                       # not written
snow_melt.tab 4001      # daily sums per subbasin
snowstorage_solid.asc   # solid snow water equivalent
{solid_code:<23} # the last step and monthly means
snowstorage_liquid.asc  # liquid water in the snow cover
0                       # not written
snow_storage.tab 2001   # daily means of solid and liquid per subbasin
snow_storage_total.asc  # solid and liquid
0                       # not written
0                       # no stored snow state is read

[ice_firn]
2                       # glacier melt: temperature index corrected by global radiation
7.0                     # DDFice (method 1), mm per degree C and day
5.0                     # DDFfirn (method 1)
4.0                     # DDFsnow (method 1)
1.0                     # MF: melt factor, mm per degree C and day
0.0004                  # Aice_min: ice melt per degree C and Wh/m2 of the day, midwinter
0.0006                  # Aice_max: in midsummer
0.0002                  # Asnow_min: of snow and firn in midwinter
0.0004                  # Asnow_max: in midsummer
2                       # kice_els: storage of ice melt, steps
5                       # kfirn_els: storage of firn melt, steps
10                      # ksnow_els: storage of snow outflow, steps
0                       # initial Qice_els, mm per step
0                       # initial Qfirn_els
0                       # initial Qsnow_els
melt_from_firn.asc      # firn melt
{glacier_code:<23} # yearly sums
firn_melt.tab 4001      # daily sums per subbasin over the glacier cells
melt_from_ice.asc       # ice melt
{glacier_code:<23} # yearly sums
ice_melt.tab 4001       # daily sums per subbasin over the glacier cells
glacier_runoff.tab 2001 # daily runoff of the glacier subbasin 5, mm
"""

PRECIPITATION_CORRECTION = """
[precipitation_correction]
1                       # corrected at the stations before the interpolation
0.5                     # limit temperature between snow and rain, degrees C
1.05                    # rain factor: constant
0.01                    # rain factor: per m/s of wind speed
1.15                    # snow factor: constant
0.05                    # snow factor: per m/s of wind speed
"""


def catchment_areas(basin, cell):
    """km2 of the zone codes 1 to 5."""
    count = {code: 0 for code in (1, 2, 3, 4, 5)}
    for row in basin.zone:
        for code in row:
            if code in count:
                count[code] += 1
    return {code: n * cell * cell / 1e6 for code, n in count.items()}


def observed_discharge(precipitation, temperature, step_hours, seed):
    """A discharge series at the outlet in mm per step over the basin: the
    stations' mean precipitation, held as snow below 0.5 degrees C and
    melted above it by 2.5 mm per degree and day, through a quick (0.8 of
    it, 24 h) and a slow (0.3, 900 h) linear reservoir, with 5 % noise, as
    gauges record it."""
    rnd = random.Random(seed + 3)
    quick, slow, snow = 0.0, 20.0, 0.0
    keep_quick = math.exp(-step_hours / 24.0)
    keep_slow = math.exp(-step_hours / 900.0)
    rows = []
    for (date, vals), (_, temps) in zip(precipitation, temperature):
        t = sum(temps) / len(temps)
        p = sum(vals) / len(vals)
        if t < 0.5:
            snow += p
            p = 0.0
        melt = min(snow, max(0.0, 2.5 * (t - 0.5) * step_hours / 24.0))
        snow -= melt
        p += melt
        quick += 0.8 * p
        slow += 0.3 * p
        out_quick = quick * (1 - keep_quick)
        out_slow = slow * (1 - keep_slow)
        quick -= out_quick
        slow -= out_slow
        q = (out_quick + out_slow) * (1 + rnd.gauss(0, 0.05))
        rows.append((date, round(max(q, 0.0), 4)))
    return rows


def write_observed(path, rows):
    with open(path, "w") as f:
        f.write("observed discharge at the outlet of subbasin 4, mm per step over its catchment\n")
        f.write("YY\tMM\tDD\tHH\tQ4\n")
        for (y, m, d, h), q in rows:
            f.write("%d\t%d\t%d\t%d\t%g\n" % (y, m, d, h, q))


def write_control(path, a, last_date, title, grids, areas):
    """The control file of the basin; `grids` False writes no result grids."""
    step_minutes = a.step_hours * 60
    first_hour = 24 if a.step_hours >= 24 else 0
    text = CONTROL_HEAD.format(
        title=title, years=a.years, steplabel="daily" if a.step_hours >= 24 else "hourly",
        seed=a.seed, cols=a.cols, rows=a.rows, cell=a.cell, start_hour=first_hour,
        start_year=a.start_year, end_hour=last_date[3], end_day=last_date[2],
        end_month=last_date[1], end_year=last_date[0], interval=24, step_minutes=step_minutes,
        transition=5 * a.cell, factor_code=63 if grids else 0, splittings=max(1, a.step_hours),
        soil_storage_code=3 if grids else 0)
    for name, grid, code, stat, lower, upper in VARIABLES:
        if name == "temperature":
            # Temperature follows the elevation: a regression fitted to the
            # stations in every step, lower inversion at 1000 m, upper at 1400 m.
            method = "10                      # elevation regression fitted per step"
            second = "1000 1400 100 0 50      # inversions, tolerance, overlap, cluster range"
        else:
            method = "1                       # inverse distance weighting"
            second = "none                    # no regression file"
        text += VARIABLE.format(name=name, method=method, second=second, file=name + ".dat",
                                grid=grid,
                                code=code if grids else 0, stat=stat,
                                maxdist=int(250 * a.cell * max(a.cols, a.rows) / 80),
                                lower=lower, upper=upper)
    for module in MODULES:
        if module == "evapotranspiration":
            text += EVAPOTRANSPIRATION.format(step_minutes=step_minutes,
                                              etp_code=20 if grids else 0,
                                              etr_code=20 if grids else 0,
                                              table_code=2001 if grids else 0)
        elif module == "snow_model":
            text += SNOW_MODEL.format(step_minutes=step_minutes, days_code=20 if grids else 0,
                                      outflow_code=20 if grids else 0,
                                      solid_code=73 if grids else 0,
                                      glacier_code=20 if grids else 0)
        elif module == "interception_model":
            text += INTERCEPTION.format(step_minutes=step_minutes,
                                        flux_code=20 if grids else 0,
                                        state_code=3 if grids else 0,
                                        table_code=2001 if grids else 0)
        else:
            text += "\n[%s]\n0\n%d\n" % (module, step_minutes)
    text += SOIL_MODEL.format(step_minutes=step_minutes, table_code=2001 if grids else 0,
                              state_code=3 if grids else 0, flow_code=13 if grids else 0)
    text += ROUTING_MODEL.format(step_minutes=step_minutes, table_code=2001 if grids else 0,
                                 offset=30 * 24 // a.step_hours if grids else 0,
                                 area3=areas[1] + areas[2] + areas[3] + areas[5],
                                 area125=areas[1] + areas[2] + areas[5],
                                 area4=sum(areas.values()),
                                 area1235=areas[1] + areas[2] + areas[3] + areas[5])
    text += PRECIPITATION_CORRECTION
    with open(path, "w") as f:
        f.write(text)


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
    p.add_argument("--control", help="also write the control file to this path")
    p.add_argument("--title", default="Example basin for zelbo")
    p.add_argument("--no-grids", action="store_true", help="write no result grids")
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
    write_ascii_grid(g("topographic_index.asc"), basin.topographic_index(), basin.xll, basin.yll,
                     a.cell)
    write_ascii_grid(g("flow_times.asc"), basin.flow_times(), basin.xll, basin.yll, a.cell,
                     fmt="%d")
    write_ascii_grid(g("ice_firn.asc"), basin.ice_firn(), basin.xll, basin.yll, a.cell, fmt="%d")
    codes, depth, water = basin.lake_grids()
    write_ascii_grid(g("lake_codes.asc"), codes, basin.xll, basin.yll, a.cell, fmt="%d")
    write_ascii_grid(g("max_ponding.asc"), depth, basin.xll, basin.yll, a.cell)
    write_ascii_grid(g("ponding.asc"), water, basin.xll, basin.yll, a.cell)

    stations = basin.stations(a.stations, a.seed)
    if a.steps > 0:
        steps = a.steps
    else:
        days = sum(366 if (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)) else 365
                   for y in range(a.start_year, a.start_year + a.years))
        steps = days * 24 // a.step_hours
    series = station_series(stations, a.start_year, steps, a.step_hours, a.seed)
    for name, rows in series.items():
        write_station_file(g(name + ".dat"), name, stations, rows)
    write_observed(g("observed_discharge.dat"),
                   observed_discharge(series["precipitation"], series["temperature"],
                                      a.step_hours, a.seed))
    if a.control:
        last = series["temperature"][-1][0]
        write_control(a.control, a, last, a.title, not a.no_grids,
                      catchment_areas(basin, a.cell))


if __name__ == "__main__":
    main()
