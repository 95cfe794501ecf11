# Shared helpers of the end-to-end tests: run the real binary in a fresh
# directory and compare what it prints and returns.
set -u
ZELBO=$(readlink -f "$1")
SRC=$(readlink -f "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelbo-e2e-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILED=0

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

# expect_text NAME TEXT: TEXT (with \n escapes) occurs in the output as
# one piece, line ends included.
expect_text() {
    python3 - "$1.out" "$2" <<'PY' || fail "$1: output lacks: $2"
import sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
want = sys.argv[2].encode().decode("unicode_escape")
sys.exit(0 if want in text else 1)
PY
}

# expect_no_text NAME TEXT: TEXT does not occur in the output.
expect_no_text() {
    python3 - "$1.out" "$2" <<'PY' || fail "$1: output holds: $2"
import sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
want = sys.argv[2].encode().decode("unicode_escape")
sys.exit(1 if want in text else 0)
PY
}

finish() {
    if [ "$FAILED" = 0 ]; then echo "all checks passed"; fi
    exit "$FAILED"
}
