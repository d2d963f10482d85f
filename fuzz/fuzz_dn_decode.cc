// The name decoder on arbitrary bytes, as a whole Name and as the contents of
// one, with the library's capacity and a small one. It must never write past
// the capacity, and on success the text ends within it. The parts of a whole
// Name are read too: they exist exactly when the text does (given room), and
// every value is text whose pairs are whole, so it always has a UTF-8 form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/names/names.h"
#include "core/names/parts.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

constexpr unicode kCanary = 0xEEEE;

void Run(bool whole, const uint8_t *data, std::size_t size, std::size_t capacity) {
  std::vector<unicode> out(capacity + 1, kCanary);
  uint32_t flags = 0x5;
  const int32_t rc = whole ? PKI_DecodeCertNames(data, size, out.data(), capacity, &flags)
                           : PKI_DecodeRelativeDistinguishedName(data, size, out.data(), capacity, &flags);
  if (out[capacity] != kCanary) abort();
  if ((flags & ~KRYN_DN_HAS_UTF8) != 0x5) abort();
  if (rc == 0) {
    std::size_t n = 0;
    while (n < capacity && out[n] != 0) ++n;
    if (n == capacity) abort();
  } else if (rc != KRYN_E_DECODE && rc != KRYN_E_BUFFER_TOO_SMALL && rc != KRYN_E_BAD_PARAMETER) {
    abort();
  }
}

// The parts against a text decode with all the room it can need.
void RunParts(const uint8_t *data, std::size_t size) {
  std::vector<unicode> text(4 * size + 256);
  const int32_t text_rc = PKI_DecodeCertNames(data, size, text.data(), text.size(), nullptr);
  std::vector<krynt::names::NamePart> parts;
  const int32_t rc = krynt::names::DecodeNameParts(data, size, &parts);
  if ((rc == 0) != (text_rc == 0)) abort();
  if (rc != 0) {
    if (rc != KRYN_E_DECODE || !parts.empty()) abort();
    return;
  }
  std::size_t previous_rdn = 0;
  for (const krynt::names::NamePart &p : parts) {
    if (p.rdn_index < previous_rdn || p.oid.empty() || p.element.empty() || p.element[0] != p.string_tag) abort();
    previous_rdn = p.rdn_index;
    std::size_t bytes = 0;
    if (krynt::text::UnitsToUtf8(p.value.data(), p.value.size(), nullptr, 0, &bytes) != 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  // An exact-size copy, so a read past the input is caught.
  const std::vector<uint8_t> input(data, data + size);
  const std::size_t small = 1 + data[0] % 48;
  for (bool whole : {true, false}) {
    Run(whole, input.data(), input.size(), KRYN_DN_TEXT_UNITS);
    Run(whole, input.data(), input.size(), small);
  }
  RunParts(input.data(), input.size());
  return 0;
}
