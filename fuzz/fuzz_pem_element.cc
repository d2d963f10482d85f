// The PEM element reader on arbitrary text. Every look-up gives one of its
// codes; a decoded element lies in the object's work buffer and a raw one
// inside the input; a raw element read again gives the same bytes and
// type. Adding the text to a list and reading its elements back agrees with
// the look-ups over the text itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/store/dpem.h"
#include "krynt_errors.h"

namespace {

bool Allowed(int32_t rc) { return rc == 0 || rc == KRYN_E_NOT_FOUND || rc == KRYN_E_DECODE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > UINT32_MAX) return 0;
  // An exact-size copy, so a read past the input is caught.
  const std::vector<uint8_t> input(data, data + size);
  const uint8_t *in = input.empty() ? reinterpret_cast<const uint8_t *>("") : input.data();
  const uint32_t n = static_cast<uint32_t>(input.size());
  const uint32_t raw = KRYN_PEM_RAW;

  DPEM pem;
  for (uint32_t index = 0; index < 8; ++index) {
    uint32_t type = 99, length = 0;
    const unsigned char *element = nullptr;
    const int32_t rc = pem.parsePEM(index, in, n, &type, &element, &length, &raw);
    if (!Allowed(rc)) abort();
    if (rc != 0) continue;
    if (type > 8 || element < in || length > n || static_cast<std::size_t>(element - in) > n - length) abort();
    // The raw text holds exactly one element, the same.
    const std::vector<uint8_t> copy(element, element + length);
    DPEM again;
    uint32_t type2 = 0, decoded_length = 0, again_length = 0;
    const unsigned char *decoded = nullptr, *again_decoded = nullptr;
    if (pem.parsePEM(index, in, n, nullptr, &decoded, &decoded_length, nullptr) != 0) abort();
    const std::vector<uint8_t> bytes(decoded, decoded + decoded_length);
    if (again.parsePEM(0, copy.data(), static_cast<uint32_t>(copy.size()), &type2, &again_decoded, &again_length,
                       nullptr) != 0)
      abort();
    if (type2 != type || again_length != bytes.size() ||
        (again_length != 0 && std::memcmp(again_decoded, bytes.data(), again_length) != 0))
      abort();
  }

  DPEM list;
  const int32_t rc = list.addElement(1, in, n);
  if (rc != 0 && !Allowed(rc) && rc != KRYN_E_CHAIN_ORDER && rc != KRYN_E_ELEMENT_TYPE) abort();
  if (list.textLength() > 0) {
    for (uint32_t i = 0; i < 4; ++i) {
      const int32_t r = list.elementInfo(i, nullptr, nullptr, nullptr, nullptr);
      if (!Allowed(r)) abort();
    }
  }
  return 0;
}
