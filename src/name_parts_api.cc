// Exported name parts: the parts of a DER Name, or of a certificate's
// subject or issuer, laid out in the caller's buffer as records followed by
// the texts they point to.
#include <cstdint>
#include <cstring>
#include <vector>

#include "asn1/dasn1.h"
#include "core/decode/cx509.h"
#include "core/names/parts.h"
#include "krynt_errors.h"
#include "krynt_names.h"
#include "src/context.h"

namespace {

using krynt::names::NamePart;

// Bytes of the layout: the records, then every value's units and
// terminator (aligned, right after the records), then the dotted OIDs, short
// names and value elements.
std::size_t LayoutSize(const std::vector<NamePart> &parts) {
  std::size_t units = 0, bytes = 0;
  for (const NamePart &p : parts) {
    units += p.value.size() + 1;
    bytes += p.oid.size() + 1 + p.short_name.size() + 1 + p.element.size();
  }
  return parts.size() * sizeof(KRYN_NamePart) + units * sizeof(unicode) + bytes;
}

void WriteLayout(const std::vector<NamePart> &parts, void *buffer) {
  auto *records = static_cast<KRYN_NamePart *>(buffer);
  auto *units = reinterpret_cast<unicode *>(records + parts.size());
  std::size_t unit_count = 0;
  for (const NamePart &p : parts) unit_count += p.value.size() + 1;
  auto *bytes = reinterpret_cast<char *>(units + unit_count);
  auto put_text = [&bytes](const std::string &s) {
    std::memcpy(bytes, s.data(), s.size());
    bytes[s.size()] = 0;
    const char *at = bytes;
    bytes += s.size() + 1;
    return at;
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const NamePart &p = parts[i];
    KRYN_NamePart &r = records[i];
    // Every count below fits: the whole layout fits a 32-bit capacity.
    r.rdnIndex = static_cast<uint32_t>(p.rdn_index);
    r.stringType = p.string_tag;
    r.oid = put_text(p.oid);
    r.shortName = put_text(p.short_name);
    if (!p.value.empty()) std::memcpy(units, p.value.data(), p.value.size() * sizeof(unicode));
    units[p.value.size()] = 0;
    r.value = units;
    r.valueUnits = static_cast<uint32_t>(p.value.size());
    units += p.value.size() + 1;
    std::memcpy(bytes, p.element.data(), p.element.size());
    r.valueElement = reinterpret_cast<const unsigned char *>(bytes);
    r.valueElementLength = static_cast<uint32_t>(p.element.size());
    bytes += p.element.size();
  }
}

int32_t CheckOutputs(uint32_t flags, void *buffer, uint32_t capacity, uint32_t *out_size) {
  if (out_size == nullptr || flags != 0 || (buffer == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(KRYN_NamePart) != 0) return KRYN_E_BAD_PARAMETER;
  return 0;
}

// The parts of the Name at `der` into the caller's outputs.
int32_t PutParts(const unsigned char *der, std::size_t length, void *buffer, uint32_t capacity, uint32_t *out_size,
                 uint32_t *out_count) {
  std::vector<NamePart> parts;
  const int32_t rc = krynt::names::DecodeNameParts(der, length, &parts);
  if (rc != 0) return rc;
  const std::size_t size = LayoutSize(parts);
  if (size > UINT32_MAX) return KRYN_E_DECODE;
  *out_size = static_cast<uint32_t>(size);
  if (out_count != nullptr) *out_count = static_cast<uint32_t>(parts.size());
  if (buffer == nullptr) return 0;
  if (size > capacity) return KRYN_E_BUFFER_TOO_SMALL;
  WriteLayout(parts, buffer);
  return 0;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_DecodeNameParts(const unsigned char *der, uint32_t length, uint32_t flags, void *buffer,
                                        uint32_t capacity, uint32_t *out_size, uint32_t *out_count) {
  if (der == nullptr) return KRYN_E_BAD_PARAMETER;
  if (const int32_t rc = CheckOutputs(flags, buffer, capacity, out_size); rc != 0) return rc;
  if (DASN1_lengthBER(der, length) != length) return KRYN_E_DECODE;
  try {
    return PutParts(der, length, buffer, capacity, out_size, out_count);
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_DECODE;
  }
}

KRYNT_API int32_t KRYNT_x509NameParts(uint32_t handle, uint32_t which, uint32_t flags, void *buffer,
                                      uint32_t capacity, uint32_t *out_size, uint32_t *out_count) {
  return krynt::api::WithContext<CX509>(krynt::handles::Kind::kX509, handle, [&](CX509 &x) {
    // Like every query but the walk by position, this ends the walk's
    // resume point.
    x.ExportedWalk().valid = false;
    if (which != KRYN_NAME_SUBJECT && which != KRYN_NAME_ISSUER) return KRYN_E_BAD_PARAMETER;
    if (const int32_t rc = CheckOutputs(flags, buffer, capacity, out_size); rc != 0) return rc;
    const bool subject = which == KRYN_NAME_SUBJECT;
    const unsigned char *der = subject ? x.GetASN1SubjectName() : x.GetASN1IssuerName();
    const uint32_t length = subject ? x.GetASN1SubjectNameLen() : x.GetASN1IssuerNameLen();
    if (der == nullptr || length == 0) return KRYN_E_NOT_PRESENT;
    return PutParts(der, length, buffer, capacity, out_size, out_count);
  });
}

}  // extern "C"
