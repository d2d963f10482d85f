// `krynt asn1 FILE [--json]`: the element tree of a DER (or PEM) file, one
// element per line with its offset, header and contents lengths, tag and a
// short value; with --json the same tree as nested objects. BER's indefinite
// lengths are read; the walk is linear in the input and keeps its own stack,
// so neither depth nor size of a file can exhaust the program's stack.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "tools/krynt/der.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {
namespace {

// Deepest nesting shown; deeper elements are passed over (an indefinite one
// still read to find its end).
constexpr std::size_t kMaxDepth = 64;
// The --json document is written out whenever this much of it is made.
constexpr std::size_t kFlushSize = 1 << 20;
// Longest INTEGER given in decimal in the --json form, in octets.
constexpr std::size_t kMaxDecimalOctets = 512;

// Universal tags 0 to 30 have names.
constexpr uint32_t kUniversalNames = 31;

const char *UniversalName(uint32_t tag) {
  static const char *const kNames[kUniversalNames] = {
      "EOC", "BOOLEAN", "INTEGER", "BIT STRING", "OCTET STRING", "NULL", "OBJECT", "OBJECT DESCRIPTOR",
      "EXTERNAL", "REAL", "ENUMERATED", "EMBEDDED PDV", "UTF8STRING", "RELATIVE-OID", "TIME", "15",
      "SEQUENCE", "SET", "NUMERICSTRING", "PRINTABLESTRING", "T61STRING", "VIDEOTEXSTRING", "IA5STRING",
      "UTCTIME", "GENERALIZEDTIME", "GRAPHICSTRING", "VISIBLESTRING", "GENERALSTRING", "UNIVERSALSTRING",
      "29", "BMPSTRING"};
  return tag < sizeof kNames / sizeof kNames[0] ? kNames[tag] : "?";
}

const char *ClassName(unsigned cls) {
  static const char *const kNames[] = {"universal", "application", "context", "private"};
  return kNames[cls & 3];
}

std::string TagText(const DerElement &e) {
  char buf[64];
  switch (e.cls) {
    case 0: return UniversalName(e.number);
    case 1: std::snprintf(buf, sizeof buf, "APPLICATION [%u]", e.number); break;
    case 2: std::snprintf(buf, sizeof buf, "cont [%u]", e.number); break;
    default: std::snprintf(buf, sizeof buf, "PRIVATE [%u]", e.number); break;
  }
  return buf;
}

// Universal primitive tags whose contents are text of one octet a character.
bool IsOctetText(unsigned char id) {
  switch (id) {
    case 0x0C: case 0x12: case 0x13: case 0x14: case 0x16: case 0x17: case 0x18: case 0x1A:
      return true;
    default: return false;
  }
}

// The short value of a primitive on its dump line.
std::string LineValue(const DerElement &e) {
  const unsigned char *c = e.content;
  std::size_t n = e.length;
  std::string out;
  if (e.identifier == 0x06) return OidBraced(c, n);
  if (e.identifier == 0x01) return n == 1 ? (c[0] ? "TRUE" : "FALSE") : "";
  if (IsOctetText(e.identifier)) {
    out.assign(reinterpret_cast<const char *>(c), n < 80 ? n : 80);
    for (char &ch : out)
      if (static_cast<unsigned char>(ch) < 0x20) ch = '.';
    return out;
  }
  if (e.identifier == 0x03) {  // the bits, after the unused-bits octet
    if (n == 0) return out;
    ++c;
    --n;
  } else if (e.identifier != 0x02 && e.identifier != 0x04 && e.identifier != 0x0A) {
    return out;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n && i < 24; ++i) {
    out += kHex[c[i] >> 4];
    out += kHex[c[i] & 15];
  }
  if (n > 24) out += "...";
  return out;
}

// The dump's lines.
class TextDump : public BerVisitor {
 public:
  void Element(const BerNode &node) override {
    const DerElement &e = node.element;
    const int depth = static_cast<int>(node.depth);
    if (node.end_of_contents) {
      std::printf("%5zu:d=%-2d hl=2 l=   0 prim: EOC\n", node.offset, depth);
      return;
    }
    char length_text[24];
    if (e.indefinite)
      std::snprintf(length_text, sizeof length_text, "inf ");
    else
      std::snprintf(length_text, sizeof length_text, "%4zu", e.length);
    std::printf("%5zu:d=%-2d hl=%zu l=%s %s: %*s%s", node.offset, depth, e.header, length_text,
                e.constructed ? "cons" : "prim", depth, "", TagText(e).c_str());
    if (!e.constructed) {
      const std::string v = LineValue(e);
      if (!v.empty()) std::printf("  :%s", v.c_str());
    }
    std::printf("\n");
  }
  void Close(const BerNode &) override {}
};

void AppendUtf8(std::string *out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of a string element as UTF-8; false for a tag that is not text
// or contents that do not fit its form (an odd BMPString).
bool StringText(const DerElement &e, std::string *out) {
  const unsigned char *c = e.content;
  const std::size_t n = e.length;
  out->clear();
  switch (e.identifier) {
    case 0x0C:  // UTF8String: the JSON writer replaces what is not UTF-8
    case 0x12: case 0x13: case 0x16: case 0x1A: case 0x1B:
      out->assign(reinterpret_cast<const char *>(c), n);
      return true;
    case 0x14:  // T61String, read as Latin-1
      for (std::size_t i = 0; i < n; ++i) AppendUtf8(out, c[i]);
      return true;
    case 0x1E: {  // BMPString: UTF-16 big-endian
      if (n % 2 != 0) return false;
      std::vector<unicode> units;
      units.reserve(n / 2 + 1);
      for (std::size_t i = 0; i < n; i += 2) {
        const unicode u = static_cast<unicode>((c[i] << 8) | c[i + 1]);
        units.push_back(u == 0 ? 0xFFFD : u);
      }
      units.push_back(0);
      *out = Utf8(units.data());
      return true;
    }
    case 0x1C:  // UniversalString: UCS-4 big-endian
      if (n % 4 != 0) return false;
      for (std::size_t i = 0; i < n; i += 4)
        AppendUtf8(out, (uint32_t{c[i]} << 24) | (uint32_t{c[i + 1]} << 16) | (uint32_t{c[i + 2]} << 8) | c[i + 3]);
      return true;
    default: return false;
  }
}

// The decimal text of a two's complement INTEGER's contents.
std::string Decimal(const unsigned char *c, std::size_t n) {
  if (n == 0) return "";
  const bool negative = (c[0] & 0x80) != 0;
  std::vector<unsigned char> magnitude(c, c + n);
  if (negative) {  // the magnitude is the two's complement
    for (unsigned char &b : magnitude) b = static_cast<unsigned char>(~b);
    for (std::size_t i = n; i-- > 0;)
      if (++magnitude[i] != 0) break;
  }
  std::string digits;
  std::size_t start = 0;
  for (;;) {
    while (start < magnitude.size() && magnitude[start] == 0) ++start;
    if (start == magnitude.size()) break;
    unsigned remainder = 0;
    for (std::size_t i = start; i < magnitude.size(); ++i) {
      const unsigned v = (remainder << 8) | magnitude[i];
      magnitude[i] = static_cast<unsigned char>(v / 10);
      remainder = v % 10;
    }
    digits += static_cast<char>('0' + remainder);
  }
  if (digits.empty()) digits = "0";
  if (negative) digits += '-';
  return std::string(digits.rbegin(), digits.rend());
}

// A UTCTime "YYMMDDHHMMSSZ" or GeneralizedTime "YYYYMMDDHHMMSSZ" as a date;
// false for any other form (fractions, offsets, missing seconds).
bool ReadTime(const DerElement &e, struct tm *out, int64_t *out_seconds) {
  const std::size_t digits = e.identifier == 0x17 ? 12 : 14;
  if (e.length != digits + 1 || e.content[digits] != 'Z') return false;
  int v[7] = {};
  for (std::size_t i = 0; i < digits; ++i) {
    const unsigned char ch = e.content[i];
    if (ch < '0' || ch > '9') return false;
  }
  const auto two = [&](std::size_t at) { return (e.content[at] - '0') * 10 + (e.content[at + 1] - '0'); };
  std::size_t at = 0;
  if (e.identifier == 0x17) {
    v[0] = two(0);
    v[0] += v[0] < 50 ? 2000 : 1900;
    at = 2;
  } else {
    v[0] = two(0) * 100 + two(2);
    at = 4;
  }
  for (int k = 1; k < 6; ++k, at += 2) v[k] = two(at);
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60) return false;
  struct tm t {};
  t.tm_year = v[0] - 1900;
  t.tm_mon = v[1] - 1;
  t.tm_mday = v[2];
  t.tm_hour = v[3];
  t.tm_min = v[4];
  t.tm_sec = v[5];
  const time_t seconds = timegm(&t);  // also normalises t
  *out = t;
  *out_seconds = static_cast<int64_t>(seconds);
  return true;
}

// The --json tree, one object per element.
class JsonDump : public BerVisitor {
 public:
  explicit JsonDump(Json *j) : j_(*j) {}

  void Element(const BerNode &node) override {
    const DerElement &e = node.element;
    j_.BeginObject();
    j_.Field("offset", uint64_t{node.offset}).Field("header_length", uint64_t{e.header});
    if (e.indefinite)
      j_.Key("length").Null();
    else
      j_.Field("length", uint64_t{e.length});
    j_.Field("indefinite", e.indefinite).Field("class", ClassName(e.cls)).Field("constructed", e.constructed);
    const bool named = e.cls == 0 && e.number < kUniversalNames;
    j_.Field("tag", e.number).Field("name", named ? UniversalName(e.number) : nullptr);
    if (node.end_of_contents) j_.Field("end_of_contents", true);
    if (e.constructed) {
      if (node.descends) {
        j_.Key("children").BeginArray();
        return;  // closed by Close
      }
      j_.Field("children_omitted", true);
    } else {
      Value(e);
    }
    j_.EndObject();
    if (j_.Text().size() >= kFlushSize) j_.Flush();
  }
  void Close(const BerNode &) override { j_.EndArray().EndObject(); }

 private:
  void Value(const DerElement &e) {
    const unsigned char *c = e.content;
    const std::size_t n = e.length;
    j_.HexField("hex", c, n);
    if (e.cls != 0) return;
    std::string text;
    switch (e.identifier) {
      case 0x01:
        if (n == 1) j_.Field("value", c[0] != 0);
        return;
      case 0x02: case 0x0A:
        if (n > 0 && n <= kMaxDecimalOctets) j_.Field("value", Decimal(c, n));
        return;
      case 0x03:
        if (n > 0) j_.Field("unused_bits", uint32_t{c[0]}).HexField("bits", c + 1, n - 1);
        return;
      case 0x06:
        text = OidDotted(c, n);
        if (!text.empty()) j_.Field("value", text);
        return;
      case 0x17: case 0x18: {
        j_.Field("value", std::string(reinterpret_cast<const char *>(c), n));
        struct tm t {};
        int64_t seconds = 0;
        if (ReadTime(e, &t, &seconds)) JsonTime(j_, "time", &t, seconds);
        return;
      }
      default:
        if (StringText(e, &text)) j_.Field("value", text);
        return;
    }
  }

  Json &j_;
};

}  // namespace

bool DumpDer(const unsigned char *der, std::size_t len) {
  TextDump dump;
  std::size_t error_at = 0;
  if (WalkBer(der, len, kMaxDepth, &dump, &error_at)) return true;
  std::printf("%5zu: error: malformed element\n", error_at);
  return false;
}

namespace {

// "FILE (LABEL block N): malformed element at offset N".
std::string MalformedMessage(const std::string &path, const Input &in, std::size_t index, std::size_t offset) {
  std::string where = path;
  if (!in.label.empty()) where += " (" + in.label + " block " + std::to_string(index + 1) + ")";
  return where + ": malformed element at offset " + std::to_string(offset);
}

void PrintMalformed(const std::string &message) {
  std::fprintf(stderr, "krynt asn1: %s: %s\n", message.c_str(), DescribeError(KRYN_E_DECODE).c_str());
}

}  // namespace

// Every block of a PEM file, whatever its label; a heading names each block
// when there are several. The readable form goes on past a malformed block;
// the --json form stops at it.
int RunAsn1(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: krynt asn1 FILE [--json]\n");
    return 2;
  }
  std::vector<Input> inputs;
  std::string error;
  if (!ReadInputs(args[0], kAnyLabel, &inputs, &error)) {
    return InputFailure(json, error);
  }
  if (!json) {
    int exit_code = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const Input &in = inputs[i];
      if (inputs.size() > 1) std::printf("%s block %zu:\n", in.label.c_str(), i + 1);
      TextDump dump;
      std::size_t error_at = 0;
      if (WalkBer(in.der.data(), in.der.size(), kMaxDepth, &dump, &error_at)) continue;
      std::printf("%5zu: error: malformed element\n", error_at);
      PrintMalformed(MalformedMessage(args[0], in, i, error_at));
      exit_code = 1;
    }
    return exit_code;
  }
  // Every block is walked once before the document starts, so that a
  // malformed one gives the error document alone; the tree is then written
  // as it is made, since it is many times the size of its input.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::size_t error_at = 0;
    if (WalkBer(inputs[i].der.data(), inputs[i].der.size(), kMaxDepth, nullptr, &error_at)) continue;
    const std::string message = MalformedMessage(args[0], inputs[i], i, error_at);
    PrintMalformed(message);
    PrintJsonError(KRYN_E_DECODE, message);
    return 1;
  }
  Json j;
  j.BeginObject().Key("blocks").BeginArray();
  for (const Input &in : inputs) {
    j.BeginObject();
    if (in.label.empty())
      j.Key("label").Null();
    else
      j.Field("label", in.label);
    j.Field("size", uint64_t{in.der.size()}).Key("elements").BeginArray();
    JsonDump dump(&j);
    WalkBer(in.der.data(), in.der.size(), kMaxDepth, &dump, nullptr);
    j.EndArray().EndObject();
  }
  j.EndArray().EndObject().Print();
  return 0;
}

}  // namespace krynt::tool
