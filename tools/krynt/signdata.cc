// `krynt signdata`: the signature of a file's bytes under a wrapped key,
// written as raw signature bytes (as `openssl dgst -sign` writes them): RSA
// PKCS#1 v1.5 or PSS, ECDSA (DER ECDSA-Sig-Value) or Ed25519, by the key's
// kind and --sig.
#include <cstdio>
#include <cstring>
#include <vector>

#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/format.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/key_types.h"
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
  std::string algorithm = options.Get("--sig", "sha256");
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
  // The wrapped key does not say its kind: a hash name (or none) is tried as
  // each kind's scheme in turn, the next one only when the provider refuses
  // the key's kind for the last (nothing is signed then).
  constexpr int32_t kWrongKey = -1420;  // VXSX_E_WRONG_KEY (krynt_certificate.h)
  int32_t rc = kWrongKey;
  const uint32_t asked = code;
  uint32_t tried[3] = {};
  const KeyType kinds[] = {{KRYN_KEY_ALG_RSA, 0}, {KRYN_KEY_ALG_EC, 0}, {KRYN_KEY_ALG_ED25519, 0}};
  for (std::size_t i = 0; i < 3 && rc == kWrongKey; ++i) {
    const uint32_t candidate = i == 0 ? asked : DataSignatureForKey(options.Get("--sig"), kinds[i]);
    if (candidate == 0 || candidate == tried[0] || candidate == tried[1]) continue;
    tried[i] = candidate;
    rc = KRYNT_CertificateSignData(session.context(), session.cache(), candidate, data.data(),
                                   static_cast<uint32_t>(data.size()), &sig, &sig_len);
    if (rc == 0) code = candidate;
  }
  if (rc != 0) return report.Fail(rc);
  if (!WriteOutput(options.Get("--out"), sig, sig_len, nullptr, false, false, force, &error))
    return report.Fail(KRYN_E_FILE_WRITE, error);

  if (code == KRYN_SIG_ALG_ED25519) algorithm = "ed25519";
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
