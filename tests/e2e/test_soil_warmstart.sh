#!/usr/bin/env bash
# The soil model of the example basin (with the canopy water of
# interception) continues a run exactly from its stored state: 90 days in
# one run give the same soil tables and end state, to the last digit, as 30
# days, then 30 days from that state, then 30 days from the state the second
# run left (the newest, not the first one written
# to that file). A state file that cannot be written ends the run with 61.
. "$(dirname "$0")/lib.sh"
export WORK

cp -r "$SRC/examples/data" data
# $1 file, $2 first day, $3 first month, $4 last day, $5 last month, $6 the
# state directory to start from ("" for a fresh start).
make_control() {
    python3 - "$SRC/examples/basin.ctl" "$@" <<'PY'
import os, re, sys
src, out, d0, m0, d1, m1, state = sys.argv[1:8]
text = open(src).read()
text = re.sub(r"\[model_time\]\n24\n1\n1\n2003\n24\n31\n12\n2005",
              "[model_time]\n24\n%s\n%s\n2003\n24\n%s\n%s\n2003" % (d0, m0, d1, m1), text)
assert "[model_time]\n24\n%s\n" % d0 in text
# Binary grids: the state grids keep every digit.
text = text.replace("WriteAsciiGrids = 1", "WriteAsciiGrids = 0")
# Input grids by their full names: the state directory is put in front of
# every other name read.
text = text.replace("$set $data = data/", "$set $data = %s/data/" % os.environ["WORK"])
# What this test holds fixed, as it is no state of the soil model: root
# depths that do not change (the vegetation update rescales the usable
# field capacity in place when they do, and no state file carries that
# grid).
text = re.sub(r"RootDepth = [0-9. ]+;",
              lambda m: "RootDepth = " + " ".join(["0.4"] * (len(m.group(0).split()) - 2)) + ";",
              text)
# The snow model off: the example reads no stored snow cover at the start,
# so a warm start would begin without the snow the run before left.
text, n = re.subn(r"(\[snow_model\]\n)1 ", r"\g<1>0 ", text)
assert n == 1
# The glacier off: its storages are no state of any state file, and a
# glacier subbasin's runoff is the snow model's (held off above); subbasin
# 5 is then an ordinary subbasin of the soil model.
text, n = re.subn(r"\[standard_grids\]\n(\d+)\n", lambda m: "[standard_grids]\n%d\n" % (int(m.group(1)) - 1), text)
assert n == 1
text, n = re.subn(r"\$data//ice_firn.asc ice_firn .*\n", "", text)
assert n == 1
# The saturation marker is state too: written at the last step.
text = re.sub(r"(infiltration_saturation.asc\n)0 ", r"\g<1>3 ", text)
if state:
    text = text.replace("DefaultOutputDirectory = $out",
                        "DefaultOutputDirectory = $out\nInitialStateDirectory = %s" % state)
    # The root zone storage as the run before left it.
    text = re.sub(r"(soil_storage.asc soil_storage 0 0.6 .*\n3 .*\n)0", r"\g<1>1", text)
    text = re.sub(r"0 +# no stored state read at the start", "1  # state grids and file", text)
    assert "1  # state grids and file" in text
    # The canopy water as the run before left it (its storage grids are
    # written at the last step).
    text, n = re.subn(r"0( +# the storages start empty)", r"1\1", text)
    assert n == 1
open(out, "w").write(text)
PY
}

# run NAME CONTROL [STATE]: runs in its own directory NAME with the data;
# the storage content file of STATE (a run directory) is put where this run
# reads and writes its own.
run() {
    local name=$1 control=$2 state=${3:-}
    mkdir -p "$name/out/data"
    ln -s "$WORK/data" "$name/data"
    cp "$control" "$name/basin.ctl"
    # The soil part lies under its name as given, the routing part under
    # the output directory, where the next run reads it.
    [ -n "$state" ] && cp "$state/soil_state.qmv" "$name/soil_state.qmv"
    (cd "$name" && OMP_NUM_THREADS=2 run_zelbo run basin.ctl)
    expect_rc "$name/run" 0 || tail -5 "$name/run.out"
}

make_control whole.ctl 1 1 31 3 ""
make_control first.ctl 1 1 30 1 ""
make_control second.ctl 31 1 1 3 "$WORK/first/out/"
make_control third.ctl 2 3 31 3 "$WORK/second/out/"
run whole whole.ctl
run first first.ctl
run second second.ctl first
run third third.ctl second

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
