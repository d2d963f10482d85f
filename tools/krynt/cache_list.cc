// `krynt cache-list`: the elements of a key-cache (or any PEM) file: their
// position, type and size, and the subject of each certificate.
#include <cstdio>

#include "core/decode/cx509.h"
#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunCacheList(const Args &args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: krynt cache-list FILE\n");
    return 2;
  }
  uint32_t cache = 0;
  std::string error;
  if (!LoadCache(args[0], &cache, &error)) {
    std::fprintf(stderr, "krynt cache-list: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  uint32_t i = 0;
  for (;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = KRYNT_CacheElementInfo(cache, i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) break;
    if (rc != 0) {
      std::printf("%u: unreadable (%s)\n", i, DescribeError(rc).c_str());
      status = 1;
      continue;
    }
    std::printf("%u: %s, %u bytes", i, ElementTypeName(type), length);
    if (type == KRYN_PEM_CERTIFICATE || type == KRYN_PEM_TRUSTED_CERTIFICATE) {
      CX509 c;
      if (c.Decode(data, length) == 0 && c.GetSubjectName() != nullptr) {
        std::printf(", subject %s", Utf8(c.GetSubjectName()).c_str());
      }
    }
    std::printf("\n");
  }
  std::printf("%u elements\n", i);
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
