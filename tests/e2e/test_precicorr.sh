#!/usr/bin/env bash
# The precipitation correction of the station values in a run with the
# regional superposition off: precipitation, temperature and wind by the
# nearest station; the precipitation grid holds the corrected value of its
# nearest station, the same at 1 and at 8 threads, and the uncorrected one
# with the correction switched off.
. "$(dirname "$0")/lib.sh"

small_grids

# Stations a (1000, 2000), b (1400, 2300), c (1200, 2200); two days.
stations() {
    printf '%s\nYY MM DD HH 500 520 540\nYY MM DD HH 1000 1400 1200\n' "$1"
    printf 'YY MM DD HH 2000 2300 2200\nYY MM DD HH a b c\n'
    printf '2000 1 1 24 %s\n2000 1 2 24 %s\n' "$2" "$3"
}
stations "precipitation" "2 6 0" "1 -10000 3" >precipitation.dat
stations "temperature" "5 -2 3" "1 1 1" >temperature.dat
stations "wind speed" "4 2 1" "0 0 0" >wind_speed.dat

# variable NAME GRID: the section of a nearest-station variable.
variable() {
    printf '\n[%s]\n4\n%s.dat\nnone\n%s\n%s\n1.0\nnone 0\n9999\n2\n0\n100000\n0\n1\n' \
        "$1" "$1" "$2" "$3"
    printf -- '-100\n-100\n1000\n1000\n0\n'
}

# control DO_IT: the control file with the correction on (1) or off (0).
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
1

[meteo_data_count]
3

[meteo_names]
precipitation
temperature
wind_speed

[model_time]
24
1
1
2000
24
2
1
2000

$(basin_sections)

[precipitation_correction]
$1
0       # limit temperature
1.05    # rain: constant
0.01    # rain: per m/s
1.2     # snow: constant
0.05    # snow: per m/s
EOF
    variable precipitation prec.asc 2
    variable temperature temp.asc 0
    variable wind_speed wind.asc 0
    off_modules
}

for run in on1 on8 off; do
    run_dir "$run" ./*.asc ./*.dat
    switch=1 threads=${run#on}
    [ "$run" = off ] && switch=0 threads=1
    (cd "$run" && control "$switch" >basin.ctl && OMP_NUM_THREADS=$threads run_zelbo run basin.ctl)
    expect_rc "$run/run" 0
    expect_no_text "$run/run" "error"
done
for f in prec_20000101.024 prec_20000102.024; do
    cmp -s "on1/$f" "on8/$f" || fail "$f differs between 1 and 8 threads"
done

python3 - <<'PY' || fail "precipitation differs from the corrected station values"
zones = [[None, None, 7, 7, None], [None, 7, 7, 3, 3], [7, 7, 3, 3, None], [None, None, None, 3, None]]
stations = [(1000, 2000), (1400, 2300), (1200, 2200)]
# Day 1: a rain (5 degrees, wind 4), b snow (-2, wind 2), c rain (3, wind 1);
# day 2: rain without wind everywhere, b missing.
corrected = [[2 * (0.01 * 4 + 1.05), 6 * (0.05 * 2 + 1.2), 0], [1 * 1.05, None, 3 * 1.05]]
measured = [[2, 6, 0], [1, None, 3]]
ok = True

def nearest(values, x, y):
    best, value = 1e20, None
    for (sx, sy), v in zip(stations, values):
        if v is not None and (sx - x) ** 2 + (sy - y) ** 2 <= best:
            best, value = (sx - x) ** 2 + (sy - y) ** 2, v
    return value

for run, values in (("on1", corrected), ("off", measured)):
    for day in range(2):
        lines = open("%s/prec_2000010%d.024" % (run, day + 1)).read().split("\n")[6:10]
        got = [[float(v) for v in line.split()] for line in lines]
        for r in range(4):
            for c in range(5):
                want = -9999 if zones[r][c] is None else nearest(
                    values[day], 1000 + 100 * c, 2000 + 100 * (3 - r))
                if abs(got[r][c] - want) > 1e-4 * max(1.0, abs(want)):
                    print(run, "day", day + 1, "cell", r + 1, c + 1, got[r][c], "expected", want)
                    ok = False
raise SystemExit(0 if ok else 1)
PY

finish
