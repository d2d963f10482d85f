#!/bin/sh
# Makes the PEM bundles the tool's input tests read, from files already in
# tests/data (themselves made by the openssl CLI) and the openssl CLI:
#
#   bundle.pem       text, the end-entity certificate of ../certlist, an
#                    X509 CRL block (../crls/full.pem), the intermediate CA,
#                    a PUBLIC KEY block (the root's key, openssl x509 -pubkey),
#                    text, the root, text: three certificates among other
#                    blocks and text.
#   bundle_crlf.pem  bundle.pem with CR LF line ends and every body line
#                    indented by two blanks.
#   two_crls.pem     two X509 CRL blocks (../crls/full.pem, ../crls/v1.der).
#
# Run from anywhere: sh tests/data/tools/make_pem_bundles.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
certs="$here/../certlist"
crls="$here/../crls"
{
  printf 'Certificates for the tests, as a mail might carry them.\n\n'
  cat "$certs/ee.pem"
  cat "$crls/full.pem"
  printf '\n'
  cat "$certs/ca.pem"
  openssl x509 -in "$certs/root.pem" -noout -pubkey
  printf 'text between blocks -----\n'
  cat "$certs/root.pem"
  printf '\ntrailing text\n'
} > "$here/bundle.pem"
sed -e 's/^\([A-Za-z0-9+\/=]\)/  \1/' -e 's/$/\r/' "$here/bundle.pem" > "$here/bundle_crlf.pem"
{
  cat "$crls/full.pem"
  openssl crl -inform DER -in "$crls/v1.der"
} > "$here/two_crls.pem"
