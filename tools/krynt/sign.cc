// `krynt sign`: a CA, given its wrapped key and certificate, signs a PKCS#10
// request (DER or PEM) into a certificate.
#include <cstdio>
#include <vector>

#include "core/text/unicode.h"
#include "core/keys/secret.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunSign(const Args &args) {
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
      !ValidityOptions(options, &before, &after, &error)) {
    std::fprintf(stderr, "krynt sign: %s\n", error.c_str());
    return 2;
  }
  for (const char *required : {"--ca-key", "--ca-cert", "--request", "--out"}) {
    if (!options.Has(required)) {
      std::fprintf(stderr, "krynt sign: %s is required\n", required);
      return 2;
    }
  }
  std::vector<unsigned char> key, ca, request;
  if (!ReadKeyFile(options.Get("--ca-key"), &key, &error) ||
      !ReadInput(options.Get("--ca-cert"), kCertificateLabels, &ca, &error) ||
      !ReadInput(options.Get("--request"), kRequestLabels, &request, &error)) {
    std::fprintf(stderr, "krynt sign: %s\n", error.c_str());
    return 1;
  }
  std::vector<unicode> subject;
  if (options.Has("--subject")) {
    const std::string text = options.Get("--subject");
    subject.assign(text.size() + 1, 0);
    if (utf8s_to_unicodeStr(subject.data(), text.c_str(), static_cast<int32_t>(subject.size())) < 0) {
      std::fprintf(stderr, "krynt sign: the subject is not UTF-8\n");
      return 2;
    }
  }
  if (!OpenProvider(&error)) {
    std::fprintf(stderr, "krynt sign: %s\n", error.c_str());
    return 1;
  }
  CERTIFICATE c;
  const int32_t rc = c.SignCertificate(0, key.data(), static_cast<uint32_t>(key.size()), ca.data(),
                                       static_cast<uint32_t>(ca.size()), request.data(),
                                       static_cast<uint32_t>(request.size()), subject.empty() ? nullptr : subject.data(),
                                       before, after, extensions.Head());
  krynt::keys::Wipe(key.data(), key.size());
  if (rc != 0) {
    std::fprintf(stderr, "krynt sign: %s\n", DescribeError(rc).c_str());
    return 1;
  }
  if (!WriteOutput(options.Get("--out"), c.Certificate(), c.CertificateSize(), "CERTIFICATE", options.Has("--pem"),
                   false, &error)) {
    std::fprintf(stderr, "krynt sign: %s\n", error.c_str());
    return 1;
  }
  std::printf("signed a certificate of %u bytes\n", c.CertificateSize());
  return 0;
}

}  // namespace krynt::tool
