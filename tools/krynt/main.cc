/*
 * Turns a command line into one call of a verb's run function. One static table holds the verbs'
 * rows, and both the help text and the lookup read it, so a row added there is listed and runnable
 * at once. main settles the general help forms and hands the rest to Dispatch, which maps an old
 * name to its present one, joins a group with its sub-verb, records the name as typed and runs the
 * row it found. That record is state shared with the verbs through VerbAsTyped and Who, so it has
 * to be set before a verb runs.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/krynt/verbs.h"

namespace krynt::tool {

// The table is built on the first call and lives until the program ends, so pointers to its rows
// stay good. A name with a space is a sub-verb, and the word before the space becomes a group
// simply because a row has it. Rows that repeat a name are further forms of one verb: they must
// stand next to each other in one section, since Usage compares a row with the one before it.
// Dispatch takes run and own_help from the first row of a name, so different values in a later row
// have no effect.
const std::vector<VerbSection> &VerbSections() {
  static const std::vector<VerbSection> sections = {
      {"Reading certificates, CRLs and requests",
       {
           {"version", "krynt version [--json]", "print the library version", RunVersion},
           {"asn1", "krynt asn1 FILE [--json]", "dump the DER or PEM element tree of FILE", RunAsn1},
           {"x509", "krynt x509 FILE [--json]",
            "print every field and extension of each certificate (--json: {\"certificates\": [...]})", RunX509},
           {"x509", "krynt x509 --fingerprint [sha1|sha256] FILE [--json]",
            "the SHA-1 or SHA-256 fingerprint of each certificate (default sha256), as openssl writes it", RunX509},
           {"crl", "krynt crl FILE [--serial HEX] [--json]",
            "print a CRL's fields and entries, or the entry of one serial (--check: decide a certificate)", RunCrl},
           {"crl", "krynt crl --check CERT --issuer CA CRL-or-URL [--grace S] [--timeout S] [--max-size N] [--json]"
            " [--progress | --quiet]",
            "decide one certificate against a CRL file or the CRL of an HTTP or LDAP URL", RunCrl},
           {"req", "krynt req FILE [--json]", "print every field of a PKCS#10 request", RunReq},
           {"list", "krynt list FILE... [--json]", "order certificates (or PKCS#7 bundles) into a chain", RunList},
           {"verify",
            "krynt verify [--no-cert-checks] [--no-revocation] [--no-root-check] [--ocsp-url URL]"
            " [--ocsp-only | --no-ocsp] [--ldap-host HOST] [--grace S] [--ocsp-ca FILE] [--trace] [--json]"
            " [--progress | --quiet] CHAIN...",
            "verify a chain (end entity first) and print the verdict and every recorded reason", RunVerify, true},
           {"verify",
            "krynt verify --trusted FILE|DIR ... [--system-trust] [--untrusted FILE ...] [--crl FILE ...] [--at TIME]"
            " [--host NAME | --ip ADDR | --email ADDR] [--purpose P] [--profile rfc5280|webpki] [--max-depth N]"
            " [--policy OID ...] [--explicit-policy] [--inhibit-mapping] [--inhibit-any]"
            " [--revocation off|leaf|chain] [--soft-fail] [--json] LEAF",
            "build a path from LEAF to a trust anchor and validate it; print the path and every reason", RunVerify,
            true},
       }},
      {"Making keys, certificates and signatures",
       {
           {"create",
            "krynt create --subject NAME --key-out FILE [--out CERT] [--csr-out REQ] [--bits N] [--sig HASH]"
            " [--vendor-ids] [--days N | --not-before S --not-after S] [--ku LIST] [--eku LIST]"
            " [--ca [--pathlen N] | --ee] [--san LIST] [--pem] [--json]",
            "a key pair (wrapped key, owner-only file) with a self-signed certificate and/or a request", RunCreate},
           {"create", "krynt create --subject NAME --key WRAPPED --csr-out REQ [--sig HASH] [--vendor-ids] [--pem] [--json]",
            "a request for an existing key (a wrapped-key file, as signdata takes)", RunCreate},
           {"sign",
            "krynt sign --ca-key FILE --ca-cert FILE --request FILE --out FILE [--subject NAME]"
            " [--days N | --not-before S --not-after S] [--ku LIST] [--eku LIST] [--ca [--pathlen N] | --ee]"
            " [--san LIST] [--pem] [--json]",
            "sign a PKCS#10 request as a CA", RunSign},
           {"signdata",
            "krynt signdata --key WRAPPED --in FILE --out SIG [--sig md5|sha1|sha256|sha384|sha512|pss-sha256|pss-sha384|pss-sha512|ed25519] [--json]",
            "sign a file's bytes with a wrapped key", RunSignData},
           {"verifydata", "krynt verifydata --cert CERT --signature SIG [--sig md5|sha1|sha256|sha384|sha512|pss-sha256|pss-sha384|pss-sha512|ed25519] FILE [--json]",
            "whether SIG (raw, as openssl dgst -sign writes it) signs FILE under CERT's key", RunVerifyData},
           {"convert", "krynt convert --from FORM --to FORM --in FILE --out FILE [--pem] [--json]",
            "convert a private key between wrapped, pkcs8, pkcs1 and ec (owner-only output)", RunConvert},
       }},
      {"Key-cache files (krynt cache SUBVERB)",
       {
           {"cache create",
            "krynt cache create --out FILE [--key WRAPPED]... [--cert FILE]... [--trusted FILE]... [--json]",
            "write a key-cache file of wrapped keys, certificates and trusted certificates (owner-only)",
            RunCacheBuild},
           {"cache add",
            "krynt cache add --cache FILE [--key WRAPPED]... [--cert FILE]... [--trusted FILE]... [--json]",
            "add wrapped keys and certificates to a key-cache file (rewritten owner-only)", RunCacheAdd},
           {"cache list", "krynt cache list FILE [--json]", "list the elements of a key-cache or PEM file",
            RunCacheList},
           {"cache write", "krynt cache write --type 1-8 --in FILE... --out FILE [--json]",
            "write DER objects as PEM elements of one type (owner-only)", RunPemWrite},
           {"cache read", "krynt cache read --in FILE [--index N] --out FILE [--pem] [--json]",
            "one element of a key-cache or PEM file as DER, or as its PEM block", RunPemRead},
       }},
      {"PKCS#12 files (krynt pkcs12 SUBVERB)",
       {
           {"pkcs12 export",
            "krynt pkcs12 export --cache FILE --out PFX [--password-file F | --password-env VAR] [--json]",
            "the key, certificate and chain of a key-cache file as PKCS#12 (password asked without echo)",
            RunP12Export},
           {"pkcs12 import",
            "krynt pkcs12 import --in PFX --cache FILE [--password-file F | --password-env VAR] [--json]",
            "add a PKCS#12 file's key (wrapped), certificate and chain to a key-cache file", RunP12Import},
           {"pkcs12 info", "krynt pkcs12 info --in PFX [--password-file F | --password-env VAR] [--json]",
            "what a PKCS#12 file holds: its key, certificates and protection (never the key itself)", RunP12Info},
       }},
      {"DER encodings (krynt encode SUBVERB)",
       {
           {"encode dn", "krynt encode dn NAME [--out FILE] [--json]",
            "a typed name (\".CN=Jane Doe.O=Example.C=US\") as a DER Name, in hex or to FILE", RunEncodeDn},
           {"encode ku", "krynt encode ku LIST [--critical] [--out FILE] [--json]",
            "a key-usage extension (LIST: digitalSignature,keyCertSign,...)", RunEncodeKeyUsage},
           {"encode bc", "krynt encode bc [--ca] [--pathlen N] [--critical] [--out FILE] [--json]",
            "a basic-constraints extension", RunEncodeBasicConstraints},
           {"encode validity", "krynt encode validity --not-before S --not-after S [--out FILE] [--json]",
            "a Validity of two UTCTimes (S: seconds since 1970)", RunEncodeValidity},
       }},
      {"Issuing revocation (CRLs and OCSP responses signed by a CA of a key-cache file)",
       {
           {"crl-issue",
            "krynt crl-issue --ca-cache FILE (--number N | --state FILE) [--revoke SERIAL[:REASON[:TIME]]]..."
            " [--from-crl OLD] [--days N] [--idp URI] [--only-user | --only-ca] [--delta-of N] [--freshest URI]"
            " [--this-update S] --out FILE [--pem] [--json]",
            "issue a complete or delta CRL", RunCrlIssue},
           {"crl-revoke",
            "krynt crl-revoke --ca-cache FILE --crl OLD --revoke SERIAL[:REASON[:TIME]]... [--days N] [--idp URI]"
            " [--freshest URI] [--state FILE] [--this-update S] --out FILE [--pem] [--json]",
            "issue a CRL again with more entries, under the next number", RunCrlRevoke},
           {"ocsp respond",
            "krynt ocsp respond --ca-cache FILE --request REQ [--crl FILE] [--status SERIAL:good|unknown|revoked"
            "[:REASON[:TIME]]]... [--responder-cache FILE] [--by-key] [--include-signer] [--next-update-hours N]"
            " --out FILE [--json]",
            "answer one OCSP request", RunOcspRespond},
           {"ocsp serve",
            "krynt ocsp serve --ca-cache FILE [--crl FILE] [--status ...]... [--responder-cache FILE] [--by-key]"
            " [--include-signer] [--next-update-hours N] --port N [--bind ADDR] [--json]",
            "answer OCSP requests over HTTP on 127.0.0.1 until SIGTERM", RunOcspServe},
       }},
      {"Demonstration",
       {
           {"demo", "krynt demo", "run the built-in demonstration", RunDemo},
       }},
  };
  return sections;
}

namespace {
// The writable side of VerbAsTyped: Dispatch assigns through this reference, and it is empty until
// then. Being in the unnamed namespace, it can be changed from this source file alone.
std::string &TypedVerb() {
  static std::string typed;
  return typed;
}
}  // namespace

// Holds the spelling the user gave, not the table's name: after `krynt cache-list F` it is
// "cache-list", after `krynt cache list F` it is "cache list".
const std::string &VerbAsTyped() { return TypedVerb(); }

// Rebuilt on each call, so it follows the verb set by Dispatch. The pointer belongs to the static
// string and may go stale at the next call; copy the text to keep it longer.
const char *Who() {
  static std::string who;
  who = "krynt " + TypedVerb();
  return who.c_str();
}

// Old one-word names and the table names they stand for. Each target must be a name in
// VerbSections, or Dispatch reports the alias as an unknown verb.
const std::vector<VerbAlias> &VerbAliases() {
  static const std::vector<VerbAlias> aliases = {
      {"cache-build", "cache create"}, {"cache-list", "cache list"},   {"pem-write", "cache write"},
      {"pem-read", "cache read"},      {"p12-export", "pkcs12 export"}, {"p12-import", "pkcs12 import"},
  };
  return aliases;
}

}  // namespace krynt::tool

namespace {

using krynt::tool::Verb;
using krynt::tool::VerbSections;

// Width of the left part of a help line: two spaces of indent and a name padded to 15. The longest
// name, "encode validity", has exactly 15 characters; a longer one would push its summary out of
// line.
constexpr int kNameColumn = 17;

// Matches the whole argument, so "--help=x" or "-help" is not a request for help.
bool IsHelp(const std::string &arg) { return arg == "--help" || arg == "-h"; }

// The stream is the caller's choice: stdout when help was asked for, stderr when the command line
// was wrong, so that an error does not mix with output being piped.
void Usage(FILE *to) {
  std::fprintf(to,
               "usage: krynt VERB [ARGS] [--json]\n"
               "       krynt VERB --help\n");
  for (const auto &section : VerbSections()) {
    std::fprintf(to, "\n%s:\n", section.heading);
    // Starts afresh in each section; the empty string equals no verb name, so the first row is
    // printed.
    const char *last = "";
    for (const Verb &v : section.verbs) {
      // Four verbs (x509, crl, verify and create) have two rows; the summary shown here is that of
      // the first row, and `krynt VERB --help` shows the others.
      if (std::strcmp(v.name, last) == 0) continue;  // a second form of the same verb
      std::fprintf(to, "  %-*s  %s\n", kNameColumn - 2, v.name, v.summary);
      last = v.name;
    }
  }
  std::fprintf(to,
               "\nEvery verb reads DER or PEM files; with --json it prints one JSON document instead of text.\n"
               "Exit status: 0 on success, 1 when the verb fails, 2 for a wrong command line.\n");
}

// `krynt GROUP` and `krynt GROUP --help`: the sub-verbs of a group.
void GroupUsage(const std::string &group, FILE *to) {
  std::fprintf(to, "usage: krynt %s SUBVERB [ARGS] [--json]\n       krynt %s SUBVERB --help\n\n", group.c_str(),
               group.c_str());
  // The space at the end keeps a group apart from verbs that merely begin alike: "crl " matches
  // neither "crl" nor "crl-issue".
  const std::string prefix = group + " ";
  for (const auto &section : VerbSections()) {
    for (const Verb &v : section.verbs) {
      if (std::strncmp(v.name, prefix.c_str(), prefix.size()) != 0) continue;
      // Skips the group's own part of the name, so "cache add" is listed as "add" under the group
      // "cache".
      std::fprintf(to, "  %-*s  %s\n", kNameColumn - 2, v.name + prefix.size(), v.summary);
    }
  }
}

// A group has no row of its own; it exists when some row's name starts with the group and a space.
// "cache" is a group through "cache create", while "version" is not one.
bool IsGroup(const std::string &name) {
  const std::string prefix = name + " ";
  for (const auto &section : VerbSections()) {
    for (const Verb &v : section.verbs) {
      if (std::strncmp(v.name, prefix.c_str(), prefix.size()) == 0) return true;
    }
  }
  return false;
}

// All rows with exactly this name, in table order, and an empty result for an unknown name. The
// pointers refer to the static table, so they outlive the call and need no freeing.
std::vector<const Verb *> Forms(const std::string &name) {
  std::vector<const Verb *> out;
  for (const auto &section : VerbSections()) {
    for (const Verb &v : section.verbs) {
      if (name == v.name) out.push_back(&v);
    }
  }
  return out;
}

// Runs verb `name` with `args`, or answers its --help.
int Dispatch(std::string name, krynt::tool::Args args) {
  // Kept apart from `name`, which the alias step below rewrites, so that messages can repeat what
  // the user wrote.
  std::string typed = name;
  // An alias already yields the full two-word name: "pem-read" becomes "cache read", which
  // contains a space and so passes by the group step with its arguments untouched.
  for (const auto &alias : krynt::tool::VerbAliases()) {
    if (name == alias.old_name) name = alias.name;
  }
  if (name.find(' ') == std::string::npos && IsGroup(name)) {
    if (args.empty() || IsHelp(args[0])) {
      // A bare group name is a wrong command line, giving stderr and status 2; an explicit --help
      // is a success, giving stdout and status 0.
      GroupUsage(name, args.empty() ? stderr : stdout);
      return args.empty() ? 2 : 0;
    }
    const std::string group = name;
    // Moves the sub-verb from the arguments into the name: "cache" with {"add", "--cache", "F"}
    // becomes "cache add" with {"--cache", "F"}. The verb then sees the same arguments as when it
    // is reached through an alias.
    name += " " + args[0];
    typed += " " + args[0];
    args.erase(args.begin());
    if (Forms(name).empty()) {
      // Steps past the group and the space to print the sub-verb alone: for "cache foo" the offset
      // is 5 + 1, leaving "foo".
      std::fprintf(stderr, "krynt: unknown %s sub-verb '%s'\n\n", group.c_str(), name.c_str() + group.size() + 1);
      GroupUsage(group, stderr);
      return 2;
    }
  }
  const std::vector<const Verb *> forms = Forms(name);
  // Reached for single-word names and for aliases; an unknown sub-verb of a group was already
  // answered above with that group's list.
  if (forms.empty()) {
    std::fprintf(stderr, "krynt: unknown verb '%s'\n\n", name.c_str());
    Usage(stderr);
    return 2;
  }
  // Must come before run, because Who and VerbAsTyped return what is stored here.
  krynt::tool::TypedVerb() = typed;
  // Counts as help only when it is the sole argument; beside other arguments "--help" is passed to
  // the verb like the rest.
  const bool help = args.size() == 1 && IsHelp(args[0]);
  // A verb with own_help receives "--help" itself and answers it. Otherwise run gets the remaining
  // arguments, and its result becomes the exit status.
  if (!help || forms[0]->own_help) return forms[0]->run(args);
  // `krynt VERB --help`: the verb's usage lines (a verb may have several forms).
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // A blank line goes before the second and later forms, so `krynt x509 --help` prints two
    // separate usage blocks.
    std::printf("%susage: %s\n  %s\n", i > 0 ? "\n" : "", forms[i]->usage, forms[i]->summary);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "help" || IsHelp(first)) {
    // `krynt help VERB [SUBVERB]` is `krynt VERB [SUBVERB] --help`.
    if (first == "help" && argc > 2) {
      // argc is at least 3 here, so argv + 3 is at most the end of the array. `krynt help cache
      // add` becomes verb "cache" with {"add", "--help"}, which Dispatch joins to "cache add";
      // `krynt help cache` leaves just {"--help"} and lists the group.
      krynt::tool::Args args(argv + 3, argv + argc);
      args.push_back("--help");
      return Dispatch(argv[2], args);
    }
    Usage(stdout);
    return 0;
  }
  // argc is at least 2 here, so with no further words both pointers are equal and the argument
  // list is empty.
  return Dispatch(first, krynt::tool::Args(argv + 2, argv + argc));
}
