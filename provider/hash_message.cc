/*
 * Computes a digest in two provider calls on the caller's context; the `algorithm` argument, not
 * the function's name, decides which digest. The provider mutex is held for each call separately,
 * not across the pair.
 */
#include "provider/signing.h"
#include "provider/vxs.h"

int32_t sha1_hash_message(VEXA_HANDLE context, const unsigned char *algorithm, uint32_t dataLen,
                          const unsigned char *data, uint32_t *digestLen, unsigned char *digest) {
  const VEXA_ALGORITHM descriptor{algorithm, nullptr, 0};
  if (const int32_t rc = VXS_DigestInit(context, &descriptor); rc != 0) return rc;
  return VXS_Digest(context, data, dataLen, digest, digestLen);
}
