/*
 * Prints the library's version number as dotted text, or with --json as a document.
 */
#include <cstdio>
#include <string>

#include "krynt_frame.h"
#include "tools/krynt/json.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunVersion(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  const uint32_t v = KRYNT_Version();
  // One octet per part, highest first: 0x030201 gives "3.2.1". Bits above the 24th are left out of
  // the text.
  const std::string text = std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                           std::to_string(v & 0xFF);
  if (json) {
    Json j;
    j.BeginObject().Field("version", text).Field("number", v).Field("soname", "libkrynt.so.3").EndObject().Print();
    return 0;
  }
  std::printf("krynt %s (libkrynt.so.3)\n", text.c_str());
  return 0;
}

}  // namespace krynt::tool
