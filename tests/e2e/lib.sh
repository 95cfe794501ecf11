# Shared helpers of the end-to-end tests: run the real binary in a fresh
# directory and compare what it prints and returns.
set -u
ZELBO=$(readlink -f "$1")
SRC=$(readlink -f "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelbo-e2e-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILED=0
# Many tests run side by side: threads that wait sleep instead of spinning,
# and a run uses two threads unless a test asks for more.
export OMP_WAIT_POLICY=passive
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}

fail() {
    echo "FAIL: $*"
    FAILED=1
}

# run_zelbo NAME ARGS...: runs zelbo with stdin from /dev/null, keeps its
# output in NAME.out and its exit status in NAME.rc. A run that ends with an
# error code releases nothing by design, so leak checking is off for it.
run_zelbo() {
    local name=$1
    shift
    ASAN_OPTIONS=detect_leaks=0 "$ZELBO" "$@" </dev/null >"$name.out" 2>&1
    echo $? >"$name.rc"
}

expect_rc() {
    local name=$1 want=$2 got
    got=$(cat "$name.rc")
    [ "$got" = "$want" ] || fail "$name: exit status $got, expected $want"
}

# output_holds NAME TEXT: true when TEXT (with \n and \t escapes) occurs in
# the output of run NAME as one piece, line ends included.
output_holds() {
    local text want
    text=$(cat "$1.out" 2>/dev/null; printf x)
    text=${text%x}
    want=$(printf '%b' "$2"; printf x)
    want=${want%x}
    [[ "$text" == *"$want"* ]]
}

expect_text() {
    output_holds "$1" "$2" || fail "$1: output lacks: $2"
}

expect_no_text() {
    ! output_holds "$1" "$2" || fail "$1: output holds: $2"
}

# off_modules [SUPERPOSITION]: prints the sections of the process modules,
# each switched off with a time step of 60 minutes; with an argument the
# regional superposition is left out (the caller writes its own).
off_modules() {
    local modules="RegionalSuperposition evapotranspiration snow_model interception_model"
    [ $# -gt 0 ] && modules="evapotranspiration snow_model interception_model"
    for module in $modules infiltration_model soil_model routing_model; do
        printf '\n[%s]\n0\n60\n' "$module"
    done
}

# general_sections NAME...: prints the sections before "[model_time]" of a
# run with a progress line every step, ASCII grids, no output list, at 50 N
# and 15 E (reference meridian 15), with the meteorological variables NAME.
general_sections() {
    printf '[output_interval]\n1\n0\n0\n0\nWriteAsciiGrids = 1\n\n[output_list]\n0\n\n'
    printf '[coordinates]\n50\n15\n15\n0\n\n[meteo_data_count]\n%d\n\n[meteo_names]\n' $#
    printf '%s\n' "$@"
}

# meteo_section NAME STATIONFILE GRID [LIMIT]: prints the section of a
# meteorological variable interpolated by inverse distance from a station
# file, its result grid not written, no statistics table, the values kept
# within -LIMIT..LIMIT (100 unless given).
meteo_section() {
    local limit=${4:-100}
    cat <<EOF

[$1]
1
$2
none
$3
0
1.0
$1.tab 0
9999
2
0
10000
0
1
-$limit
-$limit
$limit
$limit
0
EOF
}

# basin_grid ROW...: prints an ASCII grid of the small basin's geometry (4 x 5
# cells of 100 m from (1000, 2000), nodata -9999) with the given rows, north
# first.
basin_grid() {
    printf 'ncols 5\nnrows 4\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n'
    printf '%s\n' "$@"
}

# small_grids: the 4 x 5 basin with zones 7 and 3 and nodata holes at the
# edges (zones.asc), a plane rising east from 500 to 540 m (dem.asc) and
# land use 5 everywhere (landuse.asc).
small_grids() {
    basin_grid "-9999 -9999 7 7 -9999" "-9999 7 7 3 3" "7 7 3 3 -9999" \
        "-9999 -9999 -9999 3 -9999" >zones.asc
    basin_grid "500 510 520 530 540" "500 510 520 530 540" "500 510 520 530 540" \
        "500 510 520 530 540" >dem.asc
    basin_grid "5 5 5 5 5" "5 5 5 5 5" "5 5 5 5 5" "5 5 5 5 5" >landuse.asc
}

# run_dir DIR FILE...: a fresh directory DIR holding copies of FILES, for a
# run whose outputs must stay apart from those of the others.
run_dir() {
    local dir=$1
    shift
    mkdir "$dir" && cp "$@" "$dir/"
}

# two_day_sections: prints the general sections of a run of the small basin
# without meteorological variables, 1 to 2 January 2000 in daily steps, from
# "[output_interval]" to "[model_time]".
two_day_sections() {
    printf '[output_interval]\n24\n0\n0\n0\n\n[output_list]\n0\n\n'
    printf '[coordinates]\n50.5\n12.25\n15\n1\n\n[meteo_data_count]\n0\n\n[meteo_names]\n\n'
    printf '[model_time]\n24\n1\n1\n2000\n24\n2\n1\n2000\n'
}

# run_apart N: runs basin.ctl with the grids and station files of this
# directory in a fresh directory outN at N threads; its output and exit
# status are those of run outN/run.
run_apart() {
    run_dir "out$1" basin.ctl ./*.asc ./*.dat
    (cd "out$1" && OMP_NUM_THREADS=$1 run_zelbo run basin.ctl)
}

# basin_sections [LANDUSE]: prints the sections of the small basin from
# "[zone_grid]" to "[substance_transport]": its grids (the land-use grid
# LANDUSE, landuse.asc unless given), an albedo grid created with 0.2, the
# radiation correction off, one land use (code 5), no soil type, no tracer.
basin_sections() {
    cat <<SECTIONS
[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
1
${1:-landuse.asc} landuse 0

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

[substance_transport]
0
SECTIONS
}

# state_control FILE FIRSTDAY FIRSTMONTH LASTDAY LASTMONTH STATEDIR: writes
# FILE, the example basin (examples/basin.ctl, its data copied to
# $WORK/data) over the given days of 2003, set up to continue exactly from
# the state another run left: STATEDIR ("" for a fresh start) is the output
# directory of the run it continues.
state_control() {
    WORK=$WORK python3 - "$SRC/examples/basin.ctl" "$@" <<'PY'
import os, re, sys
src, out, d0, m0, d1, m1, state = sys.argv[1:8]
text = open(src).read()

def sub(pattern, repl, count=1):
    global text
    text, n = re.subn(pattern, repl, text, count=count)
    assert n == count, (pattern, n)

sub(r"\[model_time\]\n24\n1\n1\n2003\n24\n31\n12\n2005",
    "[model_time]\n24\n%s\n%s\n2003\n24\n%s\n%s\n2003" % (d0, m0, d1, m1))
# Binary grids: the state grids keep every digit.
sub(r"WriteAsciiGrids = 1", "WriteAsciiGrids = 0")
# Input grids by their full names: the state directory is put in front of
# every other name read.
sub(r"\$set \$data = data/", "$set $data = %s/data/" % os.environ["WORK"])
# Held fixed, as no state file carries it: the root depths (the vegetation
# update rescales the usable field capacity in place when they change).
text = re.sub(r"RootDepth = [0-9. ]+;",
              lambda m: "RootDepth = " + " ".join(["0.4"] * (len(m.group(0).split()) - 2)) + ";",
              text)
# The glacier off: its ice, firn and snow storages are in no state file;
# subbasin 5 is then an ordinary subbasin of the soil model.
sub(r"\[standard_grids\]\n8\n", "[standard_grids]\n7\n")
sub(r"\$data//ice_firn.asc ice_firn .*\n", "")
# State written at the last step for the next run to read: the snow
# model's storages, days, age and rates, and the saturation marker of the
# infiltration.
for grid in ["rain_rate", "snow_rate", "snow_age", "snowstorage_liquid", "snow_storage_total",
             "infiltration_saturation"]:
    sub(r"(\n%s\.asc .*\n|\n%s\.asc\n)0 " % (grid, grid), r"\g<1>3 ")
sub(r"(\ndays_snow\.asc .*\n)20 ", r"\g<1>23 ")  # and the yearly sums
if state:
    sub(r"DefaultOutputDirectory = \$out",
        "DefaultOutputDirectory = $out\nInitialStateDirectory = %s" % state)
    # The root zone filling, the soil state grids and the storage content
    # file as the run before left them.
    sub(r"(soil_storage.asc soil_storage 0 0.6 .*\n3 .*\n)0", r"\g<1>1")
    sub(r"0 +# no stored state read at the start", "1  # state grids and file")
    # The snow cover as the run before left it.
    sub(r"0( +# no stored snow state is read)", r"1\1")
    # The canopy water as the run before left it.
    sub(r"0( +# the storages start empty)", r"1\1")
open(out, "w").write(text)
PY
}

# fix_field_capacity FILE MM: the control file FILE with the usable field
# capacity fixed at MM in every cell and step (a variable grid of constant
# value), so that the root zone's water is its relative filling times MM.
fix_field_capacity() {
    python3 - "$1" "$2" <<'PY'
import re, sys
path, mm = sys.argv[1:3]
text = open(path).read()
text, n = re.subn(r"\[variable_grids\]\n(\d+)\n",
                  lambda m: "[variable_grids]\n%d\nnfk.asc available_soil_moisture 0 %s\n0\n0\n"
                  % (int(m.group(1)) + 1, mm), text)
assert n == 1
open(path, "w").write(text)
PY
}

# state_run NAME CONTROL THREADS [STATE]: runs CONTROL in its own directory
# NAME with the data at THREADS threads; the soil part of the storage
# content file of STATE (a run directory) is put where this run reads and
# writes its own (the routing part lies under STATE/out/, where
# InitialStateDirectory points).
state_run() {
    local name=$1 control=$2 threads=$3 state=${4:-}
    mkdir -p "$name/out/data"
    ln -s "$WORK/data" "$name/data"
    cp "$control" "$name/basin.ctl"
    [ -n "$state" ] && cp "$state/soil_state.qmv" "$name/soil_state.qmv"
    (cd "$name" && OMP_NUM_THREADS=$threads run_zelbo run basin.ctl)
    expect_rc "$name/run" 0 || tail -5 "$name/run.out"
}

finish() {
    if [ "$FAILED" = 0 ]; then echo "all checks passed"; fi
    exit "$FAILED"
}
