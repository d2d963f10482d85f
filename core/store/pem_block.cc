/*
 * Computes the exact size of a PEM block and writes it into a buffer the caller has sized with
 * PemBlockLength. The size functions and WritePemBlock must change together, since the writer
 * checks no bounds for the label lines.
 */
#include "core/store/pem_block.h"

#include <cstring>

#include "core/text/unicode.h"

namespace krynt::store {
namespace {

constexpr std::string_view kDashesBegin = "-----BEGIN ", kDashesEnd = "-----END ", kClose = "-----\n";

}  // namespace

std::size_t PemBodyLength(std::size_t n) {
  // 49 bytes give 68 symbols, which take two lines and so two line feeds: 70 bytes.
  const std::size_t symbols = (n + 2) / 3 * 4;
  return symbols + (symbols + kPemLineLength - 1) / kPemLineLength;
}

std::size_t PemBlockLength(std::size_t label_length, std::size_t n) {
  return kDashesBegin.size() + kDashesEnd.size() + 2 * (label_length + kClose.size()) + PemBodyLength(n);
}

bool IsWritablePemLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxPemLabel || label.front() == ' ' || label.back() == ' ') return false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    // Looking back at i - 1 is in range because a leading blank was refused above.
    if (c == ' ' ? label[i - 1] == ' ' : (c < 0x21 || c > 0x7E || c == '-')) return false;
  }
  return true;
}

void WritePemBlock(std::string_view label, const unsigned char *data, std::size_t n, unsigned char *out) {
  // Captures out by reference, so each call moves the write position on.
  const auto put = [&out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  };
  put(kDashesBegin);
  put(label);
  put(kClose);
  std::size_t encoded = 0;
  enc64(out, PemBodyLength(n), &encoded, data, n, kPemLineLength, 0, 0);
  out += encoded;
  // enc64 ends every full line; the last one is ended here like the others.
  if (encoded != 0 && out[-1] != '\n') put("\n");
  put(kDashesEnd);
  put(label);
  put(kClose);
}

}  // namespace krynt::store
