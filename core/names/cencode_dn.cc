/*
 * Encodes names with dotted types, such as .CN=x, from a short set of types by giving the shared
 * name encoder a dialect. The dialect's recogniser, RecogniseShortType, parses one dotted type,
 * and ShortTypeOID maps its letters to one of six constant identifiers. EncodeDN and
 * GetNextNameComponent pass the dialect on, GetNameOID calls the recogniser directly, and GetOID
 * takes bare letters with no dot or equals sign. The remaining methods forward to the shared
 * component and string helpers.
 */
#include "core/names/cencode_dn.h"

#include <cstring>

#include "core/names/encoder.h"
#include "core/names/string_types.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

using krynt::names::NameOID;

constexpr unsigned char kCountry[] = {0x06, 0x03, 0x55, 0x04, 6};
constexpr unsigned char kState[] = {0x06, 0x03, 0x55, 0x04, 8};
constexpr unsigned char kLocality[] = {0x06, 0x03, 0x55, 0x04, 7};
constexpr unsigned char kOrganization[] = {0x06, 0x03, 0x55, 0x04, 10};
constexpr unsigned char kUnit[] = {0x06, 0x03, 0x55, 0x04, 11};
constexpr unsigned char kCommonName[] = {0x06, 0x03, 0x55, 0x04, 3};

bool Is(unicode u, char letter) { return MonoCase(u) == MonoCase(static_cast<unicode>(letter)); }

// One unit decides C, S, L and O; otherwise the first two units decide ST,
// OU and CN, whatever follows them.
const unsigned char *ShortTypeOID(const unicode *type, std::size_t len) {
  if (len == 1) {
    if (Is(type[0], 'C')) return kCountry;
    if (Is(type[0], 'S')) return kState;
    if (Is(type[0], 'L')) return kLocality;
    if (Is(type[0], 'O')) return kOrganization;
    return nullptr;
  }
  // An empty type, as in .=x, ends here, before any unit of it is read.
  if (len < 2) return nullptr;
  // Because later units are ignored, STREET gives the state identifier and CNAME the common name.
  if (Is(type[0], 'S') && Is(type[1], 'T')) return kState;
  if (Is(type[0], 'O') && Is(type[1], 'U')) return kUnit;
  if (Is(type[0], 'C') && Is(type[1], 'N')) return kCommonName;
  return nullptr;
}

int32_t RecogniseShortType(const unicode *text, NameOID *out, bool /*quiet*/) {
  if (text == nullptr || text[0] != '.') return KRYN_E_BAD_NAME;
  std::size_t n = 1;
  while (text[n] != 0 && text[n] != '=') ++n;
  // The text ended before an equals sign, so there is no complete type to look up.
  if (text[n] == 0) return KRYN_E_BAD_NAME;
  const std::size_t type_len = n - 1;
  const unsigned char *oid = ShortTypeOID(text + 1, type_len);
  if (oid == nullptr) return KRYN_E_BAD_NAME;
  out->oid = oid;
  // All six constants have the same five-byte layout, so one fixed length serves for each of them.
  out->oid_len = KRYN_SHORT_OID_LEN;
  // Counts the dot and the equals sign too: for .CN=x, n stops at 3, the type has 2 units and 4
  // are reported, which is the offset of the value.
  out->units = type_len + 2;
  return 0;
}

constexpr krynt::names::EncoderDialect kShortDialect{RecogniseShortType, false};

}  // namespace

CEncodeDN::~CEncodeDN() = default;

int32_t CEncodeDN::EncodeDN(const unicode *name, unsigned char *out, std::size_t capacity, std::size_t *out_len) {
  return krynt::names::EncodeName(kShortDialect, false, name, out, capacity, out_len);
}

int32_t CEncodeDN::GetNextNameComponent(const unicode *text, unicode *value,
                                        unsigned char (&out_oid)[KRYN_SHORT_OID_LEN], std::size_t *out_value_len,
                                        std::size_t *out_used) {
  if (text == nullptr || value == nullptr) return KRYN_E_BAD_PARAMETER;
  NameOID type;
  const int32_t rc = krynt::names::ReadNameComponent(kShortDialect, text, value, &type, out_value_len, out_used);
  // type.oid is read only on success; a failure leaves out_oid as it was.
  if (rc == 0) std::memcpy(out_oid, type.oid, KRYN_SHORT_OID_LEN);
  return rc;
}

int32_t CEncodeDN::GetNameOID(const unicode *text, unsigned char (&out_oid)[KRYN_SHORT_OID_LEN],
                              std::size_t *out_units) {
  NameOID type;
  // Null text is answered with KRYN_E_BAD_NAME by the recogniser, whereas GetOID answers a null
  // type with KRYN_E_BAD_PARAMETER.
  const int32_t rc = RecogniseShortType(text, &type, true);
  if (rc != 0) return rc;
  std::memcpy(out_oid, type.oid, KRYN_SHORT_OID_LEN);
  if (out_units != nullptr) *out_units = type.units;
  return 0;
}

int32_t CEncodeDN::GetOID(const unicode *type, std::size_t len, unsigned char (&out_oid)[KRYN_SHORT_OID_LEN]) {
  if (type == nullptr) return KRYN_E_BAD_PARAMETER;
  const unsigned char *oid = ShortTypeOID(type, len);
  if (oid == nullptr) return KRYN_E_BAD_NAME;
  std::memcpy(out_oid, oid, KRYN_SHORT_OID_LEN);
  return 0;
}

int32_t CEncodeDN::EncodeSubject(const unicode *value, std::size_t value_len, const unsigned char *oid,
                                 std::size_t oid_len, unsigned char *out, std::size_t *inout_space) {
  return krynt::names::WriteNameComponent(false, value, value_len, oid, oid_len, out, inout_space);
}

int32_t CEncodeDN::IsWhichASN1String(const unicode *value, std::size_t len) {
  return krynt::names::isWhichASN1String(value, len);
}

bool CEncodeDN::IsUnicodeASN1Printable(unicode u) { return krynt::names::isUnicodeASN1Printable(u); }

// The returned array belongs to the caller and is freed when the unique_ptr goes.
std::unique_ptr<unsigned char[]> CEncodeDN::StripTo8Bit(const unicode *value, std::size_t len) {
  return krynt::names::stripTo8Bit(value, len);
}

std::unique_ptr<unsigned char[]> CEncodeDN::MapToBMPOrder(const unicode *value, std::size_t len) {
  return krynt::names::mapToBMPOrder(value, len);
}
