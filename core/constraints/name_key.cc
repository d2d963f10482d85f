/*
 * Turns an encoded Name into strings that compare by plain equality. RdnKeys walks the RDNs and
 * builds each one's key from what AvaKey returns for its attributes, and NameComparisonKey joins
 * those keys into one. A decode failure at any depth ends the walk and comes back as false, or as
 * an empty string from NameComparisonKey.
 */
#include "core/constraints/name_key.h"

#include <algorithm>

#include "core/decode/der.h"

namespace krynt::constraints {
namespace {

bool IsFoldedString(unsigned char tag) { return tag == 0x13 || tag == 0x0C || tag == 0x16; }

// One AttributeTypeAndValue's key: the type's OID octets, then the value.
bool AvaKey(const decode::Element &ava, std::string *out) {
  decode::Element type, value;
  if (!decode::ReadTagged(ava.contents, ava.length, 0x06, &type)) return false;
  const std::size_t rest = ava.length - type.total;
  if (!decode::ReadElement(ava.contents + type.total, rest, &value) || value.total != rest) return false;
  std::string key(reinterpret_cast<const char *>(type.start), type.total);
  if (IsFoldedString(value.tag)) {
    // The string tag stays out of the key so that equal text matches across types; 's' and 'r'
    // keep folded text apart from raw elements.
    key.push_back('s');
    std::string v;
    bool space = false;
    for (std::size_t i = 0; i < value.length; ++i) {
      unsigned char c = value.contents[i];
      if (c == ' ') {
        space = true;
        continue;
      }
      // A run of spaces is written only when a later character follows, so "  A  b " becomes "a
      // b".
      if (space && !v.empty()) v.push_back(' ');
      space = false;
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      v.push_back(static_cast<char>(c));
    }
    key += v;
  } else {
    key.push_back('r');
    key.append(reinterpret_cast<const char *>(value.start), value.total);
  }
  *out = std::move(key);
  return true;
}

}  // namespace

// On false, out may still hold the keys of RDNs read before the bad one.
bool RdnKeys(const unsigned char *name, std::size_t len, std::vector<std::string> *out) {
  out->clear();
  decode::Element seq;
  if (!decode::ReadTagged(name, len, 0x30, &seq)) return false;
  const unsigned char *p = seq.contents;
  std::size_t left = seq.length;
  while (left != 0) {
    decode::Element rdn;
    if (!decode::ReadTagged(p, left, 0x31, &rdn)) return false;
    std::vector<std::string> avas;
    const unsigned char *q = rdn.contents;
    std::size_t in = rdn.length;
    while (in != 0) {
      decode::Element ava;
      if (!decode::ReadTagged(q, in, 0x30, &ava)) return false;
      std::string k;
      if (!AvaKey(ava, &k)) return false;
      avas.push_back(std::move(k));
      q += ava.total;
      in -= ava.total;
    }
    if (avas.empty()) return false;
    std::sort(avas.begin(), avas.end());
    std::string key;
    for (const std::string &a : avas) {
      // The length prefix keeps the join unambiguous: "ab" and "c" give 2:ab1:c, while "a" and
      // "bc" give 1:a2:bc.
      key += std::to_string(a.size());
      key.push_back(':');
      key += a;
    }
    out->push_back(std::move(key));
    p += rdn.total;
    left -= rdn.total;
  }
  return true;
}

std::string NameComparisonKey(const unsigned char *name, std::size_t len) {
  std::vector<std::string> rdns;
  if (!RdnKeys(name, len, &rdns)) return std::string();
  // A Name without RDNs yields just "N", distinct from the empty string of a malformed one.
  std::string key = "N";
  for (const std::string &r : rdns) {
    key += std::to_string(r.size());
    key.push_back(';');
    key += r;
  }
  return key;
}

}  // namespace krynt::constraints
