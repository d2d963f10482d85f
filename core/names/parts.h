// The parts of a DER Name as data: each attribute on its own, so a program
// never has to split the typed-name text, which cannot be split back
// uniquely (a CN whose value is "evil.O=Fake" beside O=Real reads exactly as
// three attributes). The parts are read by the same walk and the same value
// conversion as the text, so a Name gives parts exactly when it gives text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "krynt_base.h"

namespace krynt::names {

struct NamePart {
  std::size_t rdn_index = 0;  // the RDN (SET) it belongs to, from 0, in DER order
  std::string oid;            // dotted: "2.5.4.3"
  std::string short_name;     // the decoder's token without "=" ("CN"); empty outside the table
  unsigned char string_tag = 0;  // the identifier octet of the value element
  // The value's units as they are: no escape in front, a 0 unit kept as
  // one, a character beyond the BMP as a pair.
  std::vector<unicode> value;
  std::vector<unsigned char> element;  // the value element as encoded
};

// Every attribute of the complete DER Name at `name` (within `avail`
// bytes), in DER order. 0, -1240 for what the name decoder refuses, -1212
// when memory runs out (out of a std::bad_alloc). `out` is replaced.
int32_t DecodeNameParts(const unsigned char *name, std::size_t avail, std::vector<NamePart> *out);

}  // namespace krynt::names
