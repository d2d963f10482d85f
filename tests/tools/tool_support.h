// Running the krynt tool from a test and reading its --json output.
#pragma once

#include <string>

#include "support/test_support.h"

namespace krynt::test {

inline std::string ToolPath() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

// Runs `krynt ARGS` in `dir` (with KRYNT_VXS_KEYDIR set to `dir`/vxs and
// `env` put in front, "NAME=value ..."). Standard output goes to `out`,
// standard error to `err` when given (else it joins `out`). Returns the exit
// status.
int RunTool(const std::string &dir, const std::string &args, std::string *out, std::string *err = nullptr,
            const std::string &env = "");

// Parses `json` with Python's json module (strict: a document that is not
// valid JSON gives "<invalid json: ...>") and returns str() of the Python
// expression `expr` over it, bound to `d`: JsonEval(text, "d['subject']"),
// JsonEval(text, "len(d['entries'])"). Strings come back as they are;
// other values as Python writes them (True, None, 3).
std::string JsonEval(const std::string &json, const std::string &expr);

}  // namespace krynt::test
