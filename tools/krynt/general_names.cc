/*
 * Turns a DER Name into the library's text through KRYNT_DecodeDN, calling it again with a larger
 * buffer when the first is too small; the contents of a lone RDN are first wrapped in the SET and
 * SEQUENCE headers that make them a Name.
 */
#include "tools/krynt/general_names.h"

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"

namespace krynt::tool {
namespace {

// The identifier and definite length octets of an element of `n` contents
// octets, then the contents.
void AppendElement(unsigned char identifier, const unsigned char *contents, std::size_t n,
                   std::vector<unsigned char> *out) {
  out->push_back(identifier);
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
  } else {
    unsigned char octets[sizeof(std::size_t)];
    std::size_t count = 0;
    // Collects the length lowest octet first, to be written out in reverse: 300 gives 2C, 01 and
    // is stored as 82 01 2C.
    for (std::size_t v = n; v != 0; v >>= 8) octets[count++] = static_cast<unsigned char>(v & 0xFF);
    out->push_back(static_cast<unsigned char>(0x80 | count));
    while (count > 0) out->push_back(octets[--count]);
  }
  out->insert(out->end(), contents, contents + n);
}

}  // namespace

int32_t NameRenderer::Render(const unsigned char *name, std::size_t n, std::vector<unicode> *out) {
  out->clear();
  if (n > UINT32_MAX) return KRYN_E_DECODE;
  uint32_t units = 0;
  out->resize(256);
  int32_t rc = KRYNT_DecodeDN(name, static_cast<uint32_t>(n), out->data(), static_cast<uint32_t>(out->size()), &units);
  if (rc == KRYN_E_BUFFER_TOO_SMALL) {
    // units leaves out the terminating zero, hence one more.
    out->resize(static_cast<std::size_t>(units) + 1);
    rc = KRYNT_DecodeDN(name, static_cast<uint32_t>(n), out->data(), static_cast<uint32_t>(out->size()), &units);
  }
  if (rc != 0) {
    out->clear();
    return rc;
  }
  out->resize(static_cast<std::size_t>(units) + 1);
  return 0;
}

int32_t NameRenderer::RenderSet(const unsigned char *set, std::size_t n, std::vector<unicode> *out) {
  std::vector<unsigned char> element;
  AppendElement(0x31, set, n, &element);
  // Kept in a member so that its buffer is reused from call to call.
  name_.clear();
  AppendElement(0x30, element.data(), element.size(), &name_);
  return Render(name_.data(), name_.size(), out);
}

}  // namespace krynt::tool
