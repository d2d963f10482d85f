// What the key-cache verbs share: options that may repeat, the password of a
// PKCS#12 file (from a prompt without echo, a file or an environment
// variable, never from the command line itself), and cache files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "krynt_base.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// "--name value" options, each allowed to repeat, in order.
class RepeatedOptions {
 public:
  bool Parse(const Args &args, const std::vector<std::string> &valued, std::string *out_error);
  const std::vector<std::string> &All(const std::string &name) const;
  std::string Get(const std::string &name) const;  // the last value, or empty
  bool Has(const std::string &name) const { return !All(name).empty(); }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

// A password as a unicode string, wiped when it goes.
class Password {
 public:
  ~Password();
  // --password-file FILE (its first line), --password-env NAME, or else a
  // prompt on the terminal with echo off. False with `*out_error`.
  bool Read(const RepeatedOptions &options, const char *prompt, std::string *out_error);
  // As Read; with `confirm` (a new password) a prompt asks twice and the
  // two must be the same.
  bool Read(const RepeatedOptions &options, const char *prompt, bool confirm, std::string *out_error);
  const unicode *get() const { return units_.data(); }

 private:
  std::vector<unicode> units_;
};

// Opens a cache context and reads the file into it; false with a message.
bool LoadCache(const std::string &path, uint32_t *out_cache, std::string *out_error);

// The text of an element type ("certificate", "wrapped key", ...).
const char *ElementTypeName(uint32_t type);

}  // namespace krynt::tool
