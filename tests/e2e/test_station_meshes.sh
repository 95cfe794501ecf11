#!/usr/bin/env bash
# A small basin whose temperature follows the elevation regression fitted to
# the stations of every step and whose precipitation is splined over a 3 x 3
# station mesh: the result grids hold the values worked out from the station
# records, the same at 1 and at 8 threads.
. "$(dirname "$0")/lib.sh"

small_grids

# Temperature: two stations below the lower inversion height 1000 and two
# above the height where the lines meet, so that every station lies on the
# band of its altitude. Day 1: 12 - 0.005 z below, -2 + 0.005 z above
# (meeting at 1400); day 2: 10 - 0.004 z and 1 + 0.002 z (meeting at 1500).
cat >temperature.dat <<'DATA'
temperature
YY MM DD HH 400 800 1600 2000
YY MM DD HH 1000 1400 1000 1400
YY MM DD HH 2000 2000 2300 2300
YY MM DD HH a b c d
2000 1 1 24 10 8 6 8
2000 1 2 24 8.4 6.8 4.2 5
DATA

# Precipitation: a mesh of stations 200 m apart, listed out of order, with
# values 1 + 0.01 (x - 1000) + 0.005 (y - 2000); day 2 none anywhere.
python3 - >precipitation.dat <<'PY'
at = [(1200, 2200), (1000, 2400), (1400, 2000), (1000, 2000), (1400, 2400), (1200, 2000),
      (1000, 2200), (1400, 2200), (1200, 2400)]
print("precipitation")
print("YY MM DD HH" + " 500" * len(at))
print("YY MM DD HH" + "".join(" %d" % x for x, _ in at))
print("YY MM DD HH" + "".join(" %d" % y for _, y in at))
print("YY MM DD HH" + "".join(" s%d" % (k + 1) for k in range(len(at))))
print("2000 1 1 24" + "".join(" %g" % (1 + 0.01 * (x - 1000) + 0.005 * (y - 2000)) for x, y in at))
print("2000 1 2 24" + " 0" * len(at))
PY

cat >basin.ctl <<CONTROL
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
2
1
2000

$(basin_sections)

[temperature]
10
temperature.dat
1000 2000 100 0 50
temp.asc
2
1.0
none 0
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
7
precipitation.dat
none
prec.asc
2
1.0
none 0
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
CONTROL
off_modules >>basin.ctl
printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>basin.ctl

for threads in 1 8; do
    run_dir "t$threads" zones.asc dem.asc landuse.asc temperature.dat precipitation.dat basin.ctl
    (cd "t$threads" && OMP_NUM_THREADS=$threads run_zelbo basin basin.ctl)
    expect_rc "t$threads/basin" 0
    expect_no_text "t$threads/basin" "error"
done
expect_text t1/basin "avg. horizontal distance: 200 m\navg. vertical   distance: 200 m\n"

for f in t1/temp_2000010?.024 t1/prec_2000010?.024; do
    [ -e "$f" ] || fail "no output $f"
    cmp -s "$f" "t8/${f#t1/}" || fail "$f differs between 1 and 8 threads"
done

cd t1
python3 - <<'PY' || fail "values differ from the station records"
import sys

zones = [[None, None, 7, 7, None], [None, 7, 7, 3, 3], [7, 7, 3, 3, None], [None, None, None, 3, None]]
ok = True

def corner(r, c):
    return 1000 + 100 * c, 2000 + 100 * (3 - r)

def grid(name):
    lines = open(name).read().split("\n")
    return [[float(v) for v in line.split()] for line in lines[6:10]]

def check(what, got, want, tolerance=1e-4):
    global ok
    if abs(got - want) > tolerance * max(1.0, abs(want)):
        print(what, got, "expected", want)
        ok = False

def field(x, y):
    return 1 + 0.01 * (x - 1000) + 0.005 * (y - 2000)

mesh = [(x, y) for x in (1000, 1200, 1400) for y in (2000, 2200, 2400)]

def idw(x, y):
    # weight 2 from squared distances; a station at the cell counts at 1
    s = t = 0.0
    for sx, sy in mesh:
        q = (sx - x) ** 2 + (sy - y) ** 2 or 1.0
        s += 1 / q
        t += field(sx, sy) / q
    return t / s

lower = [lambda z: 12 - 0.005 * z, lambda z: 10 - 0.004 * z]
for day in range(2):
    t = grid("temp_2000010%d.024" % (day + 1))
    p = grid("prec_2000010%d.024" % (day + 1))
    for r in range(4):
        for c in range(5):
            if zones[r][c] is None:
                check("outside", t[r][c], -9999)
                check("outside", p[r][c], -9999)
                continue
            x, y = corner(r, c)
            z = 500 + 10 * c
            where = "day %d cell %d,%d" % (day + 1, r + 1, c + 1)
            # the lower line at the cell's elevation; the residuals are all
            # equal, so the plane is flat
            check("temperature " + where, t[r][c], lower[day](z))
            # the natural splines reproduce the linear field; the last mesh
            # column (x = 1400) lies on the last node of its row splines and
            # takes the inverse distance value
            want = (field(x, y) if x < 1400 else idw(x, y)) if day == 0 else 0.0
            check("precipitation " + where, p[r][c], want)
sys.exit(0 if ok else 1)
PY
cd ..

finish
