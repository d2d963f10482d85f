#include <cstdio>
#include <cstring>

#include "tools/krynt/verbs.h"

namespace krynt::tool {

const std::vector<Verb> &Verbs() {
  static const std::vector<Verb> verbs = {
      {"version", "krynt version [--json]", "print the library version", RunVersion},
      {"asn1", "krynt asn1 FILE [--json]", "dump the DER or PEM element tree of FILE", RunAsn1},
      {"x509", "krynt x509 FILE", "print every field and extension of each certificate", RunX509},
      {"crl", "krynt crl FILE [--serial HEX]", "print a CRL's fields and entries, or the entry of one serial",
       RunCrl},
      {"crl", "krynt crl --check CERT --issuer CA CRL [--grace S]",
       "decide one certificate against a CRL file (or, with the fetch module, a URL)", RunCrl},
      {"req", "krynt req FILE [--json]", "print every field of a PKCS#10 request", RunReq},
      {"list", "krynt list FILE...", "order certificates (or PKCS#7 bundles) into a chain", RunList},
      {"create",
       "krynt create --subject NAME --key-out FILE [--out CERT] [--csr-out REQ] [--bits N] [--sig HASH]"
       " [--vendor-ids] [--days N | --not-before S --not-after S] [--ku LIST] [--eku LIST] [--ca [--pathlen N] | --ee]"
       " [--san LIST] [--pem]",
       "a key pair (wrapped key, owner-only file) with a self-signed certificate and/or a request", RunCreate},
      {"sign",
       "krynt sign --ca-key FILE --ca-cert FILE --request FILE --out FILE [--subject NAME] [--days N | --not-before S"
       " --not-after S] [--ku LIST] [--eku LIST] [--ca [--pathlen N] | --ee] [--san LIST] [--pem]",
       "sign a PKCS#10 request as a CA", RunSign},
      {"signdata", "krynt signdata --key WRAPPED --in FILE --out SIG [--sig md5|sha1|sha256|sha384|sha512]",
       "sign a file's bytes with a wrapped key", RunSignData},
      {"convert", "krynt convert --from FORM --to FORM --in FILE --out FILE [--pem]",
       "convert a private key between wrapped, pkcs8 and pkcs1 (owner-only output)", RunConvert},
      {"cache-build",
       "krynt cache-build --out FILE [--key WRAPPED]... [--cert FILE]... [--trusted FILE]...",
       "write a key-cache file of wrapped keys, certificates and trusted certificates (owner-only)", RunCacheBuild},
      {"cache-list", "krynt cache-list FILE", "list the elements of a key-cache or PEM file", RunCacheList},
      {"pem-write", "krynt pem-write --type 1-8 --in FILE... --out FILE",
       "write DER objects as PEM elements of one type", RunPemWrite},
      {"pem-read", "krynt pem-read --in FILE [--index N] --out FILE", "one element of a PEM file as DER",
       RunPemRead},
      {"p12-export", "krynt p12-export --cache FILE --out PFX [--password-file F | --password-env VAR]",
       "the key, certificate and chain of a key-cache file as PKCS#12 (password asked without echo)",
       RunP12Export},
      {"p12-import", "krynt p12-import --in PFX --cache FILE [--password-file F | --password-env VAR]",
       "add a PKCS#12 file's key (wrapped), certificate and chain to a key-cache file", RunP12Import},
      {"verify",
       "krynt verify [--no-cert-checks] [--no-revocation] [--no-root-check] [--ocsp-url URL] [--ocsp-only | --no-ocsp]"
       " [--ldap-host HOST] [--grace S] [--ocsp-ca FILE] [--trace] CHAIN...",
       "verify a chain (end entity first) and print the verdict and every recorded reason", RunVerify, true},
      {"demo", "krynt demo", "run the built-in demonstration", RunDemo},
  };
  return verbs;
}

}  // namespace krynt::tool

namespace {
void Usage(FILE *to) {
  std::fprintf(to, "usage: krynt VERB [ARGS]\n\n");
  for (const auto &v : krynt::tool::Verbs()) std::fprintf(to, "  %-28s %s\n", v.usage, v.summary);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  krynt::tool::Args args(argv + 2, argv + argc);
  const bool help = args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
  bool known = false;
  for (const auto &v : krynt::tool::Verbs()) {
    if (std::strcmp(argv[1], v.name) != 0) continue;
    if (!help || v.own_help) return v.run(args);
    // `krynt VERB --help`: the verb's usage lines (a verb may have several forms).
    std::printf("%susage: %s\n  %s\n", known ? "\n" : "", v.usage, v.summary);
    known = true;
  }
  if (known) return 0;
  std::fprintf(stderr, "krynt: unknown verb '%s'\n\n", argv[1]);
  Usage(stderr);
  return 2;
}
