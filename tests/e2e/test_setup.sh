#!/usr/bin/env bash
# The set-up of a run: preprocessing of the control file, the general
# sections and the model time, and the errors of a faulty control file.
. "$(dirname "$0")/lib.sh"

# A small control file with symbols, comments and joins, and the sections
# of the basin grids. Without a land-use grid the set-up ends where it needs
# that grid.
cat >basin.ctl <<'EOF'
# small test basin
$set $hours = 24
$set $base = /basin
[output_interval]
$hours#hours
0
0
60
WriteAsciiGrids = 1
# directories
InitialStateDirectory = $base///in/

[output_list]
2
3
7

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
95
24
31
12
99
EOF

# The basin grids (a zone grid and an elevation model of 2 x 3 cells, named
# by absolute paths so that no input directory is put in front) and empty
# land-use and soil tables.
printf 'ncols\t3\nnrows\t2\nxllcorner\t0\nyllcorner\t0\ncellsize\t100\nnodata_value\t-9999\n1\t1\t2\n-9999\t2\t2\n' >zones.asc
printf 'ncols\t3\nnrows\t2\nxllcorner\t0\nyllcorner\t0\ncellsize\t100\nnodata_value\t-9999\n510\t520\t530\n-9999\t500\t505\n' >dem.asc
cat >grids.ctl <<EOF

[zone_grid]
$PWD/zones.asc

[elevation_model]
$PWD/dem.asc

[standard_grids]
0

[radiation_correction]
0

[variable_grids]
0

[landuse_table]
0

[soil_table]
0
EOF
cat grids.ctl >>basin.ctl

run_zelbo basin basin.ctl
expect_text basin "file defltuzr, compiled at "
expect_text basin "compiling symbols in control file basin.ctl\n"
expect_no_text basin "error in control file"
expect_no_text basin "WARNING"
cat >expected.ctl <<'EOF'
[output_interval]
24
0
0
60
WriteAsciiGrids = 1
InitialStateDirectory = /basin/in/

[output_list]
2
3
7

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
95
24
31
12
99
EOF
cat grids.ctl >>expected.ctl
cmp -s 'basin.ctl.$$$' expected.ctl || fail "basin: compiled control file differs: $(diff 'basin.ctl.$$$' expected.ctl)"
ls basin.ctl.\$\$\$.* >/dev/null 2>&1 && fail "basin: a temporary file was left beside the compiled file"
expect_text basin "landuse not found in memory,\nThese data are needed within defaults"
expect_text basin "exceptions in ModellApplication::init() caught!\nExecption 33 caught at top level!\nProgram aborted with exit code 33\n"
expect_rc basin 33

# A missing section ends the set-up with its name and code 17.
grep -v -e '^\[coordinates\]' basin.ctl >nocoord.ctl
run_zelbo nocoord nocoord.ctl
expect_text nocoord "error in control file, [coordinates](EOF)not found!\nexceptions in ModellApplication::init() caught!\nExecption 17 caught at top level!\nProgram aborted with exit code 17\n"
expect_no_text nocoord "exitcode "
expect_rc nocoord 17

# An undefined symbol: code 17, and no compiled file is left behind.
sed 's/\$hours#hours/$hour/' basin.ctl >undefined.ctl
run_zelbo undefined undefined.ctl
expect_text undefined "\npossible error in control file!\n\nundefied symbol at line 5:\n \$hour\n"
expect_rc undefined 17
[ -e 'undefined.ctl.$$$' ] && fail "undefined: a compiled file was left behind"

# Subbasin codes out of order: code 97.
sed 's/^7$/3/' basin.ctl >order.ctl
run_zelbo order order.ctl
expect_text order "\nError in control file: order of subbasin codes in output_list!\n"
expect_rc order 97

# An output interval of 0 would divide every progress check by zero.
sed 's/\$hours#hours/0/' basin.ctl >interval.ctl
run_zelbo interval interval.ctl
expect_text interval "the output interval must be at least 1 hour"
expect_rc interval 17

finish
