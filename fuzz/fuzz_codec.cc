// Fuzz target for the codec's decoders: template decoding in both forms on
// several shipped templates, the single-element calls and indefinite lengths.
//
// Properties checked on every input (a failed check aborts):
//  - the copying and pointer forms agree on the result and on every length;
//  - every slot the pointer form fills lies inside the input, and the copying
//    form copies the same bytes;
//  - DASN1_lengthBER, DASN1_decodeBER*Len and DASN1_compareBERLen agree on
//    whether the first element is well formed, and measure it inside the input;
//  - on bytes that DASN1_lengthBER accepted, DASN1_computeLengthBER gives the
//    same length;
//  - what decodes re-encodes: the encoding of decoded slots decodes to the
//    same slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "asn1/dasn1.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Inside(const DASN1_entryBlock &slot, const uint8_t *data, std::size_t size) {
  if (slot.length == 0) return true;
  return slot.data >= data && slot.data <= data + size && slot.length <= static_cast<std::size_t>(data + size - slot.data);
}

std::size_t Count(const DASN1_fieldSpec *tmpl) {
  std::size_t n = 0;
  while (tmpl[n].flag != DASN1_END) ++n;
  return n;
}

void FuzzTemplate(const uint8_t *data, std::size_t size, const DASN1_fieldSpec *tmpl) {
  constexpr std::size_t kMax = 10;
  const std::size_t n = Count(tmpl);
  DASN1_entryBlock ptr[kMax];
  for (auto &s : ptr) s = {nullptr, 0xFFFFFFFFu};
  const int32_t rp = DASN1_decodePtrLen(data, size, ptr, tmpl);
  Check(rp == 0 || rp == -1 || rp == 1);

  // Sizing pass of the copying form, then a copy into exactly sized buffers.
  DASN1_entryBlock sizing[kMax];
  for (auto &s : sizing) s = {nullptr, 0};
  const int32_t rs = DASN1_decodeLen(data, size, sizing, tmpl);
  Check(rs == rp);
  if (rp != 0) return;

  std::vector<std::vector<unsigned char>> buffers(n);
  DASN1_entryBlock copy[kMax];
  for (std::size_t i = 0; i < n; ++i) {
    Check(sizing[i].length == ptr[i].length);
    Check(Inside(ptr[i], data, size));
    buffers[i].assign(sizing[i].length + 1, 0xEE);
    copy[i] = {buffers[i].data(), sizing[i].length};
  }
  Check(DASN1_decodeLen(data, size, copy, tmpl) == 0);
  for (std::size_t i = 0; i < n; ++i) {
    Check(copy[i].length == ptr[i].length);
    if (ptr[i].length != 0) Check(std::memcmp(copy[i].data, ptr[i].data, ptr[i].length) == 0);
    Check(buffers[i][copy[i].length] == 0xEE);  // nothing written past the length
  }

  // What decodes re-encodes to an element that decodes to the same slots.
  // Not for BIT STRING components: their slot lacks the unused-bits octet.
  for (std::size_t i = 0; i < n; ++i) {
    if ((tmpl[i].tag & 0xFF) == 0x03) return;
  }
  uint32_t len = 0;
  if (DASN1_encode(ptr, nullptr, &len, tmpl) != 0) return;
  std::vector<unsigned char> out(len);
  uint32_t cap = len;
  Check(DASN1_encode(ptr, out.data(), &cap, tmpl) == 0 && cap == len);
  Check(DASN1_lengthBER(out.data(), out.size()) == len);
  DASN1_entryBlock again[kMax];
  for (auto &a : again) a = {nullptr, 0};
  Check(DASN1_decodePtrLen(out.data(), out.size(), again, tmpl) == 0);
  for (std::size_t i = 0; i < n; ++i) {
    Check(again[i].length == ptr[i].length);
    if (ptr[i].length != 0) Check(std::memcmp(again[i].data, ptr[i].data, ptr[i].length) == 0);
  }
}

void FuzzSingle(const uint8_t *data, std::size_t size) {
  const std::size_t total = DASN1_lengthBER(data, size);
  Check(total <= size);

  unsigned char marker = 0;
  DASN1_entryBlock ptr{&marker, 0};
  const int32_t rp = DASN1_decodeBERPtrLen(data, size, &ptr);
  DASN1_entryBlock sizing{nullptr, 0};
  const int32_t rc = DASN1_decodeBERLen(data, size, &sizing);
  Check(rp == rc);
  Check((rp == 0) == (total != 0));
  const int32_t self = DASN1_compareBERLen(data, size, data, size);
  Check(self == (rp == 0 ? 0 : -1));
  if (rp != 0) {
    Check(ptr.data == nullptr);
    return;
  }
  Check(sizing.length == ptr.length);
  Check(Inside(ptr, data, size));
  Check(ptr.data + ptr.length <= data + total);
  std::vector<unsigned char> buf(ptr.length + 1, 0xEE);
  DASN1_entryBlock copy{buf.data(), ptr.length};
  Check(DASN1_decodeBERLen(data, size, &copy) == 0 && copy.length == ptr.length);
  if (ptr.length != 0) Check(std::memcmp(buf.data(), ptr.data, ptr.length) == 0);
  Check(buf[ptr.length] == 0xEE);

  // The bytes are checked now, so the trusting calls may read them; they
  // must stay inside the element (the sanitizer sees the exact-size input).
  Check(DASN1_computeLengthBER(data) == total);
  Check(DASN1_compareBER(data, data) == 0);
  // The element alone measures the same as with trailing bytes after it.
  Check(DASN1_lengthBER(data, total) == total);
  if (total < size) {
    // The rest of the input as a second element, compared with the first.
    const int32_t r = DASN1_compareBERLen(data, total, data + total, size - total);
    Check(r == -1 || r == 0 || r == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  // An exactly sized copy, so that any read past the input is seen.
  std::vector<uint8_t> exact(data, data + size);
  const uint8_t *in = exact.empty() ? nullptr : exact.data();
  if (in == nullptr) return 0;

  FuzzSingle(in, size);
  const DASN1_fieldSpec *templates[] = {
      DASN1_SignedField,           DASN1_TBSCertificateField,    DASN1_AlgorithmIdentifierField,
      DASN1_ValidityField,         DASN1_SubjectPublicKeyInfoField, DASN1_RSAPublicKeyField,
      DASN1_ExtensionField,        DASN1_BasicConstraintsField,  DASN1_AuthorityKeyIdentifierField,
      DASN1_PrivateKeyInfoField,   DASN1_RSAES_OAEPField,
  };
  for (const DASN1_fieldSpec *t : templates) FuzzTemplate(in, size, t);

  // Decode level by level as a certificate reader would.
  DASN1_entryBlock s[3] = {};
  if (DASN1_decodePtrLen(in, size, s, DASN1_SignedField) == 0) {
    FuzzSingle(s[0].data, s[0].length);
    FuzzTemplate(s[0].data, s[0].length, DASN1_TBSCertificateField);
    FuzzTemplate(s[1].data, s[1].length, DASN1_AlgorithmIdentifierField);
    DASN1_entryBlock t[10] = {};
    if (DASN1_decodePtrLen(s[0].data, s[0].length, t, DASN1_TBSCertificateField) == 0) {
      FuzzTemplate(t[4].data, t[4].length, DASN1_ValidityField);
      FuzzTemplate(t[6].data, t[6].length, DASN1_SubjectPublicKeyInfoField);
    }
  }
  return 0;
}
