#!/usr/bin/env bash
# The glacier, the lake and permafrost in the example basin over a summer:
# the same files at 1 and 8 threads; the glacier subbasin's runoff is the
# snow model's glacier runoff in the soil model's table; the lake cells hold
# no soil water and collect the water reaching them as ponding storage, from
# which they evaporate; under
# permafrost the thaw depth follows the snow-free days and the usable field
# capacity does not drift (the vegetation's root depth is left alone).
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
# summer.ctl: 1 May to 31 August 2003, the lake's ponding storage written at
# the last step, the snow cover's outflow, the ice melt, the water reaching
# the ground and the real evapotranspiration summed over the run. permafrost.ctl: 1 April to 30 September 2003, permafrost on
# every cell (thaw coefficient 0.05 m per root of a day, frozen at the
# start, refrozen after 10 days of snow above 5 mm), root depths that do not
# change, and a usable field capacity of 100 mm, both written at the last
# step; plain.ctl: the same without permafrost.
python3 - "$SRC/examples/basin.ctl" <<'PY'
import re, sys
base = open(sys.argv[1]).read()

def period(text, d0, m0, d1, m1):
    text, n = re.subn(r"(\[model_time\]\n)24\n1\n1\n2003\n24\n31\n12\n2005",
                      r"\g<1>24\n%d\n%d\n2003\n24\n%d\n%d\n2003" % (d0, m0, d1, m1), text)
    assert n == 1
    return text

summer = period(base, 1, 5, 31, 8)
# The soil model's lake alone: without the routing lake nothing but the
# soil model changes the ponding storage.
summer, n = re.subn(r"\n  SP 1 \([^\n]*", "", summer)
assert n == 1
summer, n = re.subn(r"(ponding_storage_top 0 0 .*\n)0 ", r"\g<1>3 ", summer)
assert n == 1
summer, n = re.subn(r"((snowcover_outflow|melt_from_ice|throughfall|etr).asc .*\n)20 ",
                    r"\g<1>10 ", summer)
assert n == 4
open("summer.ctl", "w").write(summer)

plain = period(base, 1, 4, 30, 9)
plain = re.sub(r"RootDepth = [0-9. ]+;",
               lambda m: "RootDepth = " + " ".join(["0.4"] * (len(m.group(0).split()) - 2)) + ";",
               plain)
grids = ["nfk.asc available_soil_moisture 0 100\n3\n0\n"]
plain, n = re.subn(r"\[variable_grids\]\n(\d+)\n",
                   lambda m: "[variable_grids]\n%d\n%s" % (int(m.group(1)) + 1, grids[0]), plain)
assert n == 1
open("plain.ctl", "w").write(plain)
grids = ["thaw_coeff.asc ThawCoeffPermaFrost 0 0.05\n0\n0\n",
         "thaw_depth.asc PermafrostThawDepth 0 0\n3\n0\n",
         "snow_free.asc SnowFreeDaysGrid 0 0\n3\n0\n"]
permafrost, n = re.subn(r"\[variable_grids\]\n(\d+)\n",
                        lambda m: "[variable_grids]\n%d\n%s" % (int(m.group(1)) + 3, "".join(grids)),
                        plain)
assert n == 1
permafrost += "\n[permafrost]\n1\n10\n5\nthaw_depth.tab 2001\n"
open("permafrost.ctl", "w").write(permafrost)
PY

# run NAME CONTROL THREADS: runs in its own directory NAME with the data.
run() {
    mkdir -p "$1/out/data"
    ln -s "$WORK/data" "$1/data"
    cp "$2" "$1/basin.ctl"
    (cd "$1" && OMP_NUM_THREADS=$3 run_zelbo run basin.ctl)
    expect_rc "$1/run" 0 || tail -5 "$1/run.out"
}
run one summer.ctl 1
run eight summer.ctl 8
run plain plain.ctl 2
run permafrost permafrost.ctl 2

for f in glacier_runoff.tab ice_melt.tab firn_melt.tab Qg.tab data/ponding.asc \
    melt_from_ice.sum soil_storage.asc; do
    [ -s "one/out/$f" ] || fail "missing output $f"
done
diff -r one/out eight/out >/dev/null || fail "outputs differ between 1 and 8 threads"
expect_no_text one/run "WARNING --> no LAKE-grid was found in soil_model"

python3 - <<'PY' || fail "glacier runoff and lake cells"
import sys
ok = True
def table(name):
    return [l.split("\t") for l in open("one/out/" + name).read().splitlines()[3:]]
# The soil model reports the glacier subbasin 5 with the snow model's
# runoff (tables of precision 5 and 4); the glacier runoff table holds no
# other subbasin.
glacier, qg = table("glacier_runoff.tab"), table("Qg.tab")
if len(glacier) != 123 or len(qg) != 123:
    print("rows", len(glacier), len(qg)); ok = False
for g, q in zip(glacier, qg):
    if g[:4] != q[:4] or abs(float(g[8]) - float(q[8])) > 1e-4:
        print("glacier runoff", g, q); ok = False
    if any(float(v) != 0 for v in g[4:8]):
        print("runoff outside the glacier", g); ok = False
july = [float(g[8]) for g in glacier if g[1].strip() == "7"]
if not min(july) > 1:
    print("little glacier runoff in July", july); ok = False

def grid(name):
    lines = open("one/" + name).read().split("\n")
    return [[float(v) for v in l.split()] for l in lines[6:] if l.strip()]
lake = grid("data/lake_codes.asc")
start, end = grid("data/ponding.asc"), grid("out/data/ponding.asc")
# The water reaching the ground, less what the layer transpired from the
# pond (the lake's open-water evaporation).
inflow = grid("out/throughfall.sum")
transpired = grid("out/etr_Layer_1.sum")
cells = [(r, c) for r, row in enumerate(lake) for c, v in enumerate(row) if v == 1]
if len(cells) != 9:
    print("lake cells", cells); ok = False
for r, row in enumerate(lake):
    for c, code in enumerate(row):
        if code == 1:
            # All the water that reached the cell since 1 May and did not
            # evaporate from it is ponding water.
            gained = inflow[r][c] - transpired[r][c]
            if abs(end[r][c] - start[r][c] - gained) > 0.2 or not inflow[r][c] > 100 \
                    or not transpired[r][c] > 10:
                print("ponding", r, c, start[r][c], end[r][c], inflow[r][c], transpired[r][c])
                ok = False
        elif end[r][c] != start[r][c]:
            print("ponding outside the lake", r, c, end[r][c]); ok = False
for name, value in (("soil_storage.asc", 1), ("saturation_deficit.asc", 0),
                    ("unsaturated_zone.asc", 0), ("interflow_storage.asc", 0)):
    g = grid("out/" + name)
    if any(g[r][c] != value for r, c in cells):
        print(name, [g[r][c] for r, c in cells]); ok = False
sys.exit(0 if ok else 1)
PY

python3 - <<'PY' || fail "permafrost thaw depth and usable field capacity"
import math, sys
ok = True
def grid(run, name):
    lines = open(run + "/out/" + name).read().split("\n")
    return [[float(v) for v in l.split()] for l in lines[6:] if l.strip()]
# The root depths do not change, so nothing rescales the capacity of 100 mm.
for run in ("permafrost", "plain"):
    cells = [v for row in grid(run, "nfk.asc") for v in row if v != -9999]
    if len(cells) != 4174 or any(v != 100 for v in cells):
        print(run, "nfk", sorted(set(cells))[:5], len(cells)); ok = False
# D = 0.05 sqrt(F) in every cell (0 where the ground froze again), thawed
# below the roots of 0.4 m somewhere.
depth, free = grid("permafrost", "thaw_depth.asc"), grid("permafrost", "snow_free.asc")
deepest = 0
for drow, frow in zip(depth, free):
    for d, f in zip(drow, frow):
        if d == -9999:
            continue
        if abs(d - 0.05 * math.sqrt(f)) > 1e-5 * max(1, d):
            print("thaw depth", d, "after", f, "snow-free days"); ok = False
            break
        deepest = max(deepest, d)
if not 0.4 < deepest < 0.05 * math.sqrt(184) + 1e-6:
    print("deepest thaw", deepest); ok = False
sys.exit(0 if ok else 1)
PY
# The soil model takes the thawed depth: its deficits differ from the run
# without permafrost.
cmp -s permafrost/out/SD.tab plain/out/SD.tab && fail "permafrost leaves the soil model alone"
[ -s permafrost/out/thaw_depth.tab ] || fail "no thaw-depth table"

finish
