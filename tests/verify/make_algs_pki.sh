#!/bin/sh
# Makes, in directory $1, a root, an intermediate CA and two leaves, with the
# CRLs and the intermediate's OCSP index, all with the openssl CLI, under the
# key algorithm $3 for every certificate and signature:
#   p256 p384 p521   ECDSA on that curve (SHA-256, SHA-384, SHA-512)
#   ed25519          Ed25519
#   pss              RSA 2048 keys, RSASSA-PSS signatures (SHA-256, salt 32)
#   mixed            RSA root, ECDSA P-256 intermediate, Ed25519 leaves
# The distribution points and OCSP locations name 127.0.0.1:$2.
#   root.der inter.der good.der revoked.der (revoked, keyCompromise)
#   www/root.crl www/inter.crl; index.txt ca.pem ca.key for the responder
#   sigopt: the -rsigopt the responder must sign with (empty for most)
set -eu
dir=$1
port=$2
alg=$3
cd "$dir"
mkdir -p www
: > sigopt
keyopts() { # algorithm -> openssl genpkey arguments
  case $1 in
    p256) echo "-algorithm EC -pkeyopt ec_paramgen_curve:P-256" ;;
    p384) echo "-algorithm EC -pkeyopt ec_paramgen_curve:P-384" ;;
    p521) echo "-algorithm EC -pkeyopt ec_paramgen_curve:P-521" ;;
    ed25519) echo "-algorithm ED25519" ;;
    rsa|pss) echo "-algorithm RSA -pkeyopt rsa_keygen_bits:2048" ;;
  esac
}
signopts() { # algorithm -> signing arguments of req, x509 and ca
  case $1 in
    p256|rsa) echo "-sha256" ;;
    p384) echo "-sha384" ;;
    p521) echo "-sha512" ;;
    ed25519) echo "" ;;
    pss) echo "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest" ;;
  esac
}
crlmd() { case $1 in ed25519) echo "default" ;; p384) echo sha384 ;; p521) echo sha512 ;; *) echo sha256 ;; esac; }
case $alg in
  mixed) root_alg=rsa inter_alg=p256 leaf_alg=ed25519 ;;
  *) root_alg=$alg inter_alg=$alg leaf_alg=$alg ;;
esac
cat > ext.cnf <<X
[inter]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
crlDistributionPoints=URI:http://127.0.0.1:$port/root.crl
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
crlDistributionPoints=URI:http://127.0.0.1:$port/inter.crl
authorityInfoAccess=OCSP;URI:http://127.0.0.1:$port/ocsp
X
ca_config() { # name signing-algorithm
  mkdir -p "db_$1"
  : > "db_$1/index.txt"
  echo 1000 > "db_$1/serial"
  echo 01 > "db_$1/crlnumber"
  cat > "$1.cnf" <<X
[ca]
default_ca = this
[this]
database = db_$1/index.txt
new_certs_dir = db_$1
serial = db_$1/serial
crlnumber = db_$1/crlnumber
default_md = $(crlmd "$2")
default_crl_days = 30
policy = any
[any]
commonName = supplied
X
}
# shellcheck disable=SC2046
openssl genpkey $(keyopts "$root_alg") -out root.key 2>/dev/null
openssl req -x509 -new -key root.key -out root.pem -days 30 $(signopts "$root_alg") -subj "/CN=Algs Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
issue() { # name subject extensions issuer key-algorithm issuer-algorithm
  openssl genpkey $(keyopts "$5") -out "$1.key" 2>/dev/null
  openssl req -new -key "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial -days 30 $(signopts "$6") \
    -extfile ext.cnf -extensions "$3" -out "$1.pem" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
issue inter "/CN=Algs Test Intermediate" inter root "$inter_alg" "$root_alg"
issue good "/CN=good.algs.test" leaf inter "$leaf_alg" "$inter_alg"
issue revoked "/CN=revoked.algs.test" leaf inter "$leaf_alg" "$inter_alg"
ca_config root "$root_alg"
ca_config inter "$inter_alg"
crl_sigopts() { case $1 in pss) echo "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest" ;; *) echo "" ;; esac; }
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -valid good.pem 2>/dev/null
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -revoke revoked.pem -crl_reason keyCompromise 2>/dev/null
openssl ca -config root.cnf -keyfile root.key -cert root.pem -gencrl $(crl_sigopts "$root_alg") -out root.crl.pem 2>/dev/null
openssl ca -config inter.cnf -keyfile inter.key -cert inter.pem -gencrl $(crl_sigopts "$inter_alg") \
  -out inter.crl.pem 2>/dev/null
openssl crl -in root.crl.pem -outform DER -out www/root.crl
openssl crl -in inter.crl.pem -outform DER -out www/inter.crl
cp db_inter/index.txt index.txt
cp inter.pem ca.pem
cp inter.key ca.key
if [ "$inter_alg" = pss ]; then printf 'rsa_padding_mode:pss\nrsa_pss_saltlen:digest\n' > sigopt; fi
# The peer's verdict on the same files, for the tests to agree with.
cat root.pem > trusted.pem
openssl verify -x509_strict -CAfile trusted.pem -untrusted inter.pem good.pem > openssl_verify.txt 2>&1 || true
