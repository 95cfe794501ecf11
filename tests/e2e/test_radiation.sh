#!/usr/bin/env bash
# The radiation correction in hourly steps of a winter day on the small
# basin (a plane facing west): the exposition factors, the corrected
# temperature and a shadow grid per sub-step, stamped with the step and the
# sub-step, the same at 1 and 8 threads; a section value missing ends the
# run with code 17.
. "$(dirname "$0")/lib.sh"

small_grids

# One station: 2 degrees C all day, full sunshine until noon, half after.
station() {
    printf '%s\nYY MM DD HH 520\nYY MM DD HH 1250\nYY MM DD HH 2250\nYY MM DD HH valley\n' "$1"
    for hour in 10 11 12 13 14; do
        printf '2000 12 21 %d %s\n' "$hour" "$2"
    done
}
station temperature 2 >temperature.dat
station sunshine 1 | sed -e '/ 1[34] 1$/s/1$/0.5/' >sunshine.dat

# write_control FILE RADIATION-VALUES
write_control() {
    cat >"$1" <<EOF
$(general_sections temperature sunshine_duration)

[model_time]
10
21
12
2000
14
21
12
2000

$(basin_sections | sed -e '/^\[radiation_correction\]$/,/^$/d')

[radiation_correction]
1
60
$2
$(meteo_section temperature temperature.dat temp.asc)
$(meteo_section sunshine_duration sunshine.dat sun.asc)
EOF
    off_modules >>"$1"
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>"$1"
}

# Method 2 (shadow and temperature), spreading factor 1.5, every grid
# written in every step, two sub-steps per hour.
write_control basin.ctl "2
tkorr.asc
2
1.5
exkorr.asc
2
shadow.asc
2
1
2
"
run_apart 1
run_apart 8
expect_rc out1/run 0
expect_rc out8/run 0
expect_text out1/run "file expokorr, compiled at "
expect_text out1/run "radiation_correction 21.12.2000 12. h (time of meteo data)\n"

for hour in 010 011 012 013 014; do
    for f in "exkorr_20001221.$hour" "tkorr_20001221.$hour" \
        "shadow_20001221.${hour}_01" "shadow_20001221.${hour}_02"; do
        [ -s "out1/$f" ] || fail "missing output $f"
    done
done
n=$(ls out1 | grep -c '^shadow_')
[ "$n" = 10 ] || fail "$n shadow grids, expected 10 (5 steps, 2 sub-steps each)"
for f in out1/exkorr_* out1/tkorr_* out1/shadow_*; do
    cmp -s "$f" "out8/${f#out1/}" || fail "${f#out1/} differs between 1 and 8 threads"
done

# The grids of every step against each other: a plane rising east (5.71
# degrees, facing west) turns away from the morning sun, factor below 1,
# towards the afternoon sun; nothing is shaded on a plane; the corrected
# temperature is 2 + 1.5 ln(F) SD (SD 1 until noon, 0.5 after; a factor of
# 0.2 or less takes ln 0.2 = -1.6094).
python3 - <<'PY' || fail "grids of the radiation correction"
import math, sys
def grid(name):
    lines = open("out1/" + name).read().split("\n")
    return [[float(v) for v in l.split("\t")] for l in lines[6:] if l.strip()]
ok = True
for hour in (10, 11, 12, 13, 14):
    f = grid("exkorr_20001221.%03d" % hour)
    t = grid("tkorr_20001221.%03d" % hour)
    sd = 1.0 if hour <= 12 else 0.5
    for r in range(4):
        for c in range(5):
            if f[r][c] == -9999:
                if t[r][c] != -9999:
                    print("temperature outside the basin", hour, r, c); ok = False
                continue
            F = f[r][c]
            want = 2 + 1.5 * (math.log(F) if F > 0.2 else -1.6094) * sd
            if abs(t[r][c] - want) > 1e-4:
                print("temperature", hour, r, c, t[r][c], want); ok = False
            if (hour <= 11 and not F < 1) or (hour >= 13 and not F > 1):
                print("factor", hour, r, c, F); ok = False
    for k in (1, 2):
        s = grid("shadow_20001221.%03d_%02d" % (hour, k))
        if any(v == 1 for row in s for v in row):
            print("shadow on a plane", hour, k); ok = False
sys.exit(0 if ok else 1)
PY

# A section without its last value.
write_control short.ctl "2
tkorr.asc
2
1.5
exkorr.asc
2
shadow.asc
2
1
"
run_zelbo short short.ctl
expect_rc short 17
expect_text short "error in control file, number of splittings for radiation_correctionnot found!"

finish
