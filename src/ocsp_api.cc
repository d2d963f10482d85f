// Exported OCSP response decoding: the answer read by core/ocsp into views of
// the input, laid out in the caller's buffer as records followed by a copy of
// the input (every pointer of the records points into that copy) and the
// responder's name text.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/names/names.h"
#include "core/ocsp/response_view.h"
#include "krynt_errors.h"
#include "krynt_ocsp.h"

namespace {

using krynt::ocsp::ResponseView;
using krynt::ocsp::SingleView;
using krynt::ocsp::Span;

// The responder's name as typed-name text, 0-terminated (empty when the
// answer names its responder by key).
int32_t NameText(const ResponseView &view, std::vector<unicode> *out) {
  // With no responder name `out` stays empty, without even a terminator, so Plan reserves nothing
  // for the text and WriteLayout leaves responderNameText null.
  if (view.responder_name.data == nullptr) return 0;
  // Room for every value written as hexadecimal beside its attribute name.
  out->assign(4 * view.responder_name.len + 64, 0);
  // The decoder gets the zeroed vector as its whole room: a 100-octet name has 464 units.
  const int32_t rc =
      PKI_DecodeCertNames(view.responder_name.data, view.responder_name.len, out->data(), out->size(), nullptr);
  // Every failure becomes a decode error. A "too small" from here would concern the local vector,
  // and the caller would take it for a verdict on its own buffer.
  if (rc != 0) return KRYN_E_DECODE;
  std::size_t n = 0;
  while (n < out->size() && (*out)[n] != 0) ++n;
  // The terminator is kept, so the size is the text's length plus one. Had the scan found no zero,
  // the resize would append one.
  out->resize(n + 1);
  return 0;
}

// Byte offsets from the start of the caller's buffer at which each block begins; `size` is the end
// of the last one. The response record sits at offset 0 and so has no field.
struct Layout {
  std::size_t pointers, singles, certs, text, input, size;
};

// Each offset is the previous one plus that block's bytes, with no padding added. Records and
// pointers therefore come first, then text units, and the input bytes, which need no alignment,
// come last. An empty block has the same offset as its successor.
Layout Plan(const ResponseView &view, std::size_t text_units, std::size_t input_len) {
  Layout l{};
  l.pointers = sizeof(KRYNT_OCSP_RESPONSE);
  l.singles = l.pointers + view.singles.size() * sizeof(const KRYNT_OCSP_SINGLE *);
  l.certs = l.singles + view.singles.size() * sizeof(KRYNT_OCSP_SINGLE);
  l.text = l.certs + view.certificates.size() * sizeof(KRYNT_OCSP_CERT);
  l.input = l.text + text_units * sizeof(unicode);
  l.size = l.input + input_len;
  return l;
}

// Every view of the input, moved into the copy at `copy` (null stays null).
class Rebase {
 public:
  // A span must point into `der`, since only its distance from there is used: one that starts at
  // der + 40 comes out as copy + 40.
  Rebase(const unsigned char *der, const unsigned char *copy) : der_(der), copy_(copy) {}
  // Sizes fit: the whole layout fits a 32-bit capacity.
  void operator()(const Span &s, const unsigned char **out_data, uint32_t *out_len) const {
    *out_data = s.data == nullptr ? nullptr : copy_ + (s.data - der_);
    *out_len = static_cast<uint32_t>(s.len);
  }

 private:
  const unsigned char *der_;
  const unsigned char *copy_;
};

void WriteSingle(const SingleView &s, const Rebase &at, KRYNT_OCSP_SINGLE *r) {
  *r = KRYNT_OCSP_SINGLE{};
  r->size = sizeof *r;
  r->hashAlgorithm = s.hash;
  at(s.hash_algorithm, &r->hashAlgorithmId, &r->hashAlgorithmIdLength);
  at(s.issuer_name_hash, &r->issuerNameHash, &r->issuerNameHashLength);
  at(s.issuer_key_hash, &r->issuerKeyHash, &r->issuerKeyHashLength);
  at(s.serial, &r->serialNumber, &r->serialNumberLength);
  r->certStatus = s.status;
  r->revocationReason = s.reason;
  r->revocationTime = s.revocation_time;
  r->thisUpdate = s.this_update;
  // An absent next update is written as 0, and hasNextUpdate tells that apart from a time that
  // really is 0.
  r->nextUpdate = s.has_next_update ? s.next_update : 0;
  r->hasNextUpdate = s.has_next_update ? 1u : 0u;
  at(s.extensions, &r->extensions, &r->extensionsLength);
}

// Needs l.size writable bytes at `buffer`, which Decode has checked. Spans are rebased onto the
// copy and the text is copied too, so the finished records do not depend on `der`, `view` or
// `text` staying alive.
void WriteLayout(const ResponseView &view, const std::vector<unicode> &text, const unsigned char *der,
                 std::size_t len, const Layout &l, void *buffer) {
  auto *base = static_cast<unsigned char *>(buffer);
  auto *copy = base + l.input;
  std::memcpy(copy, der, len);
  const Rebase at(der, copy);
  auto *r = static_cast<KRYNT_OCSP_RESPONSE *>(buffer);
  *r = KRYNT_OCSP_RESPONSE{};
  r->size = sizeof *r;
  r->responseStatus = view.response_status;
  r->version = view.version;
  r->responderIdType = view.responder;
  at(view.responder_name, &r->responderName, &r->responderNameLength);
  if (!text.empty()) {
    auto *units = reinterpret_cast<unicode *>(base + l.text);
    std::memcpy(units, text.data(), text.size() * sizeof(unicode));
    r->responderNameText = units;
  }
  at(view.responder_key_hash, &r->responderKeyHash, &r->responderKeyHashLength);
  r->producedAt = view.produced_at;
  r->signatureAlgorithm = view.signature_type;
  at(view.signature_algorithm, &r->signatureAlgorithmId, &r->signatureAlgorithmIdLength);
  at(view.signature, &r->signature, &r->signatureLength);
  at(view.tbs_response_data, &r->tbsResponseData, &r->tbsResponseDataLength);
  at(view.nonce, &r->nonce, &r->nonceLength);
  at(view.extensions, &r->extensions, &r->extensionsLength);
  // The response points to an array of pointers, and entry i of it to record i, so a caller can
  // reach a record without stepping by its size.
  auto **pointers = reinterpret_cast<const KRYNT_OCSP_SINGLE **>(base + l.pointers);
  auto *singles = reinterpret_cast<KRYNT_OCSP_SINGLE *>(base + l.singles);
  for (std::size_t i = 0; i < view.singles.size(); ++i) {
    WriteSingle(view.singles[i], at, &singles[i]);
    pointers[i] = &singles[i];
  }
  r->singleCount = static_cast<uint32_t>(view.singles.size());
  // Without singles the pointer block is empty and its offset is already that of the next block,
  // so null is stored instead. The certificates below follow the same rule.
  r->singles = view.singles.empty() ? nullptr : pointers;
  auto *certs = reinterpret_cast<KRYNT_OCSP_CERT *>(base + l.certs);
  for (std::size_t i = 0; i < view.certificates.size(); ++i) at(view.certificates[i], &certs[i].der, &certs[i].length);
  r->certificateCount = static_cast<uint32_t>(view.certificates.size());
  r->certificates = view.certificates.empty() ? nullptr : certs;
}

// Reading, name text and planning all come before the first write to an output, so a response that
// cannot be read leaves `out_size` and the buffer as they were.
int32_t Decode(const unsigned char *der, uint32_t length, void *buffer, uint32_t capacity, uint32_t *out_size) {
  ResponseView view;
  if (const int32_t rc = krynt::ocsp::ReadOCSPResponse(der, length, &view); rc != 0) return rc;
  std::vector<unicode> text;
  if (const int32_t rc = NameText(view, &text); rc != 0) return rc;
  const Layout l = Plan(view, text.size(), length);
  // This must come before the cast, which would otherwise cut the size short; it also keeps the
  // 32-bit counts and lengths in WriteLayout in range.
  if (l.size > UINT32_MAX) return KRYN_E_DECODE;
  *out_size = static_cast<uint32_t>(l.size);
  // A null buffer asks for the size alone and succeeds. With a buffer that is too small the call
  // fails, but the needed size has been stored and the buffer is untouched.
  if (buffer == nullptr) return 0;
  if (l.size > capacity) return KRYN_E_BUFFER_TOO_SMALL;
  WriteLayout(view, text, der, length, l, buffer);
  return 0;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_DecodeOCSPResponse(const unsigned char *der, uint32_t length, uint32_t flags, void *buffer,
                                           uint32_t capacity, uint32_t *out_size) {
  if (der == nullptr || out_size == nullptr || flags != 0 || (buffer == nullptr && capacity != 0))
    return KRYN_E_BAD_PARAMETER;
  // The response record is built at the very start of the buffer, so the buffer must have its
  // alignment. A null buffer passes, its remainder being 0.
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(KRYNT_OCSP_RESPONSE) != 0) return KRYN_E_BAD_PARAMETER;
  try {
    return Decode(der, length, buffer, capacity, out_size);
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_DECODE;
  }
}

}  // extern "C"
