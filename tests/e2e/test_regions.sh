#!/usr/bin/env bash
# Regression regions, the regional superposition and the precipitation
# correction on the grid, in one step of a small basin without
# meteorological variables: every input is a standard or a variable grid.
. "$(dirname "$0")/lib.sh"

# Two zones (7 and 3) on 4 x 5 cells of 100 m; region 1 in columns 1 to 3,
# region 2 in columns 4 and 5.
small_grids
basin_grid "1 1 1 2 2" "1 1 1 2 2" "1 1 1 2 2" "1 1 1 2 2" >regions.asc
basin_grid "10 10 10 10 10" "10 10 10 10 10" "10 10 10 10 10" "10 10 10 10 10" >a.asc
basin_grid "20 20 20 20 20" "20 20 20 20 20" "20 20 20 20 20" "20 20 20 20 20" >b.asc

# control SWITCH: the control file with the superposition switched on or off.
control() {
    cat <<EOF
[output_interval]
24
0
0
0
WriteAsciiGrids = 1

[output_list]
0

[coordinates]
50.5
12.25
15
0

[meteo_data_count]
0

[meteo_names]

[model_time]
0
1
1
2000
24
1
1
2000

[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
4
landuse.asc landuse 0
regions.asc regression_regions 0
a.asc A 0
b.asc B 0

[variable_grids]
4
albedo.asc albedo 0 0.2
0
0
prec.asc precipitation 0 10
1
0
temp.asc temperature 0 5
0
0
wind.asc wind_speed 0 4
0
0

[radiation_correction]
0
60

# Two cells: a cell next to the boundary keeps 0.75 of its own region.
[region_transition_distance]
200

[landuse_table]
1
5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1

[soil_table]
0

[substance_transport]
0

[RegionalSuperposition]
$1
60
NumberOfEntities = 1;
mix {
    entityinputgrid = A; regions = 1 2; weights = 1.0 0.4;
    entityinputgrid = B; regions = 1,  2; weights = 0.0 0.6;
    outputgrid = mix.asc; writecode = 1;
    outputtable = mix.tab; statcode = 1001;
}

[precipitation_correction]
1       # correct
0       # limit temperature
1.05    # rain: constant
0.01    # rain: per m/s
1.2     # snow: constant
0.05    # snow: per m/s
EOF
    off_modules without-superposition
}

# values FILE: the cells of an ASCII grid, row by row, one line each.
values() { tail -n +7 "$1" | tr '\t' ' ' | sed 's/ *$//'; }

for threads in 1 8; do
    run_dir "on$threads" ./*.asc
    (cd "on$threads" && control 1 >basin.ctl &&
        OMP_NUM_THREADS=$threads run_zelbo run basin.ctl)
done
expect_rc on1/run 0
expect_text on1/run "ranking regions from regions.asc for defaults\n"
expect_text on1/run "generating region weight grids\n....\n"
expect_no_text on1/run "error"

# Own weight 1/(2R) + 0.5 = 0.75 next to the boundary (R = 2 cells), 1 from
# two cells on; mix = w A + (1 - w)(0.4 A + 0.6 B) in region 1 and
# w (0.4 A + 0.6 B) + (1 - w) A in region 2.
# Cells outside the row ranges keep 0.
[ "$(values on1/regions.\$w1)" = "$(printf '%s\n' "0 0 0.75 0.75 0" "0 1 0.75 0.75 1" \
    "1 1 0.75 0.75 0" "0 0 0 0.75 0")" ] || fail "regions.\$w1: $(values on1/regions.\$w1)"
[ "$(values on1/regions.\$r2)" = "$(printf '%s\n' "0 0 2 1 0" "0 2 2 1 1" "0 2 2 1 0" \
    "0 0 0 1 0")" ] || fail "regions.\$r2: $(values on1/regions.\$r2)"
[ "$(values on1/mix.asc)" = "$(printf '%s\n' "-9999 -9999 11.5 14.5 -9999" \
    "-9999 10 11.5 14.5 16" "10 10 11.5 14.5 -9999" "-9999 -9999 -9999 14.5 -9999")" ] ||
    fail "mix.asc: $(values on1/mix.asc)"
# Zone 7: (11.5 + 14.5 + 10 + 11.5 + 10 + 10) / 6, zone 3: (14.5 + 16 + 11.5 +
# 14.5 + 14.5) / 5; total weighted by 6/11 and 5/11: 138.5 / 11.
tail -1 on1/mix.tab | grep -q $'\t12.5909$' || fail "mix.tab: $(tail -1 on1/mix.tab)"
head -2 on1/mix.tab | tail -1 | grep -qx 'mix_submodel:RegionalSuperposition' ||
    fail "mix.tab header: $(head -2 on1/mix.tab)"
# With the superposition on, the grid is corrected: rain at 5 degrees and
# wind 4, 10 x (0.01 x 4 + 1.05).
[ "$(values on1/prec.asc)" = "$(printf '%s\n' "-9999 -9999 10.9 10.9 -9999" \
    "-9999 10.9 10.9 10.9 10.9" "10.9 10.9 10.9 10.9 -9999" "-9999 -9999 -9999 10.9 -9999")" ] ||
    fail "prec.asc: $(values on1/prec.asc)"
for f in mix.asc mix.tab prec.asc regions.\$w1 regions.\$r2 regions.\$w2; do
    cmp -s "on1/$f" "on8/$f" || fail "$f differs between 1 and 8 threads"
done

# Switched off: no entity grid, and precipitation that belongs to no
# variable is corrected in neither mode.
run_dir off ./*.asc
(cd off && control 0 >basin.ctl && run_zelbo run basin.ctl)
expect_rc off/run 0
[ ! -e off/mix.asc ] || fail "mix.asc written while the superposition is off"
[ "$(values off/prec.asc | head -2 | tail -1)" = "-9999 10 10 10 10" ] ||
    fail "off/prec.asc: $(values off/prec.asc)"

finish
