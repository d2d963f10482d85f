#!/bin/sh
# Makes, in the directory $1 of make_live_pki.sh, OCSP answers signed offline
# by `openssl ocsp` from the intermediate's index, as a server would staple
# them, and chain.pem (intermediate and root) for `openssl ocsp -CAfile`:
#   good.resp revoked.resp unknown.resp  requests without a nonce, signed by
#                                        the intermediate, nextUpdate in a day
#   good_nonce.resp                      the same for a request with a nonce
#   revoked_by_sibling.resp              signed by sibling.pem (OCSPSigning,
#                                        but issued by the root)
#   revoked_by_delegate.resp             signed by responder.pem, the
#                                        intermediate's delegate (OCSPSigning)
set -eu
cd "$1"
for c in good revoked unknown; do
  openssl ocsp -issuer inter.pem -cert $c.pem -no_nonce -reqout $c.req >/dev/null 2>&1
  openssl ocsp -index index.txt -rsigner inter.pem -rkey inter.key -CA inter.pem -reqin $c.req \
    -respout $c.resp -ndays 1 >/dev/null 2>&1
done
openssl ocsp -issuer inter.pem -cert good.pem -reqout nonce.req >/dev/null 2>&1
openssl ocsp -index index.txt -rsigner inter.pem -rkey inter.key -CA inter.pem -reqin nonce.req \
  -respout good_nonce.resp -ndays 1 >/dev/null 2>&1
openssl ocsp -index index.txt -rsigner sibling.pem -rkey sibling.key -CA inter.pem -reqin revoked.req \
  -respout revoked_by_sibling.resp -ndays 1 >/dev/null 2>&1
openssl ocsp -index index.txt -rsigner responder.pem -rkey responder.key -CA inter.pem -reqin revoked.req \
  -respout revoked_by_delegate.resp -ndays 1 >/dev/null 2>&1
cat inter.pem root.pem > chain.pem
