// The krynt command-line tool: one function per verb.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace krynt::tool {

using Args = std::vector<std::string>;

// One form of a verb. A verb of a group has a two-word name ("cache add"):
// `krynt cache add ...` runs it. Several forms may share a name; `--help`
// prints them all and the first one runs.
struct Verb {
  const char *name;
  const char *usage;
  const char *summary;
  int (*run)(const Args &args);
  // The verb answers `--help` itself (with more than its usage line).
  bool own_help = false;
};

// The verbs under one heading of `krynt help`.
struct VerbSection {
  const char *heading;
  std::vector<Verb> verbs;
};

// All verbs, in the order `krynt help` lists them.
const std::vector<VerbSection> &VerbSections();

// An older name kept working ("cache-build" for "cache create"); not listed.
struct VerbAlias {
  const char *old_name;
  const char *name;
};
const std::vector<VerbAlias> &VerbAliases();

// The verb as it was typed ("cache read", or an older name such as
// "pem-read"), which every message of the verb names, and "krynt " before it.
const std::string &VerbAsTyped();
const char *Who();

int RunVersion(const Args &args);
int RunDemo(const Args &args);
int RunAsn1(const Args &args);
int RunX509(const Args &args);
int RunReq(const Args &args);
int RunCrl(const Args &args);
// `krynt crl --check ...`: one certificate decided against a CRL.
int RunCrlCheck(const Args &args);
int RunList(const Args &args);
int RunCreate(const Args &args);
int RunSign(const Args &args);
int RunSignData(const Args &args);
int RunVerifyData(const Args &args);
int RunConvert(const Args &args);
// krynt cache create|add|list|write|read
int RunCacheBuild(const Args &args);
int RunCacheAdd(const Args &args);
int RunCacheList(const Args &args);
int RunPemWrite(const Args &args);
int RunPemRead(const Args &args);
// krynt pkcs12 export|import|info
int RunP12Export(const Args &args);
int RunP12Import(const Args &args);
int RunP12Info(const Args &args);
// krynt encode dn|ku|bc|validity
int RunEncodeDn(const Args &args);
int RunEncodeKeyUsage(const Args &args);
int RunEncodeBasicConstraints(const Args &args);
int RunEncodeValidity(const Args &args);
int RunVerify(const Args &args);
// Issuing revocation: crl-issue, crl-revoke, ocsp respond|serve
int RunCrlIssue(const Args &args);
int RunCrlRevoke(const Args &args);
int RunOcspRespond(const Args &args);
int RunOcspServe(const Args &args);
// `krynt verify` in path mode (tools/krynt/verify_path.cc), used whenever
// --trusted or --system-trust is given: true when the arguments ask for it.
bool WantsPathMode(const Args &args);
int RunVerifyPath(const Args &args);

// Prints the element tree of DER bytes; false when they are malformed.
bool DumpDer(const unsigned char *der, std::size_t len);

// One input of a file: the whole file when it is DER (label empty), or the
// DER of one PEM block.
struct Input {
  std::string label;
  std::vector<unsigned char> der;
};

// The PEM labels each kind of verb reads; kAnyLabel takes every block.
extern const std::vector<std::string> kCertificateLabels;      // CERTIFICATE, X509 CERTIFICATE
extern const std::vector<std::string> kCertificateListLabels;  // those and PKCS7
extern const std::vector<std::string> kCrlLabels;              // X509 CRL
extern const std::vector<std::string> kRequestLabels;          // CERTIFICATE REQUEST, NEW CERTIFICATE REQUEST
extern const std::vector<std::string> kAnyLabel;

// Reads a file. A file that starts with a DER element (a SEQUENCE, or one
// whose first octet is not a text character) is one input, as it is. Otherwise it is PEM text: every block with one of `labels` is an input,
// in the file's order; other blocks and the text around blocks are skipped.
// False, with a message, when the file cannot be read, a block has no END
// line, a block that is read has a body that is not sound Base64 (only the
// alphabet, line breaks and blanks, padding at its end) or an empty one, or
// no block has one of the labels.
bool ReadInputs(const std::string &path, const std::vector<std::string> &labels, std::vector<Input> *out,
                std::string *out_error);

// As ReadInputs for a verb that reads one item: false unless the file gives
// exactly one.
bool ReadInput(const std::string &path, const std::vector<std::string> &labels, std::vector<unsigned char> *out,
               std::string *out_error);

}  // namespace krynt::tool
