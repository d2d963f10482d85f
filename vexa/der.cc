/*
 * Parses one DER header with ASN1_get_object, checks it against the bytes left and reports where
 * the element and its contents lie, without copying them. The caller's cursor and element are
 * changed only once every check has passed.
 */
#include "vexa/der.h"

#include <openssl/asn1.h>

#include <climits>

namespace vexa {

bool ReadDer(const unsigned char **p, const unsigned char *end, DerElement *out) {
  if (*p >= end) return false;
  const std::size_t avail = static_cast<std::size_t>(end - *p);
  if (avail > LONG_MAX) return false;
  const unsigned char *q = *p;
  long len = 0;
  int tag = 0, cls = 0;
  const int flags = ASN1_get_object(&q, &len, &tag, &cls, static_cast<long>(avail));
  // 0x80: malformed or longer than the input; 0x21: indefinite length.
  if ((flags & 0x80) != 0 || flags == 0x21 || len < 0) return false;
  // For 02 01 05 the header is 2, contents_length 1 and length 3.
  const std::size_t header = static_cast<std::size_t>(q - *p);
  if (static_cast<std::size_t>(len) > avail - header) return false;
  out->start = *p;
  out->contents = q;
  out->contents_length = static_cast<std::size_t>(len);
  out->length = header + out->contents_length;
  out->tag = tag;
  out->tag_class = cls;
  out->constructed = (flags & V_ASN1_CONSTRUCTED) != 0;
  *p = q + len;
  return true;
}

}  // namespace vexa
