/*
 * Parses the options of the encode verbs and reports their results. A verb calls Parse first,
 * reads the options through Has and Get, and ends in ShowEncoding, EncodeFailed or EncodeUsage,
 * whose return value is its exit status: 0 for success, 1 for a failure, 2 for a usage error.
 */
#include "tools/krynt/encode_output.h"

#include <cstdio>

#include "krynt_errors.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"

namespace krynt::tool {

bool EncodeOptions::Parse(const char *verb, const Args &given, const std::set<std::string> &valued,
                          const std::set<std::string> &known_switches, std::size_t max_positional) {
  // TakeJsonFlag works on a copy, since the caller's arguments are const.
  Args args = given;
  json = TakeJsonFlag(&args);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Only "--" marks an option, so "-" or "-x" counts as positional.
    if (a.rfind("--", 0) != 0) {
      if (positional.size() == max_positional) {
        EncodeUsage(verb, "unexpected argument '" + a + "'");
        return false;
      }
      positional.push_back(a);
      continue;
    }
    if (Has(a)) {
      EncodeUsage(verb, a + " is given twice");
      return false;
    }
    // --force is accepted for every verb, listed in `known_switches` or not.
    if (known_switches.count(a) != 0 || a == "--force") {
      switches.insert(a);
    } else if (valued.count(a) != 0) {
      if (i + 1 >= args.size()) {
        EncodeUsage(verb, a + " needs a value");
        return false;
      }
      // The next argument is taken whatever it looks like, so "--out --force" names a file
      // "--force" and sets no switch.
      values.emplace_back(a, args[++i]);
    } else {
      EncodeUsage(verb, "unknown option '" + a + "'");
      return false;
    }
  }
  return true;
}

bool EncodeOptions::Has(const std::string &name) const {
  if (switches.count(name) != 0) return true;
  for (const auto &[key, value] : values) {
    if (key == name) return true;
  }
  return false;
}

std::string EncodeOptions::Get(const std::string &name) const {
  for (const auto &[key, value] : values) {
    if (key == name) return value;
  }
  // An absent option and one given an empty value look the same here; Has tells them apart.
  return std::string();
}

int ShowEncoding(const char *verb, const EncodeOptions &options, const std::vector<unsigned char> &der) {
  const std::string out = options.Get("--out");
  // The file is written before anything goes to standard output, so a failed write never follows a
  // success document. An empty --out value counts as no file.
  if (!out.empty()) {
    std::string message;
    if (!WriteFileAtomically(out, der.data(), der.size(), 0644, options.Has("--force"), &message)) {
      // The error code is chosen from the wording of WriteFileAtomically's message, so a change to
      // that wording must be matched here.
      const int32_t rc = message.find(" exists ") != std::string::npos ? KRYN_E_FILE_CREATE : KRYN_E_FILE_WRITE;
      std::fprintf(stderr, "krynt encode %s: %s: %s\n", verb, message.c_str(), DescribeError(rc).c_str());
      if (options.json) PrintJsonError(rc, message);
      return 1;
    }
  }
  if (options.json) {
    Json j;
    j.BeginObject().Field("length", static_cast<uint64_t>(der.size())).HexField("der", der.data(), der.size());
    if (out.empty()) j.Key("out").Null();
    else j.Field("out", out);
    j.EndObject().Print();
  } else if (!out.empty()) {
    std::printf("wrote %s (%zu bytes)\n", out.c_str(), der.size());
  } else {
    for (const unsigned char c : der) std::printf("%02x", c);
    std::printf("\n");
  }
  return 0;
}

int EncodeFailed(const char *verb, const EncodeOptions &options, int32_t rc) {
  const std::string message = DescribeError(rc);
  std::fprintf(stderr, "krynt encode %s: %s\n", verb, message.c_str());
  if (options.json) PrintJsonError(rc, message);
  return 1;
}

int EncodeUsage(const char *verb, const std::string &message) {
  std::fprintf(stderr, "krynt encode %s: %s (krynt encode %s --help)\n", verb, message.c_str(), verb);
  return 2;
}

}  // namespace krynt::tool
