/*
 * Parses a DER OCSP request into its CertIDs and nonce extension, refusing trailing data at each
 * level it opens. ParseOcspRequest walks the outer structure with nested DerReaders and hands each
 * CertID to ParseCertId and the request extensions to FindNonce. The spans it stores are views
 * into `der`, which must outlive the result.
 */
#include "core/issue/ocsp_request.h"

#include <algorithm>

#include "core/issue/der_reader.h"

namespace krynt::issue {

namespace {

// id-pkix-ocsp-nonce, 1.3.6.1.5.5.7.48.1.2.
constexpr unsigned char kNonceOid[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02};

bool ParseCertId(std::span<const unsigned char> whole, std::span<const unsigned char> contents, CertId *out) {
  DerReader r(contents);
  std::span<const unsigned char> algorithm;
  if (!r.Read(0x30, &algorithm)) return false;
  DerReader a(algorithm);
  if (!a.Read(0x06, &out->hash_algorithm)) return false;
  // The algorithm's parameters may be absent or NULL; anything else is refused.
  if (!a.Empty() && !a.Read(0x05, nullptr)) return false;
  if (!a.Empty()) return false;
  if (!r.Read(0x04, &out->name_hash) || !r.Read(0x04, &out->key_hash) || !r.Read(0x02, &out->serial)) return false;
  if (out->serial.empty() || !r.Empty()) return false;
  out->element = whole;
  return true;
}

bool FindNonce(std::span<const unsigned char> extensions_explicit, std::span<const unsigned char> *out) {
  DerReader outer(extensions_explicit);
  std::span<const unsigned char> list;
  if (!outer.Read(0x30, &list) || !outer.Empty()) return false;
  DerReader r(list);
  while (!r.Empty()) {
    std::span<const unsigned char> ext, whole, oid;
    if (!r.Read(0x30, &ext, &whole)) return false;
    DerReader e(ext);
    if (!e.Read(0x06, &oid)) return false;
    // Keeps the whole Extension element, not just its value. A list without a nonce still succeeds
    // and leaves `*out` as it was.
    if (std::ranges::equal(oid, std::span<const unsigned char>(kNonceOid))) *out = whole;
  }
  return true;
}

}  // namespace

bool ParseOcspRequest(std::span<const unsigned char> der, std::size_t max_cert_ids, OcspRequest *out) {
  *out = OcspRequest{};
  DerReader top(der);
  std::span<const unsigned char> request, tbs;
  if (!top.Read(0x30, &request) || !top.Empty()) return false;
  DerReader r(request);
  if (!r.Read(0x30, &tbs)) return false;
  bool present = false;
  std::span<const unsigned char> ignored;
  // The optional signature is stepped over, not parsed.
  if (!r.ReadOptional(0xA0, &ignored, &present) || !r.Empty()) return false;

  DerReader t(tbs);
  std::span<const unsigned char> version, list, extensions;
  if (!t.ReadOptional(0xA0, &version, &present)) return false;
  if (present) {
    // v1 (0) is the only version.
    DerReader v(version);
    std::span<const unsigned char> number;
    if (!v.Read(0x02, &number) || !v.Empty() || number.size() != 1 || number[0] != 0) return false;
  }
  if (!t.ReadOptional(0xA1, &ignored, &present)) return false;
  if (!t.Read(0x30, &list)) return false;
  if (!t.ReadOptional(0xA2, &extensions, &present)) return false;
  if (present && !FindNonce(extensions, &out->nonce)) return false;
  if (!t.Empty()) return false;

  DerReader l(list);
  while (!l.Empty()) {
    // Checked before reading: with a limit of 2, a third entry fails the whole request and does
    // not cut the list short.
    if (out->cert_ids.size() == max_cert_ids) return false;
    std::span<const unsigned char> one, cert_id, whole;
    if (!l.Read(0x30, &one)) return false;
    DerReader q(one);
    if (!q.Read(0x30, &cert_id, &whole)) return false;
    if (!q.ReadOptional(0xA0, &ignored, &present) || !q.Empty()) return false;
    CertId id;
    if (!ParseCertId(whole, cert_id, &id)) return false;
    out->cert_ids.push_back(id);
  }
  // A request must name at least one certificate. On false `*out` may be partly filled, so callers
  // should use it only on true.
  return !out->cert_ids.empty();
}

}  // namespace krynt::issue
