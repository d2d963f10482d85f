/*
 * Decides whether a run of extensions holds a critical one outside the set its scope accepts, and
 * whether an issuing distribution point marks the CRL as indirect. The CRL decoder asks the second
 * question first, since the answer picks the scope for the entries.
 */
#include "core/decode/crl_critical.h"

#include <cstring>

#include "core/decode/crl_walk.h"
#include "core/decode/der.h"

namespace krynt::decode {
namespace {

// The last octet of the extnID 2.5.29.n (06 03 55 1D n).
bool IsProcessed(const DASN1_entryBlock &id, CriticalScope scope) {
  static constexpr unsigned char kPrefix[] = {0x06, 0x03, 0x55, 0x1D};
  if (id.length != sizeof kPrefix + 1 || std::memcmp(id.data, kPrefix, sizeof kPrefix) != 0) return false;
  const unsigned char n = id.data[sizeof kPrefix];
  if (scope == CriticalScope::kEntry) return n == 21 || n == 23 || n == 24;
  if (scope == CriticalScope::kIndirectEntry) return n == 21 || n == 23 || n == 24 || n == 29;
  return n == 35 || n == 18 || n == 20 || n == 27 || n == 28 || n == 46;
}

}  // namespace

bool HasUnprocessedCritical(const unsigned char *run, std::size_t len, CriticalScope scope) {
  while (len != 0 && run != nullptr) {
    ExtensionParts parts{};
    if (!ParseExtension(run, len, &parts) || parts.total == 0 || parts.total > len) return false;  // checked before
    // DER leaves out a FALSE default, so an absent field, length 0, reads as not critical.
    const bool critical = parts.critical.length != 0 && parts.critical.data[0] != 0;
    if (critical && !IsProcessed(parts.extnID, scope)) return true;
    run += parts.total;
    len -= parts.total;
  }
  return false;
}

bool AssertsIndirectCRL(const unsigned char *value, std::size_t len) {
  Element seq;
  if (!ReadElement(value, len, &seq) || seq.tag != 0x30) return false;
  const unsigned char *p = seq.contents;
  std::size_t left = seq.length;
  while (left != 0) {
    Element f;
    if (!ReadElement(p, left, &f)) return false;
    // The first [4] settles the answer: 84 01 FF gives true and 84 01 00 false. Without one, the
    // loop runs out and the default FALSE holds.
    if (f.tag == 0x84) return f.length == 1 && f.contents[0] != 0;  // indirectCRL [4] BOOLEAN
    p += f.total;
    left -= f.total;
  }
  return false;
}

}  // namespace krynt::decode
