// Distribution points and CRL scopes.
#include "core/crlcache/crl_scope.h"

#include <cstring>

#include "core/constraints/name_key.h"
#include "core/decode/crl_walk.h"
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "krynt_x509.h"

namespace krynt::crlcache {
namespace {

using decode::Element;
using decode::ReadElement;

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
// GeneralName's [4] is explicitly tagged because Name is a CHOICE, so the contents under this
// octet are a whole Name element with its own SEQUENCE header.
constexpr unsigned char kDirectoryName = 0xA4;

// A DER length.
void AppendLength(std::size_t n, std::vector<unsigned char> *out) {
  // Lengths below 128 fit the short form, a single octet with the high bit clear.
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
    return;
  }
  unsigned char octets[sizeof(std::size_t)];
  std::size_t count = 0;
  // The octets come out lowest first and are written back in reverse. For n = 300 (0x012C) the
  // array holds 2C 01 and count is 2, so the output is 82 01 2C.
  for (; n != 0; n >>= 8) octets[count++] = static_cast<unsigned char>(n);
  out->push_back(static_cast<unsigned char>(0x80 | count));
  while (count != 0) out->push_back(octets[--count]);
}

// A general name's comparison key: 'D' and the Name key for a directoryName,
// else its identifier octet and contents.
bool GeneralNameKey(const Element &g, std::string *out) {
  if (g.tag == kDirectoryName) {
    Element name;
    // The Name has to fill the directoryName exactly; octets left over after it make the whole
    // general name unreadable.
    if (!ReadElement(g.contents, g.length, &name) || name.tag != kSequence || name.total != g.length) return false;
    const std::string key = NameKeyOf(name.start, name.total);
    if (key.empty()) return false;
    *out = "D" + key;
    return true;
  }
  // The remaining kinds are compared octet for octet, so a difference in letter case in a URI or
  // DNS name gives a different key. The tag in front keeps equal text of two kinds apart: 82 61
  // and 86 61 do not match.
  out->assign(1, static_cast<char>(g.tag));
  out->append(reinterpret_cast<const char *>(g.contents), g.length);
  return true;
}

// The keys of a GeneralNames contents; `dns` (may be null) gets the Name
// keys of its directoryNames alone.
bool ReadGeneralNames(const unsigned char *p, std::size_t len, std::vector<std::string> *keys,
                      std::vector<std::string> *dns) {
  if (len == 0) return false;  // SIZE (1..MAX)
  while (len != 0) {
    Element g;
    if (!ReadElement(p, len, &g)) return false;
    std::string key;
    if (!GeneralNameKey(g, &key)) return false;
    // The 'D' prefix is stripped here, which makes these entries directly comparable with
    // NameKeyOf results. The copy has to be taken before the key is moved into `keys`.
    if (dns != nullptr && key[0] == 'D') dns->push_back(key.substr(1));
    keys->push_back(std::move(key));
    p += g.total;
    len -= g.total;
  }
  return true;
}

// The Name made of `base` (a whole Name element) with the RDN whose SET
// contents are `rdn` appended, as a directoryName key.
bool RelativeNameKey(const unsigned char *base, std::size_t base_len, const unsigned char *rdn, std::size_t rdn_len,
                     std::string *out) {
  Element name;
  // ReadPoint passes a null base when a cRLIssuer holds no directoryName; a relative name then
  // cannot be resolved and the read fails.
  if (base == nullptr || !ReadElement(base, base_len, &name) || name.tag != kSequence) return false;
  // The [1] tag stood in place of the SET tag, so the SET header is rebuilt around the bare RDN
  // contents. With 20 octets of base contents and an 11-octet RDN, the SET takes 13 octets and the
  // new SEQUENCE has length 33. Both lengths must be known before the outer header is written.
  std::vector<unsigned char> set{kSet};
  AppendLength(rdn_len, &set);
  set.insert(set.end(), rdn, rdn + rdn_len);
  std::vector<unsigned char> full{kSequence};
  AppendLength(name.length + set.size(), &full);
  full.insert(full.end(), name.contents, name.contents + name.length);
  full.insert(full.end(), set.begin(), set.end());
  const std::string key = NameKeyOf(full.data(), full.size());
  if (key.empty()) return false;
  *out = "D" + key;
  return true;
}

// ReasonFlags contents (unused-bits octet first) as the 16-bit form.
bool ReadReasons(const Element &bits, uint32_t *out) {
  // The element is implicitly tagged: its contents are the BIT STRING's.
  if (bits.length == 0 || bits.length > 3 || bits.contents[0] > 7) return false;
  // Contents 01 60 (one unused bit, flags 1 and 2 set) give 0x6000; a third octet 80 adds flag 8
  // as 0x0080. The mask drops flag 0 and whatever lies past flag 8. A lone unused-bits octet gives
  // 0, meaning no reason at all, which differs from an absent field.
  uint32_t v = 0;
  if (bits.length >= 2) v |= static_cast<uint32_t>(bits.contents[1]) << 8;
  if (bits.length == 3) v |= bits.contents[2];
  *out = v & kAllReasons;
  return true;
}

// A BOOLEAN field of the issuing distribution point: one contents octet.
bool ReadFlag(const Element &e, bool *out) {
  if (e.length != 1) return false;
  *out = e.contents[0] != 0;
  return true;
}

// DistributionPointName at `e` ([0] of a point): its names, a relative one
// resolved against `base` (a whole Name; may be null when it cannot be).
bool ReadPointName(const Element &e, const unsigned char *base, std::size_t base_len, std::vector<std::string> *out) {
  Element choice;
  // The outer [0] is explicit around a CHOICE, so exactly one inner element is expected: A0 for a
  // full name, A1 for a name relative to the CRL issuer.
  if (!ReadElement(e.contents, e.length, &choice) || choice.total != e.length) return false;
  if (choice.tag == 0xA0) return ReadGeneralNames(choice.contents, choice.length, out, nullptr);
  if (choice.tag == 0xA1) {
    std::string key;
    if (!RelativeNameKey(base, base_len, choice.contents, choice.length, &key)) return false;
    out->push_back(std::move(key));
    return true;
  }
  return false;
}

// Walks the decoded list and returns the first extension of the type; later duplicates are not
// looked at.
const extensionStruct *FindExtension(const extensionStruct *list, CX509::ExtensionType type) {
  for (const extensionStruct *e = list; e != nullptr; e = e->next) {
    if (CX509::getExtensionType(e->extnID.data, e->extnID.length) == type) return e;
  }
  return nullptr;
}

// Collects the three optional fields first and interprets them afterwards, because a relative name
// in the first field may depend on the cRLIssuer in the last one. Fields that are absent leave the
// defaults of `out`, so a point without reasons keeps kAllReasons.
bool ReadPoint(const Element &dp, const CX509 &cert, CertDistributionPoint *out) {
  const unsigned char *p = dp.contents;
  std::size_t len = dp.length;
  Element name{}, reasons{}, issuer{};
  bool have_name = false, have_reasons = false, have_issuer = false;
  while (len != 0) {
    Element f;
    if (!ReadElement(p, len, &f)) return false;
    // Each branch refuses its field once that field or a later one has been seen. This enforces
    // DER order, rejects repeats, and sends unknown tags to the failing branch.
    if (f.tag == 0xA0 && !have_name && !have_reasons && !have_issuer) {
      name = f;
      have_name = true;
    } else if (f.tag == 0x81 && !have_reasons && !have_issuer) {
      reasons = f;
      have_reasons = true;
    } else if (f.tag == 0xA2 && !have_issuer) {
      issuer = f;
      have_issuer = true;
    } else {
      return false;
    }
    p += f.total;
    len -= f.total;
  }
  if (have_issuer) {
    out->has_crl_issuer = true;
    if (!ReadGeneralNames(issuer.contents, issuer.length, &out->crl_issuers, &out->crl_issuer_dns)) return false;
  }
  if (have_reasons && !ReadReasons(reasons, &out->reasons)) return false;
  if (have_name) {
    out->has_name = true;
    // A relative name is relative to the point's CRL issuer: its cRLIssuer's
    // directoryName when it has one, else the certificate's issuer.
    const unsigned char *base = cert.GetASN1IssuerName();
    std::size_t base_len = cert.GetASN1IssuerNameLen();
    if (have_issuer) {
      // With a cRLIssuer present the certificate's issuer is no longer a valid base, so it is
      // cleared before the search. The first directoryName found ends the loop. If there is none,
      // a full name still reads, but a relative one fails.
      base = nullptr;
      base_len = 0;
      const unsigned char *q = issuer.contents;
      std::size_t left = issuer.length;
      while (left != 0 && base == nullptr) {
        Element g;
        if (!ReadElement(q, left, &g)) return false;
        if (g.tag == kDirectoryName) {
          base = g.contents;
          base_len = g.length;
        }
        q += g.total;
        left -= g.total;
      }
    }
    if (!ReadPointName(name, base, base_len, &out->names)) return false;
  }
  // RFC 5280 4.2.1.13: a point has a name or a cRLIssuer.
  return have_name || have_issuer;
}

// True when the lists share one key; an empty list on either side matches nothing.
bool Intersect(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  for (const std::string &x : a) {
    for (const std::string &y : b) {
      if (x == y) return true;
    }
  }
  return false;
}

}  // namespace

std::string NameKeyOf(const unsigned char *name, std::size_t len) {
  return constraints::NameComparisonKey(name, len);
}

bool CRLNumberOf(const CX509 &crl, bool base, const unsigned char **out, uint32_t *out_len) {
  *out = nullptr;
  *out_len = 0;
  const int32_t rc = base ? crl.DeltaCRLIndicatorInfo(out_len, out) : crl.CRLNumberInfo(out_len, out);
  // A successful call with empty contents counts as having no number, so callers that get true can
  // rely on at least one octet.
  return rc == 0 && *out != nullptr && *out_len != 0;
}

int CompareCRLNumbers(const unsigned char *a, uint32_t a_len, const unsigned char *b, uint32_t b_len) {
  while (a_len > 1 && a[0] == 0) ++a, --a_len;
  while (b_len > 1 && b[0] == 0) ++b, --b_len;
  // Leading zero octets are gone by now, so the longer number is the larger: 00 FF (255) shrinks
  // to one octet and sorts below 01 00 (256). At equal length the octets are big-endian, which
  // makes memcmp order the numeric order.
  if (a_len != b_len) return a_len < b_len ? -1 : 1;
  return std::memcmp(a, b, a_len);
}

// Example: for a complete CRL numbered 12, a delta with base 10 and number 15 passes both number
// tests, base 13 fails the first, and number 11 fails the second. A complete CRL without a number,
// or a delta without a base, gives false.
bool DeltaAppliesTo(const CX509 &delta, const CX509 &complete) {
  const unsigned char *number = nullptr, *base = nullptr, *own = nullptr;
  uint32_t number_len = 0, base_len = 0, own_len = 0;
  if (!CRLNumberOf(complete, false, &number, &number_len) || !CRLNumberOf(delta, true, &base, &base_len)) return false;
  if (CompareCRLNumbers(base, base_len, number, number_len) > 0) return false;  // a newer base than this CRL
  // A delta without a cRLNumber of its own is not refused here; the test applies when the number
  // can be read.
  if (CRLNumberOf(delta, false, &own, &own_len) && CompareCRLNumbers(own, own_len, number, number_len) < 0)
    return false;
  IssuingScope delta_scope, complete_scope;
  // Both extensions must decode even when their octets are equal, so two identical malformed
  // scopes do not match.
  if (!ReadIssuingScope(delta, &delta_scope) || !ReadIssuingScope(complete, &complete_scope) ||
      delta_scope.raw != complete_scope.raw)
    return false;
  const std::string delta_issuer = NameKeyOf(delta.GetASN1CRLIssuerName(), delta.GetASN1CRLIssuerNameLen());
  // An unreadable name gives an empty key, and two of those would compare equal, so emptiness is
  // ruled out before the comparison.
  return !delta_issuer.empty() &&
         delta_issuer == NameKeyOf(complete.GetASN1CRLIssuerName(), complete.GetASN1CRLIssuerNameLen());
}

bool ReadCertDistributionPoints(const CX509 &cert, bool freshest, std::vector<CertDistributionPoint> *out) {
  out->clear();
  const extensionStruct *ext = FindExtension(
      cert.GetExtensionRecords(), freshest ? CX509::kExtFreshestCRL : CX509::kExtCRLDistributionPoints);
  if (ext == nullptr) {
    // A missing freshestCRL means there are no delta points, which is a success with an empty
    // list, unlike the assumed default point below.
    if (freshest) return true;
    out->emplace_back();  // no name, every reason, the certificate's issuer
    return true;
  }
  Element seq;
  if (!ReadElement(ext->extnValue.data, ext->extnValue.length, &seq) || seq.tag != kSequence ||
      seq.total != ext->extnValue.length || seq.length == 0)
    return false;
  const unsigned char *p = seq.contents;
  std::size_t len = seq.length;
  while (len != 0) {
    Element dp;
    if (!ReadElement(p, len, &dp) || dp.tag != kSequence) return false;
    CertDistributionPoint point;
    if (!ReadPoint(dp, cert, &point)) return false;
    // Points are added as they are read, so after a later failure `out` may hold some of them; the
    // contents count only when the result is true.
    out->push_back(std::move(point));
    p += dp.total;
    len -= dp.total;
  }
  return true;
}

bool ReadIssuingScope(const CX509 &crl, IssuingScope *out) {
  *out = IssuingScope{};
  const extensionStruct *ext = FindExtension(crl.GetCRLExtensionRecords(), CX509::kExtIssuingDistributionPoint);
  if (ext == nullptr) return true;
  // `present` and `raw` are set before decoding, so they are filled in even when the function then
  // returns false.
  out->present = true;
  out->raw.assign(reinterpret_cast<const char *>(ext->extnValue.data), ext->extnValue.length);
  Element seq;
  if (!ReadElement(ext->extnValue.data, ext->extnValue.length, &seq) || seq.tag != kSequence ||
      seq.total != ext->extnValue.length)
    return false;
  const unsigned char *p = seq.contents;
  std::size_t len = seq.length;
  int last = -1;  // fields in order, each at most once
  while (len != 0) {
    Element f;
    if (!ReadElement(p, len, &f)) return false;
    const int number = f.tag & 0x1F;
    // The tag must be context-specific and its number above the previous one: [1] then [3] passes,
    // while [3] then [1], or [1] twice, fails.
    if ((f.tag & 0xC0) != 0x80 || number <= last || number > 5) return false;
    last = number;
    bool ok = true;
    switch (number) {
      case 0:
        if (f.tag != 0xA0) return false;
        out->has_name = true;
        // A relative name in a CRL is resolved against that CRL's own issuer, which makes its key
        // comparable with the resolved names of a certificate's points.
        ok = ReadPointName(f, crl.GetASN1CRLIssuerName(), crl.GetASN1CRLIssuerNameLen(), &out->names);
        break;
      case 1: ok = f.tag == 0x81 && ReadFlag(f, &out->only_user_certs); break;
      case 2: ok = f.tag == 0x82 && ReadFlag(f, &out->only_ca_certs); break;
      case 3: ok = f.tag == 0x83 && ReadReasons(f, &out->reasons); break;
      case 4: ok = f.tag == 0x84 && ReadFlag(f, &out->indirect); break;
      case 5: ok = f.tag == 0x85 && ReadFlag(f, &out->only_attribute_certs); break;
    }
    if (!ok) return false;
    p += f.total;
    len -= f.total;
  }
  return true;
}

// There are three outcomes: false with `out` untouched when the extension is absent, true with the
// names found, and true with an empty list when the extension is there but does not read. The last
// lets a caller tell an unknown issuer from an unstated one.
bool ReadCertificateIssuer(const unsigned char *run, std::size_t len, std::vector<std::string> *out) {
  decode::ExtensionParts parts;
  if (run == nullptr || len == 0 || !decode::FindExtension(run, len, CX509::kExtCertificateIssuer, &parts))
    return false;
  out->clear();
  Element seq;
  if (!ReadElement(parts.extnValue.data, parts.extnValue.length, &seq) || seq.tag != kSequence) return true;
  std::vector<std::string> keys;
  if (!ReadGeneralNames(seq.contents, seq.length, &keys, out)) out->clear();
  return true;
}

bool ScopeNamesPoint(const CertDistributionPoint &point, const IssuingScope &scope, const std::string &cert_issuer_key) {
  if (!scope.has_name) return true;
  if (point.has_name) return Intersect(scope.names, point.names);
  if (point.has_crl_issuer) return Intersect(scope.names, point.crl_issuers);
  // With neither a name nor a cRLIssuer in the point, the certificate's issuer stands in. It needs
  // the 'D' prefix because scope names carry it, while `cert_issuer_key` is a bare Name key.
  return Intersect(scope.names, {"D" + cert_issuer_key});
}

std::vector<unicode> RelativePointText(const unicode *issuer, const unicode *relative) {
  std::vector<unicode> out;
  if (issuer != nullptr) out.assign(issuer, issuer + SEC_unilen(issuer));
  if (relative != nullptr) {
    // The separator goes in only after a non-empty issuer text: "a" and "b" give "a.b", and a null
    // issuer gives "b".
    if (!out.empty()) out.push_back('.');
    out.insert(out.end(), relative, relative + SEC_unilen(relative));
  }
  out.push_back(0);
  return out;
}

bool ScopeNamesFetchedPoint(CX509 &cert, const CX509 &crl, const unicode *point_text) {
  IssuingScope scope;
  if (!ReadIssuingScope(crl, &scope)) return false;
  if (!scope.present || !scope.has_name) return true;
  std::vector<CertDistributionPoint> points;
  if (!ReadCertDistributionPoints(cert, false, &points)) return false;
  uint32_t count = 0;
  // Index i below addresses both the decoder's list and `points`, so differing counts mean the two
  // cannot be paired and the text cannot be tied to a point. The CRL is then accepted, as for an
  // entry with no matching point.
  if (point_text == nullptr || cert.CRLDistributionPointsInfo(&count) != 0 || count != points.size()) return true;
  const std::string issuer_key = NameKeyOf(cert.GetASN1IssuerName(), cert.GetASN1IssuerNameLen());
  // Records that some point had the text, which separates a mismatch from a text unknown to the
  // certificate.
  bool named = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t flags = 0, reasons = 0, full = 0, issuers = 0;
    const unicode *relative = nullptr;
    // This call comes before the name loop for the same i: DistributionPointName is given j alone,
    // not the point it belongs to.
    if (cert.CRLDistributionPoint(i, &flags, &relative, &reasons, &full, &issuers) != 0) continue;
    // The text is built from the certificate's issuer name, so it fits a relative point without
    // the cRLIssuer flag.
    if (relative != nullptr && (flags & KRYN_DP_CRL_ISSUER) == 0) {
      const std::vector<unicode> text = RelativePointText(cert.GetIssuerName(), relative);
      if (SEC_uniicmp(text.data(), point_text) == 0) {
        named = true;
        if (ScopeNamesPoint(points[i], scope, issuer_key)) return true;
      }
    }
    for (uint32_t j = 0; j < full; ++j) {
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const unicode *text = nullptr;
      if (cert.DistributionPointName(j, &type, &raw, &raw_len, &text) != 0 || text == nullptr ||
          SEC_uniicmp(text, point_text) != 0)
        continue;
      named = true;
      if (ScopeNamesPoint(points[i], scope, issuer_key)) return true;
    }
  }
  // Getting here with `named` set means each point with this text was refused by the scope.
  // Several points can share a text, which is why a single refusal above does not end the search.
  return !named;
}

bool ScopeCovers(const CertDistributionPoint &point, const IssuingScope &scope, const std::string &crl_issuer_key,
                 const std::string &cert_issuer_key, bool is_ca) {
  // (b)(1): the CRL issuer is the point's cRLIssuer, on an indirect CRL, or
  // else the certificate's issuer.
  if (point.has_crl_issuer) {
    // One matching directoryName among the cRLIssuer names is enough. `indirect` is false for a
    // CRL without an issuing distribution point, so such a CRL cannot serve a point that names a
    // cRLIssuer.
    bool named = false;
    for (const std::string &k : point.crl_issuer_dns) named = named || k == crl_issuer_key;
    if (!named || !scope.indirect) return false;
  } else if (crl_issuer_key != cert_issuer_key) {
    return false;
  }
  if (!scope.present) return true;
  if (!ScopeNamesPoint(point, scope, cert_issuer_key)) return false;
  // (b)(2)(ii) to (iv).
  if (scope.only_user_certs && is_ca) return false;
  if (scope.only_ca_certs && !is_ca) return false;
  // Neither end entity nor CA certificates are covered by a CRL limited to attribute certificates.
  // Reason limits are not tested here; InterimReasons computes them.
  if (scope.only_attribute_certs) return false;
  return true;
}

}  // namespace krynt::crlcache
