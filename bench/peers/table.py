#!/usr/bin/env python3
"""Reads Google Benchmark JSON files (bench_peers, and the Go program's, which
writes the same form) and prints one table: for each chain the floor, krynt
and every peer in microseconds (median of the repetitions), each beside the
floor and beside krynt; then the decode of one leaf beside krynt. nss-pkix
remembers signature results across calls (bench_peers.cc says more): its
row is not the same work as the others.

    table.py RESULT.json..."""
import json
import statistics
import sys

times = {}
for path in sys.argv[1:]:
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                continue
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b.get("time_unit", "ns")]
            name = b.get("run_name", b["name"])
            times.setdefault(name, []).append(b["real_time"] * scale)
median = {name: statistics.median(v) for name, v in times.items()}

LIBS = ["floor", "krynt", "openssl", "nss", "nss-pkix", "go"]
DECODERS = ["krynt", "openssl", "nss", "go"]
ALGS = ["rsa2048", "p256", "ed25519"]


def cell(v):
    return "%10.1f" % v if v is not None else "%10s" % "-"


def ratio(a, b):
    return "%9.2fx" % (a / b) if a is not None and b else "%10s" % "-"


print("Chain from DER (root, CA, leaf), no revocation, one thread; us per chain")
print("%-9s %-8s %10s %10s %10s" % ("chain", "library", "us", "/ floor", "/ krynt"))
for alg in ALGS:
    floor = median.get("chain/%s/floor" % alg)
    ours = median.get("chain/%s/krynt" % alg)
    for lib in LIBS:
        v = median.get("chain/%s/%s" % (alg, lib))
        if v is None and lib.startswith("nss"):
            print("%-9s %-8s %10s   (not measured)" % (alg, lib, "-"))
            continue
        print("%-9s %-8s %s %s %s" % (alg, lib, cell(v), ratio(v, floor), ratio(v, ours)))
print()
print("Decode of one leaf certificate; us")
print("%-9s %-8s %10s %10s" % ("leaf", "library", "us", "/ krynt"))
for alg in ALGS:
    ours = median.get("decode/%s/krynt" % alg)
    for lib in DECODERS:
        v = median.get("decode/%s/%s" % (alg, lib))
        if v is None:
            continue
        print("%-9s %-8s %s %s" % (alg, lib, "%10.2f" % v, ratio(v, ours)))
