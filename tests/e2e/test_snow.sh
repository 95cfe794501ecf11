#!/usr/bin/env bash
# The snow model in daily steps on the small basin, one station for the
# whole basin: four days of snowfall, frost, rain on snow and thaw, by hand;
# the same files at 1 and 8 threads; a melt method of 0 is refused with
# code 70.
. "$(dirname "$0")/lib.sh"

small_grids

# station NAME V1 V2 V3 V4: the values of 1 to 4 January 2000.
station() {
    printf '%s\nYY MM DD HH 520\nYY MM DD HH 1250\nYY MM DD HH 2250\nYY MM DD HH valley\n' "$1"
    local day=1
    shift
    for value in "$@"; do
        printf '2000 1 %d 24 %s\n' "$day" "$value"
        day=$((day + 1))
    done
}
station temperature -3 -1 2 4 >temperature.dat
station precipitation 20 0 5 0 >precipitation.dat

# write_control FILE METHOD
write_control() {
    cat >"$1" <<EOF
$(general_sections temperature precipitation)

[model_time]
24
1
1
2000
24
4
1
2000

$(basin_sections | sed -e '/^\[radiation_correction\]$/{n;n;s/^60$/1440/}')
$(meteo_section temperature temperature.dat temperature.asc)
$(meteo_section precipitation precipitation.dat precipitation.asc)

[snow_model]
1
1440
$2            # melt method
1             # transzone
0.5           # T0R
0             # T0
0.1           # CWH
0.5           # CRFR
3             # C0
2             # C1
1             # C2
0.01          # z0
2             # RMFMIN
2             # RMFMAX
0.4           # ALBsnow_min
0.9           # ALBsnow_max
rain.asc
0
rain.tab 4001
snow.asc
0
snow.tab 4001
days.asc
0
days.tab 4001
age.asc
2
age.tab 2001
albedo.tab 2001
outflow.asc
2
outflow.tab 4001
melt.asc
0
melt.tab 4001
ssnow.asc
2
sliq.asc
2
storage.tab 2001
ssto.asc
3
0
EOF
    off_modules | sed -e '/^\[snow_model\]$/,/^$/d' >>"$1"
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>"$1"
}

write_control basin.ctl 1
grep -c '^\[snow_model\]$' basin.ctl | grep -qx 1 || fail "the control file holds one snow section"
grep -A2 '^\[radiation_correction\]$' basin.ctl | tail -1 | grep -qx 1440 ||
    fail "the radiation correction gives the night temperature of daily steps"

run_apart 1
run_apart 8
expect_rc out1/run 0
expect_rc out8/run 0
expect_text out1/run "file snowmod.cc, compiled at "
expect_text out1/run "          snow_model 4.1.2000 24. h (time of meteo data)\n"
for f in out1/ssnow_* out1/outflow_* out1/*.tab out1/ssto.asc; do
    [ -s "$f" ] || fail "missing output $f"
    cmp -s "$f" "out8/${f#out1/}" || fail "${f#out1/} differs between 1 and 8 threads"
done

# Degree-day method, 3 mm per degree and day, the cover holds 10 % of its
# solid storage as liquid water, the same weather in every cell:
#   1 Jan -3 degC, 20 mm snow: S 20
#   2 Jan -1 degC, dry: S 20, age 1
#   3 Jan 2 degC, 5 mm rain, melt 6: S 14, L 11 -> outflow 9.6, L 1.4, age 2
#   4 Jan 4 degC, dry, melt 12: S 2, L 13.4 -> outflow 13.2, L 0.2, age 3
python3 - <<'PY' || fail "snow storages and outflows by hand"
import sys
def grid(name):
    lines = open("out1/" + name).read().split("\n")
    return [float(v) for l in lines[6:] if l.strip() for v in l.split("\t") if float(v) != -9999]
want = {
    "ssnow_20000101.024": 20, "ssnow_20000102.024": 20, "ssnow_20000103.024": 14,
    "ssnow_20000104.024": 2, "sliq_20000103.024": 1.4, "sliq_20000104.024": 0.2,
    "outflow_20000102.024": 0, "outflow_20000103.024": 9.6, "outflow_20000104.024": 13.2,
    "age_20000101.024": 0, "age_20000102.024": 1, "age_20000104.024": 3, "ssto.asc": 2.2,
}
ok = True
for name, value in sorted(want.items()):
    cells = grid(name)
    if len(cells) != 11 or any(abs(v - value) > 1e-4 for v in cells):
        print(name, cells, "expected", value); ok = False
# The daily sums of the outflow table, zones 3 and 7 and the total.
rows = [l.split("\t") for l in open("out1/outflow.tab").read().splitlines()[3:]]
sums = [[float(v) for v in r[4:]] for r in rows]
if len(sums) != 4 or any(abs(v - w) > 1e-3 for s, w in zip(sums, (0, 0, 9.6, 13.2)) for v in s):
    print("outflow.tab", rows); ok = False
sys.exit(0 if ok else 1)
PY

# A melt method below 1 names no method.
write_control zero.ctl 0
run_zelbo zero zero.ctl
expect_rc zero 70
expect_text zero "error: method for snow melt must be 1 (t-index), 2 (t-index with wind),\n"

finish
