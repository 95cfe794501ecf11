#!/usr/bin/env bash
# The bundled example basin, shortened to three months: it runs, writes its
# grids and tables (interception, real evapotranspiration, the lake's table
# and the routing state among them), gives the same files at 1 and 8
# threads, and two control
# files run one after the other in one call.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
# End on 31.3.2003 instead of 31.12.2005.
python3 - "$SRC/examples/basin.ctl" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r"(\[model_time\]\n24\n1\n1\n2003\n)24\n31\n12\n2005", r"\g<1>24\n31\n3\n2003", text)
assert "24\n31\n3\n2003" in text
open("short.ctl", "w").write(text)
PY

run_threads() {
    rm -rf out && mkdir -p out/data
    OMP_NUM_THREADS=$1 run_zelbo "threads$1" short.ctl
    rm -rf "out$1" && mv out "out$1"
}
run_threads 1
run_threads 8
expect_rc threads1 0
expect_rc threads8 0
expect_text threads1 "         temperature 31.3.2003 24. h "
expect_text threads1 "end of simulation reached successfully!"
expect_text threads1 "exitcode 0\n"

for f in temperature.asc precipitation.max radiation_correction.asc etp.tab rgex.tab \
    temperature.tab precipitation.tab data/zones.\$cx data/elevation.\$sl \
    snowstorage_solid.asc snowstorage_solid_0303.mit snow_storage.tab snow_outflow.tab \
    throughfall.tab interception_evaporation.tab interception_storage.asc \
    interception_storage_Layer_1.tab etr.tab snow_evaporation.tab; do
    [ -s "out1/$f" ] || fail "missing output $f"
done
diff -r out1 out8 >/dev/null || fail "outputs differ between 1 and 8 threads"

# Daily rows of every subbasin: 90 days after the three header lines.
rows=$(wc -l <out1/temperature.tab)
[ "$rows" = 93 ] || fail "temperature.tab has $rows lines, expected 93"
rows=$(wc -l <out1/etp.tab)
[ "$rows" = 93 ] || fail "etp.tab has $rows lines, expected 93"
head -1 out1/temperature.tab | grep -q $'^YY\tMM\tDD\tHH\t"1"\t"2"\t"3"\t"4"\t"5"\ttot_average$' ||
    fail "header of temperature.tab: $(head -1 out1/temperature.tab)"

# Winter snow: at the end of March the headwater subbasins 1 and 2 hold
# more snow than the outlet reach 4, which holds some too.
python3 - out1/snow_storage.tab <<'PY' || fail "snow storage of the subbasins at the end of March"
import sys
rows = [l.split("\t") for l in open(sys.argv[1]).read().splitlines()[3:]]
assert len(rows) == 90, len(rows)
last = rows[-1]
assert last[:4] == ["2003", " 3", "31", "24"], last
z1, z2, z3, z4 = (float(v) for v in last[4:8])
assert min(z1, z2) > z4 > 0, last
PY

# The routed discharges of every subbasin in m3/s, one row a day, then the
# efficiency tables of the outlet against its observed discharges: four
# blocks of 21 shifts between five dashed lines.
expect_text threads1 "routing the initialization discharges ("
rows=$(wc -l <out1/routed_discharge.tab)
[ "$rows" = $((3 + 90 + 4 * 21 + 5)) ] || fail "routed_discharge.tab has $rows lines"
head -1 out1/routed_discharge.tab | grep -q $'^YY\tMM\tDD\tHH\t"1"\t"2"\t"3"\t"4"\t"5"$' ||
    fail "header of routed_discharge.tab: $(head -1 out1/routed_discharge.tab)"
sed -n 2p out1/routed_discharge.tab | grep -q '^routed discharge \[ m3 per sec \] _submodel:routing_model$' ||
    fail "description of routed_discharge.tab: $(sed -n 2p out1/routed_discharge.tab)"
# Only the outlet (the fourth column; the glacier 5 follows it) has
# observations; its efficiency at shift 0 is a number (the three winter
# months fit badly, but it is computed).
line=$(grep $'^LIN\. R-SQUARE\t0\t' out1/routed_discharge.tab)
[[ "$line" =~ ^LIN\.\ R-SQUARE$'\t'0$'\t'-9999\.0000$'\t'-9999\.0000$'\t'-9999\.0000$'\t'(-?[0-9]+\.[0-9]{4})$'\t'-9999\.0000$ ]] &&
    [[ "${BASH_REMATCH[1]}" != -9999.0000 ]] || fail "no efficiency of the outlet at shift 0: $line"
[ -s wq_table.001 ] && [ -s wq_table.003 ] || fail "missing waterlevel-discharge tables"

# The lake of the middle reach writes a row a day behind its three header
# lines; its stored water changes by its inflow less its outflow and its
# own terms (the change of the water on its cells and the balance error).
rows=$(wc -l <out1/lake_1.tab)
[ "$rows" = 93 ] || fail "lake_1.tab has $rows lines, expected 93"
[ "$(sed -n 2p out1/lake_1.tab)" = "reservoir_1" ] || fail "lake_1.tab: no name line"
python3 - out1/lake_1.tab <<'PY' || fail "lake balance of the example"
import sys
rows = [[float(v) for v in l.split("\t")] for l in open(sys.argv[1]).read().splitlines()[3:]]
for d in range(1, len(rows)):
    r = rows[d]
    level, area, volume, qin, qout, dv, err = r[4], r[5], r[6], r[7], r[10], r[25], r[31]
    assert volume > 0 and area > 0 and level > 0, r[:8]
    change = volume - rows[d - 1][6]
    assert abs(change - (qin - qout + dv + err)) <= 1e-5 * max(volume, qin) + 2, (d, change)
PY
head -2 W_V_Table_01.dat | tr '\n' '|' | grep -q '^waterlevel-volume-table lake 1|Level\[m a.s.l.\]' ||
    fail "no level-volume table of the lake"
[ -s wq_tabZL.006 ] || fail "missing the table of the canal's inflow"
grep -q '^\[routing_model\]$' out1/soil_state.qmv && grep -q '(number of reservoirs)' out1/soil_state.qmv ||
    fail "no routing part in out/soil_state.qmv"

# Two control files in one call: both run, the exit status is the last one's.
rm -rf out && mkdir -p out/data
cp short.ctl second.ctl
run_zelbo twice short.ctl second.ctl
expect_rc twice 0
n=$(grep -c "end of simulation reached successfully!" twice.out)
[ "$n" = 2 ] || fail "two control files: $n runs ended"

finish
