/*
 * Writes the attributes of a certificate or DER name as a JSON array, one object per attribute.
 * Both entry points wrap their library call in a lambda of the same shape and leave the rest to
 * WriteParts, which asks for the size, allocates, fetches and writes. A failure at any of these
 * steps writes the key with null.
 */
#include "tools/krynt/name_parts_json.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "krynt_names.h"
#include "tools/krynt/text.h"

namespace krynt::tool {
namespace {

// The value's UTF-8; a 0 unit inside (a byte string holding 0 octets) is
// kept as U+0000, which the writer escapes.
std::string ValueText(const KRYN_NamePart &p) {
  std::string out;
  std::vector<unicode> run;
  // Runs one step past the last unit so that the final run is flushed too. Units A, 0, B give "A",
  // then a 0 byte, then "B"; an empty value gives an empty string.
  for (uint32_t i = 0; i <= p.valueUnits; ++i) {
    if (i < p.valueUnits && p.value[i] != 0) {
      run.push_back(p.value[i]);
      continue;
    }
    // Utf8 takes no length, so each run gets its own terminator.
    run.push_back(0);
    out += Utf8(run.data());
    if (i < p.valueUnits) out += '\0';
    run.clear();
  }
  return out;
}

// Both passes of one of the parts calls, then the array.
template <typename Call>
void WriteParts(Json &j, std::string_view key, Call &&call) {
  uint32_t size = 0, count = 0;
  // The first pass has no buffer and only asks for the size. Null is written before any array is
  // opened, so the document stays well formed.
  if (call(nullptr, 0, &size, &count) != 0) {
    j.Key(key).Null();
    return;
  }
  // At least one byte is requested, because malloc(0) may return null, which would look like a
  // failed allocation. The block is freed on every return path.
  std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size == 0 ? 1 : size), &std::free);
  if (buffer == nullptr || call(buffer.get(), size, &size, &count) != 0) {
    j.Key(key).Null();
    return;
  }
  const auto *parts = static_cast<const KRYN_NamePart *>(buffer.get());
  j.Key(key).BeginArray();
  for (uint32_t i = 0; i < count; ++i) {
    const KRYN_NamePart &p = parts[i];
    j.BeginObject().Field("rdn", p.rdnIndex).Field("oid", p.oid);
    // An attribute without a short name still has the key, with null, so all objects carry the
    // same members.
    if (p.shortName[0] != 0)
      j.Field("short_name", p.shortName);
    else
      j.Key("short_name").Null();
    j.Field("string_type", p.stringType).Field("value", ValueText(p));
    j.HexField("der", p.valueElement, p.valueElementLength).EndObject();
  }
  j.EndArray();
}

}  // namespace

// The length is checked before it is narrowed to 32 bits; a longer input would otherwise be read
// as a shorter one.
void JsonNameParts(Json &j, std::string_view key, const unsigned char *der, std::size_t len) {
  if (der == nullptr || len > UINT32_MAX) {
    j.Key(key).Null();
    return;
  }
  WriteParts(j, key, [&](void *buffer, uint32_t capacity, uint32_t *size, uint32_t *count) {
    return KRYNT_DecodeNameParts(der, static_cast<uint32_t>(len), 0, buffer, capacity, size, count);
  });
}

void JsonCertificateNameParts(Json &j, std::string_view key, uint32_t handle, uint32_t which) {
  WriteParts(j, key, [&](void *buffer, uint32_t capacity, uint32_t *size, uint32_t *count) {
    return KRYNT_x509NameParts(handle, which, 0, buffer, capacity, size, count);
  });
}

}  // namespace krynt::tool
