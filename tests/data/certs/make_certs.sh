#!/usr/bin/env bash
# Makes the certificates under generated/ with the openssl CLI: one per
# extension form the certificate decoder reads, plus the key types,
# signature hashes, versions and validity forms it must handle. The output is
# checked in; run this again only to change the set (keys and serials are
# new on every run, and the tests read whatever is there).
#
#   usage: tests/data/certs/make_certs.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/generated"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
cd "$work"

der() { openssl x509 -in "$1" -outform DER -out "$out/$2.der"; }

cat > ext.cnf <<'CNF'
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[all_ext]
basicConstraints = critical, CA:TRUE, pathlen:3
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment, keyAgreement, keyCertSign, cRLSign, encipherOnly, decipherOnly
extendedKeyUsage = serverAuth, clientAuth, codeSigning, emailProtection, timeStamping, OCSPSigning, anyExtendedKeyUsage, 1.3.6.1.4.1.311.10.3.4
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always, issuer:always
subjectAltName = @san
issuerAltName = email:ca@example.org, URI:http://ca.example.org/, DNS:ca.example.org
crlDistributionPoints = dp_full, dp_relative, dp_issuer
authorityInfoAccess = OCSP;URI:http://ocsp.example.org/, caIssuers;URI:http://ca.example.org/ca.crt, 1.3.6.1.5.5.7.48.5;URI:http://repo.example.org/
certificatePolicies = ia5org, 1.2.3.4, @policy_notice, @policy_utf8, 2.5.29.32.0
1.3.6.1.5.5.7.48.1.5 = ASN1:NULL

[san]
email.1 = jane.doe@example.org
DNS.1 = www.example.org
DNS.2 = *.example.org
URI.1 = https://www.example.org/path?q=1
IP.1 = 192.168.1.2
IP.2 = 2001:db8::1
dirName.1 = san_dir
RID.1 = 1.2.3.4.5
otherName.1 = 1.3.6.1.4.1.311.20.2.3;UTF8:jane@example.org

[san_dir]
C = US
O = Example Directory
CN = Jane Directory

[dp_full]
fullname = URI:http://crl.example.org/ca.crl, URI:ldap://ldap.example.org/cn=CA%2Co=Example?certificateRevocationList;binary
reasons = keyCompromise, CACompromise, superseded, AACompromise

[dp_relative]
relativename = dp_relative_name

[dp_relative_name]
CN = CRL Partition 7

[dp_issuer]
CRLissuer = dirName:dp_issuer_dir

[dp_issuer_dir]
O = Example CRL Issuer
CN = Indirect CRL Signer

[policy_notice]
policyIdentifier = 1.3.6.1.4.1.99999.1.2
CPS.1 = http://www.example.org/cps
CPS.2 = http://www.example.org/cps2
userNotice.1 = @notice_ref

[notice_ref]
explicitText = "An explicit text in a VisibleString"
organization = "Example Organization"
noticeNumbers = 1, 2, 3, 300

[policy_utf8]
policyIdentifier = 1.3.6.1.4.1.99999.1.3
userNotice.1 = @notice_utf8

[notice_utf8]
explicitText = "UTF8:Texte explicite en UTF-8"

[bmp_notice]
2.5.29.32 = DER:BMP_POLICY_DER

[leaf_ext]
basicConstraints = CA:FALSE
keyUsage = digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:leaf.example.org, IP:10.0.0.1
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.org/ca.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.org/, caIssuers;URI:http://ca.example.org/ca.crt

[ocsp_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, OCSPSigning
1.3.6.1.5.5.7.48.1.5 = ASN1:NULL

[ku_short]
keyUsage = digitalSignature
[ku_ninth]
keyUsage = decipherOnly
[bc_empty]
basicConstraints = CA:FALSE
[bc_pathlen0]
basicConstraints = critical, CA:TRUE, pathlen:0
[bc_pathlen_big]
basicConstraints = critical, CA:TRUE, pathlen:65536
[dp_reasons_only]
crlDistributionPoints = dp_reasons_only_sect
[dp_reasons_only_sect]
fullname = URI:http://crl.example.org/reasons.crl
reasons = unused, keyCompromise, affiliationChanged, cessationOfOperation, certificateHold, privilegeWithdrawn
[dp_issuer_only]
crlDistributionPoints = dp_issuer
[san_ipv6_full]
subjectAltName = IP:fe80::1:2:3:4, IP:255.255.255.255, IP:::
[critical_unknown]
1.2.3.4.5.6.7 = critical, ASN1:UTF8String:an unknown critical extension
basicConstraints = CA:FALSE
[vendor_ext]
2.16.840.1.246813.1.9.4.1 = critical, DER:VENDOR_DER
[vendor_ext_noncritical]
2.16.840.1.246813.1.9.4.1 = DER:VENDOR_DER
CNF

# The vendor security-attributes value: version 1.0, the flag, the fixed
# description, a URI reference and the GLB example element.
desc=$(printf 'Drellin Security Attribute(tm)' | od -An -tx1 | tr -d ' \n')
uri=$(printf 'http://www.example.org/security-attributes' | od -An -tx1 | tr -d ' \n')
glb=3049A01B0101FF300930070201030202012C30083006020101020102020104A11A0101003008300602010202010630083006020101020103020101A2060201020101FFA306A000A100A200
# tlv TAG HEX: one DER element (lengths below 256 octets).
tlv() {
  local n=$(( ${#2} / 2 ))
  if [ "$n" -lt 128 ]; then printf '%s%02X%s' "$1" "$n" "$2"; else printf '%s81%02X%s' "$1" "$n" "$2"; fi
}
vendor=$(tlv 30 "$(tlv 04 0100)$(tlv 01 FF)$(tlv 13 "$desc")$(tlv 16 "$uri")$glb")
sed -i "s/VENDOR_DER/$vendor/" ext.cnf

# A user notice whose organization and explicit text are BMPStrings (the
# openssl configuration writes the bytes of a BMP: text unconverted).
bmp() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16BE | od -An -tx1 | tr -d ' \n'; }
# 1.3.6.1.4.1.99999.1.4
oid_policy=060A2B06010401868D1F0104
oid_unotice=06082B06010505070202
notice=$(tlv 30 "$(tlv 30 "$(tlv 1E "$(bmp 'BMP Org')")$(tlv 30 020107)")$(tlv 1E "$(bmp 'A BMP text é')")")
bmp_policy=$(tlv 30 "$(tlv 30 "$oid_policy$(tlv 30 "$(tlv 30 "$oid_unotice$notice")")")")
sed -i "s/BMP_POLICY_DER/$bmp_policy/" ext.cnf

# Root CA (RSA 2048, SHA-256) and an intermediate.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -sha256 \
  -subj "/C=US/ST=California/L=San Francisco/O=Example Trust/OU=Certificate Authority/CN=Example Root CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" 2>/dev/null
der ca.pem root_ca

# issue NAME SUBJECT EXT_SECTION [extra x509 options...]: a leaf signed by the root.
issue() {
  local name=$1 subj=$2 sect=$3
  shift 3
  local keyopt=${KEY:-rsa:2048}
  # shellcheck disable=SC2086
  openssl req -new -newkey "$keyopt" -nodes -keyout "$name.key" -out "$name.csr" -subj "$subj" ${REQ_OPTS:-} 2>/dev/null
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$name.pem" \
    -extfile ext.cnf -extensions "$sect" -days 825 "$@" 2>/dev/null
  der "$name.pem" "$name"
}

issue all_extensions "/C=US/O=Example/OU=Engineering/CN=All Extensions/emailAddress=all@example.org" all_ext -sha256
issue leaf_sha256 "/C=DE/O=Beispiel GmbH/CN=leaf.example.org" leaf_ext -sha256
issue leaf_sha1 "/CN=SHA-1 signed leaf" leaf_ext -sha1
issue leaf_sha384 "/CN=SHA-384 signed leaf" leaf_ext -sha384
issue leaf_sha512 "/CN=SHA-512 signed leaf" leaf_ext -sha512
issue leaf_md5 "/CN=MD5 signed leaf" leaf_ext -md5
issue ocsp_signer "/O=Example/CN=OCSP Responder" ocsp_ext -sha256
issue ku_short "/CN=Key usage digitalSignature" ku_short
issue ku_ninth "/CN=Key usage decipherOnly" ku_ninth
issue bc_empty "/CN=Basic constraints empty" bc_empty
issue bc_pathlen0 "/CN=Basic constraints pathlen 0" bc_pathlen0
issue bc_pathlen_big "/CN=Basic constraints pathlen 65536" bc_pathlen_big
issue bmp_notice "/CN=BMP user notice" bmp_notice
issue dp_reasons_only "/CN=Distribution point with reasons" dp_reasons_only
issue dp_issuer_only "/CN=Distribution point with CRL issuer only" dp_issuer_only
issue san_ip "/CN=Addresses" san_ipv6_full
issue critical_unknown "/CN=Unknown critical extension" critical_unknown
issue vendor_critical "/CN=Security attributes critical" vendor_ext
issue vendor_noncritical "/CN=Security attributes" vendor_ext_noncritical
issue valid_past_2050 "/CN=Valid past 2050" leaf_ext -days 20000
REQ_OPTS=-utf8 issue utf8_names "/C=FR/O=Société Exemple/CN=Jérôme Müller" leaf_ext
REQ_OPTS=-multivalue-rdn issue multi_value_rdn "/O=Example/OU=Unit A+CN=Multi Value/C=US" leaf_ext
issue serial_big "/CN=Big serial" leaf_ext -set_serial 0x00ff112233445566778899aabbccddeeff0011
issue serial_negative "/CN=Negative serial" leaf_ext -set_serial -1234567
issue rsa_1024 "/CN=RSA 1024" leaf_ext
KEY=rsa:4096 issue rsa_4096 "/CN=RSA 4096" leaf_ext
KEY=rsa:3071 issue rsa_3071 "/CN=RSA 3071 (odd size)" leaf_ext
KEY=ec:<(openssl ecparam -name prime256v1) issue ec_p256 "/CN=EC P-256 key" leaf_ext
KEY=ed25519 issue ed25519 "/CN=Ed25519 key" leaf_ext
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsa.param 2>/dev/null
KEY=dsa:dsa.param issue dsa "/CN=DSA key" leaf_ext

# A version 1 certificate: no extensions at all.
openssl req -new -newkey rsa:2048 -nodes -keyout v1.key -out v1.csr -subj "/CN=Version 1/O=Example" 2>/dev/null
openssl x509 -req -in v1.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out v1.pem -days 30 2>/dev/null
der v1.pem version1

# Times outside the UTCTime window, through openssl ca.
mkdir -p db && : > db/index.txt && echo 1000 > db/serial
cat > ca.cnf <<CNF
[ca]
default_ca = CA_default
[CA_default]
dir = $work/db
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
certificate = $work/ca.pem
private_key = $work/ca.key
default_md = sha256
policy = policy_any
unique_subject = no
copy_extensions = none
[policy_any]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
CNF
openssl req -new -newkey rsa:2048 -nodes -keyout t.key -out t.csr -subj "/CN=Generalized times" 2>/dev/null
openssl ca -batch -config ca.cnf -extensions leaf -in t.csr -out t.pem -notext \
  -startdate 19450101000000Z -enddate 21060207062816Z 2>/dev/null
der t.pem generalized_times
openssl ca -batch -config ca.cnf -extensions leaf -in t.csr -out t2.pem -notext \
  -startdate 20380119031407Z -enddate 20380119031408Z 2>/dev/null
der t2.pem around_2038

ls "$out" | wc -l
