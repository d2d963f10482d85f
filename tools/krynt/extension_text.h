// Names and readable values of the extensions a request asks for, written
// the way `openssl req -text` writes them.
#pragma once

#include <cstddef>
#include <string>

namespace krynt::tool {

// The name of an extension by its dotted OID ("subjectAltName"), or null.
const char *ExtensionName(const std::string &dotted_oid);

// The readable value of an extension's extnValue octets for the kinds the
// tool knows (basic constraints, key usage, extended key usage, subject and
// issuer alternative names, subject key identifier); false for another kind
// or a value that does not read.
bool ExtensionText(const std::string &dotted_oid, const unsigned char *value, std::size_t n, std::string *out);

}  // namespace krynt::tool
