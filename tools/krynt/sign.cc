// `krynt sign`: a CA, given its wrapped key and certificate, signs a PKCS#10
// request (DER or PEM) into a certificate.
#include <cstdio>
#include <tuple>
#include <vector>

#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Holds context ids, where 0 means none was created. The destructor runs on each return of
// RunSign, so the failure paths need no cleanup of their own. A copy would free the same ids
// twice, so keep it a single local.
struct Handles {
  uint32_t cache = 0, certificate = 0;
  ~Handles() {
    // The cache wipes the key it holds when it is freed.
    if (cache != 0) KRYNT_CacheFreeContext(cache);
    if (certificate != 0) KRYNT_CertificateFreeContext(certificate);
  }
};

}  // namespace

// Checks the options and the output path first, then reads the inputs, fills a key cache, signs,
// and writes the file before reporting. Each failure returns at once through report, so nothing is
// written unless signing succeeded.
int RunSign(const Args &given) {
  Args args = given;
  const VerbReport report("sign", &args);
  // The force flag is in neither option set below, so it is taken out of the copied arguments
  // before Parse sees them.
  const bool force = TakeForceFlag(&args);
  std::set<std::string> valued = {"--ca-key", "--ca-cert", "--request",    "--out",
                                  "--subject", "--days",    "--not-before", "--not-after"};
  valued.insert(ExtensionOptions::Valued().begin(), ExtensionOptions::Valued().end());
  std::set<std::string> switches = {"--pem"};
  switches.insert(ExtensionOptions::Switches().begin(), ExtensionOptions::Switches().end());

  KeyOptions options;
  std::string error;
  ExtensionOptions extensions;
  int64_t before = 0, after = 0;
  if (!options.Parse(args, valued, switches, &error) || !extensions.Build(options, &error) ||
      !ValidityOptions(options, &before, &after, &error))
    return report.Usage(error);
  for (const char *required : {"--ca-key", "--ca-cert", "--request", "--out"})
    if (!options.Has(required)) return report.Usage(std::string(required) + " is required");
  if (!OutputAllowed(options.Get("--out"), force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);
  std::vector<unicode> subject;
  // ToUnicode adds a terminator, so the vector is non-empty after a successful conversion, even
  // for an empty --subject. An empty vector therefore means that the option was absent.
  if (options.Has("--subject") && !ToUnicode(options.Get("--subject"), &subject))
    return report.Usage("the subject is not UTF-8");

  std::vector<unsigned char> ca, request;
  for (const auto &[option, labels, out] :
       {std::tuple{"--ca-cert", &kCertificateLabels, &ca}, std::tuple{"--request", &kRequestLabels, &request}}) {
    if (!ReadInput(options.Get(option), *labels, out, &error)) return report.Fail(InputError(options.Get(option)), error);
  }
  // The library takes 32-bit lengths. Without this check the casts below would cut the size:
  // 4294967296 bytes would be passed as 0.
  if (ca.size() > UINT32_MAX || request.size() > UINT32_MAX) return report.Fail(KRYN_E_BAD_PARAMETER, "input too large");

  // The signing call takes the CA's key and certificate from a key cache.
  Handles h;
  if (const int32_t rc = KRYNT_CacheCreateContext(&h.cache); rc != 0) return report.Fail(rc);
  {
    std::vector<unsigned char> key;
    int32_t rc = 0;
    if (!ReadKeyFile(options.Get("--ca-key"), &key, &error, &rc)) return report.Fail(rc, error);
    rc = key.size() > UINT32_MAX ? KRYN_E_BAD_PARAMETER
                                 : KRYNT_CacheAddElement(h.cache, KRYN_PEM_WRAPPED_KEY, key.data(),
                                                         static_cast<uint32_t>(key.size()));
    // Wiped before rc is tested, so the local copy is cleared whether the cache took the key or
    // refused it.
    Wipe(key);
    if (rc != 0) return report.Fail(rc, options.Get("--ca-key"));
  }
  if (const int32_t rc =
          KRYNT_CacheAddElement(h.cache, KRYN_PEM_CERTIFICATE, ca.data(), static_cast<uint32_t>(ca.size()));
      rc != 0)
    return report.Fail(rc, options.Get("--ca-cert"));

  if (const int32_t rc = KRYNT_CertificateCreateContext(&h.certificate); rc != 0) return report.Fail(rc);
  // A null subject stands for no --subject. The cache must already hold both the key and the CA
  // certificate here.
  if (const int32_t rc = KRYNT_CertificateSignCertificate(h.certificate, h.cache, 0, request.data(),
                                                          static_cast<uint32_t>(request.size()),
                                                          subject.empty() ? nullptr : subject.data(), before, after,
                                                          extensions.Head());
      rc != 0)
    return report.Fail(rc);
  // Nothing here frees this pointer; h stays alive past its last use below.
  const unsigned char *certificate = nullptr;
  uint32_t length = 0;
  if (const int32_t rc = KRYNT_CertificateCertificateInfo(h.certificate, &length, &certificate); rc != 0)
    return report.Fail(rc, "no certificate");
  const bool pem = options.Has("--pem");
  if (!WriteOutput(options.Get("--out"), certificate, length, "CERTIFICATE", pem, false, force, &error))
    return report.Fail(KRYN_E_FILE_WRITE, error);

  if (!report.json()) {
    // Counts the certificate as signed, not the file, which is longer with --pem.
    std::printf("signed a certificate of %u bytes\n", length);
    return 0;
  }
  Json j;
  j.BeginObject().Key("certificate").BeginObject();
  JsonFileMembers(j, options.Get("--out"), pem, length);
  if (const int32_t rc = JsonCertificateMembers(j, certificate, length); rc != 0)
    return report.Fail(rc, "cannot read back the certificate");
  j.EndObject().Key("request").BeginObject().Field("path", options.Get("--request"));
  // The length after ReadInput, so for a PEM request it is that of the decoded block, not of the
  // file.
  j.Field("length", static_cast<uint64_t>(request.size())).EndObject();
  j.EndObject().Print();
  return 0;
}

}  // namespace krynt::tool
