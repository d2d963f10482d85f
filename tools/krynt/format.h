// Text helpers shared by the tool's verbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "krynt_base.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// UTF-8 text of a unicode string (empty for null).
std::string Utf8(const unicode *s);

// "KRYN_E_DECODE (-1240): meaning" for a library code, the number otherwise.
std::string DescribeError(int32_t rc);

// The name of a signature algorithm type, or null for a type outside the table.
const char *SignatureAlgorithmName(uint32_t type);

// `name`, or `fallback` when it is null.
inline const char *NameOr(const char *name, const char *fallback) { return name != nullptr ? name : fallback; }

// Octets as "c5:3a:..".
std::string HexColons(const unsigned char *p, std::size_t n);

// The common start of a verb that reads one file: checks that exactly one
// argument was given and reads it (DER, or the first PEM block). On failure
// prints the usage or the error, and returns false with `*out_exit` set.
bool ReadSingleInput(const char *verb, const Args &args, std::vector<unsigned char> *out_der, int *out_exit);

}  // namespace krynt::tool
