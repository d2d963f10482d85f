// `krynt p12-export`: the key, certificate and chain of a key-cache file as
// a PKCS#12 file.
#include <cstdio>

#include "krynt_cache.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunP12Export(const Args &args) {
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--cache", "--out", "--password-file", "--password-env"}, &error) ||
      !options.Has("--cache") || !options.Has("--out")) {
    std::fprintf(stderr, "krynt p12-export: %s\n", error.empty() ? "--cache and --out are required" : error.c_str());
    return 2;
  }
  Password password;
  if (!password.Read(options, "PKCS#12 password: ", &error)) {
    std::fprintf(stderr, "krynt p12-export: %s\n", error.c_str());
    return 1;
  }
  uint32_t cache = 0;
  if (KRYNT_CacheCreateContext(&cache) != 0) return 1;
  const unsigned char *pfx = nullptr;
  uint32_t length = 0;
  int status = 0;
  const int32_t rc = KRYNT_CacheExportToPKCS12(cache, KRYN_PEM_PLAIN_NAME, nullptr, options.Get("--cache").c_str(),
                                               password.get(), &pfx, &length);
  if (rc != 0) {
    std::fprintf(stderr, "krynt p12-export: %s\n", DescribeError(rc).c_str());
    status = 1;
  } else if (!WriteOutput(options.Get("--out"), pfx, length, nullptr, false, true, &error)) {
    std::fprintf(stderr, "krynt p12-export: %s\n", error.c_str());
    status = 1;
  } else {
    std::printf("wrote %s (%u bytes)\n", options.Get("--out").c_str(), length);
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
