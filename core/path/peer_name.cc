// Peer name checks and matching.
#include "core/path/peer_name.h"

#include <cstring>

#include "core/path/ip_text.h"
#include "core/path/public_suffix.h"

namespace krynt::path {
namespace {

// Both limits apply after a trailing dot has been removed, so a text of 254 characters ending in a
// dot can still pass.
constexpr std::size_t kMaxDNSName = 253;
constexpr std::size_t kMaxLabel = 63;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLDH(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A DNS name of letter-digit-hyphen labels (RFC 1034 3.5 preferred syntax,
// with leading digits as RFC 1123 2.1 allows); lower-cased into `out`. A
// single trailing dot is dropped. Labels may not start or end with a hyphen.
bool CheckDNSName(const std::string &name, std::string *out) {
  std::string n = name;
  if (!n.empty() && n.back() == '.') n.pop_back();
  if (n.empty() || n.size() > kMaxDNSName) return false;
  std::size_t label = 0;
  // Runs one step past the last character so that the final label is checked like the others. For
  // "a.bc" the checks happen at i = 1 with label 1 and at i = 4 with label 2, where n[i - label]
  // is 'b'.
  for (std::size_t i = 0; i <= n.size(); ++i) {
    if (i == n.size() || n[i] == '.') {
      // Must precede the hyphen test: a label of at least one character guarantees that n[i - 1]
      // exists, which ".com" would otherwise break at i = 0.
      if (label == 0 || label > kMaxLabel) return false;
      if (n[i - 1] == '-' || n[i - label] == '-') return false;
      label = 0;
      continue;
    }
    if (!IsLDH(n[i])) return false;
    ++label;
  }
  // `out` is written only once the whole name has passed.
  out->clear();
  for (char c : n) out->push_back(Lower(c));
  return true;
}

// Counts dots plus one, which is right only for a name CheckDNSName has accepted.
std::size_t CountLabels(const std::string &n) {
  std::size_t labels = 1;
  for (char c : n) labels += c == '.' ? 1 : 0;
  return labels;
}

bool MatchEmail(const std::string &presented, const std::string &reference) {
  const std::size_t at_p = presented.find('@');
  const std::size_t at_r = reference.rfind('@');
  if (at_p == std::string::npos || presented.find('@', at_p + 1) != std::string::npos) return false;
  if (presented.find('\0') != std::string::npos) return false;
  // The local part exactly (RFC 5280 4.2.1.6 leaves its case to the host).
  if (presented.compare(0, at_p, reference, 0, at_r) != 0 || at_p != at_r) return false;
  std::string domain_p, domain_r;
  if (!CheckDNSName(presented.substr(at_p + 1), &domain_p)) return false;
  if (!CheckDNSName(reference.substr(at_r + 1), &domain_r)) return false;
  return domain_p == domain_r;
}

}  // namespace

bool ParsePeerName(PeerKind kind, const char *text, PeerName *out) {
  out->kind = kind;
  out->value.clear();
  // Comes before the null test, so a request without a peer name may pass a null text.
  if (kind == PeerKind::kNone) return true;
  if (text == nullptr) return false;
  const std::string t(text);
  switch (kind) {
    case PeerKind::kDNS: return CheckDNSName(t, &out->value);
    case PeerKind::kIP: return ParseIPText(text, &out->value);
    case PeerKind::kEmail: {
      const std::size_t at = t.rfind('@');
      if (at == std::string::npos || at == 0 || t.find('@') != at) return false;
      // Limits the whole address, local part included, to visible ASCII without spaces.
      for (char c : t) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
      }
      std::string domain;
      if (!CheckDNSName(t.substr(at + 1), &domain)) return false;
      // Kept as given because the local part is compared exactly; MatchEmail folds the domain
      // itself.
      out->value = t;
      return true;
    }
    case PeerKind::kNone: break;
  }
  return true;
}

bool MatchDNSName(const std::string &presented, const std::string &reference, bool webpki) {
  if (presented.find('\0') != std::string::npos) return false;
  // Only a leading "*." takes the wildcard path. A '*' anywhere else, as in "w*.example.com",
  // reaches CheckDNSName, which refuses the character.
  if (presented.rfind("*.", 0) != 0) {
    std::string p;
    return CheckDNSName(presented, &p) && p == reference;
  }
  // A wildcard: "*" then a well-formed name of at least two labels.
  std::string rest;
  if (!CheckDNSName(presented.substr(2), &rest)) return false;
  if (CountLabels(rest) < 2) return false;
  // A wildcard directly above a public suffix would cover a whole registry.
  if (webpki && IsPublicSuffix(rest)) return false;
  const std::size_t dot = reference.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  return reference.compare(dot + 1, std::string::npos, rest) == 0;
}

bool MatchPeerName(const PeerName &peer, const std::vector<AltName> &sans, bool webpki) {
  for (const AltName &san : sans) {
    switch (peer.kind) {
      case PeerKind::kDNS:
        if (san.type == 2 && MatchDNSName(san.value, peer.value, webpki)) return true;
        break;
      case PeerKind::kIP:
        // Octets are compared as they are, so a 4-octet address never equals a 16-octet one.
        if (san.type == 7 && san.value == peer.value) return true;
        break;
      case PeerKind::kEmail:
        if (san.type == 1 && MatchEmail(san.value, peer.value)) return true;
        break;
      case PeerKind::kNone: return true;
    }
  }
  // Reached when no entry matched or the list is empty; without a peer name to check, that still
  // succeeds.
  return peer.kind == PeerKind::kNone;
}

}  // namespace krynt::path
