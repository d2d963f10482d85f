// The openssl-made chains of tests/path/make_path_pki.sh, made once per test
// process in a temporary directory that goes away at exit.
#pragma once

#include <string>

#include "support/test_support.h"

namespace krynt::test {

// The directory holding the chains; empty when the script failed.
inline const std::string &PathPkiDir() {
  static TempDir dir;
  static const std::string made = [] {
    const bool ok = Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../path/make_path_pki.sh' '" + dir.path() +
                        "' >/dev/null 2>&1") == 0;
    return ok ? dir.path() : std::string();
  }();
  return made;
}

}  // namespace krynt::test
