#!/usr/bin/env bash
# A run of the example basin that begins on a later date gives its first
# step the meteorological grids of the same step in a run that began
# earlier, to the last bit: the temperature of the regression fitted to the
# stations, the precipitation corrected at the stations, and inverse
# distance grids (among them a day on which every station reports the same
# global radiation).
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
# $1 file, $2 first day, $3 output directory: January 2003, binary grids,
# every variable's grid written each step.
make_control() {
    python3 - "$SRC/examples/basin.ctl" "$@" <<'PY'
import re, sys
src, out, day, outdir = sys.argv[1:5]
text = open(src).read()
text = re.sub(r"\[model_time\]\n24\n1\n1\n2003\n24\n31\n12\n2005",
              "[model_time]\n24\n%s\n1\n2003\n24\n31\n1\n2003" % day, text)
assert "[model_time]\n24\n%s\n1\n2003\n24\n31\n1\n2003" % day in text
text = text.replace("WriteAsciiGrids = 1", "WriteAsciiGrids = 0")
text = text.replace("$set $out = out/", "$set $out = %s/" % outdir)
for name in ["temperature", "precipitation", "wind_speed", "air_humidity", "global_radiation"]:
    text, n = re.subn(r"(\n%s\.asc\n)\d+ " % name, r"\g<1>2 ", text)
    assert n == 1, name
open(out, "w").write(text)
PY
}

make_control early.ctl 1 early
make_control late.ctl 15 late
mkdir -p early/data late/data
run_zelbo early early.ctl
run_zelbo late late.ctl
expect_rc early 0
expect_rc late 0

# The example's precipitation is corrected at the stations, and on 15.1.
# every station reports the same global radiation.
grep -q '^\[precipitation_correction\]$' early.ctl || fail "no precipitation correction"
awk -F'\t' '$1 == 2003 && $2 == 1 && $3 == 15 && NF == 9 {
        for (i = 6; i <= NF; ++i) if ($i != $5) exit 1
        found = 1 }
    END { exit !found }' data/global_radiation.dat ||
    fail "the global radiation of 15.1.2003 is not the same at every station"

compared=0
for variable in temperature precipitation wind_speed air_humidity global_radiation; do
    for day in $(seq 15 31); do
        grid=${variable}_200301${day}.024
        [ -s "late/$grid" ] || fail "missing late/$grid"
        cmp -s "early/$grid" "late/$grid" || fail "$grid differs between the two runs"
        compared=$((compared + 1))
    done
done
[ "$compared" = 85 ] || fail "compared $compared grids"

# The statistics rows of 15.1. on agree as well (the header names the
# control file).
for table in temperature.tab precipitation.tab wind_speed.tab; do
    [ "$(grep -E $'^2003\t 1\t(1[5-9]|2[0-9]|3[01])\t' "early/$table")" = \
        "$(tail -n +4 "late/$table")" ] || fail "$table: rows from 15.1. on differ"
done

finish
