#!/usr/bin/env python3
"""Scaling of tkb-group over its number of worker processes, on the generated requests.

Groups the same input (the generated requests of every mode, repeated) with --jobs 1, 2, 4, ...
up to the number of cores and prints, for each, the spells per second, the speed-up over one
job and the efficiency (speed-up / jobs); the target is an efficiency of 0.8 or more. The
responses go to /dev/null, so the figures are those of grouping and of the pipes between the
workers and the parent, not of a disk.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

MODES = ["apc", "acc", "pcc", "ncc", "nac", "em", "nrd"]
TARGET_EFFICIENCY = 0.8


def job_counts(cores):
    counts = []
    jobs = 1
    while jobs < cores:
        counts.append(jobs)
        jobs *= 2
    counts.append(cores)
    return counts


def run(tool, plugin, data, requests, jobs, summary):
    env = {k: v for k, v in os.environ.items() if k != "TKB_DATA_KEY"}
    with open(os.devnull, "wb") as devnull:
        subprocess.run([tool, "--quiet", "--plugin", plugin, "--data", data, "--jobs", str(jobs),
                        "--summary-json", summary, requests],
                       stdout=devnull, env=env, check=True)
    with open(summary, encoding="utf-8") as f:
        return json.load(f)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--repeat", type=int, default=20,
                        help="how many times the generated requests are grouped (default 20)")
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
              f"{len(MODES)} modes x {args.repeat})")
        print(f"{'jobs':>4} {'spells':>9} {'seconds':>8} {'spells/s':>10} {'speed-up':>9} "
              f"{'efficiency':>10}")
        single = None
        missed = []
        for jobs in job_counts(args.max_jobs):
            result = run(tool, plugin, data, requests, jobs, summary)
            rate = result["SpellsPerSecond"]
            single = single or rate
            speedup = rate / single
            efficiency = speedup / jobs
            if efficiency < TARGET_EFFICIENCY:
                missed.append(jobs)
            print(f"{jobs:>4} {result['Spells']['Total']:>9} {result['ElapsedSeconds']:>8.2f} "
                  f"{rate:>10.0f} {speedup:>9.2f} {efficiency:>10.2f}")
        if missed:
            print(f"efficiency below {TARGET_EFFICIENCY} at jobs {missed}")
        else:
            print(f"efficiency {TARGET_EFFICIENCY} or more at every number of jobs")


if __name__ == "__main__":
    main()
