// The `--json` form of the tool's output: a small writer that builds one JSON
// document (indented two blanks a level) and prints it when it is finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/krynt/verbs.h"

namespace krynt::tool {

class Json {
 public:
  Json &BeginObject();
  Json &EndObject();
  Json &BeginArray();
  Json &EndArray();
  // The key of the next member of the open object.
  Json &Key(std::string_view key);

  // Text given as UTF-8. Quotes, backslashes and control characters are
  // escaped; octets that are not UTF-8 are written as U+FFFD, so the document
  // is always valid JSON whatever the input held.
  Json &String(std::string_view text);
  Json &Int(int64_t value);
  Json &UInt(uint64_t value);
  Json &Bool(bool value);
  Json &Null();
  // Octets as lower-case hexadecimal text without separators ("c53a..").
  Json &Hex(const unsigned char *p, std::size_t n);

  // Key and value in one call.
  Json &Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
  Json &Field(std::string_view key, const char *text) { return text != nullptr ? Field(key, std::string_view(text)) : Key(key).Null(); }
  Json &Field(std::string_view key, const std::string &text) { return Field(key, std::string_view(text)); }
  Json &Field(std::string_view key, int64_t value) { return Key(key).Int(value); }
  Json &Field(std::string_view key, int32_t value) { return Key(key).Int(value); }
  Json &Field(std::string_view key, uint32_t value) { return Key(key).UInt(value); }
  Json &Field(std::string_view key, uint64_t value) { return Key(key).UInt(value); }
  Json &Field(std::string_view key, bool value) { return Key(key).Bool(value); }
  Json &HexField(std::string_view key, const unsigned char *p, std::size_t n) { return Key(key).Hex(p, n); }

  // The document so far.
  const std::string &Text() const { return out_; }
  // Writes the document and a line break to `to` (every open object and
  // array must be closed).
  void Print(FILE *to = stdout) const;
  // Writes the document so far to `to` and forgets that part, so that a
  // document too large to hold (a CRL's million entries) can be written as
  // it is made; the writer goes on where it was, and Print writes the rest.
  void Flush(FILE *to = stdout);

 private:
  void BeforeValue();
  void Open(char c);
  void Close(char c);
  void Indent();
  void Quote(std::string_view text);

  std::string out_;
  // One entry per open object or array: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// Removes every "--json" from `args`; true when there was one.
bool TakeJsonFlag(Args *args);

// The failure of a verb in its --json form: prints
// {"error": {"code": rc, "name": "KRYN_E_...", "message": "..."}} on stdout
// ("name" is null for a code that is not the library's own).
void PrintJsonError(int32_t rc, std::string_view message);

}  // namespace krynt::tool
