#!/usr/bin/env python3
"""The build tree's images look for libraries only where they are.

An empty entry in a run path stands for the working directory: every start
of every program would try each of its libraries there first (and a library
of that name left in the working directory would be loaded). Checks the run
paths of the given images, then starts the tool (first argument) from an
empty directory and reads the loader's own account of the files it tried.

usage: run_path_check.py TOOL IMAGE...
"""
import os
import re
import subprocess
import sys
import tempfile


def run_paths(path):
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\((?:RUNPATH|RPATH)\)[^\[]*\[([^\]]*)\]", out)


def main():
    tool, images = sys.argv[1], sys.argv[1:]
    failures = []
    for image in images:
        for value in run_paths(image):
            if "" in value.split(":"):
                failures.append(f"{image}: run path {value!r} has an empty entry (the working directory)")
    with tempfile.TemporaryDirectory() as cwd:
        env = dict(os.environ, LD_DEBUG="libs")
        proc = subprocess.run([tool, "version"], cwd=cwd, env=env, capture_output=True, text=True)
        if proc.returncode != 0:
            failures.append(f"{tool} version exited {proc.returncode}: {proc.stderr[-2000:]}")
        tried = re.findall(r"trying file=(\S+)", proc.stderr)
        if not tried:
            failures.append("the loader reported no file tried (LD_DEBUG=libs unsupported?)")
        for name in tried:
            if not name.startswith("/"):
                failures.append(f"the loader tried {name!r}, relative to the working directory")
    for f in failures:
        print(f)
    print(f"{len(images)} images, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
