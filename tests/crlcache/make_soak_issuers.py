#!/usr/bin/env python3
"""Makes, in the folder given, the inputs of the cache soak test and its
benchmark with pyca/cryptography:

  issuer_<i>.der   COUNT CA certificates (keyCertSign, cRLSign) of one subject
                   name and one P-256 key, told apart by their serial numbers:
                   COUNT distinct issuers as the cache keys them
  ee.der           a leaf of that name
  soak.crl         one CRL of that name with ENTRIES revoked serials (the
                   leaf's among them), valid for a day, which verifies under
                   every issuer above

Usage: make_soak_issuers.py DIR COUNT ENTRIES. Test keys only, not kept.
"""
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

out, count, entries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
key = ec.generate_private_key(ec.SECP256R1())
ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Soak CA")])
ku = x509.KeyUsage(digital_signature=False, content_commitment=False, key_encipherment=False, data_encipherment=False,
                   key_agreement=False, key_cert_sign=True, crl_sign=True, encipher_only=False, decipher_only=False)


def write(stem, data):
    with open(os.path.join(out, stem), "wb") as f:
        f.write(data)


for i in range(count):
    cert = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name).public_key(key.public_key())
            .serial_number(1000 + i).not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(ku, critical=True).sign(key, hashes.SHA256()))
    write("issuer_%d.der" % i, cert.public_bytes(serialization.Encoding.DER))

ee_key = ec.generate_private_key(ec.SECP256R1())
ee = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "soak leaf")]))
      .issuer_name(ca_name).public_key(ee_key.public_key()).serial_number(7)
      .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=30))
      .sign(key, hashes.SHA256()))
write("ee.der", ee.public_bytes(serialization.Encoding.DER))

builder = (x509.CertificateRevocationListBuilder().issuer_name(ca_name).last_update(now - datetime.timedelta(hours=1))
           .next_update(now + datetime.timedelta(days=1)))
for s in range(entries):
    serial = 7 if s == 0 else 100000 + s
    builder = builder.add_revoked_certificate(
        x509.RevokedCertificateBuilder().serial_number(serial).revocation_date(now - datetime.timedelta(hours=2))
        .build())
write("soak.crl", builder.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))
