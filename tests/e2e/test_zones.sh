#!/usr/bin/env bash
# A small basin: the zone grid, the elevation model, a standard and a
# variable grid; the set-up writes every derived grid once under its name.
. "$(dirname "$0")/lib.sh"

# The small basin: two zones (7 and 3) on 4 x 5 cells of 100 m with nodata
# holes at the edges, a plane rising east at 0.1 (dem.asc), land use 5
# (landuse.asc); the zone grid lies in a directory whose name holds a dot and
# has no extension of its own.
small_grids
mkdir run.v2
mv zones.asc run.v2/zones

cat >basin.ctl <<'EOF'
[output_interval]
24
0
0
60
WriteAsciiGrids = 0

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
2000
24
2
1
2000

[zone_grid]
run.v2/zones

[elevation_model]
dem.asc

[standard_grids]
1
landuse.asc landuse 0

[variable_grids]
2
state.grd state 0 0.25
1
0
albedo.grd albedo 0 0.2
0
0

[radiation_correction]
1
60
3           # neither shadow nor temperature correction
tkorr.grd
0
1
exkorr.grd
0
shadow.grd
0
1
1

[region_transition_distance]
500

[landuse_table]
1
5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1

[soil_table]
0

[substance_transport]
0
EOF
# The process modules stay switched off.
off_modules >>basin.ctl
printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>basin.ctl

run_zelbo basin basin.ctl
expect_rc basin 0
expect_text basin "ranking zones from run.v2/zones for defaults\n"
expect_text basin "Checking cell sizes for variable Cells...\n"
expect_text basin "calculating the lokal topography (aspect, slope ...).. \n"
expect_no_text basin "error"

# Every derived grid under its name; each value checked against the basin:
# cell sizes 100, relative area 1, lower-left corners, slope atan(0.1) and
# aspect 270 (facing west) in the basin cells, nodata elsewhere.
python3 - <<'PY' || fail "derived grids differ"
import math, struct, sys
zones = [[None, None, 7, 7, None], [None, 7, 7, 3, 3], [7, 7, 3, 3, None], [None, None, None, 3, None]]
slope = math.degrees(math.atan(0.1))
def basin(r, c):
    return zones[r][c] is not None
expected = {
    "run.v2/zones.$csx": lambda r, c: 100.0,
    "run.v2/zones.$csy": lambda r, c: 100.0,
    "run.v2/zones.$rca": lambda r, c: 1.0,
    "run.v2/zones.$cx": lambda r, c: 1000.0 + 100.0 * c,
    "run.v2/zones.$cy": lambda r, c: 2000.0 + 100.0 * (3 - r),
    "dem.$sl": lambda r, c: slope,
    "dem.$ex": lambda r, c: 270.0,
    "state.grd": lambda r, c: 0.25,
}
ok = True
for name, value in expected.items():
    try:
        data = open(name, "rb").read()
    except OSError:
        print("missing", name); ok = False; continue
    v = struct.unpack("<%df" % (len(data) // 4), data)
    if v[:6] != (5.0, 4.0, 1000.0, 2000.0, 100.0, -9999.0) or len(v) != 12 + 20:
        print("bad header or size", name, v[:6]); ok = False; continue
    for r in range(4):
        for c in range(5):
            got = v[12 + 5 * r + c]
            # slope and aspect cover the whole elevation model
            inside = basin(r, c) or name.startswith("dem.")
            want = value(r, c) if inside else -9999.0
            if abs(got - want) > 1e-3:
                print(name, r + 1, c + 1, got, want); ok = False
sys.exit(0 if ok else 1)
PY
[ -e "run.v2/zones.\$csx" ] || fail "no cell-size grid beside the zone grid"
ls run.v2 | grep -q '^zones\.\$' || fail "derived names cut at the directory's dot"
ls | grep -q '^run\.\$' && fail "a derived grid was named after the directory"

# Without radiation correction there is no slope or aspect.
sed -e '/^\[radiation_correction\]$/{n;s/^1$/0/}' basin.ctl >flat.ctl
rm -f 'dem.$sl' 'dem.$ex'
run_zelbo flat flat.ctl
expect_rc flat 0
[ -e 'dem.$sl' ] && fail "flat: slope written with the radiation correction off"
[ -e 'dem.$ex' ] && fail "flat: aspect written with the radiation correction off"

# A zone grid whose nodata value lies above a zone code is refused.
sed -e 's/-9999/5/g' run.v2/zones >run.v2/badzones
sed -e 's#^run.v2/zones$#run.v2/badzones#' basin.ctl >bad.ctl
run_zelbo bad bad.ctl
expect_rc bad 3
expect_text bad "the nodata value 5 of the zone grid run.v2/badzones is not below every zone code"

# A damaged zone-grid header is refused before anything is allocated.
sed -e 's/^ncols 5$/ncols 0/' run.v2/zones >run.v2/nocols
sed -e 's#^run.v2/zones$#run.v2/nocols#' basin.ctl >nocols.ctl
run_zelbo nocols nocols.ctl
expect_rc nocols 22
expect_text nocols "error reading run.v2/nocols: number of columns 0 is not between 1 and 1000000"

finish
