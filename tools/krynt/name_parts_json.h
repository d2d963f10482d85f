// The parts of a name in a verb's --json document: an array of one object
// per attribute, beside the name's typed-name text, so a program never has
// to split that text (which cannot always be split back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/krynt/json.h"

namespace krynt::tool {

// "KEY": [{"rdn": 0, "oid": "2.5.4.3", "short_name": "CN", "string_type": 12,
// "value": "...", "der": "0c05..."}, ...] for the DER Name at `der`, or
// "KEY": null when the library does not read it.
void JsonNameParts(Json &j, std::string_view key, const unsigned char *der, std::size_t len);

// The same for the subject (KRYN_NAME_SUBJECT) or issuer (KRYN_NAME_ISSUER)
// of the certificate decoded last on the context `handle`.
void JsonCertificateNameParts(Json &j, std::string_view key, uint32_t handle, uint32_t which);

}  // namespace krynt::tool
