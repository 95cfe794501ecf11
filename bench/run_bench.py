#!/usr/bin/env python3
"""Benchmark of zelbo: a generated basin of one million cells with 50
stations in hourly steps, run at 1 and at 8 threads.

The steps are timed by the difference of two runs of the same basin that
differ only in their length (48 and 96 steps), so that the set-up cancels
out; the set-up is timed alone (the same basin without meteorological
variables: the set-up and one empty step). Every figure is the median of
--runs runs (the step figures the median of the run pairs' differences),
with the smallest and largest value in brackets.

Prints the set-up time, the steps' time with cell-steps per second and the
whole 48-step run at 1 and at 8 threads, the speedup of each from 1 to 8
threads, and for every module of MODULES its share of the set-up and of the
steps (the same runs with that module switched off; interception and the
lakes go off with evapotranspiration, whose potentials and evaporation
they need, and the routing, which needs the soil model's runoff, with the
soil model). The set-up alone runs without the modules that need
meteorological data; the set-up of the whole run (the 48-step run less its
steps) is shown beside it.

    run_bench.py [ZELBO] [--runs 3] [--threads 8] [--no-shares]
"""
import argparse
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "examples", "gen_basin.py")
STEPS = 48            # the length of the run whose whole time is reported
LONG_STEPS = 2 * STEPS  # the longer run; the difference times STEPS steps
COLS = ROWS = 1060
# The modules whose share of the run is measured (when the basin switches
# them on): the sections each switches off, and whether its set-up runs
# without meteorological variables (and is measured alone).
# Interception's share is measured on its own too.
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


def generator_arguments(basin):
    return ["--cols", str(COLS), "--rows", str(ROWS), "--cell", "100", "--stations", "50",
            "--step-hours", "1", "--steps", str(LONG_STEPS), "--seed", "11", "--no-grids",
            "--title", "Benchmark basin", "--control", os.path.join(basin, "basin.ctl")]


def generator_stamp(basin):
    """What the basin was made from: the generator's text and arguments."""
    with open(GENERATOR, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return digest + " " + " ".join(generator_arguments("."))


def generate(basin):
    """Makes the basin unless it was made by this generator with these arguments."""
    stamp_file = os.path.join(basin, "generated-by.txt")
    stamp = generator_stamp(basin)
    if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
        return
    print("generating the benchmark basin (%d x %d cells, 50 stations, %d hourly steps) ..."
          % (COLS, ROWS, LONG_STEPS), flush=True)
    shutil.rmtree(basin, ignore_errors=True)
    os.makedirs(basin)
    subprocess.run([sys.executable, GENERATOR, os.path.join(basin, "data")]
                   + generator_arguments(basin), check=True)
    with open(stamp_file, "w") as f:
        f.write(stamp)


# ---- variants of the basin's control file, each a function of its text ----

def with_end_date(text, date):
    """The run ends with the record of `date` (year, month, day, hour)."""
    year, month, day, hour = date
    pattern = r"^(\[model_time\]\n(?:[^\n]*\n){4})(?:[^\n]*\n){4}"
    new, count = re.subn(pattern, r"\g<1>%d\n%d\n%d\n%d\n" % (hour, day, month, year), text,
                         flags=re.M)
    if count != 1:
        sys.exit("no [model_time] section of eight lines in the control file")
    return new


def with_meteo_count(text, count):
    return re.sub(r"^(\[meteo_data_count\]\n)\d+", r"\g<1>%d" % count, text, flags=re.M)


def switch_of(text, section):
    m = re.search(r"^\[%s\]\n(-?\d+)" % re.escape(section), text, re.M)
    return int(m.group(1)) if m else None


def switched_off(text, sections):
    for section in sections:
        text = re.sub(r"^(\[%s\]\n)-?\d+" % re.escape(section), r"\g<1>0", text, flags=re.M)
    return text


def switched_on(text, sections):
    return all(switch_of(text, section) for section in sections)


def record_date(basin, text, n):
    """Date of the n-th record of the first variable's station file."""
    names = re.search(r"^\[meteo_names\]\n(\S+)", text, re.M)
    path = os.path.join(basin, "data", names.group(1) + ".dat")
    with open(path) as f:
        lines = f.read().splitlines()[5:]
    if len(lines) < n:
        sys.exit("%s holds %d records, the benchmark needs %d" % (path, len(lines), n))
    return tuple(int(v) for v in lines[n - 1].split()[:4])


def table_rows(path):
    """Rows of a statistics table below its three header lines."""
    with open(path) as f:
        return max(0, sum(1 for _ in f) - 3)


class Runner:
    def __init__(self, zelbo, basin):
        self.zelbo = zelbo
        self.basin = basin

    def run(self, control, threads, steps=None):
        """Wall time of one run; `steps` checks the length of the run."""
        out = os.path.join(self.basin, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(os.path.join(out, "data"))
        env = dict(os.environ, OMP_NUM_THREADS=str(threads))
        log = os.path.join(self.basin, "run-%s-%d.log" % (os.path.splitext(control)[0], threads))
        t0 = time.perf_counter()
        with open(log, "w") as f:
            rc = subprocess.run([self.zelbo, control], cwd=self.basin, env=env, stdout=f,
                                stderr=subprocess.STDOUT).returncode
        t = time.perf_counter() - t0
        if rc != 0:
            sys.exit("zelbo failed with %d, see %s" % (rc, log))
        table = os.path.join(out, "temperature.tab")
        if steps is not None and os.path.exists(table) and table_rows(table) != steps:
            sys.exit("%s ran %d steps instead of %d, see %s"
                     % (control, table_rows(table), steps, log))
        return t


class Figure:
    """Median of several values with their range."""

    def __init__(self, values):
        self.values = values
        self.median = statistics.median(values)

    def text(self, unit="s", scale=1.0, digits=3):
        f = "%%.%df" % digits
        return (f + " %s (" + f + "-" + f + ")") % (
            self.median * scale, unit, min(self.values) * scale, max(self.values) * scale)


class Measured:
    """The figures of one control text at one thread count."""

    def __init__(self, setup, steps, whole, run_setup):
        self.setup = setup          # the set-up alone (None when not run)
        self.steps = steps          # STEPS steps: the long run less the short one
        self.whole = whole          # the short run
        self.run_setup = run_setup  # the short run less its steps


def measure(runner, controls, threads, runs, setup_alone=True):
    """The set-up alone, the short and the long run, in turn, `runs` times."""
    setup, steps, whole, run_setup = [], [], [], []
    for _ in range(runs):
        if setup_alone:
            setup.append(runner.run(controls["setup"], threads))
        short = runner.run(controls["short"], threads, STEPS)
        long_ = runner.run(controls["long"], threads, LONG_STEPS)
        whole.append(short)
        steps.append(long_ - short)
        run_setup.append(2 * short - long_)
    return Measured(Figure(setup) if setup_alone else None, Figure(steps), Figure(whole),
                    Figure(run_setup))


def write_controls(basin, text, name, needs_meteo):
    """The set-up alone (without meteorological variables and without the
    sections that need them), the short and the long run of a control text."""
    short = with_end_date(text, record_date(basin, text, STEPS))
    controls = {
        "setup": switched_off(with_meteo_count(short, 0), needs_meteo),
        "short": short,
        "long": with_end_date(text, record_date(basin, text, LONG_STEPS)),
    }
    names = {}
    for kind, body in controls.items():
        names[kind] = "%s-%s.ctl" % (name, kind)
        with open(os.path.join(basin, names[kind]), "w") as f:
            f.write(body)
    return names


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("zelbo", nargs="?", default="build/zelbo")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--no-shares", action="store_true", help="leave out the modules' shares")
    a = p.parse_args()
    zelbo = os.path.abspath(a.zelbo)
    basin = os.path.join(HERE, "basin")
    generate(basin)
    text = open(os.path.join(basin, "basin.ctl")).read()
    variables = int(re.search(r"^\[meteo_data_count\]\n(\d+)", text, re.M).group(1))
    cells = 0
    with open(os.path.join(basin, "data", "zones.asc")) as f:
        for i, line in enumerate(f):
            if i >= 6:
                cells += sum(1 for v in line.split() if v != "-9999")

    runner = Runner(zelbo, basin)
    modules = [(label, sections, alone) for label, sections, alone in MODULES
               if switched_on(text, sections)]
    needs_meteo = [m for _, sections, alone in modules if not alone for m in sections]
    controls = write_controls(basin, text, "basin", needs_meteo)
    threads = (1, a.threads)
    print("machine: %d cores, load average %.1f; basin: %d basin cells, %d variables; "
          "steps timed as %d less %d steps; medians of %d runs (range)"
          % (os.cpu_count(), os.getloadavg()[0], cells, variables, LONG_STEPS, STEPS, a.runs),
          flush=True)
    m = {}
    for t in threads:
        m[t] = measure(runner, controls, t, a.runs)
        step = m[t].steps.median
        print("%d thread(s): set-up %s (of the whole run %s); steps %s, per step %s, "
              "%.3g cell-steps per second (%.3g per variable and step); %d-step run %s"
              % (t, m[t].setup.text(), m[t].run_setup.text(), m[t].steps.text(),
                 m[t].steps.text("ms", 1000.0 / STEPS, 2), cells * STEPS / max(step, 1e-9),
                 cells * STEPS * variables / max(step, 1e-9), STEPS, m[t].whole.text()),
              flush=True)
    one, many = threads
    ratio = lambda f: f(m[one]).median / max(f(m[many]).median, 1e-9)
    print("speedup 1 -> %d threads: set-up %.2f, steps %.2f, whole %d-step run %.2f"
          % (many, ratio(lambda x: x.setup), ratio(lambda x: x.steps), STEPS,
             ratio(lambda x: x.whole)))

    # A module's share: the figures with it less the figures without it. A
    # module whose set-up needs meteorological data is off in the set-up
    # alone: its set-up is the one of the whole runs.
    for label, sections, alone in [] if a.no_shares else modules:
        off = write_controls(basin, switched_off(text, sections), "no-" + sections[0],
                             needs_meteo)
        for t in threads:
            o = measure(runner, off, t, a.runs, setup_alone=alone)
            setup_share = (m[t].setup.median - o.setup.median if alone
                           else m[t].run_setup.median - o.run_setup.median)
            module = m[t].steps.median - o.steps.median
            print("%s, %d thread(s): set-up %.3f s%s, %.2f ms per step, %.0f%% of the steps' "
                  "time" % (label, t, setup_share, "" if alone else " (of the whole runs)",
                            1000 * module / STEPS, 100 * module / max(m[t].steps.median, 1e-9)),
                  flush=True)
    print("load average at the end: %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
