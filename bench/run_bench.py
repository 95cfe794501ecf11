#!/usr/bin/env python3
"""Benchmark of zelbo: a generated basin of one million cells with 50
stations and 48 hourly steps, run at 1 and at 8 threads.

Prints per run the wall time, the time per step, cell-steps per second and
the speedup from 1 to 8 threads, the time of the set-up alone (the same
basin without meteorological variables: set-up and one empty step) and the
share of the steps' time taken by each of the radiation correction,
evapotranspiration (with interception, which needs it, and the lakes, which
take their evaporation from it), the snow model (with its glacier), the soil
model with infiltration and its lake, and the routing with its lake, canal
and reservoir rule (the same basin with that module switched off; the
routing, which needs the soil model's runoff, with the soil model too).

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
# The modules whose share of the steps' time is measured (switched on in the
# basin): a name, the sections switched off and whether the set-up alone
# runs them (its own set-up is then measured; the others count their set-up
# with the steps).
# Interception needs the potentials of evapotranspiration: the run without
# evapotranspiration goes without interception too, and interception's own
# share is measured on its own.
MODULES = [("radiation correction", ["radiation_correction"], True),
           # Interception needs the potentials of evapotranspiration, the
           # routing lake its evaporation: both are switched off with it.
           ("evapotranspiration with interception",
            ["evapotranspiration", "interception_model", "lake_model"], False),
           ("snow model", ["snow_model"], False),
           ("interception", ["interception_model"], False),
           ("soil model, infiltration and routing",
            ["soil_model", "infiltration_model", "routing_model"], False),
           ("routing", ["routing_model"], False)]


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


def switch_off(text, sections):
    for section in sections:
        text = re.sub(r"^(\[%s\]\n)1\b" % section, r"\g<1>0", text, flags=re.M)
    return text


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
    # A basin generated before every measured module was switched on, or
    # before it had its glacier, its lake and the lake's release rule, is
    # made anew.
    if (not os.path.exists(control)
            or not all(re.search(r"^\[%s\]\n1\b" % section, open(control).read(), re.M)
                       for _, sections, _ in MODULES for section in sections)
            or not all(s in open(control).read()
                       for s in ("[ice_firn]", "[lake_model]", "[abstraction_rule_reservoir_1]"))):
        generate(basin)
    text = open(control).read()
    variables = int(re.search(r"^\[meteo_data_count\]\n(\d+)", text, re.M).group(1))
    # The set-up alone has no meteorological variables, and so runs neither
    # evapotranspiration nor the snow model, which need their grids, nor the
    # soil model, which has no water input.
    setup_text = re.sub(r"^(\[meteo_data_count\]\n)\d+", r"\g<1>0", text, flags=re.M)
    for _, sections, in_setup in MODULES:
        if not in_setup:
            setup_text = switch_off(setup_text, sections)
    with open(os.path.join(basin, "setup-only.ctl"), "w") as f:
        f.write(setup_text)
    # The same runs with each measured module switched off.
    for _, sections, in_setup in MODULES:
        with open(os.path.join(basin, "no-%s.ctl" % sections[0]), "w") as f:
            f.write(switch_off(text, sections))
        if in_setup:
            with open(os.path.join(basin, "setup-only-no-%s.ctl" % sections[0]), "w") as f:
                f.write(switch_off(setup_text, sections))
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
    # A module's share: the steps' time with it less the steps' time without
    # it, each without its own set-up (for the radiation correction the slope
    # and aspect of the elevation model and its grids); the set-up of the
    # modules off in the set-up alone stays in their share.
    for label, sections, in_setup in MODULES:
        if in_setup:
            setup_off = best(zelbo, basin, "setup-only-no-%s.ctl" % sections[0], 8, a.runs)
            print("%s: set-up %.3f s (8 threads)" % (label, setup - setup_off))
        else:
            setup_off = setup
            print("%s: set-up counted in its share of the steps" % label)
        for threads in (1, 8):
            off = best(zelbo, basin, "no-%s.ctl" % sections[0], threads, a.runs)
            share = (wall[threads] - setup) - (off - setup_off)
            print("%s, %d thread(s): %.2f ms per step, %.0f%% of the steps' time"
                  % (label, threads, 1000 * share / STEPS,
                     100 * share / max(wall[threads] - setup, 1e-9)))

if __name__ == "__main__":
    main()
