#!/usr/bin/env bash
# Makes the three chains (root, CA, leaf) the peer benchmarks read, with the
# openssl CLI, in the folder of this script: rsa2048/ as bench_verify makes
# its chain, p256/ and ed25519/ as bench_algorithms makes its own. Each
# folder keeps only the DER certificates; the keys are thrown away. The names
# carry the chain's name: NSS refuses two certificates of one issuer and
# serial in one process.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
days=3650
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_chain() {  # name, genpkey options, signing options, leaf extensions
  local name=$1 genpkey=$2 sign=$3 leaf_ext=$4
  local d="$work/$name"
  mkdir -p "$d" "$here/$name"
  (
    cd "$d"
    printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' > ca.ext
    printf '%b' "$leaf_ext" > leaf.ext
    for n in root ca leaf; do openssl genpkey $genpkey -out $n.key 2>/dev/null; done
    openssl req -x509 -new -key root.key -subj "/CN=Bench Root $name" -days $days $sign \
      -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' -out root.pem
    openssl req -new -key ca.key -subj "/CN=Bench CA $name" -out ca.csr
    openssl x509 -req -in ca.csr -CA root.pem -CAkey root.key -set_serial 2 -days $days $sign \
      -extfile ca.ext -out ca.pem 2>/dev/null
    openssl req -new -key leaf.key -subj "/CN=bench.leaf $name" -out leaf.csr
    openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days $days $sign \
      -extfile leaf.ext -out leaf.pem 2>/dev/null
    openssl verify -x509_strict -CAfile root.pem -untrusted ca.pem leaf.pem >/dev/null
    for n in root ca leaf; do openssl x509 -in $n.pem -outform DER -out "$here/$name/$n.der"; done
  )
}

make_chain rsa2048 "-algorithm RSA -pkeyopt rsa_keygen_bits:2048" "-sha256" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\ncrlDistributionPoints=URI:http://crl.bench.invalid/ca.crl\n'
make_chain p256 "-algorithm EC -pkeyopt ec_paramgen_curve:P-256" "-sha256" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n'
make_chain ed25519 "-algorithm ED25519" "" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n'
