/*
 * Builds indented JSON text in one string and writes it out whole or in parts. Keys and values
 * first pass through BeforeValue, which uses the stack has_member_ and the flag after_key_ to
 * decide on a comma, a line break and indentation. Calls must therefore come in document order: a
 * Key before its value inside an object, and an End call for its matching Begin. The writer does
 * not check this order.
 */
#include "tools/krynt/json.h"

#include <algorithm>

#include "krynt_frame.h"

namespace krynt::tool {
namespace {

// The length of the UTF-8 sequence at `s` (1-4), or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto c = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bound is tested before the octet is read, so a sequence cut off by the end of the text
  // yields 0. Octet 0 is read without a test: s must not be empty.
  const auto cont = [&](std::size_t i) { return i < s.size() && (c(i) & 0xC0) == 0x80; };
  const unsigned char b = c(0);
  if (b < 0x80) return 1;
  // C0 and C1 could only start overlong forms of ASCII, so the range begins at C2.
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b == 0xE0 && c(1) < 0xA0) return 0;   // overlong
    if (b == 0xED && c(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b == 0xF0 && c(1) < 0x90) return 0;   // overlong
    if (b == 0xF4 && c(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

void Json::Indent() {
  out_ += '\n';
  out_.append(2 * has_member_.size(), ' ');
}

void Json::BeforeValue() {
  // The key has already placed the comma and the line break, so its value follows on the same
  // line. In Key(a), Int(1), Key(b) the comma comes from the second Key.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) out_ += ',';
  has_member_.back() = true;
  Indent();
}

void Json::Open(char c) {
  BeforeValue();
  out_ += c;
  has_member_.push_back(false);
}

void Json::Close(char c) {
  // Read before the pop, because the closing bracket is indented at the parent's depth. Without a
  // member there is no line break, which gives {} or [].
  const bool had = !has_member_.empty() && has_member_.back();
  if (!has_member_.empty()) has_member_.pop_back();
  if (had) Indent();
  out_ += c;
}

Json &Json::BeginObject() { Open('{'); return *this; }
Json &Json::EndObject() { Close('}'); return *this; }
Json &Json::BeginArray() { Open('['); return *this; }
Json &Json::EndArray() { Close(']'); return *this; }

Json &Json::Key(std::string_view key) {
  BeforeValue();
  Quote(key);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

Json &Json::String(std::string_view text) {
  BeforeValue();
  Quote(text);
  return *this;
}

void Json::Quote(std::string_view text) {
  out_ += '"';
  for (std::size_t i = 0; i < text.size();) {
    // A run of printable ASCII that needs no escape goes in at once.
    std::size_t run = i;
    while (run < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++run;
    }
    out_.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) {
      out_ += "\\ufffd";
      ++i;
      continue;
    }
    if (n > 1) {
      out_.append(text.substr(i, n));
      i += n;
      continue;
    }
    switch (b) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", b);
          out_ += buf;
        } else {
          out_ += static_cast<char>(b);
        }
    }
    ++i;
  }
  out_ += '"';
}

Json &Json::Int(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

Json &Json::UInt(uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

Json &Json::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

Json &Json::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

Json &Json::Hex(const unsigned char *p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  BeforeValue();
  const std::size_t at = out_.size();
  // Room for two digits an octet and both quotes is made once; with n = 0 just the quotes remain.
  out_.resize(at + 2 * n + 2);
  char *w = &out_[at];
  *w++ = '"';
  for (std::size_t i = 0; i < n; ++i) {
    *w++ = kDigits[p[i] >> 4];
    *w++ = kDigits[p[i] & 0xF];
  }
  *w = '"';
  return *this;
}

void Json::Print(FILE *to) const {
  std::fwrite(out_.data(), 1, out_.size(), to);
  std::fputc('\n', to);
}

void Json::Flush(FILE *to) {
  std::fwrite(out_.data(), 1, out_.size(), to);
  // has_member_ and after_key_ are kept, so the next value still gets the right comma and depth.
  out_.clear();
}

bool TakeJsonFlag(Args *args) {
  const auto end = std::remove(args->begin(), args->end(), std::string("--json"));
  const bool found = end != args->end();
  // std::remove only moves the kept arguments forward; this drops the leftover tail.
  args->erase(end, args->end());
  return found;
}

void PrintJsonError(int32_t rc, std::string_view message) {
  Json j;
  j.BeginObject().Key("error").BeginObject();
  j.Field("code", rc).Field("name", KRYNT_ErrorName(rc)).Field("message", message);
  j.EndObject().EndObject().Print();
}

}  // namespace krynt::tool
