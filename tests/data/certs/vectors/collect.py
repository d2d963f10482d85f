#!/usr/bin/env python3
"""Copies every certificate of the third-party vector sets into this folder.

    usage: collect.py VECTORS_DIR      (the shared vectors folder)

pkits/     the PKITS .crt files, byte for byte.
boringssl/ each CERTIFICATE block of every .pem file of the BoringSSL pki
           test data, as DER; the name is the file's path below pki/testdata
           with "/" as "__", then "_N" for the N-th block of that file.
pyca/      the pyca certificates: .der files as they are, and each
           CERTIFICATE block of the .pem files as DER (same naming), from
           x509/ and its folders except requests/ and ocsp/, CRLs left out.
Blocks that are byte-identical to one already copied from the same set are
skipped. Nothing is interpreted: malformed certificates are copied too.
"""
import base64
import hashlib
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK = re.compile(rb"-----BEGIN CERTIFICATE-----\r?\n(.*?)-----END CERTIFICATE-----", re.S)


def pem_blocks(path):
    with open(path, "rb") as f:
        data = f.read()
    for m in BLOCK.finditer(data):
        try:
            yield base64.b64decode(b"".join(m.group(1).split()), validate=False)
        except Exception:  # a block that is not Base64 is not a certificate we can copy
            continue


def reset(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def main():
    src = sys.argv[1]
    counts = {}

    pkits = os.path.join(HERE, "pkits")
    reset(pkits)
    certs = os.path.join(src, "pkits", "PKITS_data", "certs")
    for name in sorted(os.listdir(certs)):
        if name.endswith(".crt"):
            shutil.copyfile(os.path.join(certs, name), os.path.join(pkits, name))
    counts["pkits"] = len(os.listdir(pkits))

    def copy_pems(root, out, names, der_too):
        reset(out)
        seen = set()
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, root)
            if any(part in ("requests", "ocsp") for part in rel_dir.split(os.sep)):
                continue
            for name in sorted(filenames):
                rel = os.path.normpath(os.path.join(rel_dir, name))
                stem = rel.replace(os.sep, "__").rsplit(".", 1)[0]
                path = os.path.join(dirpath, name)
                if der_too and os.path.basename(name).startswith("crl_"):
                    continue
                blobs = []
                if name.endswith(".pem"):
                    blobs = [(f"{stem}_{i}.der", b) for i, b in enumerate(pem_blocks(path))]
                elif der_too and name.endswith(".der"):
                    with open(path, "rb") as f:
                        blobs = [(f"{stem}.der", f.read())]
                for out_name, blob in blobs:
                    digest = hashlib.sha256(blob).digest()
                    if digest in seen:
                        continue
                    seen.add(digest)
                    with open(os.path.join(out, out_name), "wb") as f:
                        f.write(blob)
        counts[names] = len(os.listdir(out))

    copy_pems(os.path.join(src, "boringssl-pki", "pki", "testdata"), os.path.join(HERE, "boringssl"), "boringssl",
              False)
    copy_pems(os.path.join(src, "pyca-cryptography-vectors", "vectors", "cryptography_vectors", "x509"),
              os.path.join(HERE, "pyca"), "pyca", True)
    for k, v in counts.items():
        print(f"{k}: {v} files")


if __name__ == "__main__":
    main()
