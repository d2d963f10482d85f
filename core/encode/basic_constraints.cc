// The basic-constraints extension (2.5.29.19).
#include "core/encode/extension.h"
#include "krynt_errors.h"

namespace krynt::encode {

namespace {

constexpr unsigned char kBasicConstraintsOid[] = {0x06, 0x03, 0x55, 0x1D, 0x13};
// The empty BasicConstraints: not a CA, no path length.
constexpr unsigned char kEndEntity[] = {0x30, 0x00};
constexpr uint32_t kMaxPathLen = 255;

// BasicConstraints ::= SEQUENCE {
//   cA                 BOOLEAN DEFAULT FALSE,
//   pathLenConstraint  INTEGER (0..MAX) OPTIONAL }
constexpr DASN1_fieldSpec nextBasicConstraints[] = {
    {0, 0x01, DASN1_OPTIONAL},
    {1, 0x02, DASN1_OPTIONAL},
    {0, 0x30, DASN1_END},
};

}  // namespace

int32_t EncodeBasicConstraintsExtension(bool ca, bool critical, const uint32_t *path_len, Encoded *out) {
  if (!ca) return EncodeExtension(kBasicConstraintsOid, critical, kEndEntity, out);

  unsigned char ca_true = 0xFF;
  unsigned char integer[2];
  DASN1_entryBlock values[2] = {{&ca_true, 1}, {integer, 0}};
  if (path_len != nullptr) {
    const uint32_t v = *path_len;
    if (v > kMaxPathLen) return KRYN_E_BAD_ARGUMENT;
    // A positive INTEGER: values from 128 on need a leading 00.
    if (v < 128) {
      integer[0] = static_cast<unsigned char>(v);
      values[1].length = 1;
    } else {
      integer[0] = 0x00;
      integer[1] = static_cast<unsigned char>(v);
      values[1].length = 2;
    }
  }
  Encoded inner;
  const int32_t rc = EncodeWithTemplate(values, nextBasicConstraints, &inner);
  if (rc != 0) return rc;
  return EncodeExtension(kBasicConstraintsOid, critical,
                         std::span<const unsigned char>(inner.data.get(), inner.length), out);
}

}  // namespace krynt::encode
