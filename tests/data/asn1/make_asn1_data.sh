#!/usr/bin/env bash
# Makes the codec's interop data with the openssl command-line tool. Run from
# anywhere; writes into the folder of this script. The outputs are checked in,
# so tests do not depend on this script or on random keys.
#   cert.der      a self-signed RSA-2048 certificate (v3, several extensions)
#   rsa_pub.der   its public key as a PKCS#1 RSAPublicKey
#   rsa_key.der   its private key as a PKCS#1 RSAPrivateKey (test key only)
#   pkcs8.der     the same key as an unencrypted PKCS#8 PrivateKeyInfo
#   indef.ber     a small BER sample with indefinite lengths, written by hand
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/req.cnf" <<'CNF'
[req]
distinguished_name = dn
x509_extensions = ext
prompt = no
[dn]
C = US
ST = Example State
L = Example City
O = Example Organisation
OU = Codec Interop Testing
CN = codec-interop.example.test
emailAddress = codec@example.test
[ext]
basicConstraints = critical, CA:TRUE, pathlen:1
keyUsage = critical, digitalSignature, keyEncipherment, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = DNS:codec-interop.example.test, DNS:www.example.test, email:codec@example.test
crlDistributionPoints = URI:http://crl.example.test/ca.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.test/
CNF
openssl genrsa -out "$tmp/key.pem" 2048 2>/dev/null
openssl req -x509 -new -key "$tmp/key.pem" -config "$tmp/req.cnf" -sha256 -days 3650 \
  -set_serial 0x0123456789ABCDEF -outform DER -out cert.der
openssl rsa -in "$tmp/key.pem" -RSAPublicKey_out -outform DER -out rsa_pub.der 2>/dev/null
openssl rsa -in "$tmp/key.pem" -traditional -outform DER -out rsa_key.der 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$tmp/key.pem" -outform DER -out pkcs8.der
# An indefinite-length sample: SEQUENCE (indefinite) { INTEGER 5,
#   [0] (indefinite) { OCTET STRING 'AB' }, BIT STRING 05 A0 }.
printf '\x30\x80\x02\x01\x05\xa0\x80\x04\x01\xab\x00\x00\x03\x02\x05\xa0\x00\x00' >indef.ber
ls -l cert.der rsa_pub.der rsa_key.der pkcs8.der indef.ber
