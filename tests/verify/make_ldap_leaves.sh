#!/bin/sh
# Adds to the directory $1 of make_live_pki.sh two leaves under the
# intermediate whose one distribution point is the directory name
# "cn=Live LDAP CRL,o=test", and the intermediate's CRL for that entry, all
# with the openssl CLI:
#   ldap_good.der / .pem     not revoked
#   ldap_revoked.der / .pem  revoked (superseded)
#   ldap.crl                 the intermediate's CRL, DER
set -eu
cd "$1"
cat > ldap.cnf <<'X'
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
crlDistributionPoints=dp
[dp]
fullname=dirName:dp_name
[dp_name]
O=test
CN=Live LDAP CRL
X
for n in ldap_good ldap_revoked; do
  openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj "/CN=$n.live.test" 2>/dev/null
  openssl x509 -req -in $n.csr -CA inter.pem -CAkey inter.key -CAcreateserial -days 30 -sha256 -extfile ldap.cnf \
    -extensions leaf -out $n.pem 2>/dev/null
  openssl x509 -in $n.pem -outform DER -out $n.der
done
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -revoke ldap_revoked.pem -crl_reason superseded 2>/dev/null
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -gencrl -out ldap.crl.pem 2>/dev/null
openssl crl -in ldap.crl.pem -outform DER -out ldap.crl
