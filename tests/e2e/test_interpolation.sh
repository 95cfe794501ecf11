#!/usr/bin/env bash
# A small basin with temperature (inverse distance) and precipitation
# (nearest station) stations runs through all its records: the result grids
# written by their write codes and the statistics tables hold the values
# worked out from the station records, the same at 1 and at 8 threads.
. "$(dirname "$0")/lib.sh"

small_grids

# Three stations; day 2 lacks one value, day 3 has one value everywhere.
stations() {
    printf '%s\nYY MM DD HH 500 520 540\nYY MM DD HH 1000 1400 1200\n' "$1"
    printf 'YY MM DD HH 2000 2300 2200\nYY MM DD HH a b c\n'
    printf '2000 1 1 24 %s\n2000 1 2 24 %s\n2000 1 3 24 %s\n' "$2" "$3" "$4"
}
stations "daily mean temperature" "0 10 5" "1 2 -10000" "4 4 4" >temperature.dat
stations "daily precipitation" "2 6 0" "1 -10000 3" "0 0 0" >precipitation.dat

cat >basin.ctl <<EOF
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
24
1
1
2000
24
3
1
2000

$(basin_sections)

[temperature]
1
temperature.dat
none
temp.asc
2
1.0
temperature.tab 2001
9999
1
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
precipitation.dat
none
prec.asc
12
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
off_modules >>basin.ctl
printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>basin.ctl

for threads in 1 8; do
    run_dir "t$threads" zones.asc dem.asc landuse.asc temperature.dat precipitation.dat basin.ctl
    (cd "t$threads" && OMP_NUM_THREADS=$threads run_zelbo basin basin.ctl)
    expect_rc "t$threads/basin" 0
    expect_no_text "t$threads/basin" "error"
done

# Every output file is the same, byte for byte, at 1 and at 8 threads.
for f in t1/temp_2000010?.024 t1/prec_2000010?.024 t1/prec.sum t1/temperature.tab \
    t1/precipitation.tab; do
    [ -e "$f" ] || fail "no output $f"
    cmp -s "$f" "t8/${f#t1/}" || fail "$f differs between 1 and 8 threads"
done

cd t1
python3 - <<'PY' || fail "values differ from the station records"
import math, sys

zones = [[None, None, 7, 7, None], [None, 7, 7, 3, 3], [7, 7, 3, 3, None], [None, None, None, 3, None]]
stations = [(1000, 2000), (1400, 2300), (1200, 2200)]
temperature = [[0, 10, 5], [1, 2, None], [4, 4, 4]]
precipitation = [[2, 6, 0], [1, None, 3], [0, 0, 0]]
ok = True

def corner(r, c):
    return 1000 + 100 * c, 2000 + 100 * (3 - r)

def idw(values, x, y):
    # weight 1: 1/d within 10000, a station at the cell counts at distance 1
    s = t = 0.0
    for (sx, sy), v in zip(stations, values):
        if v is None:
            continue
        d = math.hypot(sx - x, sy - y) or 1.0
        s += 1 / d
        t += v / d
    return t / s

def nearest(values, x, y):
    best, value = 1e20, None
    for (sx, sy), v in zip(stations, values):
        if v is not None and (sx - x) ** 2 + (sy - y) ** 2 <= best:
            best, value = (sx - x) ** 2 + (sy - y) ** 2, v
    return value

def grid(name):
    lines = open(name).read().split("\n")
    return [[float(v) for v in line.split()] for line in lines[6:10]]

def check(what, got, want, tolerance=1e-4):
    global ok
    if abs(got - want) > tolerance * max(1.0, abs(want)):
        print(what, got, "expected", want)
        ok = False

sums = [[0.0] * 5 for _ in range(4)]
rows = {}
for name in ("temperature.tab", "precipitation.tab"):
    rows[name] = [line.split("\t") for line in open(name).read().split("\n")[3:] if line]
for day in range(3):
    t = grid("temp_2000010%d.024" % (day + 1))
    p = grid("prec_2000010%d.024" % (day + 1))
    means = {}
    for r in range(4):
        for c in range(5):
            x, y = corner(r, c)
            if zones[r][c] is None:
                check("temperature outside", t[r][c], -9999)
                check("precipitation outside", p[r][c], -9999)
                continue
            # day 3: every station the same, taken as it is
            want_t = 4.0 if day == 2 else idw(temperature[day], x, y)
            want_p = nearest(precipitation[day], x, y)
            check("temperature day %d cell %d,%d" % (day + 1, r + 1, c + 1), t[r][c], want_t)
            check("precipitation day %d cell %d,%d" % (day + 1, r + 1, c + 1), p[r][c], want_p)
            sums[r][c] += want_p
            means.setdefault(zones[r][c], []).append((want_t, want_p))
    for name, k in (("temperature.tab", 0), ("precipitation.tab", 1)):
        row = rows[name][day]
        if [int(v) for v in row[:4]] != [2000, 1, day + 1, 24]:
            print(name, "date", row[:4])
            ok = False
        zone3 = sum(v[k] for v in means[3]) / 5
        zone7 = sum(v[k] for v in means[7]) / 6
        # three decimals in the tables
        check(name + " zone 3 day %d" % (day + 1), float(row[4]), zone3, 6e-4)
        check(name + " zone 7 day %d" % (day + 1), float(row[5]), zone7, 6e-4)
        check(name + " total day %d" % (day + 1), float(row[6]), zone3 * 5 / 11 + zone7 * 6 / 11,
              6e-4)
s = grid("prec.sum")
for r in range(4):
    for c in range(5):
        if zones[r][c] is not None:
            check("precipitation sum cell %d,%d" % (r + 1, c + 1), s[r][c], sums[r][c])
sys.exit(0 if ok else 1)
PY
cd ..

finish
