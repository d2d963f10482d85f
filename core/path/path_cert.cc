// Preparation of one certificate for path validation.
#include "core/path/path_cert.h"

#include <cstring>
#include <new>

#include "core/constraints/name_key.h"
#include "core/decode/der.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace krynt::path {
namespace {

constexpr unsigned char kOidDsa[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};           // 1.2.840.10040.4.1
constexpr unsigned char kOidEcPublicKey[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};   // 1.2.840.10045.2.1
constexpr unsigned char kOidP192[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x01};   // 1.2.840.10045.3.1.1

// The length test comes first, so memcmp compares n octets only when the element holds exactly
// that many.
bool Equals(const decode::Element &e, const unsigned char *oid, std::size_t n) {
  return e.length == n && std::memcmp(e.contents, oid, n) == 0;
}

// Key algorithm facts read from the SubjectPublicKeyInfo element.
void ReadKeyType(const PathCert &c, bool *dsa, bool *p192) {
  decode::Element spki, alg, oid, params;
  const auto *p = reinterpret_cast<const unsigned char *>(c.spki.data());
  if (!decode::ReadTagged(p, c.spki.size(), 0x30, &spki)) return;
  if (!decode::ReadTagged(spki.contents, spki.length, 0x30, &alg)) return;
  if (!decode::ReadTagged(alg.contents, alg.length, 0x06, &oid)) return;
  *dsa = Equals(oid, kOidDsa, sizeof kOidDsa);
  if (!Equals(oid, kOidEcPublicKey, sizeof kOidEcPublicKey)) return;
  // What follows the algorithm OID inside the AlgorithmIdentifier, header octets included in the
  // subtraction. For a P-192 key alg.length is 19 and oid.total is 9 (2 of header, 7 of contents),
  // so 10 octets remain: the curve OID with its own header.
  const std::size_t rest = alg.length - oid.total;
  if (decode::ReadTagged(oid.start + oid.total, rest, 0x06, &params)) {
    *p192 = Equals(params, kOidP192, sizeof kOidP192);
  }
}

}  // namespace

// Each folded character becomes two octets, high octet first, so keys contain zero octets and must
// be compared as whole std::strings, never as C strings. A null name and an empty one both give an
// empty key.
std::string NameKey(const unicode *name) {
  std::string key;
  if (name == nullptr) return key;
  for (const unicode *u = name; *u != 0; ++u) {
    const unicode m = MonoCase(*u);
    key.push_back(static_cast<char>(m >> 8));
    key.push_back(static_cast<char>(m & 0xFF));
  }
  return key;
}

// The key built from the encoding is preferred, and an empty result from it is the signal to fall
// back to the text. The "T" prefix keeps the fallback non-empty even when the text is null.
std::string ComparisonKey(const unsigned char *der, std::size_t len, const unicode *text) {
  std::string key = constraints::NameComparisonKey(der, len);
  if (!key.empty()) return key;
  return "T" + NameKey(text);  // a name the comparison cannot read: its decoded text, folded
}

// Braces are dropped and each space becomes a dot; a null text gives an empty string.
std::string DottedOID(const unicode *oid_text) {
  std::string out;
  if (oid_text == nullptr) return out;
  for (const unicode *u = oid_text; *u != 0; ++u) {
    if (*u == '{' || *u == '}') continue;
    out.push_back(*u == ' ' ? '.' : static_cast<char>(*u));
  }
  return out;
}

// A dot is accepted only after a digit, and the text must end in one: "1.2" passes, while "1",
// "1..2", ".1" and "1." fail. Arc values are not checked for range.
bool IsDottedOID(const char *text) {
  if (text == nullptr || *text == 0) return false;
  int arcs = 0;
  bool digit = false;
  for (const char *p = text; *p != 0; ++p) {
    if (*p >= '0' && *p <= '9') {
      digit = true;
    } else if (*p == '.' && digit) {
      digit = false;
      ++arcs;
    } else {
      return false;
    }
  }
  return digit && arcs >= 1;
}

// `out` should be freshly constructed: several flags are only ever set to true here, and the eku
// and san lists are appended to, so facts from an earlier certificate would remain.
int32_t PrepareCert(const unsigned char *der, std::size_t len, PathCert *out) {
  // The decoder is given this copy rather than the caller's buffer, so the copy has to be made
  // before Decode runs.
  out->der.assign(der, der + len);
  out->x509.reset(new CX509);
  CX509 &x = *out->x509;
  // On failure der and x509 are already filled but no facts have been taken, so the caller must go
  // by the return code.
  if (const int32_t rc = x.Decode(out->der.data(), out->der.size()); rc != 0) return rc;
  out->subject_key = ComparisonKey(x.GetASN1SubjectName(), x.GetASN1SubjectNameLen(), x.GetSubjectName());
  out->issuer_key = ComparisonKey(x.GetASN1IssuerName(), x.GetASN1IssuerNameLen(), x.GetIssuerName());
  out->self_issued = out->subject_key == out->issuer_key;
  out->spki.assign(reinterpret_cast<const char *>(x.GetASN1SubjectPublicKeyInfo()),
                   x.GetASN1SubjectPublicKeyInfoLen());
  out->version = x.GetVersionNumber();
  out->not_before = x.GetStartTime64();
  out->not_after = x.GetEndTime64();
  out->duplicate_extension = x.HasDuplicateExtension();
  out->rsa_key = x.IsRSAKey() != 0;
  out->rsa_bits = x.GetKeySize();
  // Reads out->spki, so it has to follow the assignment above.
  ReadKeyType(*out, &out->dsa_key, &out->p192_key);

  // Set before the loop, so that the policy facts already carry it when the extensions are handed
  // over.
  out->policy_facts.self_issued = out->self_issued;
  // Decode's own walk has decoded every value and noted each record's type:
  // the records are read in the walk's order without decoding them again.
  for (const extensionStruct *e = x.GetExtensionRecords(); e != nullptr; e = e->next) {
    const CX509::ExtensionType type = CX509::VisitedType(*e);
    const unsigned char critical = e->criticalFlag;
    const unsigned char *encoding = e->encoding.data;
    const uint32_t length = e->encoding.length;
    constraints::TakeNameExtension(type, encoding, length, &out->names);
    constraints::TakePolicyExtension(type, encoding, length, &out->policy_facts);
    if (type == CX509::kExtDecodeError) out->has_malformed_extension = true;
    // An unknown extension counts only when critical. One that fails to decode is always recorded
    // as malformed, and when critical it sets this flag as well.
    if (critical != 0 && (type == CX509::kExtUnknown || type == CX509::kExtDecodeError)) {
      out->has_unknown_critical = true;
    }
    switch (type) {
      case CX509::kExtBasicConstraints: out->has_basic_constraints = true; break;
      case CX509::kExtKeyUsage: out->has_key_usage = true; break;
      case CX509::kExtExtendedKeyUsage: out->has_eku = true; break;
      case CX509::kExtSubjectAltName: out->has_san = true; break;
      case CX509::kExtCertificatePolicies: out->has_policies = true; break;
      default: break;
    }
  }
  // Decode's walk has left every extension's decoded value in place.
  if (out->has_basic_constraints) {
    const unsigned char *ca = nullptr;
    const uint32_t *path_len = nullptr;
    x.GetBasicConstraintsInfo(&ca, &path_len);
    // A missing cA value counts as false, and a missing path length becomes kNoPathLength, which
    // keeps it distinct from a real limit of 0.
    out->is_ca = ca != nullptr && *ca != 0;
    out->path_len = path_len != nullptr ? *path_len : CX509::kNoPathLength;
  }
  out->key_usage = x.GetKeyUsage();
  if (x.GetKeyUsagePresent() != 0) out->has_key_usage = true;
  // has_eku records that the extension is there, while this list holds the entries that could be
  // fetched, so the two are separate facts.
  for (uint32_t i = 0; i < x.GetNumberOfExtendedKeyUsages(); ++i) {
    const unicode *oid = nullptr;
    if (x.GetExtendedKeyUsage(i, nullptr, &oid) == 0) out->eku.push_back(DottedOID(oid));
  }
  for (const generalNameStruct *g = x.GetSubjectAltNames(); g != nullptr; g = g->next) {
    // Other name kinds are dropped, but has_san stays true: a certificate with only a URI name
    // ends up with has_san set and an empty list.
    if (g->type != 1 && g->type != 2 && g->type != 7) continue;
    if (g->raw == nullptr && g->rawLength != 0) continue;
    // Built with an explicit length, so zero octets inside a name survive and the peer name
    // matching can refuse them.
    out->san.push_back(AltName{g->type, std::string(reinterpret_cast<const char *>(g->raw), g->rawLength)});
  }
  // The policy facts hold the same dotted OIDs: read once.
  constraints::TakePolicies(x, &out->policy_facts);
  // Copied only after TakePolicies has filled the list in policy_facts.
  out->policies = out->policy_facts.policies;
  if (x.GetSubjectKeyIdentifierLen() != 0) {
    out->ski.assign(reinterpret_cast<const char *>(x.GetSubjectKeyIdentifier()), x.GetSubjectKeyIdentifierLen());
  }
  if (x.GetAuthorityKeyIdentifierLen() != 0) {
    out->aki.assign(reinterpret_cast<const char *>(x.GetAuthorityKeyIdentifier()),
                    x.GetAuthorityKeyIdentifierLen());
  }
  constraints::TakeNames(x, &out->names);
  return 0;
}

}  // namespace krynt::path
