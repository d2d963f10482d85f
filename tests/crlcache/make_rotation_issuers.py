#!/usr/bin/env python3
"""Makes, in the folder given, the inputs of the CRL issuer rotation test
with pyca/cryptography:

  ca_<i>.der, .pem    COUNT CA certificates (keyCertSign, cRLSign), each of its
                      own name and its own key: P-256, every fourth RSA-2048
  crl_<i>.der, .pem   an empty CRL of each, valid for a day
  ee_<i>.pem          a leaf of each, for openssl verify -crl_check

Usage: make_rotation_issuers.py DIR COUNT. Test keys only, not kept.
"""
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID

out, count = sys.argv[1], int(sys.argv[2])
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
day = datetime.timedelta(days=1)
ku = x509.KeyUsage(digital_signature=False, content_commitment=False, key_encipherment=False, data_encipherment=False,
                   key_agreement=False, key_cert_sign=True, crl_sign=True, encipher_only=False, decipher_only=False)


def write(stem, obj):
    with open(os.path.join(out, stem + ".der"), "wb") as f:
        f.write(obj.public_bytes(serialization.Encoding.DER))
    with open(os.path.join(out, stem + ".pem"), "wb") as f:
        f.write(obj.public_bytes(serialization.Encoding.PEM))


leaf_key = ec.generate_private_key(ec.SECP256R1())
for i in range(count):
    key = rsa.generate_private_key(65537, 2048) if i % 4 == 3 else ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, f"Rotation CA {i}")])
    ca = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
          .serial_number(100 + i).not_valid_before(now - day).not_valid_after(now + 30 * day)
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(ku, critical=True)
          .sign(key, hashes.SHA256()))
    write(f"ca_{i}", ca)
    crl = (x509.CertificateRevocationListBuilder().issuer_name(name).last_update(now - datetime.timedelta(hours=1))
           .next_update(now + day).add_extension(x509.CRLNumber(1), critical=False)
           .sign(key, hashes.SHA256()))
    write(f"crl_{i}", crl)
    ee = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, f"leaf {i}")]))
          .issuer_name(name).public_key(leaf_key.public_key()).serial_number(5000 + i)
          .not_valid_before(now - day).not_valid_after(now + 10 * day)
          .sign(key, hashes.SHA256()))
    write(f"ee_{i}", ee)
