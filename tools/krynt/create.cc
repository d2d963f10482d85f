// `krynt create`: a new RSA key pair in the provider, its wrapped private key
// in a file created owner-only, and a self-signed certificate and/or a
// PKCS#10 request.
#include <cstdio>
#include <vector>

#include "core/text/unicode.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunCreate(const Args &args) {
  std::set<std::string> valued = {"--subject", "--bits", "--sig", "--days", "--not-before", "--not-after",
                                  "--key-out", "--out", "--csr-out"};
  valued.insert(ExtensionOptions::Valued().begin(), ExtensionOptions::Valued().end());
  std::set<std::string> switches = {"--pem", "--vendor-ids"};
  switches.insert(ExtensionOptions::Switches().begin(), ExtensionOptions::Switches().end());

  KeyOptions options;
  std::string error;
  ExtensionOptions extensions;
  int64_t before = 0, after = 0;
  uint32_t code = 0;
  if (!options.Parse(args, valued, switches, &error) || !extensions.Build(options, &error) ||
      !ValidityOptions(options, &before, &after, &error) || !SignatureOption(options, true, &code, &error)) {
    std::fprintf(stderr, "krynt create: %s\n", error.c_str());
    return 2;
  }
  if (!options.Has("--subject") || !options.Has("--key-out") || (!options.Has("--out") && !options.Has("--csr-out"))) {
    std::fprintf(stderr, "krynt create: --subject, --key-out and --out and/or --csr-out are required\n");
    return 2;
  }
  const std::string bits_text = options.Get("--bits", "2048");
  char *end = nullptr;
  const unsigned long bits = std::strtoul(bits_text.c_str(), &end, 10);
  if (end == bits_text.c_str() || *end != 0 || bits > 16384) {
    std::fprintf(stderr, "krynt create: --bits takes 1024 to 16384\n");
    return 2;
  }
  const std::string subject_text = options.Get("--subject");
  std::vector<unicode> subject(subject_text.size() + 1, 0);
  if (utf8s_to_unicodeStr(subject.data(), subject_text.c_str(), static_cast<int32_t>(subject.size())) < 0) {
    std::fprintf(stderr, "krynt create: the subject is not UTF-8\n");
    return 2;
  }
  if (!OpenProvider(&error)) {
    std::fprintf(stderr, "krynt create: %s\n", error.c_str());
    return 1;
  }

  const uint32_t flags = (options.Has("--out") ? KRYN_CREATE_CERTIFICATE : 0u) |
                         (options.Has("--csr-out") ? KRYN_CREATE_REQUEST : 0u);
  CERTIFICATE c;
  const int32_t rc = c.CreateCertificate(KRYN_KEY_ALG_RSA, static_cast<uint32_t>(bits), subject.data(), code, flags,
                                         before, after, 0, 0, extensions.Head());
  if (rc != 0) {
    std::fprintf(stderr, "krynt create: %s\n", DescribeError(rc).c_str());
    return 1;
  }
  const bool pem = options.Has("--pem");
  bool ok = WriteOutput(options.Get("--key-out"), c.WrappedPrivateKey(), c.WrappedPrivateKeySize(), "WRAPPED KEY",
                        pem, true, &error);
  if (ok && options.Has("--out"))
    ok = WriteOutput(options.Get("--out"), c.Certificate(), c.CertificateSize(), "CERTIFICATE", pem, false, &error);
  if (ok && options.Has("--csr-out"))
    ok = WriteOutput(options.Get("--csr-out"), c.CSR(), c.CSRSize(), "CERTIFICATE REQUEST", pem, false, &error);
  if (!ok) {
    std::fprintf(stderr, "krynt create: %s\n", error.c_str());
    return 1;
  }
  std::printf("created a %lu-bit key%s%s\n", bits, options.Has("--out") ? ", a certificate" : "",
              options.Has("--csr-out") ? ", a request" : "");
  return 0;
}

}  // namespace krynt::tool
