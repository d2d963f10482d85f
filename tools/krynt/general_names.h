// Text forms of the GeneralNames the tool finds inside extension values the
// library hands out as encoded octets only (a CRL's issuing distribution
// point, the further names of a certificate's distribution points). The texts are the ones
// the library gives the same choices in certificates (alternative names,
// distribution points), so a name reads alike wherever it is shown.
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

// Reads the run of GeneralName elements that fills contents[0..n) (at least
// one name; an end-of-contents mark ends the run early) and appends each to
// `out`. The texts: IA5String choices as their octets, or, when those hold
// a 0 octet, "#" and the upper-case hexadecimal octets of the whole element
// (so a name never reads as a shorter one), a leading "#" or "\" escaped
// with a backslash; directory names as typed-name text; IP addresses dotted
// (4 octets) or as hexadecimal groups; registered identifiers as "{1 2 3}".
// 0, KRYN_E_DECODE, or the name renderer's code.
int32_t ReadGeneralNames(const unsigned char *contents, std::size_t n, NameRenderer &names,
                         std::vector<GeneralNameValue> *out);

// The library's text of an OBJECT IDENTIFIER's contents octets ("{2 5 29
// 20}"); false when they are empty, longer than 15 octets, hold an arc past
// 32 bits or end inside an arc.
bool OidText(const unsigned char *contents, std::size_t n, std::string *out);

}  // namespace krynt::tool
