#!/usr/bin/env python3
"""The permutation test's time: genesel-tools cv --permutations N (1,000 by
default) of leave-one-out on the bundled leukemia example, wall seconds,
with the machine's load before and after, and the p-value line it gave.

usage: bench/permutation_timing.py BUILD_DIR [--permutations N] [--threads T]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--permutations", type=int, default=1000)
    parser.add_argument("--threads", type=int, default=0, help="0: the default, every core the process may use")
    args = parser.parse_args()
    tools = args.build / "genesel-tools"
    data = pathlib.Path(__file__).resolve().parents[1] / "examples" / "golub" / "golub.txt"
    command = [str(tools), "cv", "--quiet", "--permutations", str(args.permutations), str(data)]
    if args.threads:
        command[2:2] = ["--threads", str(args.threads)]
    load = os.getloadavg()[0]
    start = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(done.stderr.strip())
    line = next(text for text in done.stdout.splitlines() if text.startswith("permutations: "))
    print(f"{args.permutations} permutations of leave-one-out on {data.name}, {os.cpu_count()} cores, "
          f"threads {args.threads or 'default'}: {seconds:.1f} s wall "
          f"(load average {load:.1f} before, {os.getloadavg()[0]:.1f} after)")
    print(line)


if __name__ == "__main__":
    main()
