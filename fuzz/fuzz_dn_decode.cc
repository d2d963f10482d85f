// The name decoder on arbitrary bytes, as a whole Name and as the contents of
// one, with the library's capacity and a small one. It must never write past
// the capacity, and on success the text ends within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/names/names.h"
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
  return 0;
}
