/*
 * Writes the results and failures of the key verbs as text on stderr or as JSON members.
 * VerbReport settles the verb's name and the JSON choice when it is built, and its two failure
 * methods return the exit status for the verb to pass on. The JSON helpers add members to an
 * object the caller has already opened and will close. Those that can fail do their look-ups
 * first, so an error code means nothing was written.
 */
#include "tools/krynt/key_report.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "krynt_cache.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/format.h"
#include "tools/krynt/text.h"

namespace krynt::tool {

// Messages name the verb as it was typed (the name given here is for
// callers outside the verb table, such as tests).
VerbReport::VerbReport(const char *verb, Args *args)
    : verb_(VerbAsTyped().empty() ? std::string(verb) : VerbAsTyped()), json_(TakeJsonFlag(args)) {}

// Prints to stderr only, even when --json was given; the error document comes from Fail.
int VerbReport::Usage(const std::string &message) const {
  std::fprintf(stderr, "krynt %s: %s\n", verb_.c_str(), message.c_str());
  return 2;
}

int VerbReport::Fail(int32_t rc, const std::string &context) const {
  const std::string described = DescribeError(rc);
  std::fprintf(stderr, "krynt %s: %s%s%s\n", verb_.c_str(), context.c_str(), context.empty() ? "" : ": ",
               described.c_str());
  if (json_) {
    // The JSON message is the context if there is one, else the library's meaning, else the
    // described code when the library has no meaning for it.
    const char *meaning = KRYNT_ErrorMeaning(rc);
    PrintJsonError(rc, !context.empty() ? context : meaning != nullptr ? std::string(meaning) : described);
  }
  return 1;
}

int32_t InputError(const std::string &path) {
  std::string ignored;
  // The path is examined again after the refusal: if it passes now, the fault is put down to the
  // contents.
  return CheckInputFile(path, &ignored) ? KRYN_E_BAD_FORMAT : KRYN_E_FILE_OPEN;
}

void JsonFileMembers(Json &j, const std::string &path, bool pem, std::size_t length) {
  j.Field("path", path).Field("format", pem ? "pem" : "der").Field("length", static_cast<uint64_t>(length));
}

namespace {

// Seconds since 1970 of a UTC calendar time, in 64 bits (the decoder's own
// seconds stop at 2038).
int64_t Seconds(const struct tm *t) {
  // timegm may normalise the structure it is given, so it works on a copy and the decoder's own
  // stays unchanged.
  struct tm copy = *t;
  return static_cast<int64_t>(timegm(&copy));
}

}  // namespace

int32_t JsonCertificateMembers(Json &j, const unsigned char *der, std::size_t length) {
  if (der == nullptr || length == 0 || length > UINT32_MAX) return KRYN_E_BAD_PARAMETER;
  uint32_t handle = 0;
  if (const int32_t rc = KRYNT_x509CreateContext(&handle); rc != 0) return rc;
  const unsigned char *serial = nullptr;
  uint32_t serial_length = 0, extensions = 0, version = 0, key_bits = 0;
  const unicode *subject = nullptr, *issuer = nullptr;
  const struct tm *start = nullptr, *end = nullptr;
  const int32_t rc = KRYNT_x509DecodeCertificate(
      handle, der, static_cast<uint32_t>(length), nullptr, nullptr, nullptr, nullptr, &serial, &serial_length, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, &subject, &issuer, &start, &end, nullptr, nullptr, &extensions,
      &version, &key_bits);
  // Both dates are dereferenced below, so a decode that succeeds without them counts as a failure
  // before any member is written.
  if (rc == 0 && (start == nullptr || end == nullptr)) {
    KRYNT_x509FreeContext(handle);
    return KRYN_E_DECODE;
  }
  if (rc == 0) {
    // The names, serial and dates are pointers obtained through the handle, so they are written
    // out before it is freed.
    j.Field("subject", Utf8(subject)).Field("issuer", Utf8(issuer)).HexField("serial", serial, serial_length);
    JsonTime(j, "not_before", start, Seconds(start));
    JsonTime(j, "not_after", end, Seconds(end));
    j.Field("key_bits", key_bits).Field("version", version).Field("extensions", extensions);
  }
  KRYNT_x509FreeContext(handle);
  return rc;
}

int32_t JsonCacheElements(Json &j, uint32_t cache, uint32_t first) {
  // Looked up before anything is written, so that a failure leaves no half list.
  struct Element {
    uint32_t index, type, length;
  };
  std::vector<Element> elements;
  // Runs until the cache reports no such element. With five elements and `first` 2 the list holds
  // 3, 4 and 5 counted from one, and "index" keeps the cache's own 2, 3 and 4.
  for (uint32_t i = first;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = KRYNT_CacheElementInfo(cache, i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) break;
    if (rc != 0) return rc;
    elements.push_back({i, type, length});
  }
  j.Field("count", static_cast<uint64_t>(elements.size())).Key("elements").BeginArray();
  for (const Element &e : elements) {
    j.BeginObject().Field("index", e.index).Field("type", e.type).Field("kind", ElementTypeName(e.type));
    j.Field("length", e.length).EndObject();
  }
  j.EndArray();
  return 0;
}

}  // namespace krynt::tool
