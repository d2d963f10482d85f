// `krynt asn1 FILE`: the element tree of a DER (or PEM) file, one element per
// line with its offset, header and contents lengths, tag and a short value.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/dasn1.h"
#include "core/text/unicode.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {
namespace {

// Deepest nesting the dump follows before it stops descending.
constexpr int kMaxDepth = 64;

const char *UniversalName(unsigned tag) {
  static const char *const kNames[] = {
      "EOC", "BOOLEAN", "INTEGER", "BIT STRING", "OCTET STRING", "NULL", "OBJECT", "OBJECT DESCRIPTOR",
      "EXTERNAL", "REAL", "ENUMERATED", "EMBEDDED PDV", "UTF8STRING", "RELATIVE-OID", "TIME", "15",
      "SEQUENCE", "SET", "NUMERICSTRING", "PRINTABLESTRING", "T61STRING", "VIDEOTEXSTRING", "IA5STRING",
      "UTCTIME", "GENERALIZEDTIME", "GRAPHICSTRING", "VISIBLESTRING", "GENERALSTRING", "UNIVERSALSTRING",
      "29", "BMPSTRING"};
  return tag < sizeof kNames / sizeof kNames[0] ? kNames[tag] : "?";
}

std::string TagText(const unsigned char *id, std::size_t id_len) {
  const unsigned cls = id[0] >> 6;
  unsigned number = id[0] & 0x1F;
  if (number == 0x1F) {
    number = 0;
    for (std::size_t i = 1; i < id_len; ++i) number = (number << 7) | (id[i] & 0x7F);
  }
  char buf[64];
  switch (cls) {
    case 0: return UniversalName(number);
    case 1: std::snprintf(buf, sizeof buf, "APPLICATION [%u]", number); break;
    case 2: std::snprintf(buf, sizeof buf, "cont [%u]", number); break;
    default: std::snprintf(buf, sizeof buf, "PRIVATE [%u]", number); break;
  }
  return buf;
}

std::size_t IdentifierLength(const unsigned char *p, std::size_t avail) {
  if ((p[0] & 0x1F) != 0x1F) return 1;
  std::size_t n = 1;
  while (n < avail && (p[n] & 0x80)) ++n;
  return n + 1;
}

std::string ValueText(unsigned char id, const unsigned char *element, const unsigned char *c, std::size_t n) {
  std::string out;
  switch (id) {
    case 0x06: {
      unicode text[256];
      if (DASN1_decode_OID_Unicode(element, text, sizeof text) == 0) {
        char utf8[256];
        unicodeStr_to_utf8s(utf8, text, sizeof utf8);
        out = utf8;
      }
      return out;
    }
    case 0x01: return n == 1 ? (c[0] ? "TRUE" : "FALSE") : "";
    case 0x0C: case 0x12: case 0x13: case 0x14: case 0x16: case 0x17: case 0x18: case 0x1A:
      out.assign(reinterpret_cast<const char *>(c), n < 80 ? n : 80);
      for (char &ch : out)
        if (static_cast<unsigned char>(ch) < 0x20) ch = '.';
      return out;
    case 0x02: case 0x03: case 0x04: case 0x0A: {
      static const char kHex[] = "0123456789ABCDEF";
      for (std::size_t i = 0; i < n && i < 24; ++i) {
        out += kHex[c[i] >> 4];
        out += kHex[c[i] & 15];
      }
      if (n > 24) out += "...";
      return out;
    }
    default: return out;
  }
}

// Dumps the elements in [p, p+len). Returns false on malformed input.
bool Dump(const unsigned char *base, const unsigned char *p, std::size_t len, int depth) {
  while (len > 0) {
    if (len >= 2 && p[0] == 0 && p[1] == 0) {  // end-of-contents of an indefinite element
      std::printf("%5zu:d=%-2d hl=2 l=   0 prim: EOC\n", static_cast<std::size_t>(p - base), depth);
      p += 2;
      len -= 2;
      continue;
    }
    const std::size_t total = DASN1_lengthBER(p, len);
    DASN1_entryBlock contents{};
    if (total == 0 || DASN1_decodeBERPtrLen(p, len, &contents) != 0) {
      std::printf("%5zu: error: malformed element\n", static_cast<std::size_t>(p - base));
      return false;
    }
    const std::size_t id_len = IdentifierLength(p, len);
    const bool constructed = (p[0] & 0x20) != 0;
    const bool indefinite = id_len < total && p[id_len] == 0x80;
    // The codec hands out BIT STRING contents after the unused-bits octet.
    const unsigned char *c = contents.data;
    std::size_t n = contents.length;
    if (p[0] == 0x03 && n + 1 <= total && c > p) {
      --c;
      ++n;
    }
    const std::size_t header = static_cast<std::size_t>(c - p);
    char length_text[24];
    if (indefinite)
      std::snprintf(length_text, sizeof length_text, "inf ");
    else
      std::snprintf(length_text, sizeof length_text, "%4zu", n);
    std::printf("%5zu:d=%-2d hl=%zu l=%s %s: %*s%s", static_cast<std::size_t>(p - base), depth, header,
                length_text, constructed ? "cons" : "prim", depth, "", TagText(p, id_len).c_str());
    if (!constructed) {
      const std::string v = p[0] == 0x03 && n > 0 ? ValueText(0x03, p, c + 1, n - 1) : ValueText(p[0], p, c, n);
      if (!v.empty()) std::printf("  :%s", v.c_str());
    }
    std::printf("\n");
    if (constructed && depth < kMaxDepth && !Dump(base, c, n, depth + 1)) return false;
    p += total;
    len -= total;
  }
  return true;
}

}  // namespace

bool DumpDer(const unsigned char *der, std::size_t len) { return Dump(der, der, len, 0); }

// Every block of a PEM file, whatever its label; a heading names each block
// when there are several.
int RunAsn1(const Args &args) {
  std::vector<Input> inputs;
  int exit_code = 0;
  if (!ReadFileInputs("asn1", args, kAnyLabel, &inputs, &exit_code)) return exit_code;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs.size() > 1) std::printf("%s block %zu:\n", inputs[i].label.c_str(), i + 1);
    if (!DumpDer(inputs[i].der.data(), inputs[i].der.size())) exit_code = 1;
  }
  return exit_code;
}

}  // namespace krynt::tool
