// `krynt create`: a new RSA key pair in the provider, its wrapped private key
// in a file created owner-only, and a self-signed certificate and/or a
// PKCS#10 request.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/key_types.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// One result of the context: its bytes, or a null pointer when it is absent.
using Info = int32_t (*)(uint32_t, uint32_t *, const unsigned char **);

// Borrowed bytes: nothing here frees data, which is to be read only while the context it came from
// is open.
struct Result {
  const unsigned char *data = nullptr;
  uint32_t length = 0;
};

// Swaps the arguments into the library's order, length before data, so the three query functions
// can be called alike.
int32_t Take(Info info, uint32_t context, Result *out) { return info(context, &out->length, &out->data); }

// `krynt create --key WRAPPED --csr-out REQ`: a request for a key that
// exists, signed with it.
int CreateRequestForKey(const VerbReport &report, const KeyOptions &options, const std::vector<unicode> &subject,
                        uint32_t code, bool force) {
  std::string error;
  const std::string request_path = options.Get("--csr-out");
  // The path is checked before the session is opened, so a refused output ends the run without
  // touching the key.
  if (!OutputAllowed(request_path, force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);
  // Supplies both the context and the cache for the request. It stays in scope to the end of the
  // function because request.data is still read by WriteOutput below.
  WrappedKeySession session;
  if (const int32_t rc = session.Open(options.Get("--key"), &error); rc != 0) return report.Fail(rc, error);
  const uint32_t context = session.context();
  if (const int32_t rc = KRYNT_CertificateCreateRequest(context, session.cache(), subject.data(), code, 0); rc != 0)
    return report.Fail(rc, "no request for " + options.Get("--key"));
  Result request;
  if (const int32_t rc = Take(KRYNT_CertificateCSRInfo, context, &request); rc != 0)
    return report.Fail(rc, "no request");
  const bool pem = options.Has("--pem");
  if (!WriteOutput(request_path, request.data, request.length, "CERTIFICATE REQUEST", pem, false, force, &error))
    return report.Fail(KRYN_E_FILE_WRITE, error);
  if (!report.json()) {
    std::printf("created a request for the key of %s\n", options.Get("--key").c_str());
    return 0;
  }
  Json j;
  j.BeginObject().Key("request").BeginObject();
  JsonFileMembers(j, request_path, pem, request.length);
  j.Field("subject", options.Get("--subject")).Field("key", options.Get("--key")).EndObject().EndObject().Print();
  return 0;
}

}  // namespace

int RunCreate(const Args &given) {
  Args args = given;
  const VerbReport report("create", &args);
  const bool force = TakeForceFlag(&args);
  // Parse has to be told which options take a value and which are switches; the extension options
  // come from their own lists, so Build finds them in the same parsed set.
  std::set<std::string> valued = {"--subject", "--bits", "--sig", "--days", "--not-before", "--not-after",
                                  "--key-out", "--out", "--csr-out", "--key", "--key-type"};
  valued.insert(ExtensionOptions::Valued().begin(), ExtensionOptions::Valued().end());
  std::set<std::string> switches = {"--pem", "--vendor-ids"};
  switches.insert(ExtensionOptions::Switches().begin(), ExtensionOptions::Switches().end());

  KeyOptions options;
  std::string error;
  ExtensionOptions extensions;
  int64_t before = 0, after = 0;
  uint32_t code = 0;
  // The order matters: Build and ValidityOptions read what Parse has filled, and the first step
  // that fails leaves its message in error and stops the rest.
  if (!options.Parse(args, valued, switches, &error) || !extensions.Build(options, &error) ||
      !ValidityOptions(options, &before, &after, &error))
    return report.Usage(error);
  // --key-type names the kind (and --bits stays for RSA); the hash names of
  // --sig fit each kind, the PSS ones RSA keys.
  KeyType key_type{KRYN_KEY_ALG_RSA, 0};
  // Without --key-type the kind stays RSA with 0 bits, and that 0 is what later lets the default
  // size of 2048 apply.
  if (options.Has("--key-type") && !ParseKeyType(options.Get("--key-type"), &key_type, &error))
    return report.Usage(error);
  // There are two ways to the signature code. A key that is not RSA, or a PSS name, goes through
  // SignatureForKey, where 0 means the pair does not fit. Other RSA signatures go through
  // SignatureOption, which reports its own error.
  if (key_type.algorithm != KRYN_KEY_ALG_RSA || PssSignature(options.Get("--sig")) != 0) {
    code = SignatureForKey(options.Get("--sig"), key_type);
    if (code == 0) return report.Usage("--sig '" + options.Get("--sig") + "' does not fit the key type");
  } else if (!SignatureOption(options, true, &code, &error)) {
    return report.Usage(error);
  }
  // For a run that gets past the checks below, code was worked out with the default RSA kind,
  // since --key-type is refused here.
  if (options.Has("--key")) {
    // A request for an existing key: no new key, no certificate.
    for (const char *other : {"--key-out", "--out", "--bits", "--key-type"})
      if (options.Has(other)) return report.Usage(std::string(other) + " does not go with --key (a request for that key)");
    if (!options.Has("--subject") || !options.Has("--csr-out")) return report.Usage("--key needs --subject and --csr-out");
    std::vector<unicode> subject;
    if (!ToUnicode(options.Get("--subject"), &subject)) return report.Usage("the subject is not UTF-8");
    return CreateRequestForKey(report, options, subject, code, force);
  }
  if (!options.Has("--subject") || !options.Has("--key-out") || (!options.Has("--out") && !options.Has("--csr-out")))
    return report.Usage("--subject, --key-out and --out and/or --csr-out are required");
  // The size comes from --bits, else from the key type, else 2048. A type of 256 bits gives the
  // text "256" here and passes the test below, but for a kind other than RSA key_bits is taken
  // from the type itself.
  const std::string bits_text =
      options.Get("--bits", key_type.bits != 0 ? std::to_string(key_type.bits) : std::string("2048"));
  char *end = nullptr;
  const unsigned long bits = std::strtoul(bits_text.c_str(), &end, 10);
  // strtoul stops at the first character it cannot use, so "2048x" leaves end at the x and is
  // refused, and text without digits leaves end at its start.
  if (end == bits_text.c_str() || *end != 0 || bits > 16384) return report.Usage("--bits '" + bits_text + "': takes 1024 to 16384");
  if (key_type.algorithm != KRYN_KEY_ALG_RSA && options.Has("--bits"))
    return report.Usage("--bits is for RSA keys; --key-type names the curve");
  std::vector<unicode> subject;
  if (!ToUnicode(options.Get("--subject"), &subject)) return report.Usage("the subject is not UTF-8");
  // Every output is checked before a key is made: an existing file (a key
  // issued before, above all) is never replaced unless --force asks.
  for (const char *option : {"--key-out", "--out", "--csr-out"})
    if (options.Has(option) && !OutputAllowed(options.Get(option), force, &error))
      return report.Fail(KRYN_E_FILE_CREATE, error);

  const bool want_certificate = options.Has("--out"), want_request = options.Has("--csr-out");
  // The certificate and the request need a flag; the wrapped key is fetched below in either case.
  const uint32_t flags =
      (want_certificate ? KRYN_CREATE_CERTIFICATE : 0u) | (want_request ? KRYN_CREATE_REQUEST : 0u);
  uint32_t context = 0;
  if (const int32_t rc = KRYNT_CertificateCreateContext(&context); rc != 0) return report.Fail(rc);
  // Frees the context on each return below, failed or not. It is set up once the context exists,
  // and the pointers in key, certificate and request stay usable until the function ends.
  struct Release {
    uint32_t handle;
    ~Release() { KRYNT_CertificateFreeContext(handle); }
  } release{context};
  // The call opens the provider itself.
  const uint32_t key_bits = key_type.algorithm == KRYN_KEY_ALG_RSA ? static_cast<uint32_t>(bits) : key_type.bits;
  if (const int32_t rc = KRYNT_CertificateCreate(context, key_type.algorithm, key_bits,
                                                 subject.data(), code, flags, before, after, 0, 0, extensions.Head());
      rc != 0)
    return report.Fail(rc);
  Result key, certificate, request;
  if (const int32_t rc = Take(KRYNT_CertificateWrappedPriavateKeyInfo, context, &key); rc != 0)
    return report.Fail(rc, "no wrapped key");
  if (want_certificate)
    if (const int32_t rc = Take(KRYNT_CertificateCertificateInfo, context, &certificate); rc != 0)
      return report.Fail(rc, "no certificate");
  if (want_request)
    if (const int32_t rc = Take(KRYNT_CertificateCSRInfo, context, &request); rc != 0)
      return report.Fail(rc, "no request");

  const bool pem = options.Has("--pem");
  const std::string key_path = options.Get("--key-out"), cert_path = options.Get("--out"),
                    request_path = options.Get("--csr-out");
  // The chain writes the key first and stops at the first failure, so no certificate or request is
  // written without its key. Files written before a failure are not removed here. The true
  // argument goes with the key file, false with the two public outputs.
  if (!WriteOutput(key_path, key.data, key.length, "WRAPPED KEY", pem, true, force, &error) ||
      (want_certificate &&
       !WriteOutput(cert_path, certificate.data, certificate.length, "CERTIFICATE", pem, false, force, &error)) ||
      (want_request &&
       !WriteOutput(request_path, request.data, request.length, "CERTIFICATE REQUEST", pem, false, force, &error)))
    return report.Fail(KRYN_E_FILE_WRITE, error);

  if (!report.json()) {
    // A kind other than RSA can come only from --key-type, so that option is sure to be present in
    // the else branch.
    if (key_type.algorithm == KRYN_KEY_ALG_RSA)
      std::printf("created a %lu-bit key%s%s\n", bits, want_certificate ? ", a certificate" : "",
                  want_request ? ", a request" : "");
    else
      std::printf("created a %s key%s%s\n", options.Get("--key-type").c_str(),
                  want_certificate ? ", a certificate" : "", want_request ? ", a request" : "");
    return 0;
  }
  Json j;
  j.BeginObject().Key("key").BeginObject();
  JsonFileMembers(j, key_path, pem, key.length);
  const char *algorithm = key_type.algorithm == KRYN_KEY_ALG_EC        ? "ec"
                          : key_type.algorithm == KRYN_KEY_ALG_ED25519 ? "ed25519"
                                                                       : "rsa";
  // The size shown for RSA is the requested one and for EC the type's own, while Ed25519 is given
  // as a fixed 256.
  j.Field("form", "wrapped").Field("algorithm", algorithm).Field("bits", static_cast<uint64_t>(
      key_type.algorithm == KRYN_KEY_ALG_RSA ? bits : key_type.algorithm == KRYN_KEY_ALG_ED25519 ? 256 : key_bits));
  j.EndObject();
  if (want_certificate) {
    j.Key("certificate").BeginObject();
    JsonFileMembers(j, cert_path, pem, certificate.length);
    // Decodes the certificate from memory, not from the file. The files are written by now, so a
    // failure here drops the unprinted document but leaves them in place.
    if (const int32_t rc = JsonCertificateMembers(j, certificate.data, certificate.length); rc != 0)
      return report.Fail(rc, "cannot read back the certificate");
    j.EndObject();
  }
  if (want_request) {
    j.Key("request").BeginObject();
    JsonFileMembers(j, request_path, pem, request.length);
    j.Field("subject", options.Get("--subject")).EndObject();
  }
  j.EndObject().Print();
  return 0;
}

}  // namespace krynt::tool
