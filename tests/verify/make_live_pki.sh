#!/bin/sh
# Makes, in directory $1, a root, an intermediate CA and leaves whose CRL
# distribution points and OCSP locations name 127.0.0.1:$2, with the CRLs
# (under www/) and the intermediate's OCSP index, all with the openssl CLI.
#   root.der   self-signed root
#   inter.der  CA under root; its distribution point is /root.crl
#   good.der   leaf under inter (listed valid in the OCSP index)
#   revoked.der leaf under inter, revoked (keyCompromise) in inter.crl and the index
#   unknown.der leaf under inter that the OCSP index does not list
#   responder.der  delegated OCSP signer under inter (OCSPSigning, no-check)
#   sibling.der    OCSP signer with OCSPSigning under root: not the leaves' CA
#   www/root.crl, www/inter.crl
set -eu
dir=$1
port=$2
cd "$dir"
mkdir -p www
cat > ext.cnf <<X
[root]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
[inter]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
crlDistributionPoints=URI:http://127.0.0.1:$port/root.crl
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
crlDistributionPoints=URI:http://127.0.0.1:$port/inter.crl
authorityInfoAccess=OCSP;URI:http://127.0.0.1:$port/ocsp
[signer]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=OCSPSigning
noCheck=ignored
X
ca_config() { # name
  mkdir -p "db_$1"
  : > "db_$1/index.txt"
  echo 1000 > "db_$1/serial"
  echo 01 > "db_$1/crlnumber"
  cat > "$1.cnf" <<X
[ca]
default_ca = this
[this]
database = db_$1/index.txt
new_certs_dir = db_$1
serial = db_$1/serial
crlnumber = db_$1/crlnumber
default_md = sha256
default_crl_days = 30
policy = any
[any]
commonName = supplied
X
}
issue() { # name subject extensions issuer
  openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial -days 30 -sha256 \
    -extfile ext.cnf -extensions "$3" -out "$1.pem" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -sha256 \
  -subj "/CN=Live Test Root" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
ca_config root
ca_config inter
issue inter "/CN=Live Test Intermediate" inter root
issue good "/CN=good.live.test" leaf inter
issue revoked "/CN=revoked.live.test" leaf inter
issue unknown "/CN=unknown.live.test" leaf inter
issue responder "/CN=Live Test OCSP Responder" signer inter
issue sibling "/CN=Live Test Sibling Responder" signer root
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -valid good.pem 2>/dev/null
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -valid responder.pem 2>/dev/null
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -revoke revoked.pem -crl_reason keyCompromise 2>/dev/null
openssl ca -config root.cnf -keyfile root.key -cert root.pem -gencrl -out root.crl.pem 2>/dev/null
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -gencrl -out inter.crl.pem 2>/dev/null
openssl crl -in root.crl.pem -outform DER -out www/root.crl
openssl crl -in inter.crl.pem -outform DER -out www/inter.crl
# The OCSP responder's view: the intermediate's index and its signers.
cp db_inter/index.txt index.txt
cp inter.pem ca.pem
cp inter.key ca.key
