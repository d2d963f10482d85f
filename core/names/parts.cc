/*
 * Turns a DER Name into a list of separate attribute records. DecodeNameParts locates the contents
 * of the Name and hands them to WalkNameSets, which calls AddPart for the attributes with a
 * Collector as its context; AddPart fills one NamePart and appends it. A failure during the walk
 * empties the list again, so the caller never sees a partial result.
 */
#include "core/names/parts.h"

#include <new>

#include "asn1/dasn1.h"
#include "core/names/attribute_table.h"
#include "core/names/decoder.h"
#include "krynt_errors.h"

namespace krynt::names {
namespace {

// The dotted form of an identifier element the printer reads ("{2 5 4 3}"
// becomes "2.5.4.3"); false when it does not print.
bool DottedOID(const unsigned char *oid, std::size_t len, std::string *out) {
  // Only a short-form length that fits is taken: 06 03 55 04 03 has oid[1] = 3, so 2 + 3 = 5
  // octets must lie within len.
  if (len < 2 || oid[0] != 0x06 || oid[1] >= 0x80 || 2u + oid[1] > len) return false;
  unicode printed[128];
  if (DASN1_decode_OID_Unicode(oid, printed, sizeof printed) != 0) return false;
  out->clear();
  for (std::size_t i = 0; i < 128 && printed[i] != 0; ++i) {
    const unicode u = printed[i];
    if (u == '{' || u == '}') continue;
    out->push_back(u == ' ' ? '.' : static_cast<char>(u));
  }
  return !out->empty();
}

struct Collector {
  std::vector<NamePart> *parts;
};

int32_t AddPart(void *context, const AttributeView &a) {
  auto &parts = *static_cast<Collector *>(context)->parts;
  // The text decoder's verdict on the type: in the table, or printable.
  DecodedToken token;
  if (const int32_t rc = decodeOID(a.type, a.type_len, &token); rc != 0) return rc;
  NamePart part;
  part.rdn_index = a.rdn_index;
  if (!DottedOID(a.type, a.type_len, &part.oid)) return KRYN_E_DECODE;
  // The table's token ends in "=", which token_len - 1 cuts off: "CN=" becomes "CN".
  if (const AttributeType *type = FindAttributeByOID(a.type, a.type_len))
    part.short_name.assign(type->token, type->token_len - 1);
  part.string_tag = a.value[0];
  unicode units[kValueUnitsMax];
  std::size_t n = 0;
  if (const int32_t rc = DecodeValueUnits(a.value, a.value_len, units, &n, nullptr); rc != 0) return rc;
  part.value.assign(units, units + n);
  part.element.assign(a.value, a.value + a.value_len);
  parts.push_back(std::move(part));
  return 0;
}

}  // namespace

int32_t DecodeNameParts(const unsigned char *name, std::size_t avail, std::vector<NamePart> *out) {
  if (name == nullptr || out == nullptr) return KRYN_E_BAD_PARAMETER;
  out->clear();
  try {
    const unsigned char *contents = nullptr;
    std::size_t len = 0;
    if (const int32_t rc = NameContents(name, avail, &contents, &len); rc != 0) return rc;
    // A Name without attributes is a success with no parts, not an error.
    if (len == 0) return 0;
    Collector collector{out};
    const int32_t rc = WalkNameSets(contents, len, 0, AddPart, &collector);
    if (rc != 0) out->clear();
    return rc;
  } catch (const std::bad_alloc &) {
    out->clear();
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace krynt::names
