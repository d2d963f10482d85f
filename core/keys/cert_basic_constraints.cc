// BasicConstraints (2.5.29.19) ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE,
//   pathLenConstraint INTEGER (0..MAX) OPTIONAL }
#include "asn1/dasn1.h"
#include "core/encode/extension.h"
#include "core/keys/certificate.h"
#include "core/keys/extension_result.h"
#include "krynt_errors.h"

namespace {

constexpr unsigned char kBasicConstraintsOid[] = {0x06, 0x03, 0x55, 0x1D, 0x13};

}  // namespace

int32_t CERTIFICATE::EncodeBasicConstraints(uint32_t cA, uint32_t pathLength, uint32_t flags) {
  // The old result goes first, so the early return below leaves nothing stale behind.
  FreeEncodedBasicConstraints();
  unsigned char ca_true = 0xFF;
  // Five octets hold the contents of any 32-bit INTEGER: four for the value and a leading zero
  // when its top bit is set, as in 00 80 00 00 00 for 0x80000000.
  unsigned char integer[5];
  uint32_t integer_len = 0;
  // For KRYN_BC_NO_PATH_LENGTH the encoding is skipped and integer_len stays 0, which is what
  // leaves the component out of `values`.
  if (pathLength != KRYN_BC_NO_PATH_LENGTH) {
    integer_len = sizeof integer;
    DASN1_Integer2BER(pathLength, integer, &integer_len, 1);
    if (integer_len == 0 || integer_len > sizeof integer) return KRYN_E_ENCODE;
  }
  // Only the exact value 255 asserts cA; absent components are left out.
  DASN1_entryBlock values[2] = {{cA == KRYN_BC_CA_TRUE ? &ca_true : nullptr, cA == KRYN_BC_CA_TRUE ? 1u : 0u},
                                {integer_len != 0 ? integer : nullptr, integer_len}};
  krynt::encode::Encoded inner;
  int32_t rc = krynt::encode::EncodeWithTemplate(values, DASN1_BasicConstraintsField, &inner);
  if (rc == 0)
    rc = krynt::keys::StoreExtension(kBasicConstraintsOid, flags, {inner.data.get(), inner.length},
                                     &mBasicConstraints);
  if (rc != 0) FreeEncodedBasicConstraints();
  return rc;
}
