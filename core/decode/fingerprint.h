// Fingerprints: the SHA-1 or SHA-256 digest of one DER element (a
// certificate, a CRL, a request), computed by the provider.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krynt::decode {

// Digest sizes of the fingerprint algorithms.
inline constexpr std::size_t kSha1FingerprintLength = 20;
inline constexpr std::size_t kSha256FingerprintLength = 32;

// The digest (`algorithm`: KRYN_FINGERPRINT_SHA1 or _SHA256) of the DER
// element at the start of `der` (its header and contents: octets after it
// are not digested). `capacity` octets of room at `out`; `*out_length`
// receives the digest's size also when the room is too small
// (KRYN_E_BUFFER_TOO_SMALL then, nothing written). KRYN_E_BAD_PARAMETER for
// another algorithm, KRYN_E_DECODE when `der` does not start with a whole
// element; the provider's code when it fails.
int32_t Fingerprint(uint32_t algorithm, const unsigned char *der, std::size_t length, unsigned char *out,
                    std::size_t capacity, std::size_t *out_length);

}  // namespace krynt::decode
