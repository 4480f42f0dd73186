#!/usr/bin/env python3
"""Scaling of tkb-group over its number of worker processes, on the generated requests.

Groups the same input (the generated requests of every mode, repeated; ten repeats make 700,000
spells) with 1, 2, 4, ... jobs up to the number of cores. For each it prints the spells per
second two ways: by wall clock from the start of the process to its end (loading the plug-in,
preparing the reference data, forking the workers and committing the outputs included), and by
grouping alone (the run's "ElapsedSeconds" in its summary, from the first batch to the last
result). Each is compared with one forked worker (TKB_GROUP_FORK_ONE=1 with --jobs 1), so that
the efficiency (speed-up / jobs) measures the workers and not the step from grouping in the
process itself to grouping behind a pipe; the in-process --jobs 1 is shown beside it. The goal is
a wall-clock efficiency of 0.8 or more up to 8 jobs and 0.7 beyond. The responses go to
/dev/null, so the figures are those of grouping and of the pipes, not of a disk.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

MODES = ["apc", "acc", "pcc", "ncc", "nac", "em", "nrd"]


def target_efficiency(jobs):
    return 0.8 if jobs <= 8 else 0.7


def job_counts(cores):
    counts = []
    jobs = 1
    while jobs < cores:
        counts.append(jobs)
        jobs *= 2
    counts.append(cores)
    return counts


def run(tool, plugin, data, requests, jobs, summary, forked):
    """The wall-clock seconds of one run from process start, and its summary."""
    env = {k: v for k, v in os.environ.items() if k not in ("TKB_DATA_KEY", "TKB_GROUP_FORK_ONE")}
    if forked:
        env["TKB_GROUP_FORK_ONE"] = "1"
    with open(os.devnull, "wb") as devnull:
        started = time.monotonic()
        subprocess.run([tool, "--quiet", "--plugin", plugin, "--data", data, "--jobs", str(jobs),
                        "--summary-json", summary, requests],
                       stdout=devnull, env=env, check=True)
        wall = time.monotonic() - started
    with open(summary, encoding="utf-8") as f:
        return wall, json.load(f)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--repeat", type=int, default=10,
                        help="how many times the generated requests are grouped (default 10)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="how many times each number of jobs is run; the median counts "
                             "(default 3)")
    parser.add_argument("--max-jobs", type=int, default=os.cpu_count(),
                        help="the largest number of jobs (default: the number of cores)")
    args = parser.parse_args()

    tool = os.path.join(args.build, "tools", "tkb-group", "tkb-group")
    plugin = os.path.join(args.build, "libtkbgroup.so")
    data = os.path.join(args.build, "bench-data", "packed") + "/"
    request_dir = os.path.join(args.build, "bench-data", "requests")
    for path in (tool, plugin, data, request_dir):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing (run `make bench`)")

    with tempfile.TemporaryDirectory() as scratch:
        requests = os.path.join(scratch, "requests.jsonl")
        with open(requests, "wb") as out:
            for _ in range(args.repeat):
                for mode in MODES:
                    with open(os.path.join(request_dir, mode + ".jsonl"), "rb") as f:
                        out.write(f.read())
        summary = os.path.join(scratch, "summary.json")
        print(f"tkb-group over {requests} ({os.path.getsize(requests) / 1e6:.0f} MB, "
              f"{len(MODES)} modes x {args.repeat}, "
              f"medians of {args.rounds} rounds); load average {os.getloadavg()[0]:.1f}")
        print(f"{'jobs':>10} {'spells':>9} | {'wall s':>7} {'spells/s':>10} {'eff.':>5} | "
              f"{'group s':>7} {'spells/s':>10} {'eff.':>5}")
        runs = [("1 in-proc", 1, False), ("1 forked", 1, True)]
        runs += [(str(jobs), jobs, False) for jobs in job_counts(args.max_jobs) if jobs > 1]
        # The rounds go over every number of jobs in turn, so that a busy spell of the machine
        # falls on all of them alike; each figure is the median of its rounds.
        walls = {label: [] for label, _, _ in runs}
        groupings = {label: [] for label, _, _ in runs}
        spells = 0
        for _ in range(args.rounds):
            for label, jobs, forked in runs:
                wall, result = run(tool, plugin, data, requests, jobs, summary, forked)
                spells = result["Spells"]["Total"]
                walls[label].append(wall)
                groupings[label].append(result["ElapsedSeconds"])
        baseline = None
        missed = []
        for label, jobs, forked in runs:
            wall = statistics.median(walls[label])
            grouping = statistics.median(groupings[label])
            rates = (spells / wall, spells / grouping if grouping > 0 else 0.0)
            if forked:
                baseline = rates
            efficiency = [rate / base / jobs for rate, base in zip(rates, baseline or rates)]
            if jobs > 1 and efficiency[0] < target_efficiency(jobs):
                missed.append(jobs)
            print(f"{label:>10} {spells:>9} | {wall:>7.2f} {rates[0]:>10.0f} {efficiency[0]:>5.2f} | "
                  f"{grouping:>7.2f} {rates[1]:>10.0f} {efficiency[1]:>5.2f}")
        print(f"load average at the end {os.getloadavg()[0]:.1f}")
        if missed:
            print(f"wall-clock efficiency below the goal (0.8 up to 8 jobs, 0.7 beyond) at jobs "
                  f"{missed}")
        else:
            print("wall-clock efficiency at the goal (0.8 up to 8 jobs, 0.7 beyond) at every "
                  "number of jobs")


if __name__ == "__main__":
    main()
