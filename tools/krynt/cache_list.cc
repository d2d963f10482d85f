// `krynt cache list`: the elements of a key-cache (or any PEM) file: their
// position, type and size, and the subject of each certificate.
#include <cstdio>
#include <string>

#include "krynt_cache.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// The subject of a certificate element, or false when it does not decode.
bool Subject(uint32_t decoder, const unsigned char *der, uint32_t length, std::string *out) {
  const unicode *subject = nullptr;
  const int32_t rc = KRYNT_x509DecodeCertificate(decoder, der, length, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 &subject, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
  // A certificate without readable subject text is still listed; the caller just leaves the
  // subject out and the exit status stays as it was.
  if (rc != 0 || subject == nullptr) return false;
  *out = Utf8(subject);
  return true;
}

}  // namespace

int RunCacheList(const Args &given) {
  // The flag is taken out of a copy, so the size test below counts only FILE and `--json` may
  // stand before or after it.
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: krynt cache list FILE [--json]\n");
    return 2;
  }
  uint32_t cache = 0;
  std::string error;
  // On failure LoadCache has already released whatever it opened, so this path must not free
  // `cache`.
  if (!LoadCache(args[0], &cache, &error)) {
    std::fprintf(stderr, "krynt cache list: %s\n", error.c_str());
    // LoadCache passes back only a message, not the library's code, so -1 fills the code's place.
    if (json) PrintJsonError(-1, error);
    return 1;
  }
  uint32_t decoder = 0;
  if (const int32_t rc = KRYNT_x509CreateContext(&decoder); rc != 0) {
    // From here on the cache context is this function's to release, also on this early return.
    KRYNT_CacheFreeContext(cache);
    std::fprintf(stderr, "krynt cache list: %s\n", DescribeError(rc).c_str());
    if (json) PrintJsonError(rc, DescribeError(rc));
    return 1;
  }
  Json j;
  // The JSON document is built in both modes but printed only at the end, while the text lines go
  // out as the loop runs.
  j.BeginObject().Field("file", args[0]).Key("elements").BeginArray();
  int status = 0;
  uint32_t i = 0;
  // The library's "not found" is what ends the loop. With three elements, indexes 0 to 2 are
  // answered and 3 is not, so `i` stops at 3 and serves as the count, unreadable elements
  // included.
  for (;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = KRYNT_CacheElementInfo(cache, i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) break;
    j.BeginObject().Field("index", i);
    if (rc != 0) {
      if (!json) std::printf("%u: unreadable (%s)\n", i, DescribeError(rc).c_str());
      // The first EndObject closes "error", the second the element itself, because `continue`
      // skips the EndObject at the bottom of the loop.
      j.Key("error").BeginObject().Field("code", rc).Field("name", KRYNT_ErrorName(rc)).EndObject().EndObject();
      status = 1;
      continue;
    }
    j.Field("type", ElementTypeName(type)).Field("type_number", type).Field("length", length);
    if (!json) std::printf("%u: %s, %u bytes", i, ElementTypeName(type), length);
    std::string subject;
    // The type is tested first, so keys, requests and other elements are never handed to the
    // certificate decoder.
    if ((type == KRYN_PEM_CERTIFICATE || type == KRYN_PEM_TRUSTED_CERTIFICATE) &&
        Subject(decoder, data, length, &subject)) {
      j.Field("subject", subject);
      if (!json) std::printf(", subject %s", subject.c_str());
    }
    if (!json) std::printf("\n");
    j.EndObject();
  }
  j.EndArray().Field("count", i).EndObject();
  if (json) j.Print();
  else std::printf("%u elements\n", i);
  KRYNT_x509FreeContext(decoder);
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
