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

// The readable value of an extension's extnValue octets for the kinds the
// tool knows (basic constraints, key usage, extended key usage, subject and
// issuer alternative names, subject key identifier); false for another kind
// or a value that does not read.
// `kind` is the library's classification (KRYN_EXT_): an identifier it does
// not recognise (a non-minimal encoding of a known one) has no text.
bool ExtensionText(uint32_t kind, const unsigned char *value, std::size_t n, std::string *out);

}  // namespace krynt::tool
