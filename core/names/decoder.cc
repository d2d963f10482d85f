#include "core/names/decoder.h"

#include <cstring>

#include "asn1/dasn1.h"
#include "core/names/attribute_table.h"
#include "core/names/string_types.h"
#include "core/names/value_text.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace krynt::names {
namespace {

// AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }
constexpr DASN1_fieldSpec kPairTemplate[] = {{0, 0, DASN1_REQUIRED}, {1, 0, DASN1_REQUIRED}, {0, 0x30, DASN1_END}};

// DASN1_decode_OID_Unicode wants 256 bytes of output.
constexpr std::size_t kOIDTextUnits = 128;

enum class ValueKind { kBytes, kUtf8, kBMP, kUnsupported };

// Chosen by the identifier: only universal, primitive string types are
// values. A context-specific or application tag with the same number (0x8C
// is no UTF8String) and a constructed string are refused.
ValueKind KindOf(unsigned char identifier) {
  if ((identifier & 0xE0) != 0) return ValueKind::kUnsupported;
  switch (identifier) {
    case 3:   // BIT STRING
    case 4:   // OCTET STRING
    case 18:  // NumericString
    case 19:  // PrintableString
    case 20:  // T61String
    case 21:  // VideotexString
    case 22:  // IA5String
    case 25:  // GraphicString
    case 26:  // VisibleString
    case 27:  // GeneralString
      return ValueKind::kBytes;
    case 12:
      return ValueKind::kUtf8;
    case 30:
      return ValueKind::kBMP;
    default:  // among them UniversalString (28)
      return ValueKind::kUnsupported;
  }
}

void WriteAscii(unicode *out, const char *text, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<unsigned char>(text[i]);
}

bool HasZeroUnit(const unicode *units, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (units[i] == 0) return true;
  return false;
}

// A value that holds a 0 unit: "#" and the hexadecimal octets of its element.
int32_t PutHexValue(const unsigned char *element, std::size_t len, unicode *out, std::size_t space,
                    std::size_t *out_units) {
  const std::size_t units = HexValueUnits(len);
  if (space < units) return KRYN_E_BUFFER_TOO_SMALL;
  WriteHexValue(element, len, out);
  *out_units = units;
  return 0;
}

// A text value of `n` units (n >= 1), with a backslash in front when its
// first unit needs one.
int32_t PutTextValue(const unicode *units, std::size_t n, unicode *out, std::size_t space,
                     std::size_t *out_units) {
  const std::size_t escape = LeadingEscapeUnits(units[0]);
  if (space < n + escape) return KRYN_E_BUFFER_TOO_SMALL;
  if (escape != 0) out[0] = '\\';
  std::memcpy(out + escape, units, n * sizeof(unicode));
  *out_units = n + escape;
  return 0;
}

// Whether UTF-8 that may hold 0 bytes is valid: the converter reads up to a
// 0, so each run between them is checked on its own (a 0 inside a sequence
// ends that run early and makes it invalid). `source` holds `n` bytes and a
// terminator.
bool ValidUtf8Runs(const char *source, std::size_t n) {
  for (std::size_t at = 0; at <= n;) {
    if (utf8s_to_unicodeStr(nullptr, source + at, INT32_MAX) < 0) return false;
    at += std::strlen(source + at) + 1;
  }
  return true;
}

// The UTF-8 converter gives one unit per sequence and refuses four-byte
// ones, so a unit in D800-DFFF can only come from an encoded surrogate,
// which is no character.
bool HasSurrogateUnit(const unicode *units, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (units[i] >= 0xD800 && units[i] <= 0xDFFF) return true;
  return false;
}

// Converts one value element (`element`, `len` bytes, inside the value
// buffer) to units at `out`, which has `space` units left. `*out_units` gets
// the number written. A value that holds a 0 unit is written in the
// hexadecimal form (value_text.h).
int32_t ConvertValue(const unsigned char *element, std::size_t len, unicode *out, std::size_t space,
                     std::size_t *out_units, uint32_t *inout_flags) {
  const ValueKind kind = KindOf(element[0]);
  if (kind == ValueKind::kUnsupported) return KRYN_E_DECODE;
  if (kind == ValueKind::kUtf8 && inout_flags != nullptr) *inout_flags |= KRYN_DN_HAS_UTF8;
  // The element and one more byte must fit in the value buffer.
  if (kind == ValueKind::kBytes && len + 1 > kValueElementBytes) return KRYN_E_DECODE;
  DASN1_entryBlock contents{nullptr, 0};
  if (DASN1_decodeBERPtrLen(element, len, &contents) != 0) return KRYN_E_DECODE;
  const std::size_t n = contents.length;
  *out_units = 0;
  if (n == 0) return 0;
  if (contents.data == nullptr || n > len) return KRYN_E_DECODE;
  switch (kind) {
    case ValueKind::kBytes: {
      if (std::memchr(contents.data, 0, n) != nullptr) return PutHexValue(element, len, out, space, out_units);
      unicode widened[kValueElementBytes];
      ExpandFrom8BitInto(contents.data, n, widened);
      return PutTextValue(widened, n, out, space, out_units);
    }
    case ValueKind::kBMP: {
      // Two octets per character: an odd last octet is half a character.
      if (n % 2 != 0) return KRYN_E_DECODE;
      const std::size_t units = n / 2;
      unicode converted[kValueElementBytes / 2];
      MapFromBMPOrderInto(contents.data, units, converted);
      if (HasZeroUnit(converted, units)) return PutHexValue(element, len, out, space, out_units);
      return PutTextValue(converted, units, out, space, out_units);
    }
    case ValueKind::kUtf8: {
      char source[kValueElementBytes + 1];
      std::memcpy(source, contents.data, n);
      source[n] = 0;
      if (std::memchr(contents.data, 0, n) != nullptr) {
        if (!ValidUtf8Runs(source, n)) return KRYN_E_DECODE;
        return PutHexValue(element, len, out, space, out_units);
      }
      const int32_t units = utf8s_to_unicodeStr(nullptr, source, INT32_MAX);
      if (units < 0 || static_cast<std::size_t>(units) > kUtf8ValueUnits) return KRYN_E_DECODE;
      unicode converted[kUtf8ValueUnits + 1];
      const int32_t again = utf8s_to_unicodeStr(converted, source, static_cast<int32_t>(kUtf8ValueUnits + 1));
      if (again != units || HasSurrogateUnit(converted, static_cast<std::size_t>(units))) return KRYN_E_DECODE;
      return PutTextValue(converted, static_cast<std::size_t>(units), out, space, out_units);
    }
    case ValueKind::kUnsupported:
      break;
  }
  return KRYN_E_DECODE;
}

}  // namespace
}  // namespace krynt::names

using krynt::names::DecodedToken;

int32_t decodeOID(const unsigned char *oid, std::size_t len, DecodedToken *out_token) {
  if (oid == nullptr || out_token == nullptr) return KRYN_E_DECODE;
  if (const krynt::names::AttributeType *type = krynt::names::FindAttributeByOID(oid, len)) {
    krynt::names::WriteAscii(out_token->text, type->token, type->token_len);
    out_token->text[type->token_len] = 0;
    out_token->len = type->token_len;
    return 0;
  }
  // The printer reads the element by its own length octet: make sure the
  // whole element lies within `len` before handing it over.
  if (len < 2 || oid[0] != 0x06 || oid[1] >= 0x80 || 2u + oid[1] > len) return KRYN_E_DECODE;
  unicode printed[krynt::names::kOIDTextUnits];
  if (DASN1_decode_OID_Unicode(oid, printed, sizeof printed) != 0) return KRYN_E_DECODE;
  std::size_t n = 0;
  while (n < krynt::names::kOIDTextUnits && printed[n] != 0) ++n;
  // "OID" + the printed form + "=" and the terminator.
  if (n == krynt::names::kOIDTextUnits || 3 + n + 2 > sizeof out_token->text / sizeof(unicode))
    return KRYN_E_DECODE;
  krynt::names::WriteAscii(out_token->text, "OID", 3);
  std::memcpy(out_token->text + 3, printed, n * sizeof(unicode));
  out_token->text[3 + n] = '=';
  out_token->text[4 + n] = 0;
  out_token->len = 4 + n;
  return 0;
}

namespace {

constexpr unsigned char kSetTag = 0x31;
// A DistributionPointName's nameRelativeToCRLIssuer, [1] IMPLICIT
// RelativeDistinguishedName: the same SET under another identifier.
constexpr unsigned char kRelativeNameTag = 0xA1;

// The run of RDN SETs at `contents`; each must carry kSetTag or, when not 0,
// `other_set_tag`.
int32_t DecodeSets(const unsigned char *contents, std::size_t len, unicode *out, std::size_t capacity,
                   uint32_t *inout_flags, unsigned char other_set_tag) {
  using namespace krynt::names;
  if (contents == nullptr || out == nullptr || capacity == 0) return KRYN_E_BAD_PARAMETER;

  std::size_t space = capacity;  // the capacity rules below are counted on this
  std::size_t at = 0;            // where the next unit goes
  std::size_t parts = 0;
  unsigned char type_buf[kTypeElementBytes];
  unsigned char value_buf[kValueElementBytes];

  for (std::size_t offset = 0; offset < len;) {
    const std::size_t set_len = DASN1_lengthBER(contents + offset, len - offset);
    if (set_len == 0) return KRYN_E_DECODE;
    const unsigned char tag = contents[offset];
    if (tag != kSetTag && (other_set_tag == 0 || tag != other_set_tag)) return KRYN_E_DECODE;
    DASN1_entryBlock set{nullptr, 0};
    if (DASN1_decodeBERPtrLen(contents + offset, set_len, &set) != 0 || set.length == 0 || set.data == nullptr)
      return KRYN_E_DECODE;

    for (std::size_t in = 0; in < set.length;) {
      const unsigned char *attribute = set.data + in;
      const std::size_t attribute_len = DASN1_lengthBER(attribute, set.length - in);
      if (attribute_len == 0) return KRYN_E_DECODE;

      DASN1_entryBlock slots[2] = {{type_buf, sizeof type_buf}, {value_buf, sizeof value_buf}};
      if (DASN1_decodeLen(attribute, attribute_len, slots, kPairTemplate) != 0) return KRYN_E_DECODE;
      // The copying decode reports the needed length without copying when a
      // buffer is too small: such an element was never read in.
      if (slots[0].length == 0 || slots[1].length == 0 || slots[0].length > sizeof type_buf ||
          slots[1].length > sizeof value_buf)
        return KRYN_E_DECODE;

      DecodedToken token;
      const int32_t rc = decodeOID(type_buf, slots[0].length, &token);
      if (rc != 0) return rc;
      if (2 * token.len + 2 > space) return KRYN_E_BUFFER_TOO_SMALL;
      std::memcpy(out + at, token.text, token.len * sizeof(unicode));
      at += token.len;
      space -= token.len;

      std::size_t units = 0;
      const int32_t vrc = ConvertValue(value_buf, slots[1].length, out + at, space, &units, inout_flags);
      if (vrc != 0) return vrc;
      at += units;
      space -= units;

      // "." and a terminator; the next part overwrites the terminator.
      if (space <= 3) return KRYN_E_BUFFER_TOO_SMALL;
      out[at] = '.';
      out[at + 1] = 0;
      at += 1;
      space -= 2;
      ++parts;

      in += attribute_len;
    }
    offset += set_len;
  }

  if (parts == 0)
    out[0] = 0;
  else
    out[at - 1] = 0;  // the last "." ends the text
  return 0;
}

}  // namespace

int32_t PKI_DecodeRelativeDistinguishedName(const unsigned char *contents, std::size_t len, unicode *out,
                                            std::size_t capacity, uint32_t *inout_flags) {
  return DecodeSets(contents, len, out, capacity, inout_flags, kRelativeNameTag);
}

int32_t PKI_DecodeCertNames(const unsigned char *name, std::size_t avail, unicode *out, std::size_t capacity,
                            uint32_t *inout_flags) {
  if (name == nullptr || out == nullptr || capacity == 0) return KRYN_E_BAD_PARAMETER;
  // Name ::= SEQUENCE OF RelativeDistinguishedName, each a SET.
  const std::size_t total = DASN1_lengthBER(name, avail);
  if (total == 0 || name[0] != 0x30) return KRYN_E_DECODE;
  DASN1_entryBlock contents{nullptr, 0};
  if (DASN1_decodeBERPtrLen(name, total, &contents) != 0) return KRYN_E_DECODE;
  if (contents.length == 0) {
    out[0] = 0;
    return 0;
  }
  if (contents.data == nullptr) return KRYN_E_DECODE;
  return DecodeSets(contents.data, contents.length, out, capacity, inout_flags, 0);
}
