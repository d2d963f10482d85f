// The scope of a CRL and the distribution points of a certificate, read
// from their DER, and the comparison of the two (RFC 5280 5.2.5, 4.2.1.13,
// 6.3.3(b) and (d)).
//
// Names are kept as comparison keys: a directoryName as the RFC 5280 7.1 key
// of its Name (core/constraints/name_key.h), any other general name as its
// tag and contents octets. A relative name (nameRelativeToCRLIssuer) is
// turned into the full Name it stands for: the CRL issuer's name for an
// issuing distribution point, the point's cRLIssuer (or else the
// certificate's issuer) for a certificate's point, with the RDN appended.
//
// Not decided here: the CRL's signature, signer, freshness and critical
// extensions; which CRL a caller looks at first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/unicode.h"

class CX509;

namespace krynt::crlcache {

// ReasonFlags as 16 bits, first octet high (the KRYN_DP_REASON_ values of
// krynt_x509.h); every reason a CRL can cover, bit 0 (unused) excluded.
inline constexpr uint32_t kAllReasons = 0x7F80u;

// One distribution point of a certificate's cRLDistributionPoints (or
// freshestCRL) extension.
struct CertDistributionPoint {
  bool has_name = false;
  std::vector<std::string> names;        // keys of the full name, or the one resolved relative name
  uint32_t reasons = kAllReasons;        // kAllReasons when the field is absent
  bool has_crl_issuer = false;
  std::vector<std::string> crl_issuers;  // keys of every cRLIssuer name
  std::vector<std::string> crl_issuer_dns;  // Name keys of its directoryNames alone
};

// The issuingDistributionPoint of a CRL.
struct IssuingScope {
  bool present = false;
  bool has_name = false;
  std::vector<std::string> names;
  bool only_user_certs = false;
  bool only_ca_certs = false;
  bool only_attribute_certs = false;
  bool indirect = false;
  uint32_t reasons = kAllReasons;  // onlySomeReasons, kAllReasons when absent
  std::string raw;                 // the extension's value octets, empty when absent
};

// The key of a whole Name element, as the path and cache compare names ("" for
// one that cannot be read).
std::string NameKeyOf(const unsigned char *name, std::size_t len);

// The points of `cert`'s cRLDistributionPoints extension (`freshest`: of its
// freshestCRL extension). A certificate without the extension gives one
// point as RFC 5280 6.3.3 assumes it: no name, every reason, the
// certificate's issuer as the CRL issuer. False when the extension does not
// decode (such a certificate's points are unknown: no CRL can be matched).
bool ReadCertDistributionPoints(const CX509 &cert, bool freshest, std::vector<CertDistributionPoint> *out);

// The issuing distribution point of a decoded CRL. False when the extension
// does not decode.
bool ReadIssuingScope(const CX509 &crl, IssuingScope *out);

// The certificateIssuer names of a CRL entry's extensions (`run`, `len`
// octets of Extension elements), as Name keys of their directoryNames.
// False when the entry has no such extension.
bool ReadCertificateIssuer(const unsigned char *run, std::size_t len, std::vector<std::string> *out);

// RFC 5280 6.3.3(b): a complete CRL issued under `crl_issuer_key` with
// `scope` is one for a certificate issued under `cert_issuer_key` through
// `point`. `is_ca`: the certificate's basic constraints assert cA.
bool ScopeCovers(const CertDistributionPoint &point, const IssuingScope &scope, const std::string &crl_issuer_key,
                 const std::string &cert_issuer_key, bool is_ca);

// RFC 5280 6.3.3(b)(2)(i) alone: the names of `scope` (if any) name `point`,
// or its CRL issuer when it has no name.
bool ScopeNamesPoint(const CertDistributionPoint &point, const IssuingScope &scope, const std::string &cert_issuer_key);

// For a CRL fetched through the distribution point of `cert` whose full name
// has the text `point_text` (the chain call's cache entries): false when the
// CRL's issuing distribution point names other points than that one (full
// or relative names compared as above). True when the CRL has no issuing
// distribution point, and when no point of `cert` has that text (an entry
// the application named itself). User, CA and reason limits are judged
// where a CRL is chosen.
bool ScopeNamesFetchedPoint(CX509 &cert, const CX509 &crl, const unicode *point_text);

// The directory-name text of a point named relative to the certificate's
// issuer: the issuer's name text (`issuer`) with the RDN text `relative`
// after it, as the decoder writes a whole name; terminated.
std::vector<unicode> RelativePointText(const unicode *issuer, const unicode *relative);

// A CRL's cRLNumber (`base`: its delta's BaseCRLNumber) as INTEGER contents
// octets; false when it has none.
bool CRLNumberOf(const CX509 &crl, bool base, const unsigned char **out, uint32_t *out_len);

// INTEGER contents compared as non-negative numbers: <0, 0, >0.
int CompareCRLNumbers(const unsigned char *a, uint32_t a_len, const unsigned char *b, uint32_t b_len);

// RFC 5280 5.2.4 and 6.3.3(c): `delta` (a CRL with a BaseCRLNumber) is one of
// the complete CRL `complete`: the same issuer name, the same issuing
// distribution point (octet for octet, or both absent), a base not above
// the complete CRL's number and a number of its own not below it. Not
// judged here: either CRL's signature and freshness.
bool DeltaAppliesTo(const CX509 &delta, const CX509 &complete);

// RFC 5280 6.3.3(d): the reasons a CRL of `scope` covers for `point`.
inline uint32_t InterimReasons(const CertDistributionPoint &point, const IssuingScope &scope) {
  return point.reasons & scope.reasons & kAllReasons;
}

}  // namespace krynt::crlcache
