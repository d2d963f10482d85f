// The strict Base64 reading of PEM bodies on arbitrary text. Whatever it
// accepts has exactly one reading: the lenient reading gives the same bytes,
// and encoding them again gives the same symbols. Nothing is written past
// the length it reports, nor anything at all when it refuses; the one-pass
// reading gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {
constexpr unsigned char kCanary = 0xA5;

std::string Symbols(const unsigned char *p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != '\n' && p[i] != '\r' && p[i] != ' ' && p[i] != '\t') s += static_cast<char>(p[i]);
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::vector<char> text(data, data + size);  // exact size: a read past it is caught
  std::size_t needed = 0;
  const int32_t rc = dec64Strict(nullptr, 0, &needed, text.data(), text.size());
  std::vector<unsigned char> out(needed + 8, kCanary);
  std::size_t len = 0;
  const int32_t again = dec64Strict(out.data(), needed, &len, text.data(), text.size());
  if (rc != again) abort();
  // The one-pass reading agrees, and leaves a refused text's room zero.
  std::vector<unsigned char> room(dec64StrictBound(text.size()), 0);
  std::size_t into_len = 0;
  if (dec64StrictInto(room.data(), room.size(), &into_len, text.data(), text.size()) != rc) abort();
  for (std::size_t i = 0; i < room.size(); ++i)
    if (rc != 0 ? room[i] != 0 : (i < into_len && room[i] != out[i])) abort();
  if (rc == 0 && into_len != needed) abort();
  if (rc != 0) {
    if (rc != KRYN_E_DECODE) abort();
    for (unsigned char b : out)
      if (b != kCanary) abort();
    return 0;
  }
  if (len != needed) abort();
  for (std::size_t i = len; i < out.size(); ++i)
    if (out[i] != kCanary) abort();
  if (len > 0 && dec64Strict(out.data(), len - 1, &len, text.data(), text.size()) != KRYN_E_BUFFER_TOO_SMALL) abort();
  len = needed;

  // The lenient reading of the same text, given room for all of it.
  std::string terminated(text.begin(), text.end());
  std::vector<unsigned char> lenient(needed + 4);
  std::size_t lenient_len = 0;
  dec64(lenient.data(), lenient.size(), &lenient_len, terminated.c_str());
  if (lenient_len != len || !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len), lenient.begin()))
    abort();

  // Encoding again gives the same symbols.
  std::vector<unsigned char> encoded(4 * len / 3 + len / 48 + 16);
  std::size_t encoded_len = 0;
  enc64(encoded.data(), encoded.size(), &encoded_len, out.data(), len, 64, 0, 0);
  if (Symbols(encoded.data(), encoded_len) != Symbols(reinterpret_cast<const unsigned char *>(text.data()), text.size()))
    abort();
  return 0;
}
