#!/usr/bin/env bash
# A basin with two meteorological variables: the run follows the dated
# records of their station files from the start date to the end date (or
# to the end of the data) and stops when the variables disagree.
. "$(dirname "$0")/lib.sh"

small_grids

# Three stations, daily records from 30.12.1999 to 5.1.2000 (hour 24 marks
# the end of the day); precipitation has missing values and an additional
# column.
cat >temperature.dat <<'EOF'
daily mean temperature
YY MM DD HH 500 520 540
YY MM DD HH 1050 1250 1450
YY MM DD HH 2050 2250 2350
YY MM DD HH north middle south
1999 12 30 24 -1.5 -2 -2.5
1999 12 31 24 0.5 0 -0.5
2000 1 1 24 1.5 1 0.5
2000 1 2 24 2.5 2 1.5
2000 1 3 24 3.5 3 2.5
2000 1 4 24 4.5 4 3.5
2000 1 5 24 5.5 5 4.5
EOF
cat >precipitation.dat <<'EOF'
daily precipitation
YY MM DD HH source 500 520 540
YY MM DD HH source 1050 1250 1450
YY MM DD HH source 2050 2250 2350
YY MM DD HH source north middle south
99 12 31 24 gauge 0 0 0
2000 1 1 24 gauge 2.5 -10000 3
2000 1 2 24 gauge 0 0 0
2000 1 3 24 gauge 12 10 11
2000 1 4 24 gauge 1 1 1
2000 1 5 24 gauge 0 0.5 0
EOF

# basin.ctl with the model time $1 .. $2 (hour day month year each).
write_control() {
    cat >"$3" <<EOF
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
1

[meteo_data_count]
2

[meteo_names]
temperature
precipitation

[model_time]
$1
$2

$(basin_sections)

[temperature]
1
${TEMPERATURE_FILE:-temperature.dat}
none
temp.asc
2
1.0
temperature.tab 2001
9999
2
0
10000
0
1
-100
-100
100
100
0

[precipitation]
4
${PRECIPITATION_FILE:-precipitation.dat} AdditionalColumns=1
none
prec.asc
2
1.0
precipitation.tab 4001
9999
2
0
10000
0
1
0
0
500
500
0
EOF
    off_modules >>"$3"
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>"$3"
}

# From 1.1.2000 to 3.1.2000: three steps, the last one the end date.
write_control "24
1
1
2000" "24
3
1
2000" basin.ctl
run_zelbo basin basin.ctl
expect_rc basin 0
expect_text basin "file meteoint, compiled at "
expect_text basin "reading station description for temperature from temperature.dat ... (3) Stationen \nlooking for starting date 1.1.2000 for temperature in temperature.dat\n.\n"
expect_text basin "reading station description for precipitation from precipitation.dat ... (3) Stationen \nlooking for starting date 1.1.2000 for precipitation in precipitation.dat\n.\n"
for day in 1 2 3; do
    expect_text basin "         temperature $day.1.2000 24. h \n       precipitation $day.1.2000 24. h \n"
done
expect_no_text basin "4.1.2000 24. h"
# The statistics rows of the three steps are written when the run ends.
expect_text basin "end of simulation reached successfully!\nfree memory ...\nwrite temperature.tab(132 of 262143 buffer-bytes)\nwrite precipitation.tab(132 of 262143 buffer-bytes)\nmeteointerpolators are freed...\n"
expect_text basin "o.k.\n\nthe end.\nexitcode 0\n"
expect_no_text basin "error"
# The result grids are written once per step, stamped with the record date.
for day in 01 02 03; do
    [ -e "temp_200001$day.024" ] || fail "basin: no temperature grid of day $day"
    [ -e "prec_200001$day.024" ] || fail "basin: no precipitation grid of day $day"
done
[ -e temp_20000104.024 ] && fail "basin: a grid behind the end date"
# The statistics table names the zones and the way the variable was made.
python3 - <<'PY' || fail "basin: statistics header"
import sys
lines = open("temperature.tab").read().split("\n")
ok = lines[0] == 'YY\tMM\tDD\tHH\t"3"\t"7"\ttot_average' and lines[1] == (
    "temperature interpolated with idw from temperature.dat, zones from zones.asc, "
    "weighting =  2.0,  maxentf =    10000, control file basin.ctl.$$$, additional columns: 0"
    "_submodel:")
if not ok:
    print(lines[:2])
sys.exit(0 if ok else 1)
PY

# The data end on 5.1.2000, before the end date: the last step is the last record.
write_control "24
1
1
2000" "24
31
1
2000" short.ctl
rm -f temp_2000* prec_2000*
run_zelbo short short.ctl
expect_rc short 0
expect_text short "         temperature 5.1.2000 24. h \n       precipitation 5.1.2000 24. h \n"
expect_no_text short "6.1.2000"
expect_text short "exitcode 0\n"
[ -e temp_20000105.024 ] || fail "short: no grid of the last record"

# A record missing in one variable: the dates of the step differ.
grep -v "^2000 1 3 24" precipitation.dat >gap.dat
PRECIPITATION_FILE=gap.dat write_control "24
1
1
2000" "24
5
1
2000" gap.ctl
run_zelbo gap gap.ctl
expect_rc gap 52
expect_text gap "error in date columns of precipitation\n\nfirst Meteo data set (this is the set from which data is get:\n3.1.2000 24. h\n\nbut in precipitation:\n4.1.2000 24. h\n\n"
expect_text gap "Exception in Modellapplication::run() caught!\nExecption 52 caught at top level!\nProgram aborted with exit code 52\n"
expect_no_text gap "exitcode"

# A start date that one file lacks.
write_control "24
30
12
1999" "24
2
1
2000" early.ctl
run_zelbo early early.ctl
expect_rc early 51
expect_text early "\nfile precipitation.dat dosnt contain date 30.12.1999, hour 24(feof)!\n"

# A row with a value too few stops the run with the file and its line.
sed -e 's/^2000 1 2 24 2.5 2 1.5$/2000 1 2 24 2.5 2/' temperature.dat >short_row.dat
TEMPERATURE_FILE=short_row.dat write_control "24
1
1
2000" "24
3
1
2000" row.ctl
run_zelbo row row.ctl
expect_rc row 49
expect_text row "\nerror in short_row.dat, line 9: 2 of 3 station values found\n"

finish
