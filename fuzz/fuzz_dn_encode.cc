// Typed-name encoders on arbitrary text: PKI_EncodeDN with flags 0 and 0x100
// and CEncodeDN (KRYNT_EncodeDN). Whatever an encoder accepts must be a DER
// Name that our decoder reads back, unless a value passes the decoder's
// working limits.
//
// Input: bytes below 0xF0 are units of the same value; a byte from 0xF0 on
// takes the next two bytes as one unit, most significant first. A 0 unit ends
// the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "asn1/dasn1.h"
#include "core/names/cencode_dn.h"
#include "core/names/decoder.h"
#include "core/names/names.h"
#include "krynt_errors.h"

namespace {

std::vector<unicode> ToUnits(const uint8_t *data, std::size_t size) {
  std::vector<unicode> units;
  for (std::size_t i = 0; i < size; ++i) {
    unicode u = data[i];
    if (u >= 0xF0) {
      if (i + 2 >= size) break;
      u = static_cast<unicode>((data[i + 1] << 8) | data[i + 2]);
      i += 2;
    }
    if (u == 0) break;
    units.push_back(u);
  }
  units.push_back(0);
  return units;
}

// The contents of the element at `p` (within `len`), or false.
bool Contents(const unsigned char *p, std::size_t len, const unsigned char **out, std::size_t *out_len,
              std::size_t *out_total) {
  const std::size_t total = DASN1_lengthBER(p, len);
  if (total == 0) return false;
  DASN1_entryBlock slot{nullptr, 0};
  if (DASN1_decodeBERPtrLen(p, total, &slot) != 0) return false;
  *out = slot.data;
  *out_len = slot.length;
  *out_total = total;
  return true;
}

// Walks the encoder's output (SEQUENCE of SETs of one SEQUENCE each) and
// tells whether every value is within what the decoder reads. Aborts when the
// output is not that shape.
bool WithinDecoderLimits(const unsigned char *der, std::size_t len) {
  const unsigned char *sets;
  std::size_t sets_len, total;
  if (!Contents(der, len, &sets, &sets_len, &total) || total != len || der[0] != 0x30) abort();
  bool within = true;
  for (std::size_t at = 0; at < sets_len;) {
    const unsigned char *set, *pair;
    std::size_t set_len, set_total, pair_len, pair_total;
    if (sets[at] != 0x31 || !Contents(sets + at, sets_len - at, &set, &set_len, &set_total)) abort();
    if (!Contents(set, set_len, &pair, &pair_len, &pair_total) || pair_total != set_len) abort();
    const std::size_t oid_len = DASN1_lengthBER(pair, pair_len);
    if (oid_len == 0 || pair[0] != 0x06 || oid_len > krynt::names::kTypeElementBytes) abort();
    const unsigned char *value = pair + oid_len;
    const std::size_t value_len = DASN1_lengthBER(value, pair_len - oid_len);
    if (value_len != pair_len - oid_len) abort();
    const unsigned char tag = value[0];
    if (tag != 0x13 && tag != 0x14 && tag != 0x1E && tag != 0x0C) abort();
    if (tag == 0x13 || tag == 0x14) within &= value_len + 1 <= krynt::names::kValueElementBytes;
    if (tag == 0x1E) {
      within &= value_len <= krynt::names::kValueElementBytes;
      // A value with a surrogate pair goes as UTF8String: no surrogate unit
      // is ever written into a BMPString, which peers refuse.
      const unsigned char *bytes;
      std::size_t n, ignored;
      if (!Contents(value, value_len, &bytes, &n, &ignored)) abort();
      for (std::size_t i = 0; i + 1 < n; i += 2)
        if (bytes[i] >= 0xD8 && bytes[i] <= 0xDF) abort();
    }
    if (tag == 0x0C) {
      within &= value_len <= krynt::names::kValueElementBytes;
      const unsigned char *bytes;
      std::size_t n, ignored;
      if (!Contents(value, value_len, &bytes, &n, &ignored)) abort();
      // Units as the decoder counts them: a four-byte sequence is a pair.
      std::size_t units = 0;
      for (std::size_t i = 0; i < n; ++i) units += (bytes[i] & 0xC0) == 0x80 ? 0 : bytes[i] >= 0xF0 ? 2 : 1;
      within &= units <= krynt::names::kUtf8ValueUnits;
      // A pair is one four-byte sequence, never CESU-8 (ED A0..BF ..), and an
      // unpaired surrogate is refused before anything is written.
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (bytes[i] == 0xED && bytes[i + 1] >= 0xA0) abort();
    }
    at += set_total;
  }
  return within;
}

void Check(int32_t rc, const std::vector<unsigned char> &out, std::size_t len) {
  if (rc != 0) {
    if (rc != KRYN_E_BAD_NAME && rc != KRYN_E_EMPTY_VALUE && rc != KRYN_E_BUFFER_TOO_SMALL &&
        rc != KRYN_E_UNPAIRED_SURROGATE)
      abort();
    return;
  }
  if (len > out.size()) abort();
  const bool within = WithinDecoderLimits(out.data(), len);
  std::vector<unicode> text(4 * len + 64);
  const int32_t drc = PKI_DecodeCertNames(out.data(), len, text.data(), text.size(), nullptr);
  if (within ? drc != 0 : drc != KRYN_E_DECODE) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::vector<unicode> name = ToUnits(data, size);
  // Room for the largest name such an input can give.
  std::vector<unsigned char> out(8 * name.size() + 64);
  for (uint32_t flags : {0u, KRYN_DN_UTF8}) {
    std::size_t len = 0;
    Check(PKI_EncodeDN(flags, -1, name.data(), out.data(), out.size(), &len), out, len);
  }
  CEncodeDN encoder;
  std::size_t len = 0;
  Check(encoder.EncodeDN(name.data(), out.data(), out.size(), &len), out, len);
  return 0;
}
