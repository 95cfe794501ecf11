#!/usr/bin/env bash
# The water balance of the whole example basin at its outlet over 2003:
# precipitation = real evapotranspiration + routed outflow + change of the
# land's stores, the lake and the channels, within the rounding of the
# tables (outlet_balance.py gives the terms and the tolerance). The year
# runs from the state the first day leaves, so that the water in the
# channels and the lake at its start is known from the storage content
# file and the lake's table; the glacier is off (its storages are in no
# output) and the usable field capacity fixed, as the balance needs.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
state_control first.ctl 1 1 1 1 ""
state_control year.ctl 2 1 31 12 "$WORK/first/out/"
fix_field_capacity first.ctl 100
fix_field_capacity year.ctl 100
state_run first first.ctl 2
state_run year year.ctl 4 first
expect_text year/run "end of simulation reached successfully!"

# The storage constants of the direct runoff and the deep storage, hours.
constants() {
    grep -E "# $1:" year.ctl | awk '{ s = ""; for (i = 1; i <= NF && $i != "#"; i++)
        s = s (s == "" ? "" : ",") $i; print s }'
}
direct=$(constants k_ELS_QD) deep=$(constants k_ELS_QBB)
[ -n "$direct" ] && [ -n "$deep" ] || fail "no storage constants in the control file"
python3 "$SRC/tests/e2e/outlet_balance.py" first year --outlet 4 --zones data/zones.asc \
    --lake lake_1.tab --root-zone 100 --direct-storage "$direct" --deep-storage "$deep" \
    --step-hours 24 >balance.txt || fail "basin balance: $(cat balance.txt)"
cat balance.txt
# The lake and the channels each hold more than the tolerance: a balance
# that left either out would fail, so the test sees both.
python3 - balance.txt <<'PY' || fail "the lake or the channels are within the tolerance: $(cat balance.txt)"
import sys
line = [l for l in open(sys.argv[1]) if l.startswith("lake ")][-1].split()
v = dict(zip(line[0::2], map(float, line[1::2])))
assert abs(v["lake"]) > v["tolerance"] and abs(v["channels"]) > v["tolerance"], v
assert v["tolerance"] < 0.25, v
PY

finish
