// The two UTF-8 conversions on arbitrary bytes, read both ways: as UTF-8,
// and as 16-bit units (pairs of bytes, most significant first). Whatever
// converts must convert back to exactly what it came from, and the sizes a
// measuring call reports are the sizes the writing call uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/text/unicode.h"
#include "krynt_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  using krynt::text::UnitsToUtf8;
  using krynt::text::Utf8ToUnits;
  const std::vector<uint8_t> input(data, data + size);  // exact size: a read past it is caught

  std::size_t units = 0;
  int32_t rc = Utf8ToUnits(input.data(), input.size(), nullptr, 0, &units);
  if (rc == 0) {
    if (units > input.size()) abort();
    std::vector<unicode> out(units);
    if (Utf8ToUnits(input.data(), input.size(), out.data(), out.size(), &units) != 0 || units != out.size())
      abort();
    std::size_t bytes = 0;
    if (UnitsToUtf8(out.data(), out.size(), nullptr, 0, &bytes) != 0 || bytes != input.size()) abort();
    std::vector<unsigned char> back(bytes);
    if (UnitsToUtf8(out.data(), out.size(), back.data(), back.size(), &bytes) != 0) abort();
    if (back != std::vector<unsigned char>(input.begin(), input.end())) abort();
  } else if (rc != KRYN_E_BAD_UTF8) {
    abort();
  }

  std::vector<unicode> as_units;
  for (std::size_t i = 0; i + 1 < size; i += 2) as_units.push_back(static_cast<unicode>((data[i] << 8) | data[i + 1]));
  std::size_t bytes = 0;
  rc = UnitsToUtf8(as_units.data(), as_units.size(), nullptr, 0, &bytes);
  if (rc == 0) {
    std::vector<unsigned char> utf8(bytes);
    if (UnitsToUtf8(as_units.data(), as_units.size(), utf8.data(), utf8.size(), &bytes) != 0) abort();
    std::vector<unicode> back(as_units.size());
    if (Utf8ToUnits(utf8.data(), utf8.size(), back.data(), back.size(), &units) != 0 || back != as_units) abort();
  } else if (rc != KRYN_E_UNPAIRED_SURROGATE) {
    abort();
  }
  return 0;
}
