#!/usr/bin/env python3
"""The krynt tool is a client of the shared library it ships: `ldd` resolves
libkrynt.so.3 for it, and the binary defines none of the engine's functions
(every strong symbol the engine's static archive defines is absent from the
tool; inline and template code both may instantiate is not counted)."""
import subprocess
import sys

tool, archive = sys.argv[1], sys.argv[2]


def strong_defined(path):
    out = subprocess.run(["nm", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "TDBR":  # global, strong
            names.add(parts[2])
    return names


ldd = subprocess.run(["ldd", tool], capture_output=True, text=True, check=True).stdout
if not any(l.strip().startswith("libkrynt.so.3 => ") and "not found" not in l for l in ldd.splitlines()):
    print("ldd does not resolve libkrynt.so.3 for the tool:\n" + ldd)
    sys.exit(1)
engine = strong_defined(archive)
shared = sorted(strong_defined(tool) & engine)
if shared:
    demangled = subprocess.run(["c++filt"], input="\n".join(shared[:40]), capture_output=True, text=True).stdout
    print(f"the tool holds {len(shared)} functions of the engine:\n{demangled}")
    sys.exit(1)
print(f"the tool links libkrynt.so.3 and defines none of the engine's {len(engine)} symbols")
