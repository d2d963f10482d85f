// `krynt p12-import`: the key (wrapped under the provider's storage key),
// certificate and chain of a PKCS#12 file added to a key-cache file, which
// is made when missing.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "core/keys/secret.h"
#include "krynt_cache.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunP12Import(const Args &args) {
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--in", "--cache", "--password-file", "--password-env"}, &error) ||
      !options.Has("--in") || !options.Has("--cache")) {
    std::fprintf(stderr, "krynt p12-import: %s\n", error.empty() ? "--in and --cache are required" : error.c_str());
    return 2;
  }
  std::vector<Input> inputs;
  if (!ReadInputs(options.Get("--in"), kAnyLabel, &inputs, &error) || inputs.size() != 1) {
    std::fprintf(stderr, "krynt p12-import: %s\n", error.empty() ? "one PFX expected" : error.c_str());
    return 1;
  }
  Password password;
  if (!password.Read(options, "PKCS#12 password: ", &error)) {
    std::fprintf(stderr, "krynt p12-import: %s\n", error.c_str());
    return 1;
  }
  const std::string path = options.Get("--cache");
  uint32_t cache = 0;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) {
    if (!LoadCache(path, &cache, &error)) {
      std::fprintf(stderr, "krynt p12-import: %s\n", error.c_str());
      return 1;
    }
  } else if (KRYNT_CacheCreateContext(&cache) != 0) {
    return 1;
  }
  int status = 0;
  uint32_t count = 0;
  const std::vector<unsigned char> &pfx = inputs[0].der;
  int32_t rc = KRYNT_CacheAddPKCS12Elements(cache, password.get(), pfx.data(), static_cast<uint32_t>(pfx.size()),
                                            &count);
  if (rc == 0) rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | 0x8, nullptr, path.c_str());
  if (rc != 0) {
    std::fprintf(stderr, "krynt p12-import: %s\n", DescribeError(rc).c_str());
    status = 1;
  } else {
    std::printf("added %u elements to %s\n", count, path.c_str());
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
