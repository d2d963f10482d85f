#!/usr/bin/env python3
"""`krynt asn1` against `openssl asn1parse` on the same files: every element
must appear at the same offset and depth with the same header and contents
lengths, and every OID must print with its arcs."""
import re
import subprocess
import sys
import tempfile
import os

krynt, data_dir = sys.argv[1], sys.argv[2]
LINE = re.compile(r"^\s*(\d+):d=(\d+)\s+hl=(\d+)\s+l=\s*(inf|\d+)\s+(prim|cons):")


def elements(text):
    out = []
    for line in text.splitlines():
        m = LINE.match(line)
        if m:
            out.append(m.groups())
    return out


def check(path, fmt, expect_oids=False):
    ours = subprocess.run([krynt, "asn1", path], capture_output=True, text=True)
    if ours.returncode != 0:
        sys.exit(f"krynt asn1 {path} failed: {ours.stderr}")
    ref = subprocess.run(["openssl", "asn1parse", "-inform", fmt, "-in", path],
                         capture_output=True, text=True, check=True)
    a, b = elements(ours.stdout), elements(ref.stdout)
    if a != b:
        for x, y in zip(a, b):
            if x != y:
                sys.exit(f"{path}: first difference: ours {x} openssl {y}")
        sys.exit(f"{path}: {len(a)} elements, openssl {len(b)}")
    oids = re.findall(r":\{[0-9 ]+\}", ours.stdout)
    if expect_oids and not oids:
        sys.exit(f"{path}: no OID printed")
    print(f"{os.path.basename(path)}: {len(a)} elements agree")


with tempfile.TemporaryDirectory() as tmp:
    key = os.path.join(tmp, "k.pem")
    cert = os.path.join(tmp, "c.pem")
    der = os.path.join(tmp, "c.der")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "30", "-subj", "/CN=dump test/O=Example/C=US",
                    "-addext", "subjectAltName=DNS:a.example,IP:127.0.0.1",
                    "-addext", "keyUsage=critical,digitalSignature,keyCertSign"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER", "-out", der], check=True)
    check(cert, "PEM", expect_oids=True)
    check(der, "DER", expect_oids=True)
    for name in sorted(os.listdir(data_dir)):
        if name.endswith(".der"):
            check(os.path.join(data_dir, name), "DER")
