#!/bin/sh
# Makes the PKCS#10 requests the request tests read. Every file is written by
# `openssl req -new`; the tests check each field of our reading against
# OpenSSL's reading of the same file (version, subject attribute by
# attribute, RSA modulus and exponent, key size, signature algorithm).
#
#   rsa1024_sha1.der    1024-bit key, sha1WithRSAEncryption; the default
#                       string mask: PrintableString values, emailAddress IA5.
#   rsa2048_sha256.der  sha256WithRSAEncryption; utf8only mask: every
#                       directory string a UTF8String, many attribute types,
#                       non-ASCII values. rsa2048_sha256.pem is the same
#                       request in PEM.
#   rsa3072_sha384.der  mask PrintableString|T61String|BMPString: printable,
#                       T61 ("_") and BMP (CJK, Cyrillic) values.
#   rsa4096_sha512.der  pkix mask: IA5String DC and emailAddress, BMPString
#                       Latin-1 text, multi-valued RDNs, an attribute type
#                       outside the name table (organizationIdentifier).
#   rsa1023_md5.der     a 1023-bit modulus (top octet below 0x80), md5.
#   rsa512_sha1.der     the smallest key OpenSSL makes.
#   rsa2048_attrs.der   attributes: extensionRequest (subjectAltName, key
#                       usage, basic constraints, extended key usage),
#                       challengePassword and unstructuredName.
#   rsa2048_sha224.der  sha224WithRSAEncryption, outside the algorithm table.
#   rsa2048_pss.der     RSASSA-PSS signature (AlgorithmIdentifier with
#                       parameters), outside the algorithm table.
#   ec_p256_sha256.der  an EC key (P-256), ecdsa-with-SHA256 signature.
#   ed25519.der         an Ed25519 key and signature (AlgorithmIdentifiers
#                       without parameters).
#   rsa2048_longname.der a subject whose text exceeds 514 units.
#
# The DER files are also the seeds of the request fuzz target: after a new
# run, copy them to fuzz/corpus/csr/.
#
# Run from anywhere: sh tests/data/requests/make_requests.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

config() {  # $1 = string mask
  printf '[req]\ndistinguished_name = dn\nstring_mask = %s\n[dn]\n' "$1" > "$tmp/req.cnf"
}

rsa() {  # $1 = bits
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:"$1" -out "$tmp/key.pem" 2>/dev/null
}

make() {  # $1 = output name, $2 = subject, further arguments go to openssl req
  out=$1; subj=$2; shift 2
  openssl req -new -config "$tmp/req.cnf" -key "$tmp/key.pem" -utf8 -subj "$subj" "$@" \
    -outform DER -out "$here/$out.der"
}

config default
rsa 1024
make rsa1024_sha1 '/C=US/ST=California/L=San Francisco/O=Example, Inc./OU=Engineering/CN=www.example.com/emailAddress=admin@example.com' -sha1

config utf8only
rsa 2048
make rsa2048_sha256 '/CN=Jörg Müller/OU=Entwicklung/O=Beispiel GmbH/L=München/ST=Bayern/street=Hauptstraße 1/title=Dr./description=中文 описание/postalCode=80331/postOfficeBox=PF 12/givenName=Jörg/SN=Müller/initials=JM/generationQualifier=III/name=名前/businessCategory=Private Organization/telephoneNumber=\+49 89 1234/serialNumber=A-42/dnQualifier=q1' -sha256
openssl req -inform DER -in "$here/rsa2048_sha256.der" -outform PEM -out "$here/rsa2048_sha256.pem"

config MASK:0x806
rsa 3072
make rsa3072_sha384 '/C=JP/O=Example K.K./OU=a_b unit/CN=日本語 名前/title=Инженер/L=Tokyo' -sha384

config pkix
rsa 4096
make rsa4096_sha512 '/DC=com/DC=example/C=DE/O=Firma+OU=Abteilung/CN=Jane Doe+UID=jdoe/emailAddress=jane@example.com/organizationIdentifier=VATDE-123456789/L=Café' -sha512 -multivalue-rdn

config utf8only
rsa 1023
make rsa1023_md5 '/CN=md5 request/O=Legacy' -md5

rsa 512
make rsa512_sha1 '/CN=small key' -sha1

rsa 2048
# Attributes come from the configuration only when the subject does too.
cat > "$tmp/attrs.cnf" <<'CNF'
[req]
distinguished_name = dn
attributes = attrs
string_mask = utf8only
prompt = no
[dn]
CN = server.example.net
O = Example
[attrs]
challengePassword = a challenge
unstructuredName = an unstructured name
CNF
openssl req -new -config "$tmp/attrs.cnf" -key "$tmp/key.pem" -sha256 \
  -addext 'subjectAltName=DNS:server.example.net,DNS:www.example.net,IP:192.0.2.1,email:ops@example.net' \
  -addext 'keyUsage=critical,digitalSignature,keyEncipherment' \
  -addext 'basicConstraints=CA:FALSE' -addext 'extendedKeyUsage=serverAuth,clientAuth' \
  -outform DER -out "$here/rsa2048_attrs.der"

config utf8only
make rsa2048_sha224 '/CN=sha224 request' -sha224
make rsa2048_pss '/CN=pss request' -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/key.pem"
make ec_p256_sha256 '/CN=ec request/O=Example' -sha256

openssl genpkey -algorithm ED25519 -out "$tmp/key.pem"
make ed25519 '/CN=ed25519 request'

rsa 2048
long='/CN=long name'
for i in 1 2 3 4 5 6 7 8 9 10; do
  long="$long/OU=unit $i of a very long name that does not fit in the text buffer"
done
make rsa2048_longname "$long" -sha256

for f in "$here"/*.der; do
  openssl req -inform DER -in "$f" -noout -subject -nameopt RFC2253,-esc_msb
done
