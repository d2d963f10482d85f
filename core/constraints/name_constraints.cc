/*
 * Collects the names and the name constraints of certificates and judges the names against the
 * constraints gathered so far. ReadCertNames fills a CertNames from a certificate; a caller with
 * its own extension walk can use TakeNameExtension and TakeNames instead. NameConstraintState::Add
 * parses the constraints of one CA into the state, and Check passes the names of a certificate
 * through CheckOne and Matches to the matcher for their form. Check sees only what was added
 * before it, so a CA has to be added before the certificates it constrains are checked.
 */
#include "core/constraints/name_constraints.h"

#include <cstring>
#include <string_view>

#include "core/constraints/name_key.h"
#include "core/decode/cx509.h"
#include "core/decode/der.h"

namespace krynt::constraints {
namespace {

// These are the tag numbers of the GeneralName choices, which is why Add can compare them with the
// low bits of a base tag and Check with the type of an alternative name.
constexpr unsigned char kRfc822 = 1, kDns = 2, kDirectory = 4, kUri = 6, kIp = 7;

// Both OIDs are whole DER elements, tag and length included, because IsOid compares from the start
// of the element.
constexpr unsigned char kOidEmail[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};
constexpr unsigned char kOidCommonName[] = {0x06, 0x03, 0x55, 0x04, 0x03};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `a` and `b` equal without regard to ASCII case (no copies: these run for
// every name of every certificate under a constraint).
bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The size test comes first: without it the subtraction would wrap around for a tail longer than
// s.
bool EndsWithFolded(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && SameFolded(s.substr(s.size() - tail.size()), tail);
}

// dNSName: the constraint and every name under it; a leading period only
// names under it.
bool DnsMatch(std::string_view c, std::string_view n) {
  if (c.empty()) return true;
  if (c[0] == '.') return n.size() > c.size() && EndsWithFolded(n, c);
  return SameFolded(n, c) || (n.size() > c.size() && n[n.size() - c.size() - 1] == '.' && EndsWithFolded(n, c));
}

// A host of a URI or mailbox: that host exactly, or with a leading period
// any host under the domain.
bool HostMatch(std::string_view c, std::string_view h) {
  if (c.empty()) return true;
  if (c[0] == '.') return h.size() > c.size() && EndsWithFolded(h, c);
  // Unlike in DnsMatch, a constraint without a leading period does not cover the hosts below it.
  return SameFolded(h, c);
}

// rfc822Name: a whole mailbox (local part exact), a host, or a domain.
bool MailMatch(const std::string &constraint, const std::string &mailbox) {
  const std::size_t at = mailbox.rfind('@');
  if (at == std::string::npos || at == 0) return false;
  const std::string local = mailbox.substr(0, at), host = mailbox.substr(at + 1);
  const std::size_t cat = constraint.rfind('@');
  if (cat != std::string::npos) {
    // Only the host is folded: local parts that differ in case are different mailboxes.
    return constraint.substr(0, cat) == local && SameFolded(std::string_view(constraint).substr(cat + 1), host);
  }
  return HostMatch(constraint, host);
}

// The host of a URI with an authority part; empty when it has none.
std::string UriHost(const std::string &uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return std::string();
  std::string authority = uri.substr(scheme + 3);
  // The path, query and fragment go first, so an "@" or ":" inside them cannot be taken for the
  // end of the user part or the start of the port.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') return std::string();  // an IP literal is no host name
  return authority.substr(0, authority.find(':'));
}

bool IpMatch(const std::string &constraint, const std::string &address) {
  // The constraint is the address followed by a mask of the same size: 8 bytes for IPv4, 32 for
  // IPv6. The size test also keeps an IPv4 constraint from matching an IPv6 address.
  if (constraint.size() != 2 * address.size()) return false;
  const std::size_t n = address.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto mask = static_cast<unsigned char>(constraint[n + i]);
    // Bits outside the mask are ignored on both sides. With mask byte 0xF0 and constraint byte
    // 0x10, address byte 0x1F matches (both give 0x10) and 0x20 does not.
    if ((static_cast<unsigned char>(address[i]) & mask) != (static_cast<unsigned char>(constraint[i]) & mask))
      return false;
  }
  return true;
}

// An address and a mask of contiguous leading ones, for IPv4 or IPv6.
bool IpConstraintWellFormed(const std::string &v) {
  if (v.size() != 8 && v.size() != 32) return false;
  bool zero_seen = false;
  for (std::size_t i = v.size() / 2; i < v.size(); ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool one = (static_cast<unsigned char>(v[i]) >> bit & 1) != 0;
      // zero_seen carries over from byte to byte: F0 00 00 00 passes, F0 80 00 00 fails at the top
      // bit of its second byte.
      if (one && zero_seen) return false;
      if (!one) zero_seen = true;
    }
  }
  return true;
}

// RDNs are compared in order from the front of the name, so a subtree covers its own name and
// longer names that begin with it. An empty prefix covers every name.
bool RdnPrefix(const std::vector<std::string> &prefix, const std::vector<std::string> &name) {
  if (prefix.size() > name.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (prefix[i] != name[i]) return false;
  return true;
}

// Calls `visit(type OID element, value element)` for every attribute of a Name.
template <typename Visit>
void ForEachAttribute(const std::string &name, Visit visit) {
  // The elements given to `visit` point into the buffer of `name`, so they must not outlive it.
  // The walk ends quietly at the first RDN or attribute it cannot read; attributes already visited
  // stay visited.
  decode::Element seq;
  const auto *p = reinterpret_cast<const unsigned char *>(name.data());
  if (!decode::ReadTagged(p, name.size(), 0x30, &seq)) return;
  const unsigned char *r = seq.contents;
  std::size_t left = seq.length;
  decode::Element rdn;
  while (left != 0 && decode::ReadTagged(r, left, 0x31, &rdn)) {
    const unsigned char *a = rdn.contents;
    std::size_t in = rdn.length;
    decode::Element ava, type, value;
    while (in != 0 && decode::ReadTagged(a, in, 0x30, &ava)) {
      if (decode::ReadTagged(ava.contents, ava.length, 0x06, &type) &&
          decode::ReadElement(ava.contents + type.total, ava.length - type.total, &value)) {
        visit(type, value);
      }
      a += ava.total;
      in -= ava.total;
    }
    r += rdn.total;
    left -= rdn.total;
  }
}

bool IsOid(const decode::Element &e, const unsigned char *oid, std::size_t n) {
  return e.total == n && std::memcmp(e.start, oid, n) == 0;
}

// A common name that reads as a host name: labels of letters, digits and
// hyphens (a leading "*." allowed), at least two of them.
bool LooksLikeHostName(const std::string &s) {
  if (s.empty() || s.find('.') == std::string::npos) return false;
  std::size_t start = s.rfind("*.", 0) == 0 ? 2 : 0;
  for (std::size_t i = start; i < s.size(); ++i) {
    const char c = s[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return s.back() != '.' || s.size() > 1;
}

}  // namespace

void TakeNameExtension(int type, const unsigned char *encoding, uint32_t length, CertNames *out) {
  // The first name constraints extension counts; later ones are ignored.
  if (type != CX509::kExtNameConstraints || out->has_constraints) return;
  // Extension ::= SEQUENCE { extnID, critical DEFAULT FALSE, extnValue OCTET STRING }: the last element.
  decode::Element ext, e;
  if (!decode::ReadTagged(encoding, length, 0x30, &ext)) return;
  const unsigned char *p = ext.contents;
  std::size_t left = ext.length;
  // Set before the value is found, so that a certificate whose extension has no usable value still
  // goes through the parse in Add instead of passing for one without constraints.
  out->has_constraints = true;
  while (left != 0 && decode::ReadElement(p, left, &e)) {
    // An octet string counts only if it ends the extension exactly; the OID and the critical flag
    // before it are stepped over.
    if (e.tag == 0x04 && e.total == left) out->constraints.assign(reinterpret_cast<const char *>(e.contents), e.length);
    p += e.total;
    left -= e.total;
  }
}

void TakeNames(const CX509 &x, CertNames *out) {
  out->subject.assign(reinterpret_cast<const char *>(x.GetASN1SubjectName()), x.GetASN1SubjectNameLen());
  for (const generalNameStruct *g = x.GetSubjectAltNames(); g != nullptr; g = g->next) {
    // Types above 8 are no GeneralName choice, and a null pointer with a length has no bytes to
    // copy.
    if (g->type > 8 || (g->raw == nullptr && g->rawLength != 0)) continue;
    out->alt.push_back(CertNames::Alt{g->type, std::string(reinterpret_cast<const char *>(g->raw), g->rawLength)});
  }
}

CertNames ReadCertNames(CX509 &x) {
  CertNames out;
  const unsigned char *encoding = nullptr;
  uint32_t length = 0;
  for (CX509::ExtensionType t = x.GetFirstExtension(nullptr, nullptr, &length, &encoding); t != CX509::kExtNone;
       t = x.GetNextExtension(nullptr, nullptr, &length, &encoding)) {
    TakeNameExtension(t, encoding, length, &out);
  }
  // The walk has left the alternative names of the subject in place.
  TakeNames(x, &out);
  return out;
}

// Everything is parsed into local lists and moved into the state only at the end, so a false
// return leaves the state as it was. A CA without the extension adds nothing and succeeds.
bool NameConstraintState::Add(const CertNames &ca) {
  if (!ca.has_constraints) return true;
  std::vector<Subtree> permitted, excluded;
  std::vector<unsigned char> forms;
  decode::Element seq;
  const auto *p = reinterpret_cast<const unsigned char *>(ca.constraints.data());
  // The sequence must fill the value: trailing bytes make the extension malformed.
  if (!decode::ReadTagged(p, ca.constraints.size(), 0x30, &seq) || seq.total != ca.constraints.size()) return false;
  const unsigned char *q = seq.contents;
  std::size_t left = seq.length;
  unsigned char last_tag = 0;
  while (left != 0) {
    decode::Element list;
    // 0xA0 is the permitted list and 0xA1 the excluded one. Requiring rising tags lets each appear
    // once at most, permitted first; an empty list is refused.
    if (!decode::ReadElement(q, left, &list) || (list.tag != 0xA0 && list.tag != 0xA1) || list.tag <= last_tag ||
        list.length == 0)
      return false;
    last_tag = list.tag;
    std::vector<Subtree> &into = list.tag == 0xA0 ? permitted : excluded;
    const unsigned char *r = list.contents;
    std::size_t in = list.length;
    while (in != 0) {
      decode::Element subtree, base;
      if (!decode::ReadTagged(r, in, 0x30, &subtree)) return false;
      if (!decode::ReadElement(subtree.contents, subtree.length, &base)) return false;
      // minimum is 0 (so never written) and maximum absent.
      if (base.total != subtree.length) return false;
      Subtree s;
      // The low five bits of the tag give the form, 0x20 marks a constructed value and the top
      // bits must say context-specific: 0x82 is a primitive dNSName, 0xA4 a constructed
      // directoryName.
      s.type = static_cast<unsigned char>(base.tag & 0x1F);
      const bool constructed = (base.tag & 0x20) != 0;
      if ((base.tag & 0xC0) != 0x80 || s.type > 8) return false;
      s.value.assign(reinterpret_cast<const char *>(base.contents), base.length);
      switch (s.type) {
        case kRfc822:
        case kDns:
        case kUri:
          if (constructed) return false;
          break;
        case kIp:
          if (constructed || !IpConstraintWellFormed(s.value)) return false;
          break;
        case kDirectory:
          // A directoryName wraps a complete Name, so the contents of the base are what RdnKeys
          // reads. The keys are made once here and compared for every name later.
          if (!constructed || !RdnKeys(base.contents, base.length, &s.rdns)) return false;
          break;
        default:
          // Other forms are kept without a look at their value; Check reports names of such a form
          // as uncheckable.
          break;
      }
      forms.push_back(s.type);
      into.push_back(std::move(s));
      r += subtree.total;
      in -= subtree.total;
    }
    q += list.total;
    left -= list.total;
  }
  for (unsigned char f : forms) forms_ |= 1u << f;
  // Each CA keeps its own permitted set, because a name has to satisfy every CA that constrains
  // its form. Merged into one list, a lower CA could widen what a higher one permits. Exclusions
  // only add up, so a flat list is enough for them.
  if (!permitted.empty()) permitted_.push_back(std::move(permitted));
  for (Subtree &s : excluded) excluded_.push_back(std::move(s));
  return true;
}

bool NameConstraintState::Matches(const Subtree &s, unsigned char type, const std::string &value,
                                  const std::vector<std::string> *rdns) {
  if (s.type != type) return false;
  switch (type) {
    case kDns: return DnsMatch(s.value, value);
    case kRfc822: return MailMatch(s.value, value);
    case kUri: {
      const std::string host = UriHost(value);
      // A URI without a host matches no subtree, not even one with an empty constraint.
      return !host.empty() && HostMatch(s.value, host);
    }
    case kIp: return IpMatch(s.value, value);
    case kDirectory: return rdns != nullptr && RdnPrefix(s.rdns, *rdns);
    default: return false;
  }
}

NameVerdict NameConstraintState::CheckOne(unsigned char type, const std::string &value,
                                          const std::vector<std::string> *rdns) const {
  if (!Constrains(type)) return NameVerdict::kOk;
  // Exclusions are tested first, since a permitted match cannot undo them.
  for (const Subtree &s : excluded_)
    if (Matches(s, type, value, rdns)) return NameVerdict::kViolated;
  for (const std::vector<Subtree> &set : permitted_) {
    bool constrained = false, matched = false;
    for (const Subtree &s : set) {
      if (s.type != type) continue;
      constrained = true;
      if (Matches(s, type, value, rdns)) {
        matched = true;
        break;
      }
    }
    // A set without a subtree of this form says nothing about it. If one CA permits "example.com"
    // and the next "a.example.com", the name "b.example.com" matches the first set and fails on
    // the second.
    if (constrained && !matched) return NameVerdict::kViolated;
  }
  return NameVerdict::kOk;
}

NameVerdict NameConstraintState::Check(const CertNames &cert, bool cn_as_dns) const {
  if (empty()) return NameVerdict::kOk;
  NameVerdict verdict = NameVerdict::kOk;
  const auto note = [&](NameVerdict v) {
    // The worst result wins: a violation is never replaced, and uncheckable replaces only ok, so
    // the order in which names are visited does not matter.
    if (v == NameVerdict::kViolated || (v == NameVerdict::kUncheckable && verdict == NameVerdict::kOk)) verdict = v;
  };
  // Only the forms some subtree constrains are read (the subject's keys,
  // its attributes).
  if (Constrains(kDirectory)) {
    std::vector<std::string> rdns;
    const auto *subject = reinterpret_cast<const unsigned char *>(cert.subject.data());
    // A certificate with an empty subject has no directory name to judge here, so a permitted
    // directory subtree does not refuse it.
    if (RdnKeys(subject, cert.subject.size(), &rdns) && !rdns.empty()) note(CheckOne(kDirectory, cert.subject, &rdns));
  }
  bool has_dns = false;
  // One dNSName is enough to keep the common name from being read as a host name, even with
  // cn_as_dns set.
  for (const CertNames::Alt &a : cert.alt) has_dns = has_dns || a.type == kDns;
  if (Constrains(kRfc822) || (cn_as_dns && !has_dns && Constrains(kDns))) {
    ForEachAttribute(cert.subject, [&](const decode::Element &type, const decode::Element &value) {
      const std::string text(reinterpret_cast<const char *>(value.contents), value.length);
      // An email attribute in the subject is held to the same subtrees as an rfc822Name
      // alternative.
      if (IsOid(type, kOidEmail, sizeof kOidEmail)) note(CheckOne(kRfc822, text, nullptr));
      if (cn_as_dns && !has_dns && IsOid(type, kOidCommonName, sizeof kOidCommonName) && LooksLikeHostName(text)) {
        note(CheckOne(kDns, text, nullptr));
      }
    });
  }
  for (const CertNames::Alt &a : cert.alt) {
    switch (a.type) {
      case kRfc822:
      case kDns:
      case kUri:
      case kIp: note(CheckOne(a.type, a.value, nullptr)); break;
      case kDirectory: {
        std::vector<std::string> alt_rdns;
        const auto *n = reinterpret_cast<const unsigned char *>(a.value.data());
        if (RdnKeys(n, a.value.size(), &alt_rdns)) {
          note(CheckOne(kDirectory, a.value, &alt_rdns));
        } else {
          // An alternative directory name whose RDNs cannot be read cannot be shown to lie inside
          // or outside a subtree, so it counts as a violation.
          note(NameVerdict::kViolated);
        }
        break;
      }
      default:
        // A form this code cannot check: a failure only when it is constrained.
        if (Constrains(a.type)) note(NameVerdict::kUncheckable);
        break;
    }
  }
  return verdict;
}

}  // namespace krynt::constraints
