/*
 * Runs shell commands for the tests through Run and hands back what they print. RunTool and
 * JsonEval each put their side files in a TempDir of their own, so these helpers add nothing to
 * the directory under test.
 */
#include "tools/tool_support.h"

#include <fstream>

namespace krynt::test {

int RunTool(const std::string &dir, const std::string &args, std::string *out, std::string *err,
            const std::string &env) {
  TempDir scratch;
  const std::string err_file = scratch.File("stderr");
  const std::string command = "cd '" + dir + "' && " + env + " KRYNT_VXS_KEYDIR='" + dir + "/vxs' '" + ToolPath() +
                              "' " + args + (err != nullptr ? " 2>'" + err_file + "'" : " 2>&1");
  std::string text;
  const int rc = Run(command, &text);
  if (out != nullptr) *out = text;
  if (err != nullptr) {
    const Bytes e = ReadFile(err_file);
    err->assign(e.begin(), e.end());
  }
  return rc;
}

std::string JsonEval(const std::string &json, const std::string &expr) {
  TempDir scratch;
  const std::string doc = scratch.File("doc.json");
  const std::string script = scratch.File("eval.py");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Python opens it.
  std::ofstream(doc) << json;
  std::ofstream(script) << "import json, sys\n"
                           "try:\n"
                           "    d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                           "except Exception as e:\n"
                           "    print('<invalid json: %s>' % e, end='')\n"
                           "    sys.exit(0)\n"
                           "v = eval(sys.argv[2])\n"
                           "sys.stdout.write(v if isinstance(v, str) else str(v))\n";
  std::string quoted;
  for (char c : expr) {
    // A single quote cannot stand inside a single-quoted shell word, so the word is closed, an
    // escaped quote added and the word reopened: d['a'] becomes d['\''a'\''].
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  std::string out;
  if (Run("python3 '" + script + "' '" + doc + "' '" + quoted + "'", &out) != 0) return "<expression failed>";
  return out;
}

}  // namespace krynt::test
