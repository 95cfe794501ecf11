#!/usr/bin/env bash
# Routing switched on in a basin whose soil model hands out no runoff, and
# routing with a negative switch: each run ends at set-up with its code
# and message, before routing builds a description.
. "$(dirname "$0")/lib.sh"

small_grids

write_control() {  # routing switch -> basin.ctl
    { two_day_sections; echo; cat; } >basin.ctl <<EOF_CTL
$(basin_sections)
EOF_CTL
    for module in RegionalSuperposition evapotranspiration snow_model interception_model \
        infiltration_model soil_model; do
        printf '\n[%s]\n0\n60\n' "$module" >>basin.ctl
    done
    cat >>basin.ctl <<EOF_CTL

[routing_model]
$1
60
1 100 10 4
qstat.txt 2001
obs.txt
0
0
TG 7 (area = 0.06, factor = 1)
  OL 3 (kh= 1 kv= 1 Bm= 10 Bv= 100 Tm= 5 Mm= 30 Mv= 10 I= 0.001 L= 500 A= 0.04)
[end]
EOF_CTL
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>basin.ctl
}

write_control 1
run_zelbo nosoil basin.ctl
expect_rc nosoil 43
expect_text nosoil "No valid discharges for discharge routing!\nYou have to run the model including at least precipitation interpolation and soil model\nif discharges are wished.\n"
expect_no_text nosoil "routing description 1"
expect_text nosoil "Program aborted with exit code 43\n"

write_control -1
run_zelbo negative basin.ctl
expect_rc negative 17
expect_text negative "flow control parameter for routing_model is -1: use 0 (off), 1 (on) or 2 (on, observed discharges replace the simulated inflow of tributaries)\n"
expect_no_text negative "routing description 1"

exit $FAILED
