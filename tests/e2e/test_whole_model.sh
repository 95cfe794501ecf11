#!/usr/bin/env bash
# The whole model on the example basin, shortened to six weeks (1.1. to
# 11.2.2003): radiation correction, snow, evapotranspiration, interception,
# infiltration, soil with the lake, routing with the lake, the canal and
# the observed discharges.
# (a) The run split in two (21 + 21 days) through the storage content file
#     and the state grids (the snow cover's among them) gives, over the
#     second half, byte for byte what the continuous run gives: every output
#     file both write that covers the same period (see "What the two halves share" below).
# (b) The continuous run at 1 and at 8 threads writes identical files.
. "$(dirname "$0")/lib.sh"

cp -r "$SRC/examples/data" data
state_control whole.ctl 1 1 11 2 ""
state_control first.ctl 1 1 21 1 ""
state_control second.ctl 22 1 11 2 "$WORK/first/out/"
state_run whole whole.ctl 8
state_run whole1 whole.ctl 1
state_run first first.ctl 2
state_run second second.ctl 2 first
expect_text second/run "         temperature 11.2.2003 24. h "

# --- (b) threads -----------------------------------------------------------------
diff -r whole/out whole1/out >/dev/null || fail "outputs differ between 8 and 1 threads"
cmp -s whole/soil_state.qmv whole1/soil_state.qmv ||
    fail "the stored soil states differ between 8 and 1 threads"

# --- (a) What the two halves share -------------------------------------------------
# 1. Every file the continuous run writes into out/ is written by the second
#    half too.
# 2. The grids of the last step (the snow, soil, canopy, saturation-marker
#    and root-zone state, the last day's runoff, temperature and exposition
#    factors): every file of out/ that is no table (.tab) and no aggregate
#    over a period is the same, byte for byte; so are both parts of the
#    storage content file (soil_state.qmv in out/ and beside the control
#    file) and the other files beside it (waterlevel-discharge and
#    level-volume tables).
# 3. Tables: the three header lines and the 21 daily rows of 22.1. to 11.2.
#    (rows 22..42 of the continuous run, 1..21 of the second half) are the
#    same. The efficiency blocks of routed_discharge.tab after its daily rows
#    are not compared: they rate the discharges of different periods.
# Left out, as they cover different periods: the aggregates over the run
# (.sum, .max, peakflow.asc), the monthly means of January (.mit), and the
# vegetation parameter grids of the first step (leaf_area_index1 and its
# siblings without an extension: 1.1. against 22.1.).
n_grids=0 n_tables=0
for path in whole/out/*; do
    [ -f "$path" ] || continue
    f=${path#whole/out/}
    [ -e "second/out/$f" ] || { fail "the second half does not write $f"; continue; }
    case $f in
    *.tab)
        n_tables=$((n_tables + 1))
        [ "$(head -3 "whole/out/$f")" = "$(head -3 "second/out/$f")" ] ||
            fail "$f: header lines differ"
        n=$(grep -cE $'^2003\t' "whole/out/$f")
        [ "$n" = 42 ] || fail "$f: $n daily rows, expected 42"
        whole_rows=$(grep -E $'^2003\t' "whole/out/$f" | sed -n 22,42p)
        second_rows=$(grep -E $'^2003\t' "second/out/$f")
        [ "$whole_rows" = "$second_rows" ] || fail "$f: days 22.1. to 11.2. differ"
        ;;
    *.sum | *.mit | *.max | peakflow.asc) ;;
    *.*)
        n_grids=$((n_grids + 1))
        cmp -s "whole/out/$f" "second/out/$f" || fail "$f differs at the end of 11.2."
        ;;
    *) ;; # the vegetation parameters of the first step
    esac
done
# Beside the control file: the soil part of the storage content file, and
# the tables derived at set-up (waterlevel-discharge, level-volume).
for path in whole/*; do
    f=${path#whole/}
    case $f in basin.ctl* | run.out | run.rc | modell.log | data | out) continue ;; esac
    n_grids=$((n_grids + 1))
    cmp -s "whole/$f" "second/$f" || fail "$f beside the control file differs"
done
# What is compared holds what matters: the routed discharges, the lake's
# balance, both parts of the state file, the channel and lake tables, the
# snow, canopy and soil state grids, the snow and real evapotranspiration
# and the runoff.
for f in routed_discharge.tab lake_1.tab soil_state.qmv ../soil_state.qmv ../wq_table.003 \
    ../W_V_Table_01.dat snowstorage_solid.asc snowstorage_liquid.asc snow_age.asc \
    snow_evaporation.tab interception_storage.asc \
    saturation_deficit.asc soil_storage.asc infiltration_saturation.asc \
    radiation_correction.asc etr.tab Qg.tab; do
    [ -s "whole/out/$f" ] || fail "the continuous run does not write $f"
done
echo "compared $n_grids grids, state files and set-up tables, $n_tables statistics tables"

finish
