#!/bin/sh
# Makes the certificates whose subject and issuer names the name tests read.
# Every name is written by the openssl CLI; the tests check that we decode it
# to the expected text, that our reading agrees with OpenSSL's attribute by
# attribute, and (for the first two) that our encoder gives back the same DER.
#
#   utf8.pem       OpenSSL's default mask (utf8only): every directory string
#                  is a UTF8String; many attribute types, non-ASCII values.
#   printable.pem  mask PrintableString|T61String|BMPString, the choice our
#                  encoder makes with flags 0: printable, T61 ("_") and BMP
#                  (CJK) values; also C, serialNumber and dnQualifier, which
#                  OpenSSL always writes as PrintableString. Self-signed CA.
#   mixed.pem      issued by printable.pem; mask pkix (no T61String): IA5String
#                  (emailAddress, DC), BMPString for Latin-1 text, multi-valued
#                  RDNs, an attribute outside our table (organizationIdentifier),
#                  a value holding ".O=" and a userPassword.
#   universal.der  a bare Name (asn1parse -genconf) whose CN is a
#                  UniversalString, which reads as UTF-16 text.
#
# Run from anywhere: sh tests/data/names/make_names.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

config() {  # $1 = string mask
  printf '[req]\ndistinguished_name = dn\nstring_mask = %s\n[dn]\n' "$1" > "$tmp/req.cnf"
}

make() {  # $1 = output name, $2 = subject, further arguments go to openssl req
  out=$1; subj=$2; shift 2
  openssl req -x509 -new -config "$tmp/req.cnf" -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$tmp/$out.key" -days 3650 -set_serial 1 -utf8 -subj "$subj" "$@" -out "$here/$out.pem"
}

config utf8only
make utf8 '/CN=Jörg Müller/OU=Entwicklung/O=Beispiel GmbH/L=München/ST=Bayern/street=Hauptstraße 1/title=Dr./description=中文 описание/postalCode=80331/postOfficeBox=PF 12/givenName=Jörg/SN=Müller/initials=JM/generationQualifier=III/name=名前/businessCategory=Private Organization/telephoneNumber=\+49 89 1234/physicalDeliveryOfficeName=Zentrale/houseIdentifier=7a/dmdName=dmd'

config MASK:0x806
make printable '/C=US/ST=California/L=San Francisco/O=Example, Inc./OU=R\+D (West)/CN=a_b test/serialNumber=12345/dnQualifier=xyz/title=中文/description=quote"d'

config pkix
make mixed '/DC=com/DC=example/C=DE/O=Firma+OU=Abteilung/CN=Jane Doe+UID=jdoe/emailAddress=jane@example.com/organizationIdentifier=VATDE-123456789/L=Café/CN=A.B. Smith.O=Acme/userPassword=secret' \
  -CA "$here/printable.pem" -CAkey "$tmp/printable.key"

# openssl req never writes a UniversalString for a directory string.
cat > "$tmp/universal.cnf" <<'CNF'
asn1 = SEQUENCE:name
[name]
rdn1 = SET:rdn1
rdn2 = SET:rdn2
[rdn1]
atv = SEQUENCE:atv1
[atv1]
type = OID:organizationName
value = PRINTABLESTRING:Example
[rdn2]
atv = SEQUENCE:atv2
[atv2]
type = OID:commonName
value = UNIVERSALSTRING:x
CNF
openssl asn1parse -genconf "$tmp/universal.cnf" -out "$here/universal.der" -noout

for f in utf8 printable mixed; do
  openssl x509 -in "$here/$f.pem" -noout -subject -issuer -nameopt RFC2253,-esc_msb
done
