// `krynt signdata`: the RSA PKCS#1 v1.5 signature of a file's bytes under a
// wrapped key, written as raw signature bytes.
#include <cstdio>
#include <cstring>
#include <vector>

#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "tools/krynt/format.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunSignData(const Args &given) {
  Args args = given;
  const VerbReport report("signdata", &args);
  const bool force = TakeForceFlag(&args);
  KeyOptions options;
  std::string error;
  uint32_t code = 0;
  if (!options.Parse(args, {"--key", "--in", "--out", "--sig"}, {}, &error) ||
      !SignatureOption(options, false, &code, &error))
    return report.Usage(error);
  for (const char *required : {"--key", "--in", "--out"})
    if (!options.Has(required)) return report.Usage(std::string(required) + " is required");
  const std::string algorithm = options.Get("--sig", "sha256");
  if (!OutputAllowed(options.Get("--out"), force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);

  // The data is signed as it is, even when it looks like PEM.
  std::vector<unsigned char> data;
  if (!ReadFileBytes(options.Get("--in"), &data, &error)) return report.Fail(KRYN_E_FILE_OPEN, error);
  if (data.size() > UINT32_MAX) return report.Fail(KRYN_E_BAD_PARAMETER, "the input is too large");

  // The signing call takes its key from a key cache, which wipes it when freed.
  WrappedKeySession session;
  if (const int32_t rc = session.Open(options.Get("--key"), &error); rc != 0) return report.Fail(rc, error);
  const unsigned char *sig = nullptr;
  uint32_t sig_len = 0;
  if (const int32_t rc = KRYNT_CertificateSignData(session.context(), session.cache(), code, data.data(),
                                                   static_cast<uint32_t>(data.size()), &sig, &sig_len);
      rc != 0)
    return report.Fail(rc);
  if (!WriteOutput(options.Get("--out"), sig, sig_len, nullptr, false, false, force, &error))
    return report.Fail(KRYN_E_FILE_WRITE, error);

  if (!report.json()) {
    std::printf("signed %zu bytes: %u-byte signature\n", data.size(), sig_len);
    return 0;
  }
  Json j;
  j.BeginObject().Field("algorithm", NameOr(SignatureAlgorithmName(code), algorithm.c_str())).Field("hash", algorithm);
  j.Key("input").BeginObject().Field("path", options.Get("--in"));
  j.Field("length", static_cast<uint64_t>(data.size())).EndObject();
  j.Key("signature").BeginObject().Field("path", options.Get("--out")).Field("format", "raw");
  j.Field("length", sig_len).HexField("hex", sig, sig_len).EndObject();
  j.EndObject().Print();
  return 0;
}

}  // namespace krynt::tool
