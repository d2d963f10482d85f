// Peer names: the host name, IP address or e-mail address an application
// expects, matched against the end entity's subject alternative names
// (never the subject's common name).
#pragma once

#include <string>
#include <vector>

#include "core/path/path_cert.h"

namespace krynt::path {

enum class PeerKind { kNone, kDNS, kIP, kEmail };

// A peer name as the request gives it, checked and normalised once.
struct PeerName {
  PeerKind kind = PeerKind::kNone;
  std::string value;  // DNS: lower case, no trailing dot; IP: 4 or 16 octets; e-mail: as given
};

// Checks the caller's text: a DNS name of ASCII letters, digits, hyphens and
// dots (A-labels for international names; labels of 1 to 63 characters, at
// most 253 in all, one trailing dot allowed); an IP address text; an e-mail
// address local@domain with a DNS domain. False when it is not of its form.
bool ParsePeerName(PeerKind kind, const char *text, PeerName *out);

// True when a subject alternative name of `sans` matches `peer`. Under
// `webpki` a wildcard directly above a public suffix never matches.
bool MatchPeerName(const PeerName &peer, const std::vector<AltName> &sans, bool webpki);

// One presented dNSName against one reference name (lower case, checked):
// exact (without regard to case), or "*.rest" whose "*" stands for exactly
// one label. The wildcard must be the whole leftmost label of a name of at
// least three labels; a malformed name (a 0 octet, a character outside
// letters, digits, hyphens and dots, an empty label) never matches.
bool MatchDNSName(const std::string &presented, const std::string &reference, bool webpki);

}  // namespace krynt::path
