#!/bin/sh
# How the seed corpus fuzz/corpus/ocsp_response and fuzz/ocsp_response_certs.h
# were made (once, with the openssl CLI; run in an empty directory): real
# `openssl ocsp` answers about a leaf and a revoked sibling, signed by the CA
# (with and without certificates, named by name and by key hash) and by a
# delegated responder, one echoing a nonce, and a bare tryLater answer.
set -eu
cat > ext.cnf <<'X'
[leaf]
basicConstraints=CA:FALSE
[signer]
basicConstraints=CA:FALSE
extendedKeyUsage=OCSPSigning
X
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 7300 -sha256 -subj '/O=Krynt Fuzz/CN=Fuzz OCSP CA' \
  -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
for n in leaf signer other; do
  e=leaf; [ $n = signer ] && e=signer
  openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj "/CN=fuzz $n" 2>/dev/null
  openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 7300 -sha256 -extfile ext.cnf \
    -extensions $e -out $n.pem 2>/dev/null
done
l=$(openssl x509 -in leaf.pem -noout -serial | cut -d= -f2)
o=$(openssl x509 -in other.pem -noout -serial | cut -d= -f2)
printf 'V\t400101000000Z\t\t%s\tunknown\t/CN=fuzz leaf\n' "$l" > index.txt
printf 'R\t400101000000Z\t240101000000Z,keyCompromise\t%s\tunknown\t/CN=fuzz other\n' "$o" >> index.txt
openssl ocsp -issuer ca.pem -cert leaf.pem -no_nonce -reqout req_leaf.der
openssl ocsp -issuer ca.pem -cert leaf.pem -reqout req_leaf_nonce.der
openssl ocsp -issuer ca.pem -cert other.pem -no_nonce -reqout req_other.der
openssl ocsp -issuer ca.pem -cert leaf.pem -cert other.pem -no_nonce -reqout req_both.der
r() { openssl ocsp -index index.txt -CA ca.pem -rsigner $1.pem -rkey $1.key -reqin $2 -respout $3 -ndays 7000 $4 2>/dev/null; }
mkdir -p seeds
r ca req_leaf.der seeds/ca_good ""
r ca req_leaf.der seeds/ca_good_nocerts -resp_no_certs
r ca req_leaf.der seeds/ca_good_keyid "-resp_key_id -resp_no_certs"
r signer req_leaf.der seeds/delegated_good ""
r signer req_other.der seeds/delegated_revoked ""
r ca req_both.der seeds/ca_both ""
r ca req_leaf_nonce.der seeds/ca_good_nonce ""
printf '\060\003\012\001\003' > seeds/trylater
openssl x509 -in leaf.pem -outform DER -out leaf.der
openssl x509 -in ca.pem -outform DER -out ca.der
# then: xxd -i -n kFuzzLeafDer leaf.der, xxd -i -n kFuzzCaDer ca.der into ocsp_response_certs.h
