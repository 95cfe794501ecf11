#!/usr/bin/env bash
# The command line: usage, a missing control file, an overlong name.
. "$(dirname "$0")/lib.sh"

run_zelbo noargs
expect_rc noargs 2
expect_text noargs "\n----------------------------------------------------------------------------\nZelbo v. Pendrast 8.05.00, last change: \$Date: 11.10.09 21:20 \$, \$Revision: 102 \$, compiled at "
expect_text noargs "file modappli, compiled at "
expect_text noargs "\nusage: zelbo <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]]\nexceptions in ModellApplication::init() caught!\nExecption 2 caught at top level!\nProgram aborted with exit code 2\n"

run_zelbo missing does-not-exist.ctl
expect_rc missing 28
expect_text missing "error opening does-not-exist.ctl\n"
expect_no_text missing "exitcode "
expect_text missing "exceptions in ModellApplication::init() caught!\nExecption 28 caught at top level!\nProgram aborted with exit code 28\n"

long=$(printf 'c%.0s' $(seq 1 1197))
run_zelbo longname "$long"
expect_rc longname 28
expect_text longname "Program aborted with exit code 28"

finish
