#!/bin/sh
# Makes the files whose names hold 0 octets, with the openssl CLI. The tests
# check that no such name is read as the text before its 0.
#
#   zero_value_name.der  a bare Name (asn1parse -genconf): CN = IA5String
#                        "good.com", 0, ".O=evil", then O = "Acme".
#   zero_altnames.pem    a self-signed certificate whose alternative names,
#                        CRL distribution point and OCSP location hold 0
#                        octets: dNSName good.com\0.evil.com, rfc822Name
#                        a@good.com\0.evil.com, URI http://good.com\0.evil.com/;
#                        beside them the plain dNSName good.com and the
#                        dNSName #good.com, whose leading "#" must be escaped;
#                        and a policy whose CPS qualifier and user-notice text
#                        hold 0 octets.
#
# Run from anywhere: sh tests/data/names/make_zero_names.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "#" starts a comment in these files and the generator takes hex only for
# OCTET STRINGs: texts with a 0 or a "#" are OCTET STRINGs given in hex under
# the tag of the string (the same octets as the string written directly).
cat > "$tmp/name.cnf" <<'CNF'
asn1 = SEQUENCE:name
[name]
cn = SET:cn_set
o = SET:o_set
[cn_set]
atv = SEQUENCE:cn_atv
[cn_atv]
type = OID:commonName
value = IMPLICIT:22U,FORMAT:HEX,OCTETSTRING:676f6f642e636f6d002e4f3d6576696c
[o_set]
atv = SEQUENCE:o_atv
[o_atv]
type = OID:organizationName
value = PRINTABLESTRING:Acme
CNF
openssl asn1parse -genconf "$tmp/name.cnf" -out "$here/zero_value_name.der" -noout

cat > "$tmp/ext.cnf" <<'CNF'
[ext]
basicConstraints = critical, CA:FALSE
subjectAltName = ASN1:SEQUENCE:san
issuerAltName = ASN1:SEQUENCE:ian
crlDistributionPoints = ASN1:SEQUENCE:cdp
authorityInfoAccess = ASN1:SEQUENCE:aia
certificatePolicies = ASN1:SEQUENCE:cp

[san]
dns0 = IMPLICIT:2,FORMAT:HEX,OCTETSTRING:676f6f642e636f6d002e6576696c2e636f6d
mail0 = IMPLICIT:1,FORMAT:HEX,OCTETSTRING:6140676f6f642e636f6d002e6576696c2e636f6d
uri0 = IMPLICIT:6,FORMAT:HEX,OCTETSTRING:687474703a2f2f676f6f642e636f6d002e6576696c2e636f6d2f
dns1 = IMPLICIT:2,IA5STRING:good.com
dns2 = IMPLICIT:2,FORMAT:HEX,OCTETSTRING:23676f6f642e636f6d

[ian]
uri0 = IMPLICIT:6,FORMAT:HEX,OCTETSTRING:687474703a2f2f67006f6f642e636f6d2f

[cdp]
dp = SEQUENCE:dp
[dp]
name = IMPLICIT:0,SEQUENCE:dp_name
[dp_name]
full = IMPLICIT:0,SEQUENCE:dp_full
[dp_full]
uri0 = IMPLICIT:6,FORMAT:HEX,OCTETSTRING:687474703a2f2f676f6f642e636f6d002e6576696c2e636f6d2f63612e63726c

[aia]
ocsp = SEQUENCE:aia_ocsp
[aia_ocsp]
method = OID:1.3.6.1.5.5.7.48.1
location = IMPLICIT:6,FORMAT:HEX,OCTETSTRING:687474703a2f2f6f6373702e676f6f642e636f6d002e6576696c2f

[cp]
policy = SEQUENCE:cp_policy
[cp_policy]
id = OID:1.2.3.4
qualifiers = SEQUENCE:cp_qualifiers
[cp_qualifiers]
cps = SEQUENCE:cp_cps
notice = SEQUENCE:cp_notice
[cp_cps]
id = OID:1.3.6.1.5.5.7.2.1
uri = IMPLICIT:22U,FORMAT:HEX,OCTETSTRING:687474703a2f2f676f6f642e636f6d002e6576696c2f637073
[cp_notice]
id = OID:1.3.6.1.5.5.7.2.2
notice = SEQUENCE:cp_notice_text
[cp_notice_text]
text = IMPLICIT:12U,FORMAT:HEX,OCTETSTRING:5472757374006e6f7468696e67
CNF
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$tmp/key.pem" 2>/dev/null
openssl req -new -key "$tmp/key.pem" -subj "/CN=Zero Names/O=Example" -out "$tmp/req.pem"
openssl x509 -req -in "$tmp/req.pem" -key "$tmp/key.pem" -days 36500 -set_serial 0x5A45524F \
  -extfile "$tmp/ext.cnf" -extensions ext -out "$here/zero_altnames.pem"

openssl x509 -in "$here/zero_altnames.pem" -noout -text | grep -A12 'X509v3 extensions'
