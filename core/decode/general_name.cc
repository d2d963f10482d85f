#include "core/decode/general_name.h"

#include <cstring>

#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "core/names/names.h"
#include "core/names/value_text.h"
#include "krynt_errors.h"

namespace krynt::decode {
namespace {

enum Choice : unsigned char {
  kOtherName = 0,
  kRfc822Name = 1,
  kDNSName = 2,
  kX400Address = 3,
  kDirectoryName = 4,
  kEdiPartyName = 5,
  kURI = 6,
  kIPAddress = 7,
  kRegisteredID = 8,
};

// The text of an IA5String name (rfc822Name, dNSName, URI): each octet
// widened to one unit, terminated. A name that holds a 0 octet is written as
// "#" and the hexadecimal octets of its whole element, so that it never reads
// as the shorter name before the 0 (value_text.h); a leading "#" or "\" gets
// a backslash in front.
unicode *IA5NameText(const Element &e, Arena &arena) {
  const unsigned char *p = e.contents;
  const std::size_t n = e.length;
  if (n != 0 && std::memchr(p, 0, n) != nullptr) {
    unicode *text = arena.NewUnits(names::HexValueUnits(e.total) + 1);
    if (text != nullptr) names::WriteHexValue(e.start, e.total, text);
    return text;
  }
  const std::size_t escape = n != 0 ? names::LeadingEscapeUnits(p[0]) : 0;
  unicode *text = arena.NewUnits(escape + n + 1);
  if (text == nullptr) return nullptr;
  if (escape != 0) text[0] = '\\';
  for (std::size_t i = 0; i < n; ++i) text[escape + i] = p[i];
  return text;
}

std::size_t PutDecimal(unicode *out, unsigned v) {
  char digits[4];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unicode>(digits[n - 1 - i]);
  return n;
}

std::size_t PutHex(unicode *out, unsigned v) {
  static const char kHex[] = "0123456789abcdef";
  char digits[4];
  std::size_t n = 0;
  do {
    digits[n++] = kHex[v & 0xF];
    v >>= 4;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unicode>(digits[n - 1 - i]);
  return n;
}

// 4 octets: dotted decimal. Any other length: each pair of octets as one
// lower-case hexadecimal group without leading zeros, joined by ":" (a last
// single octet is a group of its own).
unicode *AddressText(const unsigned char *p, std::size_t n, Arena &arena) {
  const std::size_t groups = n == 4 ? 4 : (n + 1) / 2;
  const std::size_t room = groups * 5 + 1;  // "255." or "ffff:" per group, and the terminator
  unicode *text = arena.NewUnits(room);
  if (text == nullptr) return nullptr;
  std::size_t at = 0;
  if (n == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (i != 0) text[at++] = '.';
      at += PutDecimal(text + at, p[i]);
    }
  } else {
    for (std::size_t i = 0; i < n; i += 2) {
      if (i != 0) text[at++] = ':';
      const unsigned group = i + 1 < n ? (static_cast<unsigned>(p[i]) << 8) | p[i + 1] : p[i];
      at += PutHex(text + at, group);
    }
  }
  text[at] = 0;
  arena.Shrink(text, room * sizeof(unicode), (at + 1) * sizeof(unicode));
  return text;
}

// A directory name's text: the buffer the name decoder is given holds
// L + 256 units for a Name of L <= 256 octets and 2 L units above that.
int32_t DirectoryNameText(const unsigned char *name, std::size_t n, Arena &arena, unicode **out) {
  // [4] EXPLICIT: the Name, a SEQUENCE, and nothing after it.
  if (n == 0 || name[0] != 0x30 || !IsOneElement(name, n)) return KRYN_E_DECODE;
  const std::size_t capacity = n <= 256 ? n + 256 : 2 * n;
  unicode *text = arena.NewUnits(capacity);
  if (text == nullptr) return KRYN_E_NO_MEMORY;
  const int32_t rc = PKI_DecodeCertNames(name, n, text, capacity, nullptr);
  if (rc != 0) return rc;
  std::size_t len = 0;
  while (len < capacity && text[len] != 0) ++len;
  if (len == capacity) return KRYN_E_DECODE;
  arena.Shrink(text, capacity * sizeof(unicode), (len + 1) * sizeof(unicode));
  *out = text;
  return 0;
}

// A registered identifier: the contents read as an OBJECT IDENTIFIER.
int32_t RegisteredIdText(const unsigned char *p, std::size_t n, Arena &arena, unicode **out) {
  // Rebuilt as an OID element beside the certificate, which stays as it is.
  // The printer reads at most 15 contents octets.
  if (n == 0 || n > 15) return KRYN_E_DECODE;
  unsigned char oid[2 + 15];
  oid[0] = 0x06;
  oid[1] = static_cast<unsigned char>(n);
  std::memcpy(oid + 2, p, n);
  unicode *text = arena.NewUnits(kRegisteredIdUnits);
  if (text == nullptr) return KRYN_E_NO_MEMORY;
  const int32_t rc = ReadOIDText(oid, 2 + n, text, kRegisteredIdUnits);
  if (rc != 0) return rc;
  *out = text;
  return 0;
}

int32_t DecodeOne(const unsigned char *element, std::size_t available, Arena &arena, generalNameStruct **slot,
                  std::size_t *out_total) {
  if (*slot != nullptr) return KRYN_E_BAD_ARGUMENT;
  generalNameStruct *entry = arena.New<generalNameStruct>();
  if (entry == nullptr) return KRYN_E_NO_MEMORY;
  entry->type = kGeneralNameUnfinished;
  *slot = entry;

  Element e;
  if (!ReadElement(element, available, &e)) return KRYN_E_DECODE;
  // The choices are context-specific tags [0] to [8].
  if ((e.tag & 0xC0) != 0x80 || (e.tag & 0x1F) > kGeneralNameMaxChoice) return KRYN_E_DECODE;
  const unsigned char choice = e.tag & 0x1F;

  unicode *text = nullptr;
  int32_t rc = 0;
  switch (choice) {
    case kRfc822Name:
    case kDNSName:
    case kURI:
      text = IA5NameText(e, arena);
      if (text == nullptr) rc = KRYN_E_NO_MEMORY;
      break;
    case kDirectoryName:
      rc = DirectoryNameText(e.contents, e.length, arena, &text);
      break;
    case kIPAddress:
      text = AddressText(e.contents, e.length, arena);
      if (text == nullptr) rc = KRYN_E_NO_MEMORY;
      break;
    case kRegisteredID:
      rc = RegisteredIdText(e.contents, e.length, arena, &text);
      break;
    default:  // otherName, x400Address, ediPartyName: no text
      break;
  }
  if (rc != 0) return rc;
  const bool terminated = choice == kRfc822Name || choice == kDNSName || choice == kURI;
  unsigned char *raw = arena.CopyBytes(e.contents, e.length, terminated);
  if (raw == nullptr) return KRYN_E_NO_MEMORY;
  entry->raw = raw;
  entry->rawLength = static_cast<uint32_t>(e.length);
  entry->text = text;
  entry->type = choice;
  if (out_total != nullptr) *out_total = e.total;
  return 0;
}

}  // namespace

int32_t DecodeGeneralName(const unsigned char *element, std::size_t available, Arena &arena,
                          generalNameStruct **slot) {
  if (slot == nullptr) return KRYN_E_BAD_ARGUMENT;
  return DecodeOne(element, available, arena, slot, nullptr);
}

int32_t DecodeGeneralNameRun(const unsigned char *contents, std::size_t len, Arena &arena,
                             generalNameStruct **list) {
  if (list == nullptr || *list != nullptr) return KRYN_E_BAD_ARGUMENT;
  if (contents == nullptr || len == 0 || AtEndOfContents(contents, len)) return KRYN_E_DECODE;
  generalNameStruct **tail = list;
  std::size_t pos = 0;
  while (pos < len && !AtEndOfContents(contents + pos, len - pos)) {
    std::size_t total = 0;
    const int32_t rc = DecodeOne(contents + pos, len - pos, arena, tail, &total);
    if (rc != 0) return rc == KRYN_E_NO_MEMORY ? rc : KRYN_E_DECODE;
    ++(*list)->count;
    tail = &(*tail)->next;
    pos += total;
  }
  return 0;
}

int32_t DecodeGeneralNames(const unsigned char *element, std::size_t available, unsigned char identifier,
                           Arena &arena, generalNameStruct **list) {
  Element e;
  if (!ReadTagged(element, available, identifier, &e)) return KRYN_E_DECODE;
  return DecodeGeneralNameRun(e.contents, e.length, arena, list);
}

uint32_t GeneralNameCount(const generalNameStruct *list) {
  if (list == nullptr || list->type == kGeneralNameUnfinished) return 0;
  return list->count;
}

int32_t GeneralNameAt(const generalNameStruct *list, uint32_t index, unsigned char *out_type,
                      const unsigned char **out_raw, uint32_t *out_raw_len, const unicode **out_text) {
  const generalNameStruct *entry = list;
  for (uint32_t i = 0; entry != nullptr && i < index; ++i) entry = entry->next;
  if (entry == nullptr) return KRYN_E_BAD_PARAMETER;
  if (entry->type == kGeneralNameUnfinished) return KRYN_E_DECODE;
  if (out_type != nullptr) *out_type = entry->type;
  if (out_raw != nullptr) *out_raw = entry->raw;
  if (out_raw_len != nullptr) *out_raw_len = entry->rawLength;
  if (out_text != nullptr) *out_text = entry->text;
  return 0;
}

}  // namespace krynt::decode
