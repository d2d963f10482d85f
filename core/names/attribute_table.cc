/*
 * Builds the table of name attribute types at compile time and searches it. Each row pairs a token
 * with an identifier element; Build turns the rows into entries with measured lengths, and static
 * assertions stop the build if one is malformed. Both look-ups walk the table in order and return
 * a pointer to the first match, so row order decides which token stands for a type that has two.
 * The entries and the bytes they point to are constants that live as long as the program.
 */
#include "core/names/attribute_table.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/text/unicode.h"

namespace krynt::names {
namespace {

// One row as it is written down: the token and the identifier element padded
// with zero bytes. The element's length is the count of bytes before the first
// zero byte, which works because none of these identifiers contains one.
struct Row {
  const char *token;
  unsigned char oid[16];
};

// Fills a row with the element for 2.5.4.n: tag 06, length 3, then 55 hex (2 * 40 + 5 = 85), 04
// and n, which must lie between 1 and 127 to be a single nonzero byte.
#define X520(token, n) {token, {0x06, 0x03, 0x55, 0x04, n}}

constexpr Row kRows[] = {
    X520("CN=", 3),
    X520("SN=", 4),
    X520("serialNumber=", 5),
    X520("C=", 6),
    X520("L=", 7),
    X520("S=", 8),
    X520("ST=", 8),
    X520("street=", 9),
    X520("O=", 10),
    X520("OU=", 11),
    X520("title=", 12),
    X520("description=", 13),
    X520("searchGuide=", 14),
    X520("businessCategory=", 15),
    X520("postalAddress=", 16),
    X520("postalCode=", 17),
    X520("postOfficeBox=", 18),
    X520("physicalDeliveryOfficeName=", 19),
    X520("telephoneNumber=", 20),
    X520("telexNumber=", 21),
    X520("teletexTerminalIdentifier=", 22),
    X520("facsimileTelephoneNumber=", 23),
    X520("x121Address=", 24),
    X520("internationaliSDNNumber=", 25),
    X520("registeredAddress=", 26),
    X520("destinationIndicator=", 27),
    X520("preferredDeliveryMethod=", 28),
    X520("presentationAddress=", 29),
    X520("supportedApplicationContext=", 30),
    X520("member=", 31),
    X520("owner=", 32),
    X520("roleOccupant=", 33),
    X520("seeAlso=", 34),
    X520("userPassword=", 35),
    X520("name=", 41),
    X520("givenName=", 42),
    X520("initials=", 43),
    X520("generationQualifier=", 44),
    X520("x500UniqueIdentifier=", 45),
    X520("dnQualifier=", 46),
    X520("enhancedSearchGuide=", 47),
    X520("protocolInformation=", 48),
    X520("distinguishedName=", 49),
    X520("uniqueMember=", 50),
    X520("houseIdentifier=", 51),
    X520("dmdName=", 54),
    // 1.2.840.113549.1.9.1, e-mail address
    {"E=", {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}},
    {"EM=", {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}},
    // 2.16.840.1.246813.1.1.4.1.181, directory tree name
    {"T=", {0x06, 0x0D, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x01, 0x04, 0x01, 0x81, 0x35}},
    // 0.9.2342.19200300.100.1.25, domain component
    {"DC=", {0x06, 0x0A, 0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19}},
    // 0.9.2342.19200300.100.1.1, user identifier
    {"uniqueID=", {0x06, 0x0A, 0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x01}},
};

#undef X520

constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];
// S= and ST= share a type, as do E= and EM=, so 51 tokens give 49 types. Adding a row means
// changing this number.
static_assert(kRowCount == 51, "51 tokens for 49 types");

constexpr std::size_t TextLength(const char *s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// For CN= the bytes 06 03 55 04 03 are counted and the padding stops the loop at 5; an element
// filling all 16 bytes stops at the bound.
constexpr std::size_t ElementLength(const unsigned char (&oid)[16]) {
  std::size_t n = 0;
  while (n < sizeof oid && oid[n] != 0) ++n;
  return n;
}

template <std::size_t... I>
constexpr std::array<AttributeType, kRowCount> Build(std::index_sequence<I...>) {
  // Entries point into kRows instead of copying from it, so kRows needs static storage.
  return {AttributeType{kRows[I].token, TextLength(kRows[I].token), kRows[I].oid, ElementLength(kRows[I].oid)}...};
}

constexpr std::array<AttributeType, kRowCount> kTypes = Build(std::make_index_sequence<kRowCount>{});

constexpr bool WellFormed() {
  for (const AttributeType &t : kTypes) {
    // Each identifier is a complete element: its length octet matches what
    // the row holds, so no zero byte cut it short.
    if (t.oid_len < 3 || t.oid[0] != 0x06 || t.oid[1] + 2u != t.oid_len) return false;
    // The upper bound matters to FindAttributeByToken, whose early length test would otherwise
    // hide a longer token.
    if (t.token_len < 2 || t.token_len > kLongestTokenUnits || t.token[t.token_len - 1] != '=') return false;
  }
  return true;
}
static_assert(WellFormed(), "every row holds a complete identifier element and a token ending in '='");

}  // namespace

std::span<const AttributeType> AttributeTypes() { return kTypes; }

const AttributeType *FindAttributeByToken(const unicode *token, std::size_t len) {
  if (token == nullptr || len == 0 || len > kLongestTokenUnits) return nullptr;
  for (const AttributeType &t : kTypes) {
    // Equal length is required before letters are compared, which also keeps t.token[i] inside the
    // token.
    if (t.token_len != len) continue;
    std::size_t i = 0;
    // Both sides are folded, so cn= finds CN=. The cast through unsigned char keeps a token byte
    // from being sign-extended.
    while (i < len && MonoCase(token[i]) == MonoCase(static_cast<unicode>(static_cast<unsigned char>(t.token[i]))))
      ++i;
    if (i == len) return &t;
  }
  return nullptr;
}

const AttributeType *FindAttributeByOID(const unsigned char *oid, std::size_t len) {
  if (oid == nullptr) return nullptr;
  for (const AttributeType &t : kTypes)
    if (t.oid_len == len && std::memcmp(t.oid, oid, len) == 0) return &t;
  return nullptr;
}

bool IsSecretAttribute(const unsigned char *oid, std::size_t len) {
  // The whole element is compared, tag and length included, so the bare contents 55 04 23 give
  // false.
  static constexpr unsigned char kUserPassword[] = {0x06, 0x03, 0x55, 0x04, 35};
  return oid != nullptr && len == sizeof kUserPassword && std::memcmp(oid, kUserPassword, len) == 0;
}

}  // namespace krynt::names
