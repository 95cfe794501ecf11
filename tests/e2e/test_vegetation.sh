#!/usr/bin/env bash
# The vegetation parameter grids of the start date and the soil parameter
# grids of a small basin with two land uses and two soil types; the set-up
# errors of a missing albedo grid, of a dynamic land use without the sample
# day of its start and of a dynamic land use without a temperature grid.
. "$(dirname "$0")/lib.sh"

# Zones 7 and 3; land use 7 (a block entry) in zone 7, land use 5 (a one-line
# entry) in zone 3; soil types 4 and 9 by column.
small_grids
basin_grid '5 5 7 7 5' '5 7 7 5 5' '7 7 5 5 5' '5 5 5 5 5' >landuse.asc
basin_grid '4 4 9 9 4' '4 4 9 9 4' '4 4 9 9 4' '4 4 9 9 4' >soils.asc

write_control() {  # $1 file, $2 land-use entry of code 7, $3 variable grids
    cat >"$1" <<EOF
[output_interval]
24
0
0
60
WriteAsciiGrids = 0

[output_list]
0

[coordinates]
50.5
12.25
15
1

[meteo_data_count]
0

[meteo_names]

[model_time]
0
1
1
2001
24
2
1
2001

[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
2
landuse.asc landuse 0
soils.asc soil_types 0

[variable_grids]
$3

[radiation_correction]
0
60

[region_transition_distance]
500

[landuse_table]
2
$2
5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1

[soil_table]
2
4 loam 25 35 1e-5 300
9 clay 30 45 2e-6 250

[substance_transport]
0
EOF
    off_modules >>"$1"
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>"$1"
}

grass='7 grass method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 100 200 300; AltDep = 0 0 0 0; Albedo = 0.2 0.25 0.3 0.2; rsc = 80 60 60 80; LAI = 1 2 4 1; Z0 = 0.02 0.05 0.1 0.02; VCF = 0.5 0.8 0.9 0.5; RootDepth = 0.2 0.3 0.4 0.2; }'
albedo='1
albedo.grd albedo 0 0.5
0
0'
write_control basin.ctl "$grass" "$albedo"
run_zelbo basin basin.ctl
expect_rc basin 0
expect_no_text basin "error"
expect_no_text basin "ERROR"

# On 1 January the block entry holds its first sample; the one-line entry's
# samples move by trunc(0.025 (z - 400)) days, so day 1 lies between day 0
# and the moved first sample day.
python3 - <<'PY' || fail "vegetation or soil grids differ"
import math, struct, sys
f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
landuse = [[5, 5, 7, 7, 5], [5, 7, 7, 5, 5], [7, 7, 5, 5, 5], [5, 5, 5, 5, 5]]
zones = [[0, 0, 7, 7, 0], [0, 7, 7, 3, 3], [7, 7, 3, 3, 0], [0, 0, 0, 3, 0]]
soil = {0: (25, 35, 1e-5), 1: (25, 35, 1e-5), 2: (30, 45, 2e-6), 3: (30, 45, 2e-6), 4: (25, 35, 1e-5)}
ranges = [(2, 3), (1, 4), (0, 3), (3, 3)]
def forest(c, series):  # series at days 0 (= the fourth) and 1 (the first sample)
    z = 500 + 10 * c
    f1 = 1 + math.trunc(f32(0.025) * (z - 400.0))
    return series[0] * 1.0 / f1 + series[1] * (f1 - 1.0) / f1
expected = {
    "root_depth1": lambda r, c: 0.2 if landuse[r][c] == 7 else forest(c, (1.0, 1.1)),
    "leaf_area_index1": lambda r, c: 1.0 if landuse[r][c] == 7 else forest(c, (4.0, 4.5)),
    "RoughnessLength1": lambda r, c: 0.02 if landuse[r][c] == 7 else forest(c, (1.0, 1.3)),
    "SurfaceCanopyResistance1": lambda r, c: 80.0 if landuse[r][c] == 7 else 91 * 16 / 31 + 102 * 15 / 31,
}
def cells(name):
    data = open(name, "rb").read()
    v = struct.unpack("<%df" % (len(data) // 4), data)
    assert v[:6] == (5.0, 4.0, 1000.0, 2000.0, 100.0, -9999.0) and len(v) == 32, name
    return v[12:]
ok = True
for name, value in expected.items():
    v = cells(name)
    for r in range(4):
        for c in range(5):
            want = value(r, c) if zones[r][c] else -9999.0
            got = v[5 * r + c]
            if abs(got - want) > 1e-4 * max(1.0, abs(want)):
                print(name, r + 1, c + 1, got, want); ok = False
roots = cells("root_depth1")
for name, pick in (("soils.$fk", None), ("soils.$k", 2), ("soils.$na", 1)):
    v = cells(name)
    for r in range(4):
        for c in range(5):
            first, last = ranges[r]
            if not (first <= c <= last):
                want = 0.0
            elif not zones[r][c]:
                want = -9999.0
            elif pick is None:
                want = roots[5 * r + c] * soil[c][0] * 10
            elif pick == 1:
                want = soil[c][1] * 0.01
            else:
                want = soil[c][2]
            got = v[5 * r + c]
            if abs(got - want) > 1e-5 * max(1e-5, abs(want)):
                print(name, r + 1, c + 1, got, want); ok = False
sys.exit(0 if ok else 1)
PY

# Without an albedo grid the set-up stops in step 14.
write_control noalbedo.ctl "$grass" 0
run_zelbo noalbedo noalbedo.ctl
expect_rc noalbedo 12
expect_text noalbedo "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or variable grid (there, it can be created automatically)"

# A DynamicPhenology_4 entry needs a negative sample day for its start.
dp4='7 beech method = DynamicPhenology_4 { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 100 200 300; AltDep = 0 0 0 0; Albedo = 0.2 0.25 0.3 0.2; rsc = 80 60 60 80; LAI = 1 2 4 1; Z0 = 0.02 0.05 0.1 0.02; VCF = 0.5 0.8 0.9 0.5; RootDepth = 0.2 0.3 0.4 0.2; F* = 100; DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 160; DP4_t0_dorm = 250; DP4_t1_dorm = 60; DP4_T0 = 5; DP4_T1 = 5; DP4_Par_a = 200; DP4_Par_b = -20; DP4_T_xylstop = 10; DP4_t_xs1 = 240; DP4_SPSLF = 4; }'
write_control nostart.ctl "$dp4" "$albedo"
run_zelbo nostart nostart.ctl
expect_rc nostart 29
expect_text nostart "Error in Landuse Table (Code: 7): for Method DynamicPhenology_4 one sample day (JulDay) before the last must be negative"

# With its start day the run passes and writes the start-time arrays; the
# dynamic phenology needs a temperature grid.
write_control dynamic.ctl "${dp4/JulDays = 1 100 200 300/JulDays = 1 -1 200 300}" "2
albedo.grd albedo 0 0.5
0
0
temperature.grd temperature 0 10
0
0"
run_zelbo dynamic dynamic.ctl
expect_rc dynamic 0
[ -s MultipleStartTimes1_Start ] || fail "dynamic: no start-time arrays written at set-up"
cmp -s MultipleStartTimes1_Start MultipleStartTimes1_End || fail "dynamic: the end state differs"

# Without a temperature grid the dynamic phenology stops the set-up, before
# the first step.
write_control notemp.ctl "${dp4/JulDays = 1 100 200 300/JulDays = 1 -1 200 300}" "$albedo"
run_zelbo notemp notemp.ctl
expect_rc notemp 33
expect_text notemp 'could not find grid with label "temperature". \nThis grid must be present (either by interpolating or by reading or as standard grid) for using dynamic phenology\nexceptions in ModellApplication::init() caught!'
expect_no_text notemp "Modellapplication::run()"
expect_no_text notemp "end of simulation"

finish
