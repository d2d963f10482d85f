#!/usr/bin/env bash
# Makes the CRLs the fetch tests serve, with the openssl CLI, in DIR:
#   ca.der   a CA certificate
#   crl.der  its CRL, one serial revoked (keyCompromise)
#   arl.der  its authority revocation list, empty
set -euo pipefail
W=$1
mkdir -p "$W/ca/newcerts"
cd "$W/ca"
: > index.txt; : > arl-index.txt; echo 1000 > serial; echo 01 > crlnumber; echo 01 > arl-crlnumber
cat > ca.cnf <<CNF
[ ca ]
default_ca = CA_default
[ CA_default ]
dir              = $W/ca
database         = \$dir/index.txt
crlnumber        = \$dir/crlnumber
serial           = \$dir/serial
new_certs_dir    = \$dir/newcerts
certificate      = \$dir/ca.pem
private_key      = \$dir/ca.key
default_md       = sha256
default_days     = 365
default_crl_days = 30
policy           = policy_any
unique_subject   = no
[ CA_arl ]
dir              = $W/ca
database         = \$dir/arl-index.txt
crlnumber        = \$dir/arl-crlnumber
certificate      = \$dir/ca.pem
private_key      = \$dir/ca.key
default_md       = sha256
default_crl_days = 30
[ policy_any ]
commonName = supplied
[ v3_ca ]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
[ v3_leaf ]
basicConstraints = CA:false
CNF
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem \
  -subj "/O=test/CN=CA1" -days 3650 -config ca.cnf -extensions v3_ca 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr \
  -subj "/O=test/CN=revoked leaf" 2>/dev/null
openssl ca -batch -config ca.cnf -extensions v3_leaf -in leaf.csr -out leaf.pem -notext 2>/dev/null
openssl ca -config ca.cnf -revoke leaf.pem -crl_reason keyCompromise 2>/dev/null
openssl ca -config ca.cnf -gencrl -out crl.pem 2>/dev/null
openssl ca -config ca.cnf -name CA_arl -gencrl -out arl.pem 2>/dev/null
openssl crl -in crl.pem -outform DER -out "$W/crl.der"
openssl crl -in arl.pem -outform DER -out "$W/arl.der"
openssl x509 -in ca.pem -outform DER -out "$W/ca.der"
