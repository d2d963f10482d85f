#!/usr/bin/env bash
# Makes the provider test fixtures with the openssl command line. Run from
# this folder; the outputs are checked in, so tests never need to run it.
set -euo pipefail
cd "$(dirname "$0")"
# genpkey's DER output is PKCS#1; the fixtures are PKCS#8 PrivateKeyInfo.
p8() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 | openssl pkcs8 -topk8 -nocrypt -outform DER -out "$1"; }
p8 rsa2048.p8.der
openssl req -x509 -new -key rsa2048.p8.der -keyform DER -subj "/CN=Provider Fixture/O=krynt tests" \
  -days 7300 -sha256 -outform DER -out rsa2048.cert.der
printf 'The provider signs what OpenSSL verifies, and verifies what OpenSSL signs.\n' > data.bin
for d in md5 sha1 sha256 sha384 sha512; do
  openssl dgst -"$d" -sign rsa2048.p8.der -keyform DER -out "data.sig.$d" data.bin
done
p8 req.p8.der
openssl req -new -key req.p8.der -keyform DER -subj "/CN=Request Fixture/O=krynt tests" -sha256 \
  -outform DER -out request.der
openssl ecparam -name prime256v1 -genkey -noout -out ec.key.pem
openssl req -x509 -new -key ec.key.pem -subj "/CN=EC Fixture" -days 7300 -outform DER -out ec.cert.der
rm ec.key.pem
