// `krynt signdata`: the RSA PKCS#1 v1.5 signature of a file's bytes under a
// wrapped key, written as raw signature bytes.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/keys/secret.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunSignData(const Args &args) {
  KeyOptions options;
  std::string error;
  uint32_t code = 0;
  if (!options.Parse(args, {"--key", "--in", "--out", "--sig"}, {}, &error) ||
      !SignatureOption(options, false, &code, &error)) {
    std::fprintf(stderr, "krynt signdata: %s\n", error.c_str());
    return 2;
  }
  for (const char *required : {"--key", "--in", "--out"}) {
    if (!options.Has(required)) {
      std::fprintf(stderr, "krynt signdata: %s is required\n", required);
      return 2;
    }
  }
  std::vector<unsigned char> key, data;
  // The data is signed as it is, even when it looks like PEM.
  FILE *f = std::fopen(options.Get("--in").c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "krynt signdata: cannot open %s\n", options.Get("--in").c_str());
    return 1;
  }
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  if (!ReadKeyFile(options.Get("--key"), &key, &error)) {
    std::fprintf(stderr, "krynt signdata: %s\n", error.c_str());
    return 1;
  }
  if (data.size() > UINT32_MAX) {
    std::fprintf(stderr, "krynt signdata: the input is too large\n");
    return 1;
  }
  if (!OpenProvider(&error)) {
    std::fprintf(stderr, "krynt signdata: %s\n", error.c_str());
    return 1;
  }
  CERTIFICATE c;
  unsigned char *sig = nullptr;
  uint32_t sig_len = 0;
  const int32_t rc = c.SignData(key.data(), static_cast<uint32_t>(key.size()), code, data.data(),
                                static_cast<uint32_t>(data.size()), &sig, &sig_len);
  krynt::keys::Wipe(key.data(), key.size());
  if (rc != 0) {
    std::fprintf(stderr, "krynt signdata: %s\n", DescribeError(rc).c_str());
    return 1;
  }
  if (!WriteOutput(options.Get("--out"), sig, sig_len, nullptr, false, false, &error)) {
    std::fprintf(stderr, "krynt signdata: %s\n", error.c_str());
    return 1;
  }
  std::printf("signed %zu bytes: %u-byte signature\n", data.size(), sig_len);
  return 0;
}

}  // namespace krynt::tool
