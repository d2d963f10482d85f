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

enum class ValueKind { kBytes, kUtf8, kBMP, kUniversal, kUnsupported };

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
    case 28:
      return ValueKind::kUniversal;
    case 30:
      return ValueKind::kBMP;
    default:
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

// Whether the units are text: every surrogate unit is half of a pair.
bool PairsComplete(const unicode *units, std::size_t n) {
  std::size_t ignored = 0;
  return krynt::text::UnitsToUtf8(units, n, nullptr, 0, &ignored) == 0;
}

// UniversalString: four octets per character, most significant first; a
// character beyond the BMP becomes a pair. A surrogate or a value above
// U+10FFFF is no character.
bool UniversalUnits(const unsigned char *bytes, std::size_t n, unicode *out, std::size_t *out_units) {
  if (n % 4 != 0) return false;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; i += 4) {
    const uint32_t c = (static_cast<uint32_t>(bytes[i]) << 24) | (static_cast<uint32_t>(bytes[i + 1]) << 16) |
                       (static_cast<uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      out[k++] = static_cast<unicode>(0xD800 + ((c - 0x10000) >> 10));
      out[k++] = static_cast<unicode>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[k++] = static_cast<unicode>(c);
    }
  }
  *out_units = k;
  return true;
}

}  // namespace

int32_t DecodeValueUnits(const unsigned char *element, std::size_t len, unicode *out, std::size_t *out_units,
                         uint32_t *inout_flags) {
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
    case ValueKind::kBytes:
      ExpandFrom8BitInto(contents.data, n, out);
      *out_units = n;
      return 0;
    case ValueKind::kBMP: {
      // Two octets per unit: an odd last octet is half a unit. A pair is
      // read as its character; a surrogate without its other half is none.
      if (n % 2 != 0) return KRYN_E_DECODE;
      MapFromBMPOrderInto(contents.data, n / 2, out);
      if (!PairsComplete(out, n / 2)) return KRYN_E_DECODE;
      *out_units = n / 2;
      return 0;
    }
    case ValueKind::kUniversal:
      return UniversalUnits(contents.data, n, out, out_units) ? 0 : KRYN_E_DECODE;
    case ValueKind::kUtf8: {
      std::size_t units = 0;
      if (krynt::text::Utf8ToUnits(contents.data, n, nullptr, 0, &units) != 0) return KRYN_E_DECODE;
      // A value element holds at most kValueElementBytes octets, and no
      // octet gives more than one unit.
      if (units > kValueUnitsMax ||
          krynt::text::Utf8ToUnits(contents.data, n, out, kValueUnitsMax, &units) != 0)
        return KRYN_E_DECODE;
      // The limit counts units (a pair is two); a value with a 0 unit is
      // written in the hexadecimal form, which has no such limit.
      if (units > kUtf8ValueUnits && !HasZeroUnit(out, units)) return KRYN_E_DECODE;
      *out_units = units;
      return 0;
    }
    case ValueKind::kUnsupported:
      break;
  }
  return KRYN_E_DECODE;
}

namespace {

// Converts one value element (`element`, `len` bytes, inside the value
// buffer) to its text at `out`, which has `space` units left. `*out_units`
// gets the number written. A value that holds a 0 unit is written in the
// hexadecimal form (value_text.h).
int32_t ConvertValue(const unsigned char *element, std::size_t len, unicode *out, std::size_t space,
                     std::size_t *out_units, uint32_t *inout_flags) {
  unicode units[kValueUnitsMax];
  std::size_t n = 0;
  const int32_t rc = DecodeValueUnits(element, len, units, &n, inout_flags);
  *out_units = 0;
  if (rc != 0 || n == 0) return rc;
  if (HasZeroUnit(units, n)) return PutHexValue(element, len, out, space, out_units);
  return PutTextValue(units, n, out, space, out_units);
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

namespace krynt::names {
namespace {

constexpr unsigned char kSetTag = 0x31;
// A DistributionPointName's nameRelativeToCRLIssuer, [1] IMPLICIT
// RelativeDistinguishedName: the same SET under another identifier.
constexpr unsigned char kRelativeNameTag = 0xA1;

}  // namespace

int32_t WalkNameSets(const unsigned char *contents, std::size_t len, unsigned char other_set_tag,
                     AttributeVisitor visit, void *context) {
  unsigned char type_buf[kTypeElementBytes];
  unsigned char value_buf[kValueElementBytes];
  std::size_t rdn = 0;
  for (std::size_t offset = 0; offset < len; ++rdn) {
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

      const AttributeView view{rdn, type_buf, slots[0].length, value_buf, slots[1].length};
      if (const int32_t rc = visit(context, view); rc != 0) return rc;
      in += attribute_len;
    }
    offset += set_len;
  }
  return 0;
}

int32_t NameContents(const unsigned char *name, std::size_t avail, const unsigned char **out_contents,
                     std::size_t *out_len) {
  // Name ::= SEQUENCE OF RelativeDistinguishedName, each a SET.
  const std::size_t total = DASN1_lengthBER(name, avail);
  if (total == 0 || name[0] != 0x30) return KRYN_E_DECODE;
  DASN1_entryBlock contents{nullptr, 0};
  if (DASN1_decodeBERPtrLen(name, total, &contents) != 0) return KRYN_E_DECODE;
  if (contents.length != 0 && contents.data == nullptr) return KRYN_E_DECODE;
  *out_contents = contents.data;
  *out_len = contents.length;
  return 0;
}

}  // namespace krynt::names

namespace {

// The text being written: the capacity rules below are counted on `space`.
struct TextOutput {
  unicode *out;
  std::size_t space;
  std::size_t at = 0;  // where the next unit goes
  std::size_t parts = 0;
  uint32_t *inout_flags;
};

int32_t AppendAttributeText(void *context, const krynt::names::AttributeView &a) {
  using namespace krynt::names;
  auto &t = *static_cast<TextOutput *>(context);
  DecodedToken token;
  const int32_t rc = decodeOID(a.type, a.type_len, &token);
  if (rc != 0) return rc;
  if (2 * token.len + 2 > t.space) return KRYN_E_BUFFER_TOO_SMALL;
  std::memcpy(t.out + t.at, token.text, token.len * sizeof(unicode));
  t.at += token.len;
  t.space -= token.len;

  std::size_t units = 0;
  const int32_t vrc = ConvertValue(a.value, a.value_len, t.out + t.at, t.space, &units, t.inout_flags);
  if (vrc != 0) return vrc;
  t.at += units;
  t.space -= units;

  // "." and a terminator; the next part overwrites the terminator.
  if (t.space <= 3) return KRYN_E_BUFFER_TOO_SMALL;
  t.out[t.at] = '.';
  t.out[t.at + 1] = 0;
  t.at += 1;
  t.space -= 2;
  ++t.parts;
  return 0;
}

// The run of RDN SETs at `contents`; each must carry kSetTag or, when not 0,
// `other_set_tag`.
int32_t DecodeSets(const unsigned char *contents, std::size_t len, unicode *out, std::size_t capacity,
                   uint32_t *inout_flags, unsigned char other_set_tag) {
  if (contents == nullptr || out == nullptr || capacity == 0) return KRYN_E_BAD_PARAMETER;
  TextOutput text{out, capacity, 0, 0, inout_flags};
  const int32_t rc = krynt::names::WalkNameSets(contents, len, other_set_tag, AppendAttributeText, &text);
  if (rc != 0) return rc;
  if (text.parts == 0)
    out[0] = 0;
  else
    out[text.at - 1] = 0;  // the last "." ends the text
  return 0;
}

}  // namespace

int32_t PKI_DecodeRelativeDistinguishedName(const unsigned char *contents, std::size_t len, unicode *out,
                                            std::size_t capacity, uint32_t *inout_flags) {
  return DecodeSets(contents, len, out, capacity, inout_flags, krynt::names::kRelativeNameTag);
}

int32_t PKI_DecodeCertNames(const unsigned char *name, std::size_t avail, unicode *out, std::size_t capacity,
                            uint32_t *inout_flags) {
  if (name == nullptr || out == nullptr || capacity == 0) return KRYN_E_BAD_PARAMETER;
  const unsigned char *contents = nullptr;
  std::size_t len = 0;
  if (const int32_t rc = krynt::names::NameContents(name, avail, &contents, &len); rc != 0) return rc;
  if (len == 0) {
    out[0] = 0;
    return 0;
  }
  return DecodeSets(contents, len, out, capacity, inout_flags, 0);
}
