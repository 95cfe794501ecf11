#!/usr/bin/env bash
# Errors a user can make in a basin's files, each ending the run with its
# documented code and message: an unknown land-use code, a grid of another
# geometry.
. "$(dirname "$0")/lib.sh"

small_grids

write_control() {  # landuse grid file -> basin.ctl
    { two_day_sections; echo; cat; } >basin.ctl <<EOF
$(basin_sections "$1")
EOF
    off_modules >>basin.ctl
    printf '\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n' >>basin.ctl
}

write_control landuse.asc
run_zelbo good basin.ctl
expect_rc good 0

# A land-use code the table does not hold.
sed -e '8s/^5 5 5 5 5$/5 5 9 5 5/' landuse.asc >unknown.asc
write_control unknown.asc
run_zelbo unknown basin.ctl
expect_rc unknown 31
expect_text unknown "land use 9.000000 in grid unknown.asc (landuse)\nis not present in the land use table in the control file"
expect_text unknown "Program aborted with exit code 31\n"

# A standard grid whose cells are half as large as the model grid's.
sed -e 's/^cellsize 100$/cellsize 50/' landuse.asc >finer.asc
write_control finer.asc
run_zelbo finer basin.ctl
expect_rc finer 24
expect_text finer "finer.asc has not the specified grid measures (in defaults)!\n"
expect_text finer "Program aborted with exit code 24\n"

finish
