// GeneralNames as the verbs show them: the record of one name as the
// library's queries give it (a CRL's issuing distribution point), and the
// rendering of a Name element as typed-name text through KRYNT_DecodeDN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "krynt_base.h"

namespace krynt::tool {

// Renders Names (DER SEQUENCE elements) as the library's typed-name text
// (KRYNT_DecodeDN).
class NameRenderer {
 public:

  // The text of the Name element `name` (exactly `n` octets), 0-terminated,
  // in `out`. 0 or the library's code (KRYN_E_DECODE for a malformed Name).
  int32_t Render(const unsigned char *name, std::size_t n, std::vector<unicode> *out);
  // The text of the RelativeDistinguishedName whose SET has the `n`
  // contents octets `set`: that of a Name holding it alone.
  int32_t RenderSet(const unsigned char *set, std::size_t n, std::vector<unicode> *out);

 private:
  std::vector<unsigned char> name_;
};

// One decoded GeneralName: its choice (KRYN_ALTNAME_...), contents octets
// and text form (0-terminated; empty for the choices without one).
struct GeneralNameValue {
  unsigned char type = 0;
  const unsigned char *raw = nullptr;
  std::size_t length = 0;
  std::vector<unicode> text;
};

}  // namespace krynt::tool
