# Shared helpers of the end-to-end tests: run the real binary in a fresh
# directory and compare what it prints and returns.
set -u
ZELBO=$(readlink -f "$1")
SRC=$(readlink -f "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelbo-e2e-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILED=0
# Many tests run side by side: threads that wait sleep instead of spinning,
# and a run uses two threads unless a test asks for more.
export OMP_WAIT_POLICY=passive
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}

fail() {
    echo "FAIL: $*"
    FAILED=1
}

# run_zelbo NAME ARGS...: runs zelbo with stdin from /dev/null, keeps its
# output in NAME.out and its exit status in NAME.rc. A run that ends with an
# error code releases nothing by design, so leak checking is off for it.
run_zelbo() {
    local name=$1
    shift
    ASAN_OPTIONS=detect_leaks=0 "$ZELBO" "$@" </dev/null >"$name.out" 2>&1
    echo $? >"$name.rc"
}

expect_rc() {
    local name=$1 want=$2 got
    got=$(cat "$name.rc")
    [ "$got" = "$want" ] || fail "$name: exit status $got, expected $want"
}

# output_holds NAME TEXT: true when TEXT (with \n and \t escapes) occurs in
# the output of run NAME as one piece, line ends included.
output_holds() {
    local text want
    text=$(cat "$1.out" 2>/dev/null; printf x)
    text=${text%x}
    want=$(printf '%b' "$2"; printf x)
    want=${want%x}
    [[ "$text" == *"$want"* ]]
}

expect_text() {
    output_holds "$1" "$2" || fail "$1: output lacks: $2"
}

expect_no_text() {
    ! output_holds "$1" "$2" || fail "$1: output holds: $2"
}

finish() {
    if [ "$FAILED" = 0 ]; then echo "all checks passed"; fi
    exit "$FAILED"
}
