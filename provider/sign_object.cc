/*
 * Signs a block of data in the caller's provider context, with the algorithm given as a type
 * value.
 */
#include "krynt_errors.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"
#include "provider/vxs.h"

int32_t signObject(VEXA_HANDLE context, uint32_t algorithmType, VEXA_HANDLE key, const unsigned char *data,
                   uint32_t dataLen, unsigned char *signature, uint32_t *signatureLen) {
  const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(algorithmType);
  if (id == nullptr) return KRYN_E_UNSUPPORTED_ALGORITHM;
  krynt::provider::SignatureDescriptor descriptor;
  krynt::provider::DescribeSignature(*id, &descriptor);
  // The descriptor is a local that points into itself, so both calls must run before this function
  // returns.
  if (const int32_t rc = VXS_SignInit(context, &descriptor.algorithm, key); rc != 0) return rc;
  return VXS_Sign(context, data, dataLen, signature, signatureLen);
}
