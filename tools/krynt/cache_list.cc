// `krynt cache-list [--json] FILE`: the elements of a key-cache (or any PEM)
// file: their position, type and size, and the subject of each certificate.
#include <cstdio>
#include <fstream>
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

// What the decoder reads of a certificate element.
struct CertNames {
  std::string subject, issuer;
  const unsigned char *serial = nullptr;
  uint32_t serial_length = 0;
};

bool ReadCertNames(uint32_t x509, const unsigned char *data, uint32_t length, CertNames *out) {
  const unicode *subject = nullptr, *issuer = nullptr;
  if (x509 == 0 ||
      KRYNT_x509DecodeCertificate(x509, data, length, nullptr, nullptr, nullptr, nullptr, &out->serial,
                                  &out->serial_length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &subject,
                                  &issuer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return false;
  out->subject = Utf8(subject);
  out->issuer = Utf8(issuer);
  return true;
}

}  // namespace

// --json: {"elements": [{"index", "type", "kind", "length", and for a
// certificate "subject", "issuer", "serial"}], "count": N}; an element that
// cannot be read is {"index", "error": {...}}.
int RunCacheList(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: krynt cache list FILE [--json]\n");
    return 2;
  }
  uint32_t cache = 0;
  std::string error;
  if (!LoadCache(args[0], &cache, &error)) {
    return InputFailure(json, error);
  }
  uint32_t x509 = 0;
  if (KRYNT_x509CreateContext(&x509) != 0) x509 = 0;
  Json j;
  j.BeginObject().Key("elements").BeginArray();
  int status = 0;
  uint32_t i = 0;
  for (;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = KRYNT_CacheElementInfo(cache, i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) break;
    if (rc != 0) {
      if (json) {
        j.BeginObject().Field("index", i).Key("error").BeginObject().Field("code", rc);
        j.Field("name", KRYNT_ErrorName(rc)).Field("message", DescribeError(rc)).EndObject().EndObject();
      } else {
        std::printf("%u: unreadable (%s)\n", i, DescribeError(rc).c_str());
      }
      status = 1;
      continue;
    }
    CertNames names;
    const bool certificate = (type == KRYN_PEM_CERTIFICATE || type == KRYN_PEM_TRUSTED_CERTIFICATE) &&
                             ReadCertNames(x509, data, length, &names);
    if (json) {
      j.BeginObject().Field("index", i).Field("type", type).Field("kind", ElementTypeName(type));
      j.Field("length", length);
      if (certificate) {
        j.Field("subject", names.subject).Field("issuer", names.issuer);
        j.HexField("serial", names.serial, names.serial_length);
      }
      j.EndObject();
      continue;
    }
    std::printf("%u: %s, %u bytes", i, ElementTypeName(type), length);
    if (certificate) std::printf(", subject %s", names.subject.c_str());
    std::printf("\n");
  }
  j.EndArray().Field("count", i).EndObject();
  if (json) j.Print();
  if (!json) std::printf("%u elements\n", i);
  KRYNT_x509FreeContext(x509);
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
