// `krynt verify` in path mode: path building and validation from a trust
// store, used whenever --trusted or --system-trust is given.
#pragma once

#include "tools/krynt/verbs.h"

namespace krynt::tool {

// True when the arguments ask for path mode.
bool WantsPathMode(const Args &args);

// Runs path mode. Exit status: 0 valid path, 1 invalid or a failure, 2 usage.
int RunVerifyPath(const Args &args);

}  // namespace krynt::tool
