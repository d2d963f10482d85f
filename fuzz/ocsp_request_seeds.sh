#!/bin/sh
# How the seed corpus fuzz/corpus/ocsp_request was made (once, with the
# openssl CLI; run in an empty directory): `openssl ocsp` requests for one
# and for three certificates, with and without a nonce, one by serial only,
# and one hashed with SHA-256.
set -eu
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 7300 -sha256 -subj '/O=Krynt Fuzz/CN=Fuzz Issuing CA' \
  -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
for n in one two three; do
  openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj "/CN=fuzz $n" 2>/dev/null
  openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 7300 -sha256 -out $n.pem 2>/dev/null
done
openssl ocsp -issuer ca.pem -cert one.pem -reqout one_nonce
openssl ocsp -issuer ca.pem -cert one.pem -no_nonce -reqout one_no_nonce
openssl ocsp -issuer ca.pem -cert one.pem -cert two.pem -cert three.pem -reqout three_nonce
openssl ocsp -issuer ca.pem -serial 0x05 -no_nonce -reqout serial_only
openssl ocsp -sha256 -issuer ca.pem -cert one.pem -reqout sha256
