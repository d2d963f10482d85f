#!/usr/bin/env python3
"""`krynt asn1 --json` against `openssl asn1parse -i` on the certificates,
CRLs, requests and PKCS#7 files of tests/data: the element trees, walked in
order, must agree element by element (offset, depth, header and contents
lengths, constructed or not, class and tag) and so must the values openssl
prints (OIDs, strings, times, integers, booleans, octet strings)."""
import json
import os
import re
import ssl
import subprocess
import sys

krynt, data_dir = sys.argv[1], sys.argv[2]
LINE = re.compile(r"^\s*(\d+):d=(\d+)\s+hl=(\d+)\s+l=\s*(inf|\d+)\s+(prim|cons):\s*(.*)$")
STRING_TAGS = {12, 18, 19, 20, 22, 23, 24, 26}  # the ones openssl prints as text
OPENSSL_CLASS = {"appl": "application", "cont": "context", "priv": "private"}


def openssl_elements(path, fmt):
    ref = subprocess.run(["openssl", "asn1parse", "-i", "-inform", fmt, "-in", path],
                         capture_output=True)
    if ref.returncode != 0:
        return None
    out = []
    for raw in ref.stdout.split(b"\n"):
        line = raw.decode("latin-1")
        m = LINE.match(line)
        if not m:
            continue
        offset, depth, hl, length, kind, rest = m.groups()
        name, _, value = rest.partition(":")
        if name.rstrip().endswith("[HEX DUMP]"):
            name, value = name.rstrip()[:-len("[HEX DUMP]")], "[HEX DUMP]:" + value
        out.append({"offset": int(offset), "depth": int(depth), "hl": int(hl),
                    "length": None if length == "inf" else int(length),
                    "constructed": kind == "cons", "name": name.strip(),
                    "value": value if _ else None, "raw": raw})
    return out


def flatten(elements, depth=0, out=None):
    out = [] if out is None else out
    for e in elements:
        e["depth"] = depth
        out.append(e)
        flatten(e.get("children", []), depth + 1, out)
    return out


def oid_of(name):
    if re.fullmatch(r"[0-9]+(\.[0-9]+)+", name):
        return name
    return ssl._ssl.txt2obj(name, True)[3]


def fail(path, ours, theirs, what):
    sys.exit(f"{path}: element at {ours['offset']}: {what}: ours {json.dumps(ours)[:300]} "
             f"openssl {theirs['raw'][:300]!r}")


def check_value(path, a, b):
    hexval = a.get("hex")
    if b["value"] is None or hexval is None or a["class"] != "universal":
        return
    content = bytes.fromhex(hexval)
    tag, theirs = a["tag"], b["value"]
    # openssl writes text as it is: a line break in it ends the line read
    text = content.split(b"\n")[0].rstrip(b"\r")
    if tag == 6:  # OBJECT: a name or the dotted form
        if a.get("value") != oid_of(theirs):
            fail(path, a, b, "OID")
    elif tag in STRING_TAGS:
        if theirs.encode("latin-1") != text:
            fail(path, a, b, "string contents")
        if tag in (23, 24) and "time" in a:
            t = content.decode()
            iso = a["time"]["utc"]
            if iso[2:4] + iso[5:7] + iso[8:10] + iso[11:13] + iso[14:16] + iso[17:19] not in t:
                fail(path, a, b, "time")
    elif tag in (2, 10):  # INTEGER, ENUMERATED: hex with a sign
        if theirs.startswith("BAD"):
            return
        value = int.from_bytes(content, "big", signed=True)
        if value != int(theirs, 16) or a.get("value") != str(value):
            fail(path, a, b, "integer")
    elif tag == 1:
        if a.get("value") != (int(theirs) != 0):
            fail(path, a, b, "boolean")
    elif tag == 4:
        if theirs.startswith("[HEX DUMP]"):
            if theirs[len("[HEX DUMP]:"):] != content.hex().upper():
                fail(path, a, b, "octets")
        elif theirs.encode("latin-1") != text:
            fail(path, a, b, "octets")


def check(path, fmt):
    theirs = openssl_elements(path, fmt)
    if theirs is None:
        return 0
    run = subprocess.run([krynt, "asn1", "--json", path], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"krynt asn1 --json {path} failed: {run.stderr}")
    doc = json.loads(run.stdout)
    ours = flatten(doc["blocks"][0]["elements"])
    if len(ours) < len(theirs) or (fmt == "DER" and len(ours) != len(theirs)):
        sys.exit(f"{path}: {len(ours)} elements, openssl {len(theirs)}")
    for a, b in zip(ours, theirs):  # openssl reads only the first PEM block
        length = None if a["indefinite"] else a["length"]
        if (a["offset"], a["depth"], a["header_length"], length, a["constructed"]) != \
           (b["offset"], b["depth"], b["hl"], b["length"], b["constructed"]):
            fail(path, a, b, "header")
        m = re.fullmatch(r"(appl|cont|priv) \[ (\d+) \]", b["name"])
        if m:
            if (a["class"], a["tag"]) != (OPENSSL_CLASS[m.group(1)], int(m.group(2))):
                fail(path, a, b, "tag")
        elif b["name"].startswith("<ASN1 "):
            if (a["class"], a["tag"]) != ("universal", int(b["name"][6:-1])):
                fail(path, a, b, "tag")
        elif (a["class"], a["name"]) != ("universal", b["name"]):
            fail(path, a, b, "tag")
        if a["constructed"]:
            if "children" not in a and not a.get("children_omitted"):
                fail(path, a, b, "no children")
        else:
            if len(a["hex"]) != 2 * a["length"]:
                fail(path, a, b, "hex length")
            check_value(path, a, b)
    return len(theirs)


checked = elements = 0
for sub in ("certs/generated", "certs/vectors", "crls", "crls/vectors", "certlist", "requests", "tools"):
    folder = os.path.join(data_dir, sub)
    if not os.path.isdir(folder):
        continue
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            continue
        if name.endswith((".der", ".p7b", ".p7s", ".p7m")):
            n = check(path, "DER")
        elif name.endswith(".pem"):
            n = check(path, "PEM")
        else:
            continue
        if n:
            checked += 1
            elements += n
if checked < 40:
    sys.exit(f"only {checked} files compared")
print(f"{checked} files, {elements} elements agree with openssl asn1parse -i")
