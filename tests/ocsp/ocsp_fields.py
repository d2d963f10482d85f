#!/usr/bin/env python3
"""Prints the fields of the DER OCSP response in argv[1] as python's
cryptography package reads them, one "name=value" line each (octets in
lower-case hexadecimal, times in seconds since 1970, absent values empty;
the fields of the i-th single answer named "single.i.name"): the peer the
exported OCSP decoder's test compares itself with."""
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.x509 import ocsp


def seconds(t):
    return "" if t is None else str(int(t.timestamp()))


# CRLReason codes of cryptography's reason names.
REASONS = {"unspecified": 0, "key_compromise": 1, "ca_compromise": 2, "affiliation_changed": 3,
           "superseded": 4, "cessation_of_operation": 5, "certificate_hold": 6, "remove_from_crl": 8,
           "privilege_withdrawn": 9, "aa_compromise": 10}


def integer_octets(n):
    return n.to_bytes((n.bit_length() + 8) // 8, "big", signed=True).hex()


def main():
    r = ocsp.load_der_ocsp_response(open(sys.argv[1], "rb").read())
    out = [("status", r.response_status.value)]
    if r.response_status == ocsp.OCSPResponseStatus.SUCCESSFUL:
        hash_names = {"sha1": 1, "sha256": 2, "sha384": 3, "sha512": 4}
        out += [
            ("responder_name", r.responder_name.public_bytes().hex() if r.responder_name else ""),
            ("responder_key_hash", r.responder_key_hash.hex() if r.responder_key_hash else ""),
            ("produced_at", seconds(r.produced_at_utc)),
            ("signature_oid", r.signature_algorithm_oid.dotted_string),
            ("signature", r.signature.hex()),
            ("tbs", r.tbs_response_bytes.hex()),
            ("certificates", ",".join(c.public_bytes(serialization.Encoding.DER).hex() for c in r.certificates)),
        ]
        singles = list(r.responses)
        out.append(("single_count", len(singles)))
        for i, s in enumerate(singles):
            status = {ocsp.OCSPCertStatus.GOOD: 0, ocsp.OCSPCertStatus.REVOKED: 1,
                      ocsp.OCSPCertStatus.UNKNOWN: 2}[s.certificate_status]
            reason = "" if status != 1 else -1 if s.revocation_reason is None else REASONS[s.revocation_reason.name]
            out += [(f"single.{i}.{k}", v) for k, v in [
                ("hash", hash_names.get(s.hash_algorithm.name, 0)),
                ("issuer_name_hash", s.issuer_name_hash.hex()),
                ("issuer_key_hash", s.issuer_key_hash.hex()),
                ("serial", integer_octets(s.serial_number)),
                ("status", status),
                ("revocation_time", seconds(s.revocation_time_utc) if status == 1 else ""),
                ("reason", reason),
                ("this_update", seconds(s.this_update_utc)),
                ("next_update", seconds(s.next_update_utc)),
            ]]
    for k, v in out:
        print(f"{k}={v}")


if __name__ == "__main__":
    main()
