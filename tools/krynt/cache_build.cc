// `krynt cache-build`: a key-cache file from a wrapped key, certificates,
// and trusted certificates (DER or PEM files); a PKCS#7 bundle given as
// --cert is stored in issuer order, its highest certificate trusted. The file is written for the owner alone and replaced whole.
#include <cstdio>

#include "krynt_cache.h"
#include "tools/krynt/cache_options.h"
#include "core/keys/secret.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunCacheBuild(const Args &args) {
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--out", "--key", "--cert", "--trusted"}, &error) || !options.Has("--out")) {
    std::fprintf(stderr, "krynt cache-build: %s\n", error.empty() ? "--out is required" : error.c_str());
    return 2;
  }
  uint32_t cache = 0;
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) {
    std::fprintf(stderr, "krynt cache-build: %s\n", DescribeError(rc).c_str());
    return 1;
  }
  int status = 0;
  // Wrapped keys are the provider's bytes (raw, or a WRAPPED KEY block).
  for (const std::string &path : options.All("--key")) {
    std::vector<unsigned char> key;
    if (!ReadKeyFile(path, &key, &error)) {
      std::fprintf(stderr, "krynt cache-build: %s\n", error.c_str());
      status = 1;
      break;
    }
    const int32_t rc = KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, key.data(), static_cast<uint32_t>(key.size()));
    krynt::keys::Wipe(key.data(), key.size());
    if (rc != 0) {
      std::fprintf(stderr, "krynt cache-build: %s: %s\n", path.c_str(), DescribeError(rc).c_str());
      status = 1;
    }
  }
  // Each option in its own order; a file's type comes from the option.
  const std::pair<const char *, uint32_t> kinds[] = {
      {"--cert", KRYN_PEM_CERTIFICATE}, {"--trusted", KRYN_PEM_TRUSTED_CERTIFICATE}};
  for (const auto &[option, type] : kinds) {
    if (status != 0) break;
    for (const std::string &path : options.All(option)) {
      std::vector<Input> inputs;
      if (!ReadInputs(path, kAnyLabel, &inputs, &error)) {
        std::fprintf(stderr, "krynt cache-build: %s\n", error.c_str());
        status = 1;
        break;
      }
      for (const Input &in : inputs) {
        const int32_t rc = KRYNT_CacheAddElement(cache, type, in.der.data(), static_cast<uint32_t>(in.der.size()));
        if (rc != 0) {
          std::fprintf(stderr, "krynt cache-build: %s: %s\n", path.c_str(), DescribeError(rc).c_str());
          status = 1;
        }
      }
    }
  }
  if (status == 0) {
    const int32_t rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | 0x8, nullptr, options.Get("--out").c_str());
    if (rc != 0) {
      std::fprintf(stderr, "krynt cache-build: %s\n", DescribeError(rc).c_str());
      status = 1;
    } else {
      std::printf("wrote %s\n", options.Get("--out").c_str());
    }
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
