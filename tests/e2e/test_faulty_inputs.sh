#!/usr/bin/env bash
# What a new user meets: faulty variants of the example basin's inputs and
# control file, each ending with its documented code and a message that
# names the cause, or passing with a warning where the run can go on. The
# example is shortened to ten days with the radiation correction off.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" pristine
python3 - "$SRC/examples/basin.ctl" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r"(\[model_time\]\n24\n1\n1\n2003\n)24\n31\n12\n2005", r"\g<1>24\n10\n1\n2003", text)
text = re.sub(r"(\[radiation_correction\]\n)1 ", r"\g<1>0 ", text)
assert "24\n10\n1\n2003" in text and "[radiation_correction]\n0 " in text
open("short.ctl", "w").write(text)
PY

# A dated table for the canal, 1. to 10.1.2003 without 5 January, and one
# that ends on 3 January.
python3 - <<'PY2'
rows = ["2003 1 %d 24 0.5\n" % d for d in range(1, 11)]
open("pristine/canal.txt", "w").write("canal, m3/s\n" + "".join(rows[:4] + rows[5:]))
open("pristine/canal_short.txt", "w").write("canal, m3/s\n" + "".join(rows[:3]))
PY2

# variant NAME: a fresh directory NAME holding the shortened example, its
# data and its output directories; the case edits it there.
variant() {
    mkdir "$1" && cp -r pristine "$1/data" && cp short.ctl "$1/basin.ctl"
    mkdir -p "$1/out/data"
}

# edit FILE PYTHON: rewrites FILE by the Python expression PYTHON over its
# text `t`.
edit() {
    python3 - "$1" "$2" <<'PY'
import sys
path, expr = sys.argv[1], sys.argv[2]
t = open(path).read()
t = eval(expr)
open(path, "w").write(t)
PY
}

# Every station file: the lines of `t` with line 10 (5 January) given
# twice, or lines 10 and 11 swapped, or line 10 left out.
twice='"".join(l + (l if i == 10 else "") for i, l in enumerate(t.splitlines(True), 1))'
swapped='(lambda L: "".join(L[:9] + [L[10], L[9]] + L[11:]))(t.splitlines(True))'
dropped='"".join(l for i, l in enumerate(t.splitlines(True), 1) if i != 10)'
# Three basin cells of row 30 (file line 36), columns 40 to 42, set to nodata.
dem_holes='(lambda L: "".join(L[:35] + ["\t".join(("-9999" if 39 <= k <= 41 else v) for k, v in enumerate(L[35].rstrip("\n").split("\t"))) + "\n"] + L[36:]))(t.splitlines(True))'
# "24 " and 1192 "z" put the "$" of "$data" in column 1196.
symbol_at_1196='t.replace("\n24          # hours between progress lines\n", "\n24 " + "z" * 1192 + "$data\n", 1)'
# 2021 characters once passed; the latitude is line 21 of the control file.
long_line='t.replace("\n47.5        # latitude\n", "\n47.5 " + "x" * 2016 + "\n", 1)'

# check NAME FILES PYTHON CODE TEXT: variant NAME with every file FILES (a
# pattern inside it) rewritten by PYTHON, run; its exit status is CODE (its low 8 bits) and
# its output holds TEXT (and the code in full).
check() {
    local name=$1 files=$2 expr=$3 code=$4 text=$5 f
    variant "$name"
    for f in "$name"/$files; do edit "$f" "$expr"; done
    (cd "$name" && run_zelbo run basin.ctl)
    mv "$name/run.out" "$name.out"
    mv "$name/run.rc" "$name.rc"
    # The exit status is the code's low 8 bits.
    expect_rc "$name" $((code % 256))
    expect_text "$name" "$text"
    if [ "$code" != 0 ]; then expect_text "$name" "Program aborted with exit code $code\n"; fi
}

# The faults of the issue, each with its reproduction, then cases that were
# clear already.
check dem_holes data/elevation.asc "$dem_holes" 25 \
    "elevation model data/elevation.asc: 3 basin cells hold no elevation (nodata), the first at row 30, column 40\n"
check station_nan data/temperature.dat 't.replace("3503350.0", "nan", 1)' 49 \
    "error in data/temperature.dat, line 3: x coordinate of station 2 (column 6) is not a finite number: nan\n"
check altitude_inf data/precipitation.dat 't.replace("1182.2", "inf", 1)' 49 \
    "error in data/precipitation.dat, line 2: altitude of station 3 (column 7) is not a finite number: inf\n"
check twice 'data/*.dat' "$twice" 52 \
    "error in data/temperature.dat, line 11: the record of 5.1.2003 24 h is not later than the record before it, of 5.1.2003 24 h"
check swapped 'data/*.dat' "$swapped" 52 \
    "error in data/temperature.dat, line 11: the record of 5.1.2003 24 h is not later than the record before it, of 6.1.2003 24 h"
check gap 'data/*.dat' "$dropped" 0 \
    "WARNING: data/temperature.dat has no record between 4.1.2003 24 h and 6.1.2003 24 h: they are 48 hours apart, the other records of the file 24 hours;"
check nodir basin.ctl 't.replace("\ntemperature.asc\n", "\nmonthly/temperature.asc\n", 1)' 26 \
    "error creating out/monthly/temperature.asc (output grid temperature): the directory out/monthly does not exist"
check nostate basin.ctl 't.replace("\nsoil_state.qmv", "\n$out//states/soil_state.qmv", 1)' 61 \
    "error creating out/states/soil_state.qmv (storage content file of the soil model): the directory out/states does not exist"
check meteo_count basin.ctl 't.replace("[meteo_data_count]\n5\n", "[meteo_data_count]\n2000000000\n", 1)' 17 \
    "error in control file, [meteo_data_count]: the number of meteorological variables 2000000000 is more than 997"
check output_list basin.ctl 't.replace("[output_list]\n2\n", "[output_list]\n1000000000\n", 1)' 17 \
    "error in control file, [output_list]: the number of subbasins 1000000000 is more than 16000"
check symbol_at_1196 basin.ctl "$symbol_at_1196" 0 "end of simulation reached successfully!"
check long_line basin.ctl "$long_line" 17 \
    "line 21 is longer than 1200 characters after the substitution of symbols"
check truncated data/landuse.asc 't[: len(t) // 2]' 22 \
    "error reading grid data/landuse.asc in ASCII-Format in row"
check geometry data/soil.asc 't.replace("cellsize\t100", "cellsize\t50", 1)' 24 \
    "data/soil.asc has not the specified grid measures (in defaults)!\n"
check short_station data/wind_speed.dat '"".join(t.splitlines(True)[:3])' 49 \
    "error in meteorological station file data/wind_speed.dat: the file ends in line 3, inside its header"
# Routing, its lake and its canal: a lake initialisation method other than
# 1 or 2; interception without the potentials of evapotranspiration, and
# evapotranspiration without the root-zone filling; an internal inflow that no
# abstraction feeds; the canal taken from a dated table (and brought in as an
# external inflow) whose rows miss a day or end before the run.
check lake_init basin.ctl 't.replace("\n2                       # the elevation model", "\n3 # the elevation model", 1)' 211 \
    "Error in initialization method for [lake_model].\nAllowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
check interception_no_et basin.ctl 't.replace("[evapotranspiration]\n1\n", "[evapotranspiration]\n0\n", 1)' 33 \
    "pot_transpiration0 not found in memory,\nThese data are needed within interception_model"
check et_no_soil_storage basin.ctl '__import__("re").sub(r"soil_storage.asc soil_storage 0 0.6 .*\n.*\n0\n", "", t.replace("[variable_grids]\n3\n", "[variable_grids]\n2\n", 1), count=1)' 33 \
    "soil_storage not found in memory,\nThese data are needed within evapotranspiration"
from_file='t.replace("AL 1 = intern 0.2 0.3 1.5 m3/s", "AL 1 = from_file input_file = data/canal.txt column = 0 output_file = canal.tab", 1)'
check unfed_inflow basin.ctl "$from_file" 302 \
    "in routing description 2 for TG 4:\nInternal Inflow ZL 1 has no conenction to an internal abstraction.\nthis is not allowed\n"
from_table="$from_file"'.replace("ZL 1 = intern (", "ZL 1 = extern data/canal.txt 2 5 (", 1)'
check canal_gap basin.ctl "$from_table" 36 \
    "error comparing dates in data/canal.txt:\n     read: 2003.1.6, 24. h,\nshould be: 2003.1.5, 24. h.\n"
check canal_end basin.ctl "$from_table"'.replace("data/canal.txt", "data/canal_short.txt")' 35 \
    "reached end of file!\n"
expect_text canal_end "error reading from data/canal_short.txt"

# What the table does not say: one warning for each of the five files with
# the gap; no step of a run refused at set-up; no false undefined symbol.
n=$(grep -c "has no record between" gap.out)
[ "$n" = 5 ] || fail "gap: $n warnings, expected one for each of the 5 files"
expect_no_text nodir "         temperature 1.1.2003 24. h "
expect_no_text nostate "         temperature 1.1.2003 24. h "
expect_no_text symbol_at_1196 "undefied symbol"

# --- an error after the first step writes what is buffered ---

# The duplicate of 5 January ends the run after five steps: every table
# holds its three header lines and the five daily rows.
for table in temperature precipitation wind_speed air_humidity global_radiation; do
    rows=$(wc -l <"twice/out/$table.tab")
    [ "$rows" = 8 ] || fail "twice: $table.tab has $rows lines, expected 3 + 5"
done
tail -1 twice/out/temperature.tab | grep -q $'^2003\t 1\t 5\t24\t' ||
    fail "twice: the last row of temperature.tab is not that of 5.1.2003: $(tail -1 twice/out/temperature.tab)"
expect_text twice "writing the statistics rows of the steps done so far ...\n"

finish
