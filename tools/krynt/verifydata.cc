// `krynt verifydata --cert CERT --signature SIG [--sig HASH] FILE`: whether
// SIG (raw signature octets, as `openssl dgst -sign` writes them) is a
// signature of FILE's bytes under the key of the certificate CERT. Exit
// status 0 only when it verifies.
#include <cstdio>
#include <vector>

#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_verify.h"
#include "krynt_x509.h"
#include "tools/krynt/cert_names.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/key_types.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// Checks a raw signature over a file with the public key of a certificate. The arguments are first
// split into option pairs and the one data file; then the three inputs are read whole and the
// certificate is decoded, because its key kind decides which signature algorithm the code stands
// for. Only after that is the library asked to verify. Reading and usage problems leave through
// the VerbReport, while a signature that does not match is an ordinary result, printed on stdout
// with status 1.
int RunVerifyData(const Args &given) {
  Args args = given;
  const VerbReport report("verifydata", &args);
  // The one positional argument is the data file.
  std::string file;
  Args named;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option takes the next word with it, so FILE may stand anywhere: in "--cert c.pem data.bin
    // --signature s.bin" it is data.bin. An option at the very end goes on alone, for the parser
    // to judge.
    if (args[i].rfind("--", 0) == 0 && args[i] != "-") {
      named.push_back(args[i]);
      if (i + 1 < args.size()) named.push_back(args[++i]);
    } else if (file.empty()) {
      file = args[i];
    } else {
      return report.Usage("unexpected argument '" + args[i] + "'");
    }
  }
  KeyOptions options;
  std::string error;
  uint32_t code = 0;
  if (!options.Parse(named, {"--cert", "--signature", "--sig"}, {}, &error) ||
      !SignatureOption(options, false, &code, &error))
    return report.Usage(error);
  if (!options.Has("--cert") || !options.Has("--signature") || file.empty())
    return report.Usage("--cert, --signature and the data FILE are required");

  std::vector<unsigned char> cert, signature, data;
  if (!ReadInput(options.Get("--cert"), kCertificateLabels, &cert, &error))
    return report.Fail(InputErrorCode(error), error);
  if (!ReadFileBytes(options.Get("--signature"), &signature, &error)) return report.Fail(KRYN_E_FILE_OPEN, error);
  if (!ReadFileBytes(file, &data, &error)) return report.Fail(KRYN_E_FILE_OPEN, error);
  // The library call takes 32-bit lengths, so this test has to come before the casts below.
  if (cert.size() > UINT32_MAX || signature.size() > UINT32_MAX || data.size() > UINT32_MAX)
    return report.Fail(KRYN_E_BAD_PARAMETER, "an input is too large");
  const CertNames names = DescribeCertificate(cert);
  if (names.code != 0) return report.Fail(names.code, options.Get("--cert") + " is not a certificate the decoder reads");
  // A hash name means the scheme of the certificate's key kind (ECDSA under an EC key).
  if (names.key_algorithm != KRYN_KEY_ALG_RSA) {
    // Replaces the code that SignatureOption derived from --sig, which is kept only for RSA keys.
    // A 0 means that the named hash has no scheme for this key, which counts as a usage error and
    // not as a failed signature.
    code = DataSignatureForKey(options.Get("--sig"), KeyType{names.key_algorithm, names.key_bits});
    if (code == 0) return report.Usage("--sig '" + options.Get("--sig") + "' does not fit the certificate's key");
  }

  const int32_t rc = KRYNT_VerifySignatureWithCertificate(
      data.data(), static_cast<uint32_t>(data.size()), code, signature.data(), static_cast<uint32_t>(signature.size()),
      cert.data(), static_cast<uint32_t>(cert.size()));
  // Used for the report only; the verification above went by code. Without --sig it names the
  // default: ed25519 for an Ed25519 key, sha256 otherwise.
  const std::string hash = options.Get("--sig", names.key_algorithm == KRYN_KEY_ALG_ED25519 ? "ed25519" : "sha256");
  if (report.json()) {
    Json j;
    j.BeginObject().Field("valid", rc == 0).Field("algorithm", NameOr(SignatureAlgorithmName(code), hash.c_str()));
    j.Field("hash", hash).Key("certificate").BeginObject().Field("path", options.Get("--cert"));
    j.Field("subject", names.subject).EndObject();
    j.Key("input").BeginObject().Field("path", file).Field("length", static_cast<uint64_t>(data.size())).EndObject();
    // "valid" is already false here; the object adds why, with the library's code, name and
    // meaning.
    if (rc != 0) {
      j.Key("error").BeginObject().Field("code", rc).Field("name", KRYNT_ErrorName(rc));
      j.Field("message", KRYNT_ErrorMeaning(rc)).EndObject();
    }
    j.EndObject().Print();
  } else if (rc == 0) {
    std::printf("signature verifies: %s signature of %zu bytes under the key of %s\n", hash.c_str(), data.size(),
                names.subject.c_str());
  } else {
    std::printf("signature does not verify: %s\n", DescribeError(rc).c_str());
  }
  return rc == 0 ? 0 : 1;
}

}  // namespace krynt::tool
