// What the `krynt encode` verbs share: their few options and the way each
// shows its DER (hexadecimal on standard output, the octets themselves in a
// file with --out, or a JSON document with --json).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/krynt/verbs.h"

namespace krynt::tool {

// The options of one encode verb: "--x value" pairs named in `valued`,
// switches named in `switches`, and at most `max_positional` other
// arguments (none of them starting with "--").
struct EncodeOptions {
  bool json = false;
  std::vector<std::string> positional;
  std::set<std::string> switches;
  std::vector<std::pair<std::string, std::string>> values;

  // False, with the reason printed as a usage error of `verb`, for an
  // unknown or repeated option, a missing value or too many arguments.
  bool Parse(const char *verb, const Args &args, const std::set<std::string> &valued,
             const std::set<std::string> &known_switches, std::size_t max_positional);
  bool Has(const std::string &name) const;
  std::string Get(const std::string &name) const;
};

// Shows `der`: with --out FILE the octets are written to FILE and a line
// names it; otherwise the hexadecimal text is printed. With --json one
// document {"length": N, "der": "30..", "out": FILE or null}. Returns the
// exit status (1 when the file cannot be written).
int ShowEncoding(const char *verb, const EncodeOptions &options, const std::vector<unsigned char> &der);

// A library failure of an encode verb: the error on standard error and,
// with --json, its document on standard output. Returns 1.
int EncodeFailed(const char *verb, const EncodeOptions &options, int32_t rc);

// A usage error of `verb`: the message on standard error. Returns 2.
int EncodeUsage(const char *verb, const std::string &message);

}  // namespace krynt::tool
