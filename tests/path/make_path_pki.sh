#!/bin/sh
# Makes the chains of the path-validation peer tests with the openssl CLI, in
# the directory given: three roots (A, B, C), intermediates named "Inter"
# under the same key signed by A (long and short lived) and by B (a cross
# sign), a namesake "Inter" under another key, root A cross-signed by B, and
# leaves under "Inter" for serverAuth and for clientAuth.
set -eu
d=$1
cd "$d"
cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:www.example.com, DNS:*.shop.example.com, IP:192.0.2.7, email:ops@example.com
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[client]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
subjectAltName = DNS:www.example.com
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
for k in a b c inter fake leaf; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out $k.key 2>/dev/null
done
root() {  # name key
  openssl req -x509 -new -key $2.key -subj "/CN=Root $1" -days 3650 -set_serial 0x$(printf '%x' $3) \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out root_$1.pem
}
root A a 1
root B b 2
root C c 3
sign() {  # out subject key issuer_cert issuer_key days section serial
  openssl req -new -key $3.key -subj "$2" -out $1.csr
  openssl x509 -req -in $1.csr -CA $4 -CAkey $5.key -days $6 -extfile ext.cnf -extensions $7 \
    -set_serial $8 -out $1.pem 2>/dev/null
}
sign inter_by_a "/CN=Inter" inter root_A.pem a 3650 ca 10
sign inter_by_b "/CN=Inter" inter root_B.pem b 3650 ca 11
sign inter_short "/CN=Inter" inter root_A.pem a 1 ca 12
sign inter_fake "/CN=Inter" fake root_A.pem a 3650 ca 13
sign a_by_b "/CN=Root A" a root_B.pem b 3650 ca 14
sign leaf "/CN=leaf" leaf inter_by_a.pem inter 825 server 20
sign leaf_client "/CN=client" leaf inter_by_a.pem inter 825 client 21
rm -f *.csr
