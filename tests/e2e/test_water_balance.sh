#!/usr/bin/env bash
# The example basin over its first year, interception switched on: the
# water of every step is accounted for (see water_balance.py for the terms
# and tolerances), and the canopy holds and evaporates water. So that the
# root zone's water can be told from its relative filling, the run fixes
# the usable field capacity at 100 mm and the root depths at 0.4 m.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
python3 - "$SRC/examples/basin.ctl" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text, n = re.subn(r"(\[model_time\]\n24\n1\n1\n2003\n)24\n31\n12\n2005",
                  r"\g<1>24\n31\n12\n2003", text)
assert n == 1
assert re.search(r"^\[interception_model\]\n1\b", text, flags=re.M)
text = re.sub(r"RootDepth = [0-9. ]+;",
              lambda m: "RootDepth = " + " ".join(["0.4"] * (len(m.group(0).split()) - 2)) + ";",
              text)
open("year.ctl", "w").write(text)
# The storage constants of direct runoff and the deep storage, hours.
for name, label in [("deep.txt", "k_ELS_QBB"), ("direct.txt", "k_ELS_QD")]:
    k = re.search(r"^([0-9. \t]+)# %s:" % label, text, flags=re.M).group(1).split()
    open(name, "w").write(",".join(k))
PY
fix_field_capacity year.ctl 100
mkdir -p out/data
OMP_NUM_THREADS=4 run_zelbo year year.ctl
expect_rc year 0
expect_text year "end of simulation reached successfully!"

# Every subbasin but the glacier's closes, the one that holds the lake with
# what its lake cells gave to the routing lake (the water reaching them less
# what evaporated from the lake's water, from the lake's table).
lake=$(python3 - <<'PY'
def grid(name):
    lines = open(name).read().split("\n")
    return [l.split() for l in lines[6:] if l.strip()]
zones, lake = grid("data/zones.asc"), grid("data/lake_codes.asc")
print(",".join(sorted({z for zr, lr in zip(zones, lake) for z, l in zip(zr, lr) if l == "1"})))
PY
)
[ "$lake" = 3 ] || fail "the lake is not in subbasin 3 alone: $lake"
[ -s out/lake_1.tab ] || fail "no table of the lake"
python3 "$SRC/tests/e2e/water_balance.py" out --root-zone 100 --deep-storage "$(cat deep.txt)" \
    --direct-storage "$(cat direct.txt)" \
    --step-hours 24 --lake 3:out/lake_1.tab --zones data/zones.asc >balance.txt ||
    fail "water balance: $(cat balance.txt)"
cat balance.txt
for z in 1 2 3 4; do
    grep -q "subbasin $z, steps 2..365" balance.txt || fail "no balance of subbasin $z: $(cat balance.txt)"
done
grep -q "(left out)" balance.txt && fail "a subbasin left out: $(cat balance.txt)"
# What the lake took is more than the balance's tolerance of 0.2 mm over the
# subbasin's 1248 cells of 100 m: a balance without it would not close.
python3 - <<'PY' || fail "the lake's share of the subbasin's water"
rows = [l.split("\t") for l in open("out/lake_1.tab").read().splitlines()]
head = rows[0]
prec, etr = head.index("PREC[m3]"), head.index("ETR[m3]")
gain = sum(float(r[prec]) - float(r[etr]) for r in rows[3:]) / (1248 * 100 * 100) * 1000
assert 2 < gain < 50, gain
PY

# The canopy is at work: its evaporation is a visible part of the year's
# real evapotranspiration, and throughfall is less than the water input.
python3 - out <<'PY' || fail "interception over the year"
import os, sys
def total(name):
    rows = open(os.path.join(sys.argv[1], name)).read().splitlines()[3:]
    return sum(float(r.split("\t")[-1]) for r in rows)
ei, etr = total("interception_evaporation.tab"), total("etr.tab")
tf, outflow = total("throughfall.tab"), total("snow_outflow.tab")
assert len(open(os.path.join(sys.argv[1], "throughfall.tab")).read().splitlines()) == 368
assert 0.02 * etr < ei < 0.5 * etr, (ei, etr)
assert tf < outflow, (tf, outflow)
PY

finish
