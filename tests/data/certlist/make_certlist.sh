#!/bin/sh
# Makes the certificates and PKCS#7 bundles that the certificate-list and
# decoding-call tests read. Everything is written by the openssl CLI; the
# tests cross-check our reading against libcrypto's reading of the same files.
#
#   root.der / root.pem   self-signed RSA root, CN=Test Root CA
#   ca.der / ca.pem       intermediate CA issued by the root (pathlen 0)
#   ee.der / ee.pem       end entity issued by the CA, with many extensions:
#                         key usage, basic constraints, extended key usage
#                         (two named purposes and an unnamed one), subject
#                         alternative names of six kinds, an issuer
#                         alternative name, two CRL distribution points (full
#                         name with reasons; relative name with a CRL issuer),
#                         authority information access (OCSP, caIssuers),
#                         certificate policies (CPS, user notice with a notice
#                         reference and explicit text) and the non-critical
#                         vendor security-attributes extension
#   ee2.der               end entity issued by the CA: the vendor extension
#                         marked critical and a distribution point holding only
#                         a CRL issuer
#   plain.der             self-signed version 1 certificate without extensions
#   other.der             an unrelated self-signed root
#   chain.p7b             `crl2pkcs7 -nocrl` bundle, certificates root, CA, EE
#   chain.p7b.pem         the same bundle as PEM
#   reversed.p7b          bundle of EE, CA, root
#   single.p7b            bundle holding only the end entity
#   empty.p7b             bundle without certificates
#   withcrl.p7b           bundle of root and CA that also carries the root's CRL
#   signed.p7s            S/MIME signature (signedData with content and a
#                         signer) made by the EE, carrying EE and CA
#   enveloped.p7m         envelopedData for the EE (not signedData)
#   indefinite.p7b        root and CA in a bundle written with indefinite
#                         lengths at every constructed level, as streaming
#                         BER encoders write it (put together here by hand)
#
# Run from anywhere: sh tests/data/certlist/make_certlist.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
# Hex digits to bytes.
unhex() { for b in $(printf '%s' "$1" | tr -d ' ' | sed 's/../& /g'); do printf "\\$(printf %03o "0x$b")"; done; }

# The vendor extension's value: RegisteredAttributes { version 1.0, flag,
# description, URI reference, GLBExtensions }, every rating and label a
# known value the tests look for.
desc=$(hex 'Drellin Security Attribute(tm)')
uri=$(hex 'http://attributes.example.com/v1')
glb="3049 A01B 0101FF 3009300702010302 02012C 3008300602010102 010202 0104"
glb="$glb A11A 010100 3008300602010202 0106 3008300602010102 0103 020101"
glb="$glb A206 020102 0101FF A306 A000 A100 A200"
vendor="308194 04020100 0101FF 131E${desc} 1620${uri} ${glb}"
vendor=$(printf '%s' "$vendor" | tr -d ' ')

cat > ext.cnf <<EOF
[req]
distinguished_name = dn
[dn]

[root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash

[ca]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ee]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth,clientAuth,1.2.3.4.5
subjectAltName = email:ee@example.com,DNS:ee.example.com,URI:http://ee.example.com/,IP:192.168.1.2,IP:2001:db8::1,dirName:ee_dir
issuerAltName = URI:http://ca.example.com/
crlDistributionPoints = dp_full,dp_relative
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/,caIssuers;URI:http://ca.example.com/ca.der
certificatePolicies = @policy
2.16.840.1.246813.1.9.4.1 = DER:${vendor}

[ee2]
basicConstraints = CA:FALSE
crlDistributionPoints = dp_issuer_only
2.16.840.1.246813.1.9.4.1 = critical,DER:${vendor}

[ee_dir]
O = Krynt Tests
CN = Directory Name

[dp_full]
fullname = URI:http://crl.example.com/ca.crl,URI:ldap://ldap.example.com/cn=CA
reasons = keyCompromise,CACompromise

[dp_relative]
relativename = dp_rdn
CRLissuer = dirName:crl_issuer

[dp_rdn]
CN = Partition 1

[dp_issuer_only]
CRLissuer = dirName:crl_issuer

[crl_issuer]
C = US
O = Krynt Tests
CN = CRL Issuer

[policy]
policyIdentifier = 1.3.6.1.4.1.55555.1.1
CPS.1 = "http://cps.example.com/cps.html"
userNotice.1 = @notice

[notice]
explicitText = "Explicit notice text"
organization = "Krynt Tests"
noticeNumbers = 1, 2, 300
EOF

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null; }
issue() {  # $1 name, $2 subject, $3 issuer name, $4 extension section, $5 serial
  key "$1"
  openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -set_serial "$5" -days 3650 -sha256 \
    -extfile ext.cnf -extensions "$4" -out "$1.pem"
}

key root
openssl req -x509 -new -key root.key -subj '/C=US/O=Krynt Tests/CN=Test Root CA' -days 3650 -sha256 \
  -set_serial 1 -config ext.cnf -extensions root -out root.pem
issue ca '/C=US/O=Krynt Tests/CN=Test Intermediate CA' root ca 2
issue ee '/C=US/O=Krynt Tests/CN=Test End Entity' ca ee 3
issue ee2 '/C=US/O=Krynt Tests/CN=Second End Entity' ca ee2 4

# A version 1 certificate: x509 -req without extensions writes none.
key plain
openssl req -new -key plain.key -subj '/O=Krynt Tests/CN=Plain V1' -out plain.csr
openssl x509 -req -in plain.csr -signkey plain.key -set_serial 9 -days 3650 -sha256 -out plain.pem

key other
openssl req -x509 -new -key other.key -subj '/O=Elsewhere/CN=Unrelated Root' -days 3650 -sha256 -set_serial 7 \
  -config ext.cnf -extensions root -out other.pem

for n in root ca ee ee2 plain other; do
  openssl x509 -in $n.pem -outform DER -out "$here/$n.der"
done
cp root.pem ca.pem ee.pem "$here/"

openssl crl2pkcs7 -nocrl -certfile root.pem -certfile ca.pem -certfile ee.pem -outform DER -out "$here/chain.p7b"
openssl crl2pkcs7 -nocrl -certfile root.pem -certfile ca.pem -certfile ee.pem -out "$here/chain.p7b.pem"
openssl crl2pkcs7 -nocrl -certfile ee.pem -certfile ca.pem -certfile root.pem -outform DER -out "$here/reversed.p7b"
openssl crl2pkcs7 -nocrl -certfile ee.pem -outform DER -out "$here/single.p7b"
openssl crl2pkcs7 -nocrl -outform DER -out "$here/empty.p7b"

# The root's CRL, made by `openssl ca`, carried in a bundle beside two certificates.
mkdir -p db
: > db/index.txt
echo 01 > db/crlnumber
cat > ca.cnf <<EOF
[ca]
default_ca = root_ca
[root_ca]
database = db/index.txt
crlnumber = db/crlnumber
certificate = root.pem
private_key = root.key
default_md = sha256
default_crl_days = 30
EOF
openssl ca -config ca.cnf -gencrl -out root.crl 2>/dev/null
openssl crl2pkcs7 -in root.crl -certfile root.pem -certfile ca.pem -outform DER -out "$here/withcrl.p7b"

printf 'signed content\n' > content.txt
openssl smime -sign -binary -nodetach -md sha256 -signer ee.pem -inkey ee.key -certfile ca.pem -in content.txt \
  -outform DER -out "$here/signed.p7s"
openssl smime -encrypt -binary -aes128 -in content.txt -outform DER -out "$here/enveloped.p7m" ee.pem

{
  unhex '3080 06092A864886F70D010702 A080 3080 020101 3100 300B 06092A864886F70D010701 A080'
  cat "$here/root.der" "$here/ca.der"
  unhex '0000 3100 0000 0000 0000'
} > "$here/indefinite.p7b"
openssl pkcs7 -inform DER -in "$here/indefinite.p7b" -print_certs -noout > /dev/null
