/*
 * Computes a digest of one DER element in a provider context made for that call and destroyed on
 * success and failure alike.
 */
#include "core/decode/fingerprint.h"

#include "asn1/dasn1.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "provider/signing.h"
#include "provider/vxs.h"

namespace krynt::decode {

namespace {

// AlgorithmIdentifier OIDs of the digests, whole elements.
constexpr unsigned char kSha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr unsigned char kSha256[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};

}  // namespace

int32_t Fingerprint(uint32_t algorithm, const unsigned char *der, std::size_t length, unsigned char *out,
                    std::size_t capacity, std::size_t *out_length) {
  const unsigned char *oid = nullptr;
  std::size_t size = 0;
  if (algorithm == KRYN_FINGERPRINT_SHA1) {
    oid = kSha1;
    size = kSha1FingerprintLength;
  } else if (algorithm == KRYN_FINGERPRINT_SHA256) {
    oid = kSha256;
    size = kSha256FingerprintLength;
  } else {
    return KRYN_E_BAD_PARAMETER;
  }
  *out_length = size;
  if (der == nullptr) return KRYN_E_NO_DATA;
  const std::size_t element = DASN1_lengthBER(der, length);
  // The provider takes a 32-bit length; a longer element would be cut by the cast below.
  if (element == 0 || element > UINT32_MAX) return KRYN_E_DECODE;
  if (out == nullptr || capacity < size) return KRYN_E_BUFFER_TOO_SMALL;
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_CreateContext(0, &context); rc != 0) return rc;
  // Capped because a capacity of 4294967296 would become 0 in the cast.
  uint32_t digest_length = static_cast<uint32_t>(capacity < UINT32_MAX ? capacity : UINT32_MAX);
  // The OID passed selects the digest, so SHA-256 goes through this call too.
  const int32_t rc = sha1_hash_message(context, oid, static_cast<uint32_t>(element), der, &digest_length, out);
  VXS_DestroyContext(context);
  if (rc != 0) return rc;
  return digest_length == size ? 0 : KRYN_E_ENCODE;
}

}  // namespace krynt::decode
