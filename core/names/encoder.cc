#include "core/names/encoder.h"

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "asn1/dasn1.h"
#include "core/frame/trace.h"
#include "core/names/attribute_table.h"
#include "core/names/string_types.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace krynt::names {
namespace {

// One primitive string element around the bare contents bytes.
constexpr DASN1_fieldSpec kPrintableTemplate[] = {{0, 0, DASN1_REQUIRED}, {0, 0x13, DASN1_END}};
constexpr DASN1_fieldSpec kT61Template[] = {{0, 0, DASN1_REQUIRED}, {0, 0x14, DASN1_END}};
constexpr DASN1_fieldSpec kBMPTemplate[] = {{0, 0, DASN1_REQUIRED}, {0, 0x1E, DASN1_END}};
constexpr DASN1_fieldSpec kUTF8Template[] = {{0, 0, DASN1_REQUIRED}, {0, 0x0C, DASN1_END}};
// AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }
constexpr DASN1_fieldSpec kPairTemplate[] = {{0, 0, DASN1_REQUIRED}, {1, 0, DASN1_REQUIRED}, {0, 0x30, DASN1_END}};
// RelativeDistinguishedName ::= SET OF AttributeTypeAndValue (always one here)
constexpr DASN1_fieldSpec kSetTemplate[] = {{0, 0, DASN1_REQUIRED}, {0, 0x31, DASN1_END}};
// Name ::= SEQUENCE OF RelativeDistinguishedName, the SETs passed as one raw run
constexpr DASN1_fieldSpec kNameTemplate[] = {{0, 0, DASN1_REQUIRED}, {0, 0x30, DASN1_END}};

// The codec's lengths are 32-bit; every length here is checked against this
// before it is handed over.
constexpr std::size_t kMaxCodecLength = UINT32_MAX;

uint32_t ClampToCodec(std::size_t n) { return n > kMaxCodecLength ? UINT32_MAX : static_cast<uint32_t>(n); }

const DASN1_fieldSpec *StringTemplate(int32_t type) {
  switch (type) {
    case kPrintableString: return kPrintableTemplate;
    case kT61String: return kT61Template;
    case kBMPString: return kBMPTemplate;
    default: return kUTF8Template;
  }
}

// Encodes `values` with `tmpl` into a new buffer of exactly the reported size.
std::vector<unsigned char> EncodeToVector(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl) {
  uint32_t need = 0;
  DASN1_encode(values, nullptr, &need, tmpl);
  std::vector<unsigned char> out(need);
  uint32_t len = need;
  DASN1_encode(values, out.data(), &len, tmpl);
  if (len != need) throw std::bad_alloc();  // the codec reported two different sizes: cannot happen
  return out;
}

// The UTF-8 form of exactly `len` units; a pair is one four-byte sequence.
// The units were checked for pairs before, so this cannot fail.
std::vector<unsigned char> ToUtf8(const unicode *value, std::size_t len) {
  std::size_t need = 0;
  if (krynt::text::UnitsToUtf8(value, len, nullptr, 0, &need) != 0) throw std::bad_alloc();
  std::vector<unsigned char> out(need);
  if (krynt::text::UnitsToUtf8(value, len, out.data(), out.size(), &need) != 0) throw std::bad_alloc();
  return out;
}

// Whether a value holds a character beyond the BMP (a pair): BMPString
// cannot carry one (peers refuse surrogates in it), so such a value is
// written as UTF8String whatever the flags.
bool HasPair(const unicode *value, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i)
    if (value[i] >= 0xD800 && value[i] <= 0xDFFF) return true;
  return false;
}

// The token of a type for the trace line "incoming token is": the `len` units
// at `token`, terminated.
void TraceToken(const unicode *token, std::size_t len) {
  std::array<unicode, 64> small{};
  std::vector<unicode> large;
  unicode *buf = small.data();
  if (len + 1 > small.size()) {
    large.resize(len + 1);
    buf = large.data();
  }
  std::memcpy(buf, token, len * sizeof(unicode));
  buf[len] = 0;
  KTRACE_U("getNameOID: incoming token is %s\n", buf);
}

int32_t RecogniseFullType(const unicode *text, NameOID *out, bool quiet) {
  if (text == nullptr || text[0] != '.') {
    if (!quiet) KTRACE("getNameOID: incoming name did not start with a dot\n");
    return KRYN_E_BAD_NAME;
  }
  // Without a trace line to write, a type longer than every token can be
  // refused without looking for its "=": the result is the same.
  const bool tracing = !quiet && TraceEnabled();
  std::size_t n = 1;
  while (text[n] != 0 && text[n] != '=') {
    if (!tracing && n > kLongestTokenUnits) return KRYN_E_BAD_NAME;
    ++n;
  }
  if (text[n] == 0) {
    if (!quiet) KTRACE("getNameOID: incoming name did end with an =\n");
    return KRYN_E_BAD_NAME;
  }
  // The token: the units after the dot with the "=" (n of them).
  if (tracing) {
    try {
      TraceToken(text + 1, n);
    } catch (const std::bad_alloc &) {
      return KRYN_E_NO_MEMORY;
    }
  }
  const AttributeType *type = FindAttributeByToken(text + 1, n);
  if (type == nullptr) return KRYN_E_BAD_NAME;
  out->oid = type->oid;
  out->oid_len = type->oid_len;
  out->units = n + 1;
  return 0;
}

constexpr EncoderDialect kFullDialect{RecogniseFullType, true};

}  // namespace

int32_t ReadNameComponent(const EncoderDialect &dialect, const unicode *text, unicode *value, NameOID *out_type,
                          std::size_t *out_value_len, std::size_t *out_used) {
  const bool trace = dialect.trace;
  if (trace) KTRACE("Entering getNextNameComponent...");
  NameOID type;
  int32_t rc = dialect.recognise(text, &type, !trace);
  std::size_t copied = 0;
  std::size_t escapes = 0;
  if (rc == 0) {
    // A password value is never traced, not even through the look-ahead at
    // its dots; only its length is.
    const bool secret = IsSecretAttribute(type.oid, type.oid_len);
    const bool trace_units = trace && !secret;
    if (trace) KTRACE("getNextNameComponent: name=");
    for (const unicode *p = text + type.units; *p != 0; ++p) {
      unicode u = *p;
      if (u == '\\') {
        ++escapes;
        if (*++p == 0) break;  // a backslash at the end is dropped
        u = *p;
      } else if (u == '.') {
        if (trace_units) KTRACE("  -- found '.' checking for new token.\n");
        NameOID next;
        if (dialect.recognise(p, &next, !trace_units) == 0) break;
      }
      // The value keeps room for its terminator: 2047 units at most.
      if (copied == kValueUnits - 1) {
        rc = KRYN_E_BUFFER_TOO_SMALL;
        break;
      }
      value[copied++] = u;
      if (trace_units) KTRACE("%c", static_cast<int>(u));
    }
    if (trace && secret) KTRACE("getNextNameComponent: value of %d units not traced\n", static_cast<int>(copied));
  }
  std::size_t used = 0;
  if (rc == 0) {
    value[copied] = 0;
    used = type.units + copied + escapes;
    if (out_type != nullptr) *out_type = type;
    if (out_value_len != nullptr) *out_value_len = copied;
    if (out_used != nullptr) *out_used = used;
  }
  if (trace) {
    KTRACE("getNextNameComponent: %d parsed\n", static_cast<int>(used > INT_MAX ? INT_MAX : used));
    KTRACE("getNextNameComponent: rc = %d\n", rc);
  }
  return rc;
}

int32_t WriteNameComponent(bool utf8, const unicode *value, std::size_t value_len, const unsigned char *oid,
                           std::size_t oid_len, unsigned char *out, std::size_t *inout_space) {
  if (value == nullptr || value_len == 0 || value[0] == 0) return KRYN_E_EMPTY_VALUE;
  if (oid == nullptr || oid_len == 0 || inout_space == nullptr) return KRYN_E_BAD_PARAMETER;
  // A null output can only be sized: it has no space.
  if (out == nullptr && *inout_space != 0) return KRYN_E_BAD_PARAMETER;
  // A value holds at most 2047 units, so its contents (3 bytes a unit at most)
  // are far below the codec's 32-bit lengths.
  if (value_len >= kValueUnits) return KRYN_E_BUFFER_TOO_SMALL;
  // A surrogate unit must be half of a pair: alone it is no character and
  // has no form in any string type.
  std::size_t utf8_len = 0;
  if (const int32_t rc = krynt::text::UnitsToUtf8(value, value_len, nullptr, 0, &utf8_len); rc != 0) return rc;
  try {
    const int32_t type = utf8 || HasPair(value, value_len) ? kUTF8String : isWhichASN1String(value, value_len);
    std::unique_ptr<unsigned char[]> bytes;
    std::vector<unsigned char> utf8_bytes;
    DASN1_entryBlock contents{};
    if (type == kUTF8String) {
      utf8_bytes = ToUtf8(value, value_len);
      contents = {utf8_bytes.data(), static_cast<uint32_t>(utf8_bytes.size())};
    } else if (type == kBMPString) {
      bytes = mapToBMPOrder(value, value_len);
      contents = {bytes.get(), static_cast<uint32_t>(2 * value_len)};
    } else {
      bytes = stripTo8Bit(value, value_len);
      contents = {bytes.get(), static_cast<uint32_t>(value_len)};
    }
    if (contents.data == nullptr && contents.length != 0) return KRYN_E_NO_MEMORY;

    const std::vector<unsigned char> string = EncodeToVector(&contents, StringTemplate(type));
    const DASN1_entryBlock pair_values[2] = {
        {const_cast<unsigned char *>(oid), ClampToCodec(oid_len)},
        {const_cast<unsigned char *>(string.data()), static_cast<uint32_t>(string.size())}};
    std::vector<unsigned char> pair = EncodeToVector(pair_values, kPairTemplate);
    const DASN1_entryBlock set_value{pair.data(), static_cast<uint32_t>(pair.size())};

    // The codec writes nothing when the SET does not fit and reports its size.
    uint32_t len = ClampToCodec(*inout_space);
    DASN1_encode(&set_value, out, &len, kSetTemplate);
    *inout_space = len;
    return 0;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  }
}

int32_t EncodeName(const EncoderDialect &dialect, bool utf8, const unicode *name, unsigned char *out,
                   std::size_t capacity, std::size_t *out_len) {
  if (name == nullptr || (out == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  try {
    std::array<unicode, kValueUnits> value;
    std::size_t in = 0;
    std::size_t total = 0;
    while (name[in] != 0) {
      NameOID type;
      std::size_t value_len = 0;
      std::size_t used = 0;
      int32_t rc = ReadNameComponent(dialect, name + in, value.data(), &type, &value_len, &used);
      if (rc != 0) return rc;
      const std::size_t space = capacity - total;
      std::size_t len = space;
      rc = WriteNameComponent(utf8, value.data(), value_len, type.oid, type.oid_len,
                              out == nullptr ? nullptr : out + total, &len);
      if (rc != 0) return rc;
      if (len > space) return KRYN_E_BUFFER_TOO_SMALL;
      total += len;
      in += used;
    }
    // The SEQUENCE header goes in front of the SETs: they are copied aside
    // and the whole name is written over the buffer from its start.
    if (total > kMaxCodecLength - 8) return KRYN_E_BUFFER_TOO_SMALL;
    std::vector<unsigned char> sets;
    if (total != 0) sets.assign(out, out + total);
    DASN1_entryBlock run{sets.data(), static_cast<uint32_t>(total)};
    uint32_t need = 0;
    DASN1_encode(&run, nullptr, &need, kNameTemplate);
    if (need > capacity) return KRYN_E_BUFFER_TOO_SMALL;
    uint32_t len = need;
    DASN1_encode(&run, out, &len, kNameTemplate);
    if (len != need) return KRYN_E_BUFFER_TOO_SMALL;
    if (out_len != nullptr) *out_len = need;
    return 0;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace krynt::names

using krynt::names::NameOID;

int32_t getNameOID(const unicode *text, NameOID *out) {
  if (out == nullptr) return KRYN_E_BAD_PARAMETER;
  return krynt::names::RecogniseFullType(text, out, false);
}

int32_t getNextNameComponent(const unicode *text, unicode *value, NameOID *out_type, std::size_t *out_value_len,
                             std::size_t *out_used) {
  if (text == nullptr || value == nullptr) return KRYN_E_BAD_PARAMETER;
  return krynt::names::ReadNameComponent(krynt::names::kFullDialect, text, value, out_type, out_value_len, out_used);
}

int32_t encodeSubject(uint32_t flags, const unicode *value, std::size_t value_len, const unsigned char *oid,
                      std::size_t oid_len, unsigned char *out, std::size_t *inout_space) {
  return krynt::names::WriteNameComponent((flags & 0xF00) == KRYN_DN_UTF8, value, value_len, oid, oid_len, out,
                                          inout_space);
}

int32_t PKI_EncodeDN(uint32_t flags, int32_t /*reserved*/, const unicode *name, unsigned char *out,
                     std::size_t capacity, std::size_t *out_len) {
  return krynt::names::EncodeName(krynt::names::kFullDialect, (flags & 0xF00) == KRYN_DN_UTF8, name, out, capacity,
                                  out_len);
}
