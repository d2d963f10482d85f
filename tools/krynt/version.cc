#include <cstdio>

#include "krynt_frame.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunVersion(const Args &) {
  const uint32_t v = KRYNT_Version();
  std::printf("krynt %u.%u.%u (libkrynt.so.3)\n", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return 0;
}

}  // namespace krynt::tool
