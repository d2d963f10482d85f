// The exported OCSP response decoder: both passes agree, a successful decode
// writes exactly the size the first pass reported, every pointer of the
// records lies inside the caller's buffer, and the signed part and the
// certificates are the input's own octets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "krynt_errors.h"
#include "krynt_ocsp.h"

namespace {

// Runs the decoder twice over one input: a measuring call with no buffer yields a size, then a
// second call fills a buffer of that size. The record at the buffer's start is then walked, each
// pointer going through Check before anything is read through it. FromInput additionally searches
// the input for octets that must be copied unchanged. A broken rule traps, while a refused input
// simply ends the run.
struct Bounds {
  const unsigned char *begin, *end;
  void Check(const void *p, uint32_t len) const {
    if (p == nullptr) {
      // Null stands for an absent field, so it may only come with length 0.
      if (len != 0) __builtin_trap();
      return;
    }
    const auto *q = static_cast<const unsigned char *>(p);
    // The length is compared with the room left, since q + len could overflow. A zero-length field
    // may sit exactly at `end`.
    if (q < begin || q > end || len > static_cast<std::size_t>(end - q)) __builtin_trap();
  }
};

// The bytes at `p` occur in the input.
void FromInput(const unsigned char *p, uint32_t len, const uint8_t *data, size_t size) {
  if (p == nullptr) return;
  // With size 10 and len 4, `at` runs from 0 to 6; a len above size never enters the loop and
  // traps.
  for (size_t at = 0; at + len <= size; ++at)
    if (std::memcmp(data + at, p, len) == 0) return;
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > UINT32_MAX) return 0;
  const auto len = static_cast<uint32_t>(size);
  uint32_t need = 0;
  const int32_t rc = KRYNT_DecodeOCSPResponse(data, len, 0, nullptr, 0, &need);
  if (rc != 0 && rc != KRYN_E_DECODE && rc != KRYN_E_NOT_SUPPORTED && rc != KRYN_E_NO_MEMORY) __builtin_trap();
  if (rc != 0) return 0;
  if (need < sizeof(KRYNT_OCSP_RESPONSE)) __builtin_trap();
  // 64-bit words keep the buffer aligned for the records cast onto it; need 20 gives 3 words, 24
  // bytes.
  std::vector<uint64_t> storage(need / 8 + 1);
  uint32_t again = 0;
  if (KRYNT_DecodeOCSPResponse(data, len, 0, storage.data(), need, &again) != 0 || again != need) __builtin_trap();
  const auto *base = reinterpret_cast<const unsigned char *>(storage.data());
  // Ends at `need`, not at the rounded-up storage, so a pointer into the spare bytes traps.
  const Bounds in{base, base + need};
  const auto &r = *reinterpret_cast<const KRYNT_OCSP_RESPONSE *>(base);
  in.Check(r.responderName, r.responderNameLength);
  in.Check(r.responderKeyHash, r.responderKeyHashLength);
  in.Check(r.signatureAlgorithmId, r.signatureAlgorithmIdLength);
  in.Check(r.signature, r.signatureLength);
  in.Check(r.tbsResponseData, r.tbsResponseDataLength);
  in.Check(r.nonce, r.nonceLength);
  in.Check(r.extensions, r.extensionsLength);
  FromInput(r.tbsResponseData, r.tbsResponseDataLength, data, size);
  if (r.responderNameText != nullptr) {
    const unicode *u = r.responderNameText;
    while (true) {
      // Checked unit by unit before the read, so a text without its terminator traps at the
      // buffer's end.
      in.Check(u, sizeof *u);
      if (*u == 0) break;
      ++u;
    }
  }
  in.Check(r.singles, r.singleCount * static_cast<uint32_t>(sizeof(void *)));
  for (uint32_t i = 0; i < r.singleCount; ++i) {
    const KRYNT_OCSP_SINGLE *s = r.singles[i];
    // A null entry traps here too, because the length is not 0.
    in.Check(s, sizeof *s);
    in.Check(s->hashAlgorithmId, s->hashAlgorithmIdLength);
    in.Check(s->issuerNameHash, s->issuerNameHashLength);
    in.Check(s->issuerKeyHash, s->issuerKeyHashLength);
    in.Check(s->serialNumber, s->serialNumberLength);
    in.Check(s->extensions, s->extensionsLength);
    if (s->certStatus > KRYNT_OCSP_CERT_UNKNOWN || s->serialNumberLength == 0) __builtin_trap();
    if (s->certStatus != KRYNT_OCSP_CERT_REVOKED && s->revocationReason != KRYNT_OCSP_NO_REASON) __builtin_trap();
  }
  // Unlike `singles`, an array of pointers, the certificate records lie inline, so this covers
  // them all.
  in.Check(r.certificates, r.certificateCount * static_cast<uint32_t>(sizeof(KRYNT_OCSP_CERT)));
  for (uint32_t i = 0; i < r.certificateCount; ++i) {
    in.Check(r.certificates[i].der, r.certificates[i].length);
    FromInput(r.certificates[i].der, r.certificates[i].length, data, size);
  }
  // An answer that is not successful carries nothing else.
  if (r.responseStatus != KRYNT_OCSP_SUCCESSFUL && (r.singleCount != 0 || r.tbsResponseData != nullptr)) __builtin_trap();
  return 0;
}
