#!/bin/sh
# Makes, in this folder, a root and two leaves under it with the openssl CLI,
# and OCSP answers about the leaves signed by the root with `openssl ocsp`
# (requests without a nonce, as a server staples them; nextUpdate ten years
# after signing). The Java path test supplies them to the path call.
#   root.der          self-signed root (twenty years)
#   good.der          leaf, listed valid in the root's index
#   revoked.der       leaf, revoked (keyCompromise)
#   good.resp         "good" about good.der
#   revoked.resp      "revoked" about revoked.der
# Keys and the index are removed at the end.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/ca.cnf" <<X
[ca]
default_ca = this
[this]
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = any
[any]
commonName = supplied
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
X
: > "$work/index.txt"
echo 1000 > "$work/serial"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/root.key" -out "$work/root.pem" -days 7300 -sha256 \
  -subj "/CN=Stapled Test Root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl x509 -in "$work/root.pem" -outform DER -out root.der
for n in good revoked; do
  openssl req -new -newkey rsa:2048 -nodes -keyout "$work/$n.key" -out "$work/$n.csr" -subj "/CN=$n.stapled.test" 2>/dev/null
  openssl ca -batch -config "$work/ca.cnf" -keyfile "$work/root.key" -cert "$work/root.pem" -days 7300 \
    -extensions leaf -extfile "$work/ca.cnf" -in "$work/$n.csr" -out "$work/$n.pem" 2>/dev/null
  openssl x509 -in "$work/$n.pem" -outform DER -out $n.der
done
openssl ca -config "$work/ca.cnf" -keyfile "$work/root.key" -cert "$work/root.pem" -revoke "$work/revoked.pem" \
  -crl_reason keyCompromise 2>/dev/null
for n in good revoked; do
  openssl ocsp -issuer "$work/root.pem" -cert "$work/$n.pem" -no_nonce -reqout "$work/$n.req" >/dev/null 2>&1
  openssl ocsp -index "$work/index.txt" -rsigner "$work/root.pem" -rkey "$work/root.key" -CA "$work/root.pem" \
    -reqin "$work/$n.req" -respout $n.resp -ndays 3650 >/dev/null 2>&1
done
