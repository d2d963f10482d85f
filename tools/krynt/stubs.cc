/*
 * Two verbs print one fixed line, returning 0 and 1; the reader refuses every call.
 */
#include <cstdio>

#include "tools/krynt/verbs.h"

namespace krynt::tool {
int RunDemo(const Args &) { std::puts("demo: not yet"); return 0; }
int RunAsn1(const Args &) { std::puts("asn1: not yet"); return 1; }
bool ReadInput(const std::string &, std::vector<unsigned char> *, std::string *) { return false; }
}  // namespace krynt::tool
