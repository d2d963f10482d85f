// The attribute types of typed names: each token ("CN=") with the complete
// DER element of its object identifier. The encoder finds a type by its token,
// the decoder a token by its identifier element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "krynt_base.h"

namespace krynt::names {

struct AttributeType {
  const char *token;         // ASCII, ends with '='
  std::size_t token_len;     // units, the '=' included
  const unsigned char *oid;  // 06, length, contents
  std::size_t oid_len;
};

// The longest token of the table ("supportedApplicationContext="), in units.
inline constexpr std::size_t kLongestTokenUnits = 28;

// Every token, in table order: the X.520 types 2.5.4.n, then e-mail, the
// directory tree name, domain component and user identifier. Where one type
// has two tokens ("S=" / "ST=", "E=" / "EM=") the first is the one the decoder
// writes.
std::span<const AttributeType> AttributeTypes();

// The entry whose token equals `token` (units, `len` of them, '=' included)
// without regard to case (MonoCase folding), or null.
const AttributeType *FindAttributeByToken(const unicode *token, std::size_t len);

// The first entry whose identifier element equals `oid` byte for byte, or null.
const AttributeType *FindAttributeByOID(const unsigned char *oid, std::size_t len);

// The identifier element of userPassword (2.5.4.35): its values are secrets.
bool IsSecretAttribute(const unsigned char *oid, std::size_t len);

}  // namespace krynt::names
