#include "core/decode/der_strict.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/decode/cx509.h"

namespace krynt::decode {
namespace {

// An OBJECT IDENTIFIER's contents: no subidentifier starts with 80, and the
// last octet closes a subidentifier.
bool MinimalOID(const unsigned char *c, std::size_t n) {
  if (n == 0 || (c[n - 1] & 0x80) != 0) return false;
  bool at_start = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (at_start && c[i] == 0x80) return false;
    at_start = (c[i] & 0x80) == 0;
  }
  return true;
}

// Returns false for a break of the rules; sets *stop for an indefinite length.
bool Walk(const unsigned char *p, std::size_t n, int depth, bool *stop) {
  if (depth > kStrictNestingLimit) return true;
  std::size_t i = 0;
  while (i < n && !*stop) {
    const unsigned char tag = p[i++];
    if ((tag & 0x1F) == 0x1F) {  // a high tag number: its octets, then the length
      while (i < n && (p[i] & 0x80) != 0) ++i;
      if (i >= n) return false;
      ++i;
    }
    if (i >= n) return false;
    const unsigned char first = p[i++];
    std::size_t len = 0;
    if (first < 0x80) {
      len = first;
    } else if (first == 0x80) {
      *stop = true;
      return true;
    } else {
      const std::size_t octets = first & 0x7F;
      if (octets > sizeof(std::size_t) || octets > n - i) return false;
      if (p[i] == 0) return false;  // a leading zero octet
      for (std::size_t k = 0; k < octets; ++k) len = (len << 8) | p[i + k];
      if (len < 0x80) return false;  // the short form was possible
      i += octets;
    }
    if (len > n - i) return false;
    if (tag == 0x06 && !MinimalOID(p + i, len)) return false;
    if ((tag & 0x20) != 0 && !Walk(p + i, len, depth + 1, stop)) return false;
    i += len;
  }
  return true;
}

}  // namespace

bool HasCanonicalLengthsAndOIDs(const unsigned char *p, std::size_t n) {
  bool stop = false;
  return Walk(p, n, 0, &stop);
}

bool ExtensionsWellFormed(const extensionStruct *list, uint32_t version) {
  if (list == nullptr) return true;
  if (version != 3) return false;
  for (const extensionStruct *e = list; e != nullptr; e = e->next) {
    if (e->critical.length != 0 && (e->critical.length != 1 || e->critical.data[0] != 0xFF)) return false;
  }
  return true;
}

bool HasDuplicateExtension(const extensionStruct *list) {
  std::vector<std::string_view> ids;
  for (const extensionStruct *e = list; e != nullptr; e = e->next) {
    ids.emplace_back(reinterpret_cast<const char *>(e->extnID.data), e->extnID.length);
  }
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

}  // namespace krynt::decode
