#!/usr/bin/env python3
"""Makes the certificates and requests of the tests of names beyond the BMP
and of name parts. Run from anywhere: python3 tests/data/names/make_wide_names.py

Written by python cryptography (48.0.0 here) and the openssl CLI; every key is
made fresh and thrown away.

  wide_utf8.pem        cryptography: subject and issuer CN=Grinning U+1F600 CA,
                       O=U+20BB7 Ltd, both UTF8String (four-byte sequences).
  wide_universal.pem   cryptography: the same CN as UTF8String, the O as a
                       UniversalString (four octets a character).
  wide_utf8_req.pem    cryptography: a request with the subject of wide_utf8.pem.
  wide_openssl.pem     openssl req -x509 -utf8: CN=Grinning U+1F600 CA,
  wide_openssl_req.pem O=U+20BB7 Ltd, OU=U+10348 Gothic (a self-signed
                       certificate and a request).
  bmp_unpaired.pem     refused: CN a BMPString 0041 D83D 0042 (a high surrogate
                       without its low half).
  utf8_cesu.pem        refused: CN a UTF8String holding U+1F600 as CESU-8,
                       ED A0 BD ED B8 80 (two encoded surrogates).
  utf8_overlong.pem    refused: CN a UTF8String F0 8F BF BF (U+FFFF in four bytes).
  utf8_above.pem       refused: CN a UTF8String F4 90 80 80 (U+110000).
  ambiguous_value.pem  openssl req: CN "evil.O=Fake" beside O=Real.
  ambiguous_three.pem  openssl req: the three RDNs CN=evil, O=Fake, O=Real.

The refused certificates are made with a placeholder value of the same
length, which is then replaced in the signed part; the signature is made
again over the changed part, so each is a soundly signed certificate whose
only fault is that one value.
"""
import datetime
import os
import subprocess
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.x509.name import _ASN1Type
from cryptography.x509.oid import NameOID

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = rsa.generate_private_key(public_exponent=65537, key_size=2048)
START = datetime.datetime(2026, 1, 1)
WIDE_CN = "Grinning \U0001F600 CA"
WIDE_O = "\U00020BB7 Ltd"


def der_length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def read_element(data, at):
    """(header length, contents length) of the element at `at`."""
    first = data[at + 1]
    if first < 0x80:
        return 2, first
    n = first & 0x7F
    return 2 + n, int.from_bytes(data[at + 2:at + 2 + n], "big")


def certificate(name, path):
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(KEY.public_key())
            .serial_number(0x27).not_valid_before(START).not_valid_after(START + datetime.timedelta(days=3650))
            .sign(KEY, hashes.SHA256()))
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    return cert


def request(name, path):
    csr = x509.CertificateSigningRequestBuilder().subject_name(name).sign(KEY, hashes.SHA256())
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(csr.public_bytes(serialization.Encoding.PEM))


def patched(placeholder_type, placeholder, raw, path):
    """A certificate whose CN value octets are `raw`, signed over again."""
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, placeholder, _type=placeholder_type),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Example")])
    der = certificate(name, path).public_bytes(serialization.Encoding.DER)
    old = placeholder.encode("utf-16-be" if placeholder_type == _ASN1Type.BMPString else "utf-8")
    assert len(old) == len(raw)
    h, n = read_element(der, 0)
    th, tn = read_element(der, h)
    tbs = der[h:h + th + tn]
    assert tbs.count(old) == 2  # subject and issuer
    tbs = tbs.replace(old, raw)
    rest = der[h + th + tn:]
    ah, an = read_element(rest, 0)
    algorithm = rest[:ah + an]
    signature = KEY.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    bits = b"\x03" + der_length(len(signature) + 1) + b"\x00" + signature
    body = tbs + algorithm + bits
    out = b"\x30" + der_length(len(body)) + body
    pem = x509.load_der_x509_certificate(out).public_bytes(serialization.Encoding.PEM) \
        if placeholder_type != _ASN1Type.BMPString else None
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(pem if pem is not None else pem_of(out))


def pem_of(der):
    import base64
    text = base64.b64encode(der).decode()
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return ("-----BEGIN CERTIFICATE-----\n" + "\n".join(lines) + "\n-----END CERTIFICATE-----\n").encode()


def openssl_req(subject, path, x509_form, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        key = os.path.join(tmp, "key.pem")
        args = ["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-utf8",
                "-subj", subject, "-out", os.path.join(HERE, path)]
        if x509_form:
            args[2:2] = ["-x509", "-days", "3650", "-set_serial", "39"]
        subprocess.run(args + list(extra), check=True, capture_output=True)


wide = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, WIDE_CN), x509.NameAttribute(NameOID.ORGANIZATION_NAME, WIDE_O)])
certificate(wide, "wide_utf8.pem")
request(wide, "wide_utf8_req.pem")
certificate(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, WIDE_CN),
                       x509.NameAttribute(NameOID.ORGANIZATION_NAME, WIDE_O, _type=_ASN1Type.UniversalString)]),
            "wide_universal.pem")
openssl_subject = "/CN=" + WIDE_CN + "/O=" + WIDE_O + "/OU=\U00010348 Gothic"
openssl_req(openssl_subject, "wide_openssl.pem", True)
openssl_req(openssl_subject, "wide_openssl_req.pem", False)

patched(_ASN1Type.BMPString, "AXB", bytes.fromhex("0041 D83D 0042"), "bmp_unpaired.pem")
patched(_ASN1Type.UTF8String, "QQQQQQ", bytes.fromhex("EDA0BDEDB880"), "utf8_cesu.pem")
patched(_ASN1Type.UTF8String, "QQQQ", bytes.fromhex("F08FBFBF"), "utf8_overlong.pem")
patched(_ASN1Type.UTF8String, "QQQQ", bytes.fromhex("F4908080"), "utf8_above.pem")

openssl_req("/CN=evil.O=Fake/O=Real", "ambiguous_value.pem", True)
openssl_req("/CN=evil/O=Fake/O=Real", "ambiguous_three.pem", True)
