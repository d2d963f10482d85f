// `krynt pem-write`: DER files as PEM elements of one type, written to a
// file (owner-only, replaced whole).
#include <cstdio>
#include <cstdlib>

#include "krynt_cache.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunPemWrite(const Args &args) {
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--type", "--in", "--out"}, &error) || !options.Has("--in") || !options.Has("--out") ||
      !options.Has("--type")) {
    std::fprintf(stderr, "krynt pem-write: %s\n", error.empty() ? "--type, --in and --out are required" : error.c_str());
    return 2;
  }
  const std::string type_text = options.Get("--type");
  char *end = nullptr;
  const unsigned long type = std::strtoul(type_text.c_str(), &end, 10);
  if (end == nullptr || *end != 0 || type < 1 || type > 8) {
    std::fprintf(stderr, "krynt pem-write: --type is 1 to 8\n");
    return 2;
  }
  uint32_t cache = 0;
  if (KRYNT_CacheCreateContext(&cache) != 0) return 1;
  int status = 0;
  for (const std::string &path : options.All("--in")) {
    std::vector<Input> inputs;
    if (!ReadInputs(path, kAnyLabel, &inputs, &error)) {
      std::fprintf(stderr, "krynt pem-write: %s\n", error.c_str());
      status = 1;
      break;
    }
    for (const Input &in : inputs) {
      // One element each, of the type asked for.
      const int32_t rc = KRYNT_CacheAddElement(cache, static_cast<uint32_t>(type), in.der.data(),
                                               static_cast<uint32_t>(in.der.size()));
      if (rc != 0) {
        std::fprintf(stderr, "krynt pem-write: %s: %s\n", path.c_str(), DescribeError(rc).c_str());
        status = 1;
      }
    }
  }
  if (status == 0) {
    const int32_t rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | 0x8, nullptr, options.Get("--out").c_str());
    if (rc != 0) {
      std::fprintf(stderr, "krynt pem-write: %s\n", DescribeError(rc).c_str());
      status = 1;
    }
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
