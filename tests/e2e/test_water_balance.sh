#!/usr/bin/env bash
# The example basin over its first year, interception switched on: the
# water of every step is accounted for (see water_balance.py for the terms
# and tolerances), and the canopy holds and evaporates water.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
python3 - "$SRC/examples/basin.ctl" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r"(\[model_time\]\n24\n1\n1\n2003\n)24\n31\n12\n2005", r"\g<1>24\n31\n12\n2003", text)
assert "2003\n24\n31\n12\n2003" in text
assert re.search(r"^\[interception_model\]\n1\b", text, flags=re.M)
open("year.ctl", "w").write(text)
PY
mkdir -p out/data
OMP_NUM_THREADS=4 run_zelbo year year.ctl
expect_rc year 0
expect_text year "end of simulation reached successfully!"

python3 "$SRC/tests/e2e/water_balance.py" out >balance.txt || fail "water balance: $(cat balance.txt)"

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
