// Names and readable values of the extensions a request asks for, written
// the way `openssl req -text` writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace krynt::tool {

// The name of a requested extension ("subjectAltName") of the library's
// classification `kind` (KRYN_EXT_) and dotted OID, or null.
const char *RequestExtensionName(uint32_t kind, const std::string &dotted_oid);

// The readable value of the extension the library has just decoded on the
// certificate context `h` (KRYNT_RequestDecodeExtension), from the results
// of its extension queries, for the types the tool writes (basic
// constraints, key usage, extended key usage, subject and issuer
// alternative names, subject key identifier). `type` is the library's
// verdict (KRYN_EXT_): an identifier it does not recognise (a non-minimal
// encoding of a known one) and a value it refuses have no text.
bool ExtensionText(uint32_t h, uint32_t type, std::string *out);

}  // namespace krynt::tool
