#!/usr/bin/env bash
# The soil model of the example basin (with the canopy water of
# interception and the snow cover) continues a run exactly from its stored
# state: 90 days in one run give the same soil tables and end state, to the
# last digit, as 30 days, then 30 days from that state, then 30 days from
# the state the second run left (the newest, not the first one written to
# that file). A state file that cannot be written ends the run with 61.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
state_control whole.ctl 1 1 31 3 ""
state_control first.ctl 1 1 30 1 ""
state_control second.ctl 31 1 1 3 "$WORK/first/out/"
state_control third.ctl 2 3 31 3 "$WORK/second/out/"
state_run whole whole.ctl 2
state_run first first.ctl 2
state_run second second.ctl 2 first
state_run third third.ctl 2 second

# The soil part of a file holds one state: each run writes its file anew.
n=$(grep -c '^\[soil_model\]' second/soil_state.qmv)
[ "$n" = 1 ] || fail "second/soil_state.qmv holds $n soil parts"
grep -q '(QD/QBB/SDmean\[4\])' second/soil_state.qmv || fail "no zone state in the file"

# rows_of RUN TABLE FROM TO: the data rows FROM..TO of a table (row 1 is
# the first step).
rows_of() { tail -n +4 "$1/out/$2" | sed -n "$3,$4p"; }
for table in Qg.tab QD.tab QI.tab QB.tab QBB.tab SB.tab SUZ.tab SIF.tab SD.tab \
    infiltration_excess.tab; do
    [ "$(rows_of second "$table" 1 30)" = "$(rows_of whole "$table" 31 60)" ] ||
        fail "$table: days 31..60 differ after the first warm start"
    [ "$(rows_of third "$table" 1 30)" = "$(rows_of whole "$table" 61 90)" ] ||
        fail "$table: days 61..90 differ after the second warm start"
    [ "$(tail -n +4 whole/out/$table | wc -l)" = 90 ] || fail "$table: not 90 rows"
done
for grid in saturation_deficit.asc unsaturated_zone.asc interflow_storage.asc \
    inactive_moisture.asc inactive_capacity.asc saturated_share.asc soil_storage.asc \
    infiltration_saturation.asc; do
    cmp -s whole/out/$grid third/out/$grid || fail "$grid differs at the end of day 90"
done
cmp -s whole/soil_state.qmv third/soil_state.qmv ||
    fail "the stored soil states of day 90 differ"
cmp -s whole/out/soil_state.qmv third/out/soil_state.qmv ||
    fail "the stored routing states of day 90 differ"
# The routing with its lake and canal continues exactly too.
[ "$(tail -n +4 whole/out/lake_1.tab | wc -l)" = 90 ] || fail "lake_1.tab: not 90 rows"
for table in routed_discharge.tab lake_1.tab; do
    [ "$(rows_of second "$table" 1 30)" = "$(rows_of whole "$table" 31 60)" ] ||
        fail "$table: days 31..60 differ after the first warm start"
    [ "$(rows_of third "$table" 1 30)" = "$(rows_of whole "$table" 61 90)" ] ||
        fail "$table: days 61..90 differ after the second warm start"
done

# A state file that cannot be written: exit status 61, after the tables. (A
# state file named into a directory that does not exist is refused at set-up;
# here the name is that of a directory, which exists but cannot be written as
# a file.)
python3 - first.ctl broken.ctl <<'PY'
import sys
text = open(sys.argv[1]).read().replace("\nsoil_state.qmv", "\nout", 1)
open(sys.argv[2], "w").write(text)
PY
mkdir -p broken/out/data && ln -s "$WORK/data" broken/data && cp broken.ctl broken/basin.ctl
(cd broken && OMP_NUM_THREADS=2 run_zelbo run basin.ctl)
expect_rc broken/run 61
expect_text broken/run "error writing storage content file out:"
[ "$(tail -n +4 broken/out/Qg.tab | wc -l)" = 30 ] || fail "the tables of the failed run"

finish
