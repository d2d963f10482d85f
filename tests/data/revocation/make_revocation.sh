#!/bin/sh
# Makes the certificates and CRLs that the certificate-check and CRL-cache
# tests read. Everything is written by the openssl command line (`openssl
# req`, `openssl ca`, `openssl ca -gencrl`); keys are RSA-2048 test keys that
# protect nothing.
#
# Hierarchy (validity 2020-01-01 to 2099-12-31 unless noted):
#   root.der        self-signed root: basic constraints critical cA, key usage
#                   critical keyCertSign + cRLSign
#   ca.der          CA under root, as root; its certificates name the CRL
#                   distribution point http://crl.example.test/ca.crl
#   other_ca.der    a second CA under root with another subject and key
#   ee.der          end entity under ca, serial 1001 (not revoked)
#   ee_revoked.der  end entity under ca, serial 1002 (revoked, keyCompromise,
#                   invalidity date 2024-06-01)
#   ee_expired.der  under ca, valid 2010-2011
#   ee_future.der   under ca, valid 2090-2099
#   ee_other.der    end entity under other_ca, serial 1001
#   sub_ca.der      CA (no path length) under ca, for CA-only CRLs
# Issuer authority (each issuer is signed by root, each ee_* by that issuer):
#   ca_nobc.der / ee_nobc.der             v3 issuer without basic constraints
#   ca_bcfalse.der / ee_bcfalse.der       basic constraints with cA false
#   ca_v1.der / ee_v1.der                 version 1 issuer (no extensions)
#   ca_kucrit.der / ee_kucrit.der         key usage critical, no keyCertSign
#   ca_kunoncrit.der / ee_kunoncrit.der   key usage not critical, no keyCertSign
#   ca_nokey.der / ee_nokey.der           basic constraints cA, no key usage
#   ca_eku.der / ee_eku.der               critical extended key usage
#   ca_pl0.der / sub_pl0.der              path length 0, and a CA under it
#   ca_pl1.der / sub_pl1_nolen.der        path length 1, and a CA under it
#                                         without a path length
# Policies (issuer policies critical):
#   ca_pol.der        policy 1.2.3.4 (critical)
#   ca_anypol.der     anyPolicy (critical)
#   pol_crit.der      under ca_pol, 1.2.3.4 critical
#   pol_noncrit.der   under ca_pol, 1.2.3.4 not critical
#   pol_none.der      under ca_pol, no policies
#   pol_other.der     under ca_pol, 1.2.3.5 critical
#   anypol_other.der  under ca_anypol, 1.2.3.5 critical
# CRLs of ca (thisUpdate 2024-01-01; nextUpdate 2099-12-31 unless noted):
#   ca.crl            revokes 1002 (keyCompromise, invalidity date) and 2002
#   ca_expired.crl    the same entries, nextUpdate 2024-02-01
#   ca_delta.crl      delta CRL indicator 1
#   ca_indirect.crl   issuing distribution point with indirectCRL
#   ca_somereasons.crl issuing distribution point, onlySomeReasons keyCompromise
#   ca_onlyuser.crl   issuing distribution point, onlyContainsUserCerts; revokes
#                     1002 only
#   ca_onlyca.crl     issuing distribution point, onlyContainsCACerts; revokes
#                     the serial of sub_ca
#   ca_v1.crl         no CRL extensions at all (its entries keep their reason
#                     codes), revoking 1002
# CRLs of other_ca:
#   other.crl         revokes 1001 (the serial of ee.der and ee_other.der)
#
# Run from anywhere: sh tests/data/revocation/make_revocation.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

start=20200101000000Z
end=20991231235959Z

cat > ext.cnf <<'EOF2'
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[caext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ee]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.test/ca.crl
[eeplain]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
[subca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
crlDistributionPoints = URI:http://crl.example.test/ca.crl
[nobc]
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[bcfalse]
basicConstraints = critical, CA:FALSE
keyUsage = critical, keyCertSign, cRLSign
[kucrit]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, cRLSign
[kunoncrit]
basicConstraints = critical, CA:TRUE
keyUsage = digitalSignature, cRLSign
[nokey]
basicConstraints = critical, CA:TRUE
[eku]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
extendedKeyUsage = critical, serverAuth
[pl0]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
[pl1]
basicConstraints = critical, CA:TRUE, pathlen:1
keyUsage = critical, keyCertSign, cRLSign
[capol]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
certificatePolicies = critical, 1.2.3.4
[caanypol]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
certificatePolicies = critical, 2.5.29.32.0
[polcrit]
certificatePolicies = critical, 1.2.3.4
[polnoncrit]
certificatePolicies = 1.2.3.4
[polnone]
keyUsage = digitalSignature
[polother]
certificatePolicies = critical, 1.2.3.5
[crl_plain]
authorityKeyIdentifier = keyid
[crl_delta]
authorityKeyIdentifier = keyid
deltaCRL = critical, ASN1:INTEGER:1
[crl_indirect]
issuingDistributionPoint = critical, @idp_indirect
[idp_indirect]
fullname = URI:http://crl.example.test/ca.crl
indirectCRL = TRUE
[crl_somereasons]
issuingDistributionPoint = critical, @idp_some
[idp_some]
fullname = URI:http://crl.example.test/ca.crl
onlysomereasons = keyCompromise
[crl_onlyuser]
issuingDistributionPoint = critical, @idp_user
[idp_user]
fullname = URI:http://crl.example.test/ca.crl
onlyuser = TRUE
[crl_onlyca]
issuingDistributionPoint = critical, @idp_ca
[idp_ca]
fullname = URI:http://crl.example.test/ca.crl
onlyCA = TRUE
EOF2

# One `openssl ca` directory per issuer: ca_setup NAME KEYFILE CERTFILE
ca_setup() {
  mkdir -p "db_$1"
  : > "db_$1/index.txt"
  echo 01 > "db_$1/crlnumber"
  cat > "db_$1/ca.cnf" <<EOF3
[ca]
default_ca = d
[d]
dir = db_$1
database = db_$1/index.txt
new_certs_dir = db_$1
serial = db_$1/serial
crlnumber = db_$1/crlnumber
certificate = $3
private_key = $2
default_md = sha256
policy = any
unique_subject = no
email_in_dn = no
copy_extensions = none
[any]
commonName = supplied
organizationName = optional
countryName = optional
[v1]
dir = db_$1
database = db_$1/index.txt
new_certs_dir = db_$1
serial = db_$1/serial
certificate = $3
private_key = $2
default_md = sha256
policy = any
unique_subject = no
EOF3
  cat ext.cnf >> "db_$1/ca.cnf"
}

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null; }

# issue ISSUER NAME SUBJECT SERIAL EXTSECTION [START END]
issue() {
  key "$2"
  openssl req -new -key "$2.key" -subj "$3" -out "$2.csr"
  echo "$4" > "db_$1/serial"
  if [ "$5" = none ]; then
    openssl ca -batch -config "db_$1/ca.cnf" -name v1 -in "$2.csr" -out "$2.pem" -notext \
      -startdate "${6:-$start}" -enddate "${7:-$end}" 2>/dev/null
  else
    openssl ca -batch -config "db_$1/ca.cnf" -in "$2.csr" -out "$2.pem" -notext \
      -extfile ext.cnf -extensions "$5" -startdate "${6:-$start}" -enddate "${7:-$end}" 2>/dev/null
  fi
  openssl x509 -in "$2.pem" -outform DER -out "$here/$2.der"
}

key root
openssl req -new -x509 -key root.key -subj "/C=US/O=Krynt Tests/CN=Revocation Root" -days 29000 \
  -config ext.cnf -extensions root -set_serial 1 -out root.pem 2>/dev/null
openssl x509 -in root.pem -outform DER -out "$here/root.der"
ca_setup root root.key root.pem

issue root ca "/C=US/O=Krynt Tests/CN=Revocation CA" 10 caext
issue root other_ca "/C=US/O=Krynt Tests/CN=Other Revocation CA" 11 caext
ca_setup ca ca.key ca.pem
ca_setup other_ca other_ca.key other_ca.pem

issue ca ee "/C=US/O=Krynt Tests/CN=Good End Entity" 1001 ee
issue ca ee_revoked "/C=US/O=Krynt Tests/CN=Revoked End Entity" 1002 ee
issue ca ee_expired "/C=US/O=Krynt Tests/CN=Expired End Entity" 1003 ee 20100101000000Z 20110101000000Z
issue ca ee_future "/C=US/O=Krynt Tests/CN=Future End Entity" 1004 ee 20900101000000Z 20991231235959Z
issue ca sub_ca "/C=US/O=Krynt Tests/CN=Revocation Sub CA" 2002 subca
issue other_ca ee_other "/C=US/O=Krynt Tests/CN=Other End Entity" 1001 ee

for kind in nobc bcfalse kucrit kunoncrit nokey eku; do
  issue root "ca_$kind" "/C=US/O=Krynt Tests/CN=Issuer $kind" "3$(printf %03d ${#kind})" "$kind"
  ca_setup "ca_$kind" "ca_$kind.key" "ca_$kind.pem"
  issue "ca_$kind" "ee_$kind" "/C=US/O=Krynt Tests/CN=Subject of $kind" 4001 ee
done
issue root ca_v1 "/C=US/O=Krynt Tests/CN=Issuer v1" 3100 none
ca_setup ca_v1 ca_v1.key ca_v1.pem
issue ca_v1 ee_v1 "/C=US/O=Krynt Tests/CN=Subject of v1" 4001 eeplain

issue root ca_pl0 "/C=US/O=Krynt Tests/CN=Issuer pathlen 0" 3200 pl0
ca_setup ca_pl0 ca_pl0.key ca_pl0.pem
issue ca_pl0 sub_pl0 "/C=US/O=Krynt Tests/CN=CA under pathlen 0" 4001 subca
issue root ca_pl1 "/C=US/O=Krynt Tests/CN=Issuer pathlen 1" 3201 pl1
ca_setup ca_pl1 ca_pl1.key ca_pl1.pem
issue ca_pl1 sub_pl1_nolen "/C=US/O=Krynt Tests/CN=CA without pathlen" 4001 subca

issue root ca_pol "/C=US/O=Krynt Tests/CN=Issuer policies" 3300 capol
issue root ca_anypol "/C=US/O=Krynt Tests/CN=Issuer anyPolicy" 3301 caanypol
ca_setup ca_pol ca_pol.key ca_pol.pem
ca_setup ca_anypol ca_anypol.key ca_anypol.pem
issue ca_pol pol_crit "/C=US/O=Krynt Tests/CN=Policy critical" 5001 polcrit
issue ca_pol pol_noncrit "/C=US/O=Krynt Tests/CN=Policy not critical" 5002 polnoncrit
issue ca_pol pol_none "/C=US/O=Krynt Tests/CN=No policy" 5003 polnone
issue ca_pol pol_other "/C=US/O=Krynt Tests/CN=Other policy" 5004 polother
issue ca_anypol anypol_other "/C=US/O=Krynt Tests/CN=Other policy under anyPolicy" 5005 polother

# CRLs. Revocations go into the issuer's database first.
revoke() { openssl ca -config "db_$1/ca.cnf" -revoke "$2" "$3" "$4" 2>/dev/null; }
revoke ca ee_revoked.pem -crl_compromise 20240601000000Z
revoke ca sub_ca.pem -crl_reason superseded
gencrl() { # ISSUER OUT EXTSECTION NEXT [extra...]
  i=$1 out=$2 sect=$3 nxt=$4
  shift 4
  openssl ca -batch -config "db_$i/ca.cnf" -gencrl -crl_lastupdate 20240101000000Z -crl_nextupdate "$nxt" \
    -crlexts "$sect" "$@" -out "$out.pem" 2>/dev/null
  openssl crl -in "$out.pem" -outform DER -out "$here/$out"
}
gencrl ca ca.crl crl_plain $end
gencrl ca ca_expired.crl crl_plain 20240201000000Z
gencrl ca ca_delta.crl crl_delta $end
gencrl ca ca_indirect.crl crl_indirect $end
gencrl ca ca_somereasons.crl crl_somereasons $end
# The CA-only CRL lists the CA, the user-only CRL the end entity.
cp db_ca/index.txt index.full
grep -v 'Revocation Sub CA' index.full > db_ca/index.txt
gencrl ca ca_onlyuser.crl crl_onlyuser $end
grep -v 'Revoked End Entity' index.full > db_ca/index.txt
gencrl ca ca_onlyca.crl crl_onlyca $end
grep -v 'Revocation Sub CA' index.full > db_ca/index.txt
openssl ca -batch -config db_ca/ca.cnf -name v1 -gencrl -crl_lastupdate 20240101000000Z -crl_nextupdate $end \
  -out ca_v1.crl.pem 2>/dev/null
openssl crl -in ca_v1.crl.pem -outform DER -out "$here/ca_v1.crl"
cp index.full db_ca/index.txt

revoke other_ca ee_other.pem -crl_reason cessationOfOperation
gencrl other_ca other.crl crl_plain $end

echo "made $(ls "$here" | wc -l) files in $here"
