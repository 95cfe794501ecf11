#!/usr/bin/env bash
# Potential evapotranspiration after Penman-Monteith in hourly steps of a
# summer day on the small basin: a grid per step and layer and a statistics
# row per step, the same at 1 and 8 threads, nothing at night without wind
# and humidity deficit but the long-wave loss, more by day than by night;
# a step longer than a day and HAMON in hourly steps end the run with code
# 44.
. "$(dirname "$0")/lib.sh"

small_grids

# One station: 18 C, 2 m/s, 60 % humidity all day; global radiation a
# cosine around noon (0 from 19 to 5 h).
python3 - <<'PY'
import math
for name, value in (("temperature", 18), ("wind", 2), ("humidity", 0.6), ("radiation", None)):
    with open(name + ".dat", "w") as f:
        f.write("%s\nYY MM DD HH 520\nYY MM DD HH 1250\nYY MM DD HH 2250\nYY MM DD HH valley\n"
                % name)
        for hour in range(1, 25):
            v = value if value is not None else round(
                max(0, 800 * math.cos((hour - 0.5 - 12) / 14 * math.pi)), 1)
            f.write("2000 6 21 %d %s\n" % (hour, v))
PY

# write_control FILE MINUTES METHOD
write_control() {
    cat >"$1" <<EOF
$(general_sections temperature wind_speed air_humidity global_radiation)

[model_time]
1
21
6
2000
24
21
6
2000

$(basin_sections | sed -e '/^\[variable_grids\]$/,/^$/d')

[variable_grids]
3
albedo.grd albedo 0 0.2
0
0
storage.grd soil_storage 0 0.5
0
0
capacity.grd available_soil_moisture 0 100
0
0

$(meteo_section temperature temperature.dat temp.asc)
$(meteo_section wind_speed wind.dat wind.asc)
$(meteo_section air_humidity humidity.dat humidity.asc)
$(meteo_section global_radiation radiation.dat radiation.asc 10000)

[evapotranspiration]
1
$2
$3
1 1 1.1 1.2 1.3 1.4 1.4 1.3 1.2 1.1 1 1
0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22
1
etp.asc
2
etp.tab 2001
etr.asc
0
etr.tab 0
evap.asc
2
evap.tab 0
evar.asc
0
evar.tab 0
esnow.asc
0
esnow.tab 0
eip.asc
0
eip.tab 0
rgex.tab 2001
0.25 0.45 0.2 0.1
0.072 -0.808 1.749 -0.239
0.7 0.05
5000
5 6 7 8 9 10 10 10 9 8 6 5
0.6 0.1
EOF
    off_modules | sed -e '/^\[evapotranspiration\]$/,/^$/d' >>"$1"
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>"$1"
}

write_control basin.ctl 60 1
run_apart 1
run_apart 8
expect_rc out1/run 0
expect_rc out8/run 0
expect_text out1/run "file etpetr, compiled at "
expect_text out1/run "  pot. evaptranspir. 21.6.2000 12. h (time of meteo data)\n"

for hour in 001 006 012 018 024; do
    for f in "etp_20000621.$hour" "etp_Layer_1_20000621.$hour" "evap_20000621.$hour"; do
        [ -s "out1/$f" ] || fail "missing output $f"
    done
done
for f in out1/etp* out1/evap* out1/rgex.tab; do
    cmp -s "$f" "out8/${f#out1/}" || fail "${f#out1/} differs between 1 and 8 threads"
done
rows=$(wc -l <out1/etp.tab)
[ "$rows" = 27 ] || fail "etp.tab has $rows lines, expected 27 (3 header lines, 24 steps)"

# The grids: nodata outside the basin, the total at least the layer and
# the soil evaporation together, noon above midnight, every value >= 0.
python3 - <<'PY' || fail "grids of the potential evapotranspiration"
import sys
def grid(name):
    lines = open("out1/" + name).read().split("\n")
    return [[float(v) for v in l.split()] for l in lines[6:] if l.strip()]
zones = [[float(v) for v in l.split()] for l in open("zones.asc").read().split("\n")[6:] if l.strip()]
ok = True
for hour in (1, 12):
    total = grid("etp_20000621.%03d" % hour)
    layer = grid("etp_Layer_1_20000621.%03d" % hour)
    soil = grid("evap_20000621.%03d" % hour)
    for r in range(4):
        for c in range(5):
            if zones[r][c] == -9999:
                if total[r][c] != -9999 or layer[r][c] != -9999:
                    print("value outside the basin", hour, r, c); ok = False
                continue
            if min(total[r][c], layer[r][c], soil[r][c]) < 0:
                print("negative", hour, r, c); ok = False
            if abs(total[r][c] - layer[r][c] - soil[r][c]) > 2e-5:
                print("total", hour, r, c, total[r][c], layer[r][c], soil[r][c]); ok = False
night = grid("etp_20000621.001")
noon = grid("etp_20000621.012")
if not all(noon[r][c] > 2 * night[r][c] for r in range(4) for c in range(5) if zones[r][c] != -9999):
    print("noon not above midnight"); ok = False
sys.exit(0 if ok else 1)
PY

write_control long.ctl 2880 1
run_zelbo long long.ctl
expect_rc long 44
expect_text long "only possible for time steps of up to 1440 min.\nactual parameters: method: 1, timestep: 2880 minutes"

write_control hamon.ctl 60 2
run_zelbo hamon hamon.ctl
expect_rc hamon 44
expect_text hamon "for daily time steps or larger. The actual time step is less than 1440 min."

finish
