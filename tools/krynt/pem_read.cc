// `krynt pem-read`: one element of a PEM file, by position, written as DER
// (owner-only when it is a key).
#include <cstdio>
#include <cstdlib>

#include "krynt_cache.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunPemRead(const Args &args) {
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--in", "--index", "--out"}, &error) || !options.Has("--in") || !options.Has("--out")) {
    std::fprintf(stderr, "krynt pem-read: %s\n", error.empty() ? "--in and --out are required" : error.c_str());
    return 2;
  }
  char *end = nullptr;
  const std::string index_text = options.Has("--index") ? options.Get("--index") : "0";
  const unsigned long index = std::strtoul(index_text.c_str(), &end, 10);
  if (end == nullptr || *end != 0 || index > UINT32_MAX) {
    std::fprintf(stderr, "krynt pem-read: --index is a number\n");
    return 2;
  }
  uint32_t cache = 0;
  if (!LoadCache(options.Get("--in"), &cache, &error)) {
    std::fprintf(stderr, "krynt pem-read: %s\n", error.c_str());
    return 1;
  }
  uint32_t type = 0, length = 0;
  const unsigned char *data = nullptr;
  int status = 0;
  const int32_t rc = KRYNT_CacheElementInfo(cache, static_cast<uint32_t>(index), &type, &data, &length, nullptr);
  if (rc != 0) {
    std::fprintf(stderr, "krynt pem-read: element %lu: %s\n", index, DescribeError(rc).c_str());
    status = 1;
  } else {
    const bool secret = type == KRYN_PEM_WRAPPED_KEY || type == KRYN_PEM_RSA_PRIVATE_KEY || type == KRYN_PEM_KEY_FILE;
    if (!WriteOutput(options.Get("--out"), data, length, nullptr, false, secret, &error)) {
      std::fprintf(stderr, "krynt pem-read: %s\n", error.c_str());
      status = 1;
    } else {
      std::printf("element %lu: %s, %u bytes\n", index, ElementTypeName(type), length);
    }
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
