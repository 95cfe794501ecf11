#!/usr/bin/env bash
# The interrupt key during a run: the menu, each answer's effect and the
# exit status of the process. Every step writes its grids, so the run lasts
# long enough to be interrupted after its first progress line.
. "$(dirname "$0")/lib.sh"

python3 "$SRC/examples/gen_basin.py" data --cols 200 --rows 200 --step-hours 1 --steps 72 \
    --stations 5 --control basin.ctl >/dev/null
# Every variable writes its grid in every step, in ASCII.
sed -i -e 's/^[0-9]* *# write code of the result grid$/1/' basin.ctl

# interrupted NAME ANSWER: runs zelbo with ANSWER on its standard input and
# sends SIGINT once the first step has written its grids (the console output
# goes to a file and is buffered, so it cannot tell).
interrupted() {
    local name=$1 answer=${2:-} pid
    mkdir -p "$name/out/data"
    ln -s ../data "$name/data"
    cp basin.ctl "$name/"
    printf '%s' "$answer" >"$name.in"
    (cd "$name" && ASAN_OPTIONS=detect_leaks=0 exec "$ZELBO" basin.ctl <"../$name.in" >"../$name.out" 2>&1) &
    pid=$!
    for _ in $(seq 1 600); do
        [ -e "$name/out/global_radiation.asc" ] && break
        sleep 0.05
    done
    kill -INT "$pid"
    wait "$pid"
    echo $? >"$name.rc"
}

for case in "zero 0" "one 1" "two 2" "three 3" "seven 7" "minus -1" "twoabc 2abc" \
    "onepointfive 1.5" "word continue" "eof "; do
    interrupted $case &
done
wait

menu="\n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\nchoose one of the above options: "
last="         temperature 3.1.2003 0. h "   # the last day of the 72 hourly steps
for name in zero one two three seven minus twoabc onepointfive word eof; do
    expect_text "$name" "\nCntr-C pressed! please wait...\n\n"
    expect_text "$name" "$menu"
done
for name in zero three seven minus word eof; do
    expect_rc "$name" 0
    expect_text "$name" "$last"
    expect_text "$name" "end of simulation reached successfully!"
    expect_text "$name" "exitcode 0\n"
done
for name in one onepointfive; do
    expect_rc "$name" 99
    expect_no_text "$name" "$last"
    expect_text "$name" "end of simulation reached successfully!"
    expect_text "$name" "exitcode 99\n"
done
for name in two twoabc; do
    expect_rc "$name" 98
    expect_text "$name" "Exception in Modellapplication::run() caught!\nExecption 98 caught at top level!\nProgram aborted with exit code 98\n"
    expect_no_text "$name" "end of simulation reached successfully!"
done
finish
