#!/bin/sh
# Makes the CRLs that the CRL decoder tests read. Everything is written by
# `openssl ca -gencrl`; the tests cross-check our reading of every file
# against libcrypto's reading of the same bytes.
#
#   ca.der / ca.pem       the issuing CA (RSA 2048); its subject has seven
#                         attributes of five string types
#   utf8ca.der            a second CA whose subject is UTF8String with
#                         non-ASCII letters
#   full.der / full.pem   version 2, CRL number 4096, authority key identifier,
#                         an issuer alternative name; eleven entries revoked
#                         with `openssl ca -revoke`: no reason, unspecified,
#                         keyCompromise with an invalidity date
#                         (-crl_compromise, one past 2038), CACompromise with
#                         an invalidity date (-crl_CA_compromise),
#                         affiliationChanged, superseded, cessationOfOperation,
#                         certificateHold with the holdInstructionReject
#                         instruction (-crl_hold), a serial with its top bit
#                         set and a 20-octet serial
#   v1.der                version 1: no extensions anywhere, three entries
#                         without reasons
#   v1_empty.der          version 1 without entries
#   v2_empty.der          version 2 (CRL number) without entries
#   delta.der             delta CRL: deltaCRLIndicator 4095 (critical) and CRL
#                         number 4097, with removeFromCRL and superseded entries
#   idp_user.der          issuingDistributionPoint: full name (two URIs),
#                         onlyContainsUserCerts
#   idp_ca.der            issuingDistributionPoint: full name (directory
#                         name), onlyContainsCACerts
#   idp_relative.der      issuingDistributionPoint: relative name,
#                         onlySomeReasons keyCompromise + cACompromise,
#                         indirectCRL
#   sha1.der, sha384.der, sha512.der, md5.der
#                         the same entries as v1.der (version 2, CRL number)
#                         signed with other digests
#   big.der               300 entries with mixed reasons, for index walks
#   future.der            thisUpdate 2049 (UTCTime), nextUpdate 2051
#                         (GeneralizedTime)
#   utf8.der              issued by utf8ca, one entry
#
# Run from anywhere: sh tests/data/crls/make_crls.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

last="20261201120000Z"
next="20270101120000Z"

cat > ca.cnf <<'EOF'
[ca]
default_ca = ca_default
[ca_default]
dir = .
database = index.txt
crlnumber = crlnumber
default_md = sha256
default_crl_days = 30
crl_extensions = crl_ext
[ca_v1]
dir = .
database = index.txt
default_md = sha256
default_crl_days = 30
[crl_ext]
authorityKeyIdentifier = keyid:always
issuerAltName = email:crl@example.com, URI:http://ca.example.com/
[plain_ext]
authorityKeyIdentifier = keyid:always
[delta_ext]
authorityKeyIdentifier = keyid:always
deltaCRL = critical, ASN1:INTEGER:4095
[idp_user_ext]
issuingDistributionPoint = critical, @idp_user
[idp_user]
fullname = URI:http://crl.example.com/users.crl, URI:ldap://ldap.example.com/cn=CRL
onlyuser = TRUE
[idp_ca_ext]
issuingDistributionPoint = critical, @idp_ca
[idp_ca]
fullname = dirName:idp_dir
onlyCA = TRUE
[idp_dir]
O = Krynt Tests
CN = CA Partition
[idp_relative_ext]
issuingDistributionPoint = critical, @idp_relative
[idp_relative]
relativename = idp_rdn
onlysomereasons = keyCompromise, CACompromise
indirectCRL = TRUE
[idp_rdn]
CN = Partition 7
[leaf]
basicConstraints = CA:FALSE
EOF

subject="/C=US/ST=California/L=San Jose/O=Krynt Tests/OU=Revocation/CN=Krynt CRL Test CA/emailAddress=crl@example.com"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj "$subject" -days 3650 \
  -set_serial 1 -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout utf8ca.key -out utf8ca.pem -utf8 \
  -subj "/C=DE/O=Krynt Prüfstelle/CN=Zertifizierungsstelle Müller" -days 3650 -set_serial 2 2>/dev/null
openssl genrsa -out leaf.key 2048 2>/dev/null
openssl req -new -key leaf.key -subj "/CN=leaf" -out leaf.csr

# One certificate per serial, so that `openssl ca -revoke` has a file.
cert() {
  openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial "$1" -days 365 -out "c$1.pem" \
    -extfile ca.cnf -extensions leaf 2>/dev/null
}
revoke() {  # serial [options]
  s=$1
  shift
  cert "$s"
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -revoke "c$s.pem" "$@" 2>/dev/null
}
gencrl() {  # output [options]
  out=$1
  shift
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -crl_lastupdate "$last" \
    -crl_nextupdate "$next" -out "$out.pem" "$@" 2>/dev/null
  openssl crl -in "$out.pem" -outform DER -out "$here/$out.der"
}
fresh() {  # next CRL number, hexadecimal with an even number of digits
  : > index.txt
  rm -f index.txt.attr
  echo "$1" > crlnumber
}

# ---- full: every reason the CLI writes -----------------------------------------
fresh 1000
revoke 0x11
revoke 0x12 -crl_reason unspecified
revoke 0x13 -crl_compromise 20250315103000Z
revoke 0x14 -crl_CA_compromise 20240101000000Z
revoke 0x15 -crl_reason affiliationChanged
revoke 0x16 -crl_reason superseded
revoke 0x17 -crl_reason cessationOfOperation
revoke 0x18 -crl_hold holdInstructionReject
revoke 0x19 -crl_compromise 20450601080910Z
revoke 0x80C0FFEE -crl_reason keyCompromise
revoke 0x7A1B2C3D4E5F60718293A4B5C6D7E8F901122334 -crl_reason superseded
gencrl full
cp full.pem "$here/full.pem"

# ---- version 1 and empty CRLs ---------------------------------------------------
fresh 01
revoke 0x21
revoke 0x22
revoke 0x23
openssl ca -config ca.cnf -name ca_v1 -keyfile ca.key -cert ca.pem -gencrl -crl_lastupdate "$last" \
  -crl_nextupdate "$next" -out v1.pem 2>/dev/null
openssl crl -in v1.pem -outform DER -out "$here/v1.der"
for md in sha1 sha384 sha512 md5; do
  gencrl "$md" -md "$md" -crlexts plain_ext
done
fresh 01
openssl ca -config ca.cnf -name ca_v1 -keyfile ca.key -cert ca.pem -gencrl -crl_lastupdate "$last" \
  -crl_nextupdate "$next" -out v1_empty.pem 2>/dev/null
openssl crl -in v1_empty.pem -outform DER -out "$here/v1_empty.der"
gencrl v2_empty -crlexts plain_ext

# ---- delta CRL --------------------------------------------------------------------
fresh 1001
revoke 0x31 -crl_reason removeFromCRL
revoke 0x32 -crl_reason superseded
gencrl delta -crlexts delta_ext

# ---- issuing distribution points ----------------------------------------------------
fresh 20
revoke 0x41 -crl_reason keyCompromise
gencrl idp_user -crlexts idp_user_ext
gencrl idp_ca -crlexts idp_ca_ext
gencrl idp_relative -crlexts idp_relative_ext

# ---- 300 entries, written into the database directly -----------------------------
fresh 012C
reasons="keyCompromise CACompromise affiliationChanged superseded cessationOfOperation unspecified"
i=0
while [ "$i" -lt 300 ]; do
  serial=$(printf '%04X%02X' $((0x1000 + i)) $((i % 251)))
  day=$(printf '%02d' $((1 + i % 28)))
  set -- $reasons
  shift $((i % 6))
  if [ $((i % 7)) -eq 0 ]; then
    revinfo="2511${day}101500Z"
  else
    revinfo="2511${day}101500Z,$1"
  fi
  printf 'R\t271231235959Z\t%s\t%s\tunknown\t/CN=leaf %d\n' "$revinfo" "$serial" "$i" >> index.txt
  i=$((i + 1))
done
gencrl big -crlexts plain_ext

# ---- times past 2038 --------------------------------------------------------------
fresh 07
revoke 0x51 -crl_compromise 20610101000000Z
openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -crl_lastupdate 20491231235959Z \
  -crl_nextupdate 20510630120000Z -crlexts plain_ext -out future.pem 2>/dev/null
openssl crl -in future.pem -outform DER -out "$here/future.der"

# ---- a UTF-8 issuer -------------------------------------------------------------------
fresh 03
openssl x509 -req -in leaf.csr -CA utf8ca.pem -CAkey utf8ca.key -set_serial 0x61 -days 365 -out u.pem 2>/dev/null
openssl ca -config ca.cnf -keyfile utf8ca.key -cert utf8ca.pem -revoke u.pem -crl_reason keyCompromise 2>/dev/null
openssl ca -config ca.cnf -keyfile utf8ca.key -cert utf8ca.pem -gencrl -crl_lastupdate "$last" \
  -crl_nextupdate "$next" -crlexts plain_ext -out utf8.pem 2>/dev/null
openssl crl -in utf8.pem -outform DER -out "$here/utf8.der"

openssl x509 -in ca.pem -outform DER -out "$here/ca.der"
cp ca.pem "$here/ca.pem"
openssl x509 -in utf8ca.pem -outform DER -out "$here/utf8ca.der"
echo "CRLs written to $here"
