/*
 * Turns the DER bytes of an OCSP response into a ResponseView by descending through the nested
 * structures: ReadOCSPResponse opens the envelope, ReadBasic the signed wrapper, ReadResponseData
 * the signed body, and ReadSingle with ReadCertID one answer. Each level puts a Cursor over an
 * element its caller has already read and takes the fields in their fixed order. The spans point
 * into the caller's buffer, which must therefore outlive the view. Fields are written as reading
 * goes on, so a failure can leave the view partly filled.
 */
#include "core/ocsp/response_view.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "asn1/dasn1.h"
#include "core/decode/der.h"
#include "core/decode/sig_alg.h"
#include "krynt_errors.h"

namespace krynt::ocsp {

namespace {

using decode::Element;

// id-pkix-ocsp-basic and id-pkix-ocsp-nonce, as OBJECT IDENTIFIER elements.
constexpr unsigned char kBasicType[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};
constexpr unsigned char kNonceOID[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02};

// The array fits the longest identifier; the 7-octet SHA-1 entry is zero-padded, so comparisons
// must be bounded by len rather than by the array size.
struct HashOID {
  unsigned char der[11];
  std::size_t len;
  uint32_t hash;
};
constexpr HashOID kHashes[] = {
    {{0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A}, 7, kHashSha1},
    {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, 11, kHashSha256},
    {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, 11, kHashSha384},
    {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, 11, kHashSha512},
};

// The elements of one SEQUENCE's contents, read in order; every read is
// bounded by what is left, and a reader that closes a structure checks that
// nothing is left (Done).
class Cursor {
 public:
  explicit Cursor(const Element &e) : p_(e.contents), left_(e.length) {}
  bool Done() const { return left_ == 0; }
  bool At(unsigned char tag) const { return left_ > 0 && p_[0] == tag; }
  bool Next(Element *out) {
    if (!decode::ReadElement(p_, left_, out)) return false;
    // total counts the tag and length octets as well as the contents, so the cursor lands on the
    // next sibling. A failed read leaves it where it was.
    p_ += out->total;
    left_ -= out->total;
    return true;
  }
  // A different tag consumes nothing, and neither does the end of the contents.
  bool Next(unsigned char tag, Element *out) { return At(tag) && Next(out); }

 private:
  const unsigned char *p_;
  std::size_t left_;
};

// For the element 04 02 AB CD, Whole gives all four octets and Contents gives AB CD.
Span Whole(const Element &e) { return {e.start, e.total}; }
Span Contents(const Element &e) { return {e.contents, e.length}; }

// The one element inside an EXPLICIT tag's contents.
bool Inner(const Element &tagged, unsigned char tag, Element *out) {
  Cursor c(tagged);
  return c.Next(tag, out) && c.Done();
}

bool ReadTime(const Element &e, int64_t *out_seconds) {
  struct tm t = {};
  if (e.tag != 0x18 || DASN1_DecodeTimeLen(&t, e.start, e.total) != 0) return false;
  UTCTMtoUTCTime64(&t, out_seconds);
  return true;
}

// Extensions ::= SEQUENCE SIZE (1..MAX) OF Extension; each identifier once.
// `nonce` (may be null) receives the nonce extension's extnValue contents.
bool ReadExtensions(const Element &seq, Span *nonce) {
  Cursor list(seq);
  std::vector<Span> seen;
  if (list.Done()) return false;
  while (!list.Done()) {
    Element ext, oid, value, critical;
    if (!list.Next(0x30, &ext)) return false;
    Cursor c(ext);
    if (!c.Next(0x06, &oid)) return false;
    // The flag's value is not kept: a critical extension that is unknown here does not fail the
    // read, and the caller can find it through the extensions span.
    if (c.At(0x01) && (!c.Next(&critical) || critical.length != 1)) return false;
    if (!c.Next(0x04, &value) || !c.Done()) return false;
    seen.push_back(Whole(oid));
    if (nonce != nullptr && decode::SameElement(oid.start, oid.total, kNonceOID, sizeof kNonceOID))
      *nonce = Contents(value);
  }
  // Each identifier once: sorted, so that a list of any length is checked
  // in n log n.
  const auto less = [](const Span &a, const Span &b) {
    // Comparing lengths first means memcmp only sees identifiers of equal length and cannot run
    // past the shorter one.
    return a.len != b.len ? a.len < b.len : std::memcmp(a.data, b.data, a.len) < 0;
  };
  std::sort(seen.begin(), seen.end(), less);
  // Sorting puts equal identifiers side by side, and a neighbour that is not strictly greater is a
  // repeat: B, A, A sorts to A, A, B and fails at the first pair.
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (!less(seen[i - 1], seen[i])) return false;
  return true;
}

bool ReadCertID(const Element &id, SingleView *out) {
  Cursor c(id);
  Element alg, name_hash, key_hash, serial, alg_oid;
  if (!c.Next(0x30, &alg) || !c.Next(0x04, &name_hash) || !c.Next(0x04, &key_hash) || !c.Next(0x02, &serial) ||
      !c.Done())
    return false;
  Cursor a(alg);
  // What follows the identifier is not read here, so absent and NULL parameters are both accepted.
  if (!a.Next(0x06, &alg_oid)) return false;
  out->hash_algorithm = Whole(alg);
  // An algorithm outside the table is no error: hash keeps its default kHashOther, and
  // hash_algorithm still holds the element.
  for (const HashOID &h : kHashes)
    if (decode::SameElement(alg_oid.start, alg_oid.total, h.der, h.len)) out->hash = h.hash;
  out->issuer_name_hash = Contents(name_hash);
  out->issuer_key_hash = Contents(key_hash);
  out->serial = Contents(serial);
  return serial.length > 0;
}

bool ReadSingle(const Element &single, SingleView *out) {
  Cursor c(single);
  Element id, status, this_update;
  if (!c.Next(0x30, &id) || !ReadCertID(id, out) || !c.Next(&status)) return false;
  // The choices are tagged implicitly: good and unknown are empty NULLs under 0x80 and 0x82, while
  // 0xA1 replaces the SEQUENCE tag of RevokedInfo, so its fields follow directly without an inner
  // SEQUENCE.
  switch (status.tag) {
    case 0x80:
      if (status.length != 0) return false;
      out->status = kCertGood;
      break;
    case 0x82:
      if (status.length != 0) return false;
      out->status = kCertUnknown;
      break;
    case 0xA1: {
      // RevokedInfo ::= SEQUENCE { revocationTime GeneralizedTime,
      //                            revocationReason [0] EXPLICIT CRLReason OPTIONAL }
      out->status = kCertRevoked;
      Cursor r(status);
      Element when, reason_tag, reason;
      if (!r.Next(0x18, &when) || !ReadTime(when, &out->revocation_time)) return false;
      if (r.At(0xA0)) {
        if (!r.Next(&reason_tag) || !Inner(reason_tag, 0x0A, &reason) || reason.length != 1) return false;
        // The octet is stored as it is, without a check that it names a known reason. A written 0
        // stays distinct from an absent reason, which leaves -1.
        out->reason = reason.contents[0];
      }
      if (!r.Done()) return false;
      break;
    }
    default: return false;
  }
  if (!c.Next(0x18, &this_update) || !ReadTime(this_update, &out->this_update)) return false;
  Element tagged, inner;
  if (c.At(0xA0)) {
    if (!c.Next(&tagged) || !Inner(tagged, 0x18, &inner) || !ReadTime(inner, &out->next_update)) return false;
    // The flag tells an absent nextUpdate from one whose time is 0 seconds.
    out->has_next_update = true;
  }
  if (c.At(0xA1)) {
    // With null passed, a nonce identifier inside a single answer is not reported; ResponseView's
    // nonce comes from the response extensions alone.
    if (!c.Next(&tagged) || !Inner(tagged, 0x30, &inner) || !ReadExtensions(inner, nullptr)) return false;
    out->extensions = Whole(inner);
  }
  return c.Done();
}

bool ReadResponseData(const Element &data, ResponseView *out) {
  Cursor c(data);
  Element tagged, inner;
  if (c.At(0xA0)) {
    // version [0] EXPLICIT INTEGER, v1 (0) being the default: only a later version is written.
    if (!c.Next(&tagged) || !Inner(tagged, 0x02, &inner) || inner.length != 1) return false;
    out->version = inner.contents[0];
  }
  Element responder;
  if (!c.Next(&responder)) return false;
  if (responder.tag == 0xA1) {
    if (!Inner(responder, 0x30, &inner)) return false;
    out->responder = kResponderByName;
    out->responder_name = Whole(inner);
  } else if (responder.tag == 0xA2) {
    if (!Inner(responder, 0x04, &inner)) return false;
    out->responder = kResponderByKey;
    out->responder_key_hash = Contents(inner);
  } else {
    return false;
  }
  Element produced, responses;
  if (!c.Next(0x18, &produced) || !ReadTime(produced, &out->produced_at) || !c.Next(0x30, &responses)) return false;
  Cursor list(responses);
  while (!list.Done()) {
    Element single;
    // The entry is added first so that ReadSingle fills it in place. An empty list passes and
    // leaves singles empty.
    out->singles.emplace_back();
    if (!list.Next(0x30, &single) || !ReadSingle(single, &out->singles.back())) return false;
  }
  if (c.At(0xA1)) {
    if (!c.Next(&tagged) || !Inner(tagged, 0x30, &inner) || !ReadExtensions(inner, &out->nonce)) return false;
    out->extensions = Whole(inner);
  }
  return c.Done();
}

bool ReadBasic(const Element &basic, ResponseView *out) {
  Cursor c(basic);
  Element data, alg, signature;
  if (!c.Next(0x30, &data) || !ReadResponseData(data, out) || !c.Next(0x30, &alg) || !c.Next(0x03, &signature))
    return false;
  // The unused-bits octet precedes the contents the reader gives.
  if (signature.contents[-1] != 0) return false;
  DASN1_entryBlock oid{};
  // The decoded identifier is dropped; the call serves to refuse an AlgorithmIdentifier that
  // cannot be read.
  if (decode::ReadAlgorithmOID(alg.start, alg.total, &oid) != 0) return false;
  // The signature covers the encoded ResponseData with its tag and length, so the whole element is
  // kept.
  out->tbs_response_data = Whole(data);
  out->signature_algorithm = Whole(alg);
  out->signature_type = decode::SignatureAlgorithmTypeOf(alg.start, alg.total);
  out->signature = Contents(signature);
  Element tagged, certs;
  if (c.At(0xA0)) {
    if (!c.Next(&tagged) || !Inner(tagged, 0x30, &certs)) return false;
    Cursor list(certs);
    while (!list.Done()) {
      Element cert;
      // Only the outer SEQUENCE of each certificate is checked, and the order of the input is
      // kept.
      if (!list.Next(0x30, &cert)) return false;
      out->certificates.push_back(Whole(cert));
    }
  }
  return c.Done();
}

}  // namespace

int32_t ReadOCSPResponse(const unsigned char *der, std::size_t len, ResponseView *out) {
  *out = ResponseView{};
  Element top, status;
  if (der == nullptr || !decode::ReadTagged(der, len, 0x30, &top) || top.total != len) return KRYN_E_DECODE;
  Cursor c(top);
  if (!c.Next(0x0A, &status) || status.length != 1) return KRYN_E_DECODE;
  out->response_status = status.contents[0];
  // A refusal that is well formed also returns 0, with the remaining fields at their defaults, so
  // callers must check response_status before using them.
  if (out->response_status != 0) return c.Done() ? 0 : KRYN_E_DECODE;
  Element tagged, bytes, type, octets, basic;
  if (!c.Next(0xA0, &tagged) || !c.Done() || !Inner(tagged, 0x30, &bytes)) return KRYN_E_DECODE;
  Cursor b(bytes);
  if (!b.Next(0x06, &type) || !b.Next(0x04, &octets) || !b.Done()) return KRYN_E_DECODE;
  // The type is compared before the octets are parsed, so another response type gives
  // KRYN_E_NOT_SUPPORTED whatever its octets hold.
  if (!decode::SameElement(type.start, type.total, kBasicType, sizeof kBasicType)) return KRYN_E_NOT_SUPPORTED;
  // The OCTET STRING wraps a separate DER encoding, which must fill it exactly.
  if (!decode::ReadTagged(octets.contents, octets.length, 0x30, &basic) || basic.total != octets.length ||
      !ReadBasic(basic, out))
    return KRYN_E_DECODE;
  return 0;
}

}  // namespace krynt::ocsp
