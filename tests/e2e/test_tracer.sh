#!/usr/bin/env bash
# The substance section, the external-coupling settings and irrigation
# sections in a whole set-up of a small basin.
. "$(dirname "$0")/lib.sh"

cat >zones.asc <<'EOF'
ncols 3
nrows 2
xllcorner 1000
yllcorner 2000
cellsize 100
nodata_value -9999
1 1 2
-9999 2 2
EOF
sed -e 's/^1 1 2$/500 500 500/' -e 's/^-9999 2 2$/500 500 500/' zones.asc >dem.asc
sed -e 's/^1 1 2$/5 5 5/' -e 's/^-9999 2 2$/5 5 5/' zones.asc >landuse.asc

cat >head.ctl <<'EOF'
[output_interval]
24
0
0
60
WriteAsciiGrids = 0

[output_list]
1
2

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
1
landuse.asc landuse 0

[variable_grids]
1
albedo.grd albedo 0 0.2
0
0

[radiation_correction]
0
60

[region_transition_distance]
500

[landuse_table]
1
5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1

[soil_table]
0

# never read by this model variant
[irrigation]
1
[irrigation_table]
two types
EOF
off_modules >>head.ctl
printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>head.ctl

tracers() {
    printf '\n[substance_transport]\n%s\n' "$1"
    local i
    for ((i = 1; i <= $1; i++)); do
        printf 'T%02d radioactive half_time = 12.3 d non_evaporating min_conc = 0 ' "$i"
        printf 'soilini = 1 gwini = 2 statcode = 0 gridcode = 0 path = out/ statext = sta '
        printf 'gridext = grd max_conc = 5 mg/l\n'
    done
}

coupling() {
    cat <<EOF

[ExternalCoupling]
1
sem.in
100
$1
60
1
gw.asc landuse 0 0
2
sum.grd landuse Sum
now.grd landuse Current
0
sem.out
ready
EOF
}

{ cat head.ctl; tracers 2; coupling D; } >basin.ctl
run_zelbo basin basin.ctl
expect_rc basin 0
expect_text basin "reading parameters for tracer 1 ...done.\nreading parameters for tracer 2 ...done.\n"
expect_no_text basin "error"
expect_no_text basin "irrigation"
# The exchange itself is not part of a run.
[ -e sem.out ] && fail "basin: the outgoing semaphore was written"

{ cat head.ctl; tracers 10; } >many.ctl
run_zelbo many many.ctl
expect_rc many 58
expect_text many "not more than 9 tracer species are allowed at one time (they need a very lot of memory!)\n"
expect_no_text many "reading parameters for tracer"

{ cat head.ctl; tracers 1; coupling X; } >badmode.ctl
run_zelbo badmode badmode.ctl
expect_rc badmode 10
expect_text badmode "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid defaults\n"

cat head.ctl >nosection.ctl
run_zelbo nosection nosection.ctl
expect_rc nosection 17
expect_text nosection "error in control file, [substance_transport](EOF)not found!"

finish
