/*
 * Chooses a string type for a name value and converts between unicode units and content octets.
 * The conversions go one unit at a time, and the allocating forms that read octets leave the loop
 * to the Into forms. Buffers are counted, not terminated, so the caller must keep the length
 * beside the pointer.
 */
#include "core/names/string_types.h"

#include <new>

namespace krynt::names {

bool isUnicodeASN1Printable(unicode u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
  switch (u) {
    case ' ':
    case '\'':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '?':
      return true;
    default:
      return false;
  }
}

int32_t isWhichASN1String(const unicode *value, std::size_t len) {
  int32_t type = kPrintableString;
  if (value == nullptr) return type;
  for (std::size_t i = 0; i < len && value[i] != 0; ++i) {
    // One wide unit settles the type at once, while an unprintable one only raises it to T61String
    // and the scan goes on: "a@b" gives 2, but "a@é" gives 3 at its third unit.
    if (value[i] >= 0x80) return kBMPString;
    if (!isUnicodeASN1Printable(value[i])) type = kT61String;
  }
  return type;
}

std::unique_ptr<unsigned char[]> stripTo8Bit(const unicode *value, std::size_t len) {
  // An empty value gets one element, and null is left to mean only that memory ran out.
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[len == 0 ? 1 : len]);
  if (out == nullptr) return nullptr;
  for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<unsigned char>(value[i] & 0xFF);
  return out;
}

std::unique_ptr<unsigned char[]> mapToBMPOrder(const unicode *value, std::size_t len) {
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[len == 0 ? 1 : 2 * len]);
  if (out == nullptr) return nullptr;
  for (std::size_t i = 0; i < len; ++i) {
    out[2 * i] = static_cast<unsigned char>(value[i] >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(value[i] & 0xFF);
  }
  return out;
}

void ExpandFrom8BitInto(const unsigned char *bytes, std::size_t count, unicode *out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = bytes[i];
}

void MapFromBMPOrderInto(const unsigned char *bytes, std::size_t units, unicode *out) {
  for (std::size_t i = 0; i < units; ++i)
    out[i] = static_cast<unicode>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
}

std::unique_ptr<unicode[]> expandFrom8Bit(const unsigned char *bytes, std::size_t count) {
  std::unique_ptr<unicode[]> out(new (std::nothrow) unicode[count == 0 ? 1 : count]);
  if (out != nullptr) ExpandFrom8BitInto(bytes, count, out.get());
  return out;
}

std::unique_ptr<unicode[]> mapFromBMPOrder(const unsigned char *bytes, std::size_t units) {
  std::unique_ptr<unicode[]> out(new (std::nothrow) unicode[units == 0 ? 1 : units]);
  if (out != nullptr) MapFromBMPOrderInto(bytes, units, out.get());
  return out;
}

}  // namespace krynt::names
