#!/bin/sh
# How the seed corpus fuzz/corpus/ocsp_decode was made (once, with the openssl
# CLI): the answers of fuzz/corpus/ocsp_response (RSA, see
# ocsp_response_seeds.sh) and, with the PKIs of tests/verify/make_algs_pki.sh,
# `openssl ocsp` answers about a good and a revoked leaf signed by ECDSA
# P-256, Ed25519 and RSASSA-PSS responders, by name and by key, with CertIDs
# under SHA-1 and SHA-256. Run from the top of the tree.
set -eu
out=$PWD/fuzz/corpus/ocsp_decode
cp fuzz/corpus/ocsp_response/* "$out/"
for alg in p256 ed25519 pss; do
  dir=$(mktemp -d)
  sh tests/verify/make_algs_pki.sh "$dir" 1 $alg
  (
    cd "$dir"
    sigopt=""
    while read -r o; do sigopt="$sigopt -rsigopt $o"; done < sigopt
    openssl ocsp -issuer ca.pem -cert good.pem -cert revoked.pem -reqout req.der
    openssl ocsp -sha256 -issuer ca.pem -cert good.pem -no_nonce -reqout req256.der
    # shellcheck disable=SC2086
    openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin req.der -ndays 2 $sigopt \
      -respout "$out/${alg}_both_nonce"
    # shellcheck disable=SC2086
    openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin req256.der -ndays 2 $sigopt \
      -resp_key_id -resp_no_certs -respout "$out/${alg}_sha256_keyid"
  )
  rm -rf "$dir"
done
