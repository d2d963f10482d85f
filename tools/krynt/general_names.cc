/*
 * Turns the encoded octets of a GeneralNames run into typed values with display text.
 * ReadGeneralNames walks the run one element at a time, picks a text form by the context tag and
 * hands directory names to a NameRenderer, which asks the library for the text and grows its
 * buffer when told to. RenderSet first wraps a lone SET in a SEQUENCE, so that the same call
 * serves it. The values keep pointers into the input octets, which must therefore outlive them.
 */
#include "tools/krynt/general_names.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/der.h"

namespace krynt::tool {
namespace {

// The identifier and definite length octets of an element of `n` contents
// octets, then the contents.
void AppendElement(unsigned char identifier, const unsigned char *contents, std::size_t n,
                   std::vector<unsigned char> *out) {
  // The length takes DER's shortest form: one octet below 128, otherwise a count octet and the
  // length, high octet first. For n = 300 the loop stores 2C 01, and they come out reversed as 82
  // 01 2C.
  out->push_back(identifier);
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
  } else {
    unsigned char octets[sizeof(std::size_t)];
    std::size_t count = 0;
    for (std::size_t v = n; v != 0; v >>= 8) octets[count++] = static_cast<unsigned char>(v & 0xFF);
    out->push_back(static_cast<unsigned char>(0x80 | count));
    while (count > 0) out->push_back(octets[--count]);
  }
  out->insert(out->end(), contents, contents + n);
}

// A 2-octet end-of-contents mark that closes the run: the library's name
// runs stop there.
bool AtEndOfContents(const unsigned char *p, std::size_t remaining) {
  // Only a mark that is exactly the last two octets counts; zeros with more behind them go on to
  // ReadDer as an element.
  return remaining == 2 && p[0] == 0 && p[1] == 0;
}

// `text` as units, one per octet, with the terminator.
void AppendAscii(const std::string &text, std::vector<unicode> *out) {
  for (unsigned char c : text) out->push_back(c);
}

// The text of an IA5String choice (see ReadGeneralNames).
void IA5Text(const DerElement &e, const unsigned char *element, std::vector<unicode> *out) {
  static const char kDigits[] = "0123456789ABCDEF";
  // A 0 octet would end the text early for a reader of 0-terminated units, so the whole element,
  // header included, is shown instead: 82 03 61 00 62 becomes #8203610062.
  if (e.length != 0 && std::memchr(e.content, 0, e.length) != nullptr) {
    out->push_back('#');
    for (std::size_t i = 0; i < e.header + e.length; ++i) {
      out->push_back(static_cast<unicode>(kDigits[element[i] >> 4]));
      out->push_back(static_cast<unicode>(kDigits[element[i] & 0x0F]));
    }
    return;
  }
  // The escape keeps a name that really starts with # apart from the hexadecimal form, and
  // escaping a leading backslash keeps the escaped names apart from each other.
  if (e.length != 0 && (e.content[0] == '#' || e.content[0] == '\\')) out->push_back('\\');
  for (std::size_t i = 0; i < e.length; ++i) out->push_back(e.content[i]);
}

// Four octets as dotted decimal; any other length as hexadecimal groups of
// two octets without leading zeros, joined by ":" (a last single octet is a
// group of its own).
std::string AddressText(const unsigned char *p, std::size_t n) {
  std::string s;
  char b[8];
  if (n == 4) {
    for (std::size_t i = 0; i < 4; ++i) s += (i != 0 ? "." : "") + std::to_string(p[i]);
    return s;
  }
  // Zero groups are not collapsed: the octets 0A 00 00 00 FF 00 00 00 give a00:0:ff00:0.
  for (std::size_t i = 0; i < n; i += 2) {
    const unsigned group = i + 1 < n ? (static_cast<unsigned>(p[i]) << 8) | p[i + 1] : p[i];
    std::snprintf(b, sizeof b, "%s%x", i != 0 ? ":" : "", group);
    s += b;
  }
  return s;
}

}  // namespace

int32_t NameRenderer::Render(const unsigned char *name, std::size_t n, std::vector<unicode> *out) {
  out->clear();
  if (n > UINT32_MAX) return KRYN_E_DECODE;
  uint32_t units = 0;
  out->resize(256);
  int32_t rc = KRYNT_DecodeDN(name, static_cast<uint32_t>(n), out->data(), static_cast<uint32_t>(out->size()), &units);
  if (rc == KRYN_E_BUFFER_TOO_SMALL) {
    // units now holds the length needed without the terminator, hence one more for the second
    // call.
    out->resize(static_cast<std::size_t>(units) + 1);
    rc = KRYNT_DecodeDN(name, static_cast<uint32_t>(n), out->data(), static_cast<uint32_t>(out->size()), &units);
  }
  if (rc != 0) {
    out->clear();
    return rc;
  }
  // Cuts the buffer to the text and its terminator, so the length is size() - 1.
  out->resize(static_cast<std::size_t>(units) + 1);
  return 0;
}

int32_t NameRenderer::RenderSet(const unsigned char *set, std::size_t n, std::vector<unicode> *out) {
  std::vector<unsigned char> element;
  AppendElement(0x31, set, n, &element);
  name_.clear();
  AppendElement(0x30, element.data(), element.size(), &name_);
  return Render(name_.data(), name_.size(), out);
}

bool OidText(const unsigned char *contents, std::size_t n, std::string *out) {
  if (n == 0 || n > 15 || (contents[n - 1] & 0x80) != 0) return false;
  std::string s = "{";
  bool first = true;
  uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Each octet adds seven bits, and the limit below is tested before the next shift, so 64 bits
    // suffice. With 55 1D 14 the first value is 85, which splits into 2 and 5; 29 and 20 follow,
    // giving {2 5 29 20}.
    value = (value << 7) | (contents[i] & 0x7F);
    // The first subidentifier carries two arcs, 40 X + Y, and X is at most 2.
    if (value > (first ? UINT32_MAX + 80ull : UINT32_MAX)) return false;
    if ((contents[i] & 0x80) != 0) continue;
    if (first) {
      const uint64_t x = value < 40 ? 0 : value < 80 ? 1 : 2;
      s += std::to_string(x) + " " + std::to_string(value - 40 * x);
      first = false;
    } else {
      s += " " + std::to_string(value);
    }
    value = 0;
  }
  *out = s + "}";
  return true;
}

int32_t ReadGeneralNames(const unsigned char *contents, std::size_t n, NameRenderer &names,
                         std::vector<GeneralNameValue> *out) {
  // Names read before a later failure stay in out, which is not cleared here.
  if (contents == nullptr || n == 0 || AtEndOfContents(contents, n)) return KRYN_E_DECODE;
  for (std::size_t at = 0; at < n && !AtEndOfContents(contents + at, n - at);) {
    const unsigned char *element = contents + at;
    DerElement e;
    // The choices are the context-specific tags [0] to [8].
    if (!ReadDer(element, n - at, &e) || e.cls != 2 || (e.identifier & 0x1F) > KRYN_ALTNAME_REGISTERED_ID)
      return KRYN_E_DECODE;
    GeneralNameValue name;
    name.type = static_cast<unsigned char>(e.number);
    name.raw = e.content;
    name.length = e.length;
    switch (name.type) {
      case KRYN_ALTNAME_RFC822:
      case KRYN_ALTNAME_DNS:
      case KRYN_ALTNAME_URI:
        IA5Text(e, element, &name.text);
        name.text.push_back(0);
        break;
      case KRYN_ALTNAME_DIRECTORY: {
        // [4] EXPLICIT Name: one SEQUENCE and nothing after it.
        DerElement inner;
        if (e.length == 0 || e.content[0] != 0x30 || !ReadDer(e.content, e.length, &inner) ||
            inner.header + inner.length != e.length)
          return KRYN_E_DECODE;
        const int32_t rc = names.Render(e.content, e.length, &name.text);
        if (rc != 0) return rc;
        break;
      }
      case KRYN_ALTNAME_IP:
        AppendAscii(AddressText(e.content, e.length), &name.text);
        // AppendAscii has copied the characters alone, so the terminator is added here.
        name.text.push_back(0);
        break;
      case KRYN_ALTNAME_REGISTERED_ID: {
        std::string oid;
        if (!OidText(e.content, e.length, &oid)) return KRYN_E_DECODE;
        AppendAscii(oid, &name.text);
        name.text.push_back(0);
        break;
      }
      default:  // otherName, x400Address, ediPartyName: no text
        break;
    }
    out->push_back(std::move(name));
    at += e.header + e.length;
  }
  return 0;
}

}  // namespace krynt::tool
