#!/usr/bin/env python3
"""Makes, in the folder given, the certificates and CRLs of the CRL validity
tests with pyca/cryptography (openssl cannot put an unknown critical
extension into a CRL entry):

  ca.der / ee.der            a CA (keyCertSign, cRLSign) and a leaf it issued
  crl_ok.der                 the CA's CRL, nothing special
  crl_critical.der           the same with a critical CRL extension 1.3.6.1.4.1.99999.1
  crl_entry_critical.der     an entry (another serial) with a critical extension 1.3.6.1.4.1.99999.2
  crl_noncritical.der        the same unknown CRL extension, not critical
  crl_attributes.der         a CRL whose issuing distribution point says onlyContainsAttributeCerts
  signer.der / signer_ee.der a CA whose key usage is keyCertSign only, and its leaf
  signer_crl.der             that CA's CRL
Each also as PEM (.pem) for `openssl verify`. Test keys only, not kept.
"""
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

out = sys.argv[1]
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def ku(crl_sign):
    return x509.KeyUsage(digital_signature=False, content_commitment=False, key_encipherment=False,
                         data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=crl_sign,
                         encipher_only=False, decipher_only=False)


def write(stem, obj):
    with open(os.path.join(out, stem + ".der"), "wb") as f:
        f.write(obj.public_bytes(serialization.Encoding.DER))
    with open(os.path.join(out, stem + ".pem"), "wb") as f:
        f.write(obj.public_bytes(serialization.Encoding.PEM))


def ca(cn, crl_sign):
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    cert = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(name(cn)).public_key(key.public_key())
            .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=365))
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(ku(crl_sign), critical=True).sign(key, hashes.SHA256()))
    return key, cert


def leaf(cn, issuer_key, issuer):
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    return (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(issuer.subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=300))
            .sign(issuer_key, hashes.SHA256()))


def crl(issuer_key, issuer, crl_ext=None, entry_ext=None, attributes=False):
    b = (x509.CertificateRevocationListBuilder().issuer_name(issuer.subject).last_update(now - datetime.timedelta(hours=1))
         .next_update(now + datetime.timedelta(days=7)).add_extension(x509.CRLNumber(1), critical=False))
    if crl_ext is not None:
        b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.4.1.99999.1"), b"\x05\x00"),
                            critical=crl_ext)
    if attributes:
        b = b.add_extension(x509.IssuingDistributionPoint(
            full_name=None, relative_name=None, only_contains_user_certs=False, only_contains_ca_certs=False,
            only_some_reasons=None, indirect_crl=False, only_contains_attribute_certs=True), critical=True)
    r = x509.RevokedCertificateBuilder().serial_number(12345).revocation_date(now - datetime.timedelta(hours=2))
    if entry_ext:
        r = r.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.4.1.99999.2"), b"\x05\x00"),
                            critical=True)
    return b.add_revoked_certificate(r.build()).sign(issuer_key, hashes.SHA256())


ca_key, ca_cert = ca("CRL Validity CA", True)
write("ca", ca_cert)
write("ee", leaf("leaf", ca_key, ca_cert))
write("crl_ok", crl(ca_key, ca_cert))
write("crl_critical", crl(ca_key, ca_cert, crl_ext=True))
write("crl_noncritical", crl(ca_key, ca_cert, crl_ext=False))
write("crl_entry_critical", crl(ca_key, ca_cert, entry_ext=True))
write("crl_attributes", crl(ca_key, ca_cert, attributes=True))
s_key, s_cert = ca("No CRL Sign CA", False)
write("signer", s_cert)
write("signer_ee", leaf("leaf2", s_key, s_cert))
write("signer_crl", crl(s_key, s_cert))
