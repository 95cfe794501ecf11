#!/usr/bin/env python3
"""Benchmark of zelbo: a generated basin of one million cells with 50
stations and 48 hourly steps, run at 1 and at 8 threads.

Prints per run the wall time, the time per step, cell-steps per second and
the speedup from 1 to 8 threads, the time of the set-up alone (the same
basin without meteorological variables: set-up and one empty step) and the
share of the steps' time taken by the radiation correction (the same basin
with that module switched off), by the routing (the same basin with routing
switched off) and by the soil model with infiltration (the same basin with
both and the routing, which needs their runoff, switched off).

    run_bench.py [ZELBO] [--runs 3]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STEPS = 48
COLS = ROWS = 1060


def generate(basin):
    print("generating the benchmark basin (%d x %d cells, 50 stations, %d hourly steps) ..."
          % (COLS, ROWS, STEPS), flush=True)
    os.makedirs(basin, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "..", "examples", "gen_basin.py"),
                    os.path.join(basin, "data"), "--cols", str(COLS), "--rows", str(ROWS),
                    "--cell", "100", "--stations", "50", "--step-hours", "1", "--steps",
                    str(STEPS), "--seed", "11", "--no-grids", "--title", "Benchmark basin",
                    "--control", os.path.join(basin, "basin.ctl")], check=True)


def run_once(zelbo, basin, control, threads):
    out = os.path.join(basin, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "data"))
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    log = os.path.join(basin, "run-%d.log" % threads)
    t0 = time.perf_counter()
    with open(log, "w") as f:
        rc = subprocess.run([zelbo, control], cwd=basin, env=env, stdout=f,
                            stderr=subprocess.STDOUT).returncode
    t = time.perf_counter() - t0
    if rc != 0:
        sys.exit("zelbo failed with %d, see %s" % (rc, log))
    return t


def best(zelbo, basin, control, threads, runs):
    return min(run_once(zelbo, basin, control, threads) for _ in range(runs))


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("zelbo", nargs="?", default="build/zelbo")
    p.add_argument("--runs", type=int, default=3)
    a = p.parse_args()
    zelbo = os.path.abspath(a.zelbo)
    basin = os.path.join(HERE, "basin")
    control = os.path.join(basin, "basin.ctl")
    # A basin generated before the radiation correction, the soil model or
    # the routing was switched on is made anew.
    if (not os.path.exists(control)
            or not re.search(r"^\[radiation_correction\]\n1\b", open(control).read(), re.M)
            or not re.search(r"^\[soil_model\]\n1\b", open(control).read(), re.M)
            or not re.search(r"^\[routing_model\]\n1\b", open(control).read(), re.M)):
        generate(basin)
    text = open(control).read()
    variables = int(re.search(r"^\[meteo_data_count\]\n(\d+)", text, re.M).group(1))
    # Without meteorological variables there is no water input for the soil
    # model: the set-up alone leaves it off (its set-up counts with the
    # steps), and the routing of its runoff with it.
    routing_off = lambda t: re.sub(r"^(\[routing_model\]\n)1\b", r"\g<1>0", t, flags=re.M)
    soil_off = lambda t: routing_off(re.sub(r"^(\[(soil|infiltration)_model\]\n)1\b",
                                            r"\g<1>0", t, flags=re.M))
    with open(os.path.join(basin, "setup-only.ctl"), "w") as f:
        f.write(soil_off(re.sub(r"^(\[meteo_data_count\]\n)\d+", r"\g<1>0", text, flags=re.M)))
    # The same runs with the radiation correction switched off.
    radiation_off = lambda t: re.sub(r"^(\[radiation_correction\]\n)1\b", r"\g<1>0", t,
                                     flags=re.M)
    with open(os.path.join(basin, "no-radiation.ctl"), "w") as f:
        f.write(radiation_off(text))
    with open(os.path.join(basin, "setup-only-no-radiation.ctl"), "w") as f:
        f.write(radiation_off(open(os.path.join(basin, "setup-only.ctl")).read()))
    cells = 0
    with open(os.path.join(basin, "data", "zones.asc")) as f:
        for i, line in enumerate(f):
            if i >= 6:
                cells += sum(1 for v in line.split() if v != "-9999")

    print("machine: %d cores; basin: %d basin cells, %d variables, %d steps"
          % (os.cpu_count(), cells, variables, STEPS))
    setup = best(zelbo, basin, "setup-only.ctl", 8, a.runs)
    print("set-up alone (8 threads): %.3f s" % setup)
    wall = {}
    for threads in (1, 8):
        wall[threads] = best(zelbo, basin, "basin.ctl", threads, a.runs)
        steps = max(wall[threads] - setup, 1e-9)
        print("%d thread(s): wall %.3f s, per step %.2f ms, %.3g cell-steps per second "
              "(%.3g per variable and step)"
              % (threads, wall[threads], 1000 * steps / STEPS, cells * STEPS / steps,
                 cells * STEPS * variables / steps))
    print("speedup 1 -> 8 threads: %.2f (whole run), %.2f (steps without the set-up)"
          % (wall[1] / wall[8], (wall[1] - setup) / max(wall[8] - setup, 1e-9)))
    # The module's share: the steps' time with it less the steps' time
    # without it (each without its own set-up, which for the module is the
    # slope and aspect of the elevation model and its grids).
    setup_off = best(zelbo, basin, "setup-only-no-radiation.ctl", 8, a.runs)
    print("radiation correction: set-up %.3f s (8 threads)" % (setup - setup_off))
    for threads in (1, 8):
        off = best(zelbo, basin, "no-radiation.ctl", threads, a.runs)
        module = (wall[threads] - setup) - (off - setup_off)
        print("radiation correction, %d thread(s): %.2f ms per step, %.0f%% of the steps' time"
              % (threads, 1000 * module / STEPS, 100 * module / max(wall[threads] - setup, 1e-9)))
    # The routing: the run's time with it less that without it; the soil
    # model with infiltration: the run without routing less that without
    # all three.
    with open(os.path.join(basin, "no-routing.ctl"), "w") as f:
        f.write(routing_off(text))
    with open(os.path.join(basin, "no-soil.ctl"), "w") as f:
        f.write(soil_off(text))
    for threads in (1, 8):
        no_routing = best(zelbo, basin, "no-routing.ctl", threads, a.runs)
        off = best(zelbo, basin, "no-soil.ctl", threads, a.runs)
        module = wall[threads] - no_routing
        print("routing, %d thread(s): %.3f ms per step, %.1f%% of the run"
              % (threads, 1000 * module / STEPS, 100 * module / wall[threads]))
        module = no_routing - off
        print("soil model and infiltration, %d thread(s): %.2f ms per step, %.0f%% of the run"
              % (threads, 1000 * module / STEPS, 100 * module / wall[threads]))

if __name__ == "__main__":
    main()
