// MonoCase: the comparison key of one unit, read from the tables that
// scripts/gen_monocase.py writes from the Unicode character database. Four
// range checks and one load, whatever the unit.
#include <iterator>

#include "core/text/unicode.h"

namespace {
#include "core/text/monocase_table.inc"

constexpr bool InTable(unicode u, unicode first, std::size_t size) {
  return u >= first && static_cast<std::size_t>(u - first) < size;
}
}  // namespace

unicode MonoCase(unicode u) {
  if (InTable(u, kMonoCaseBaseFirst, std::size(kMonoCaseBase)))
    return kMonoCaseBase[u - kMonoCaseBaseFirst];
  if (InTable(u, kMonoCaseGeorgianFirst, std::size(kMonoCaseGeorgian)))
    return kMonoCaseGeorgian[u - kMonoCaseGeorgianFirst];
  if (InTable(u, kMonoCaseCircledFirst, std::size(kMonoCaseCircled)))
    return kMonoCaseCircled[u - kMonoCaseCircledFirst];
  if (InTable(u, kMonoCaseFormsFirst, std::size(kMonoCaseForms)))
    return kMonoCaseForms[u - kMonoCaseFormsFirst];
  return u;
}
