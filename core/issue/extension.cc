/*
 * Wraps already encoded values into an Extension element, and a URI into the nested tags of a
 * distribution point name.
 */
#include "core/issue/extension.h"

namespace krynt::issue {

Bytes Extension(std::span<const unsigned char> oid, bool critical, std::span<const unsigned char> value) {
  Bytes contents = Element(0x06, oid);
  // DER leaves out a DEFAULT value, so a non-critical extension has no BOOLEAN.
  if (critical) {
    static constexpr unsigned char kTrue[] = {0xFF};
    AppendElement(&contents, 0x01, kTrue);
  }
  AppendElement(&contents, 0x04, value);
  return Element(0x30, contents);
}

Bytes FullNameUri(std::span<const unsigned char> uri) {
  // fullName [0] IMPLICIT GeneralNames, inside distributionPoint [0].
  return Element(0xA0, Element(0xA0, Element(0x86, uri)));
}

}  // namespace krynt::issue
