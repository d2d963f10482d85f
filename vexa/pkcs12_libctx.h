// The library context in which the provider runs PKCS#12 algorithms: the
// default and the legacy libcrypto providers loaded into a context of the
// provider's own, so that RC2 never becomes available (or required) in the
// process's default context.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>

#include "vexa/secure.h"

namespace vexa {

// Made on first use and kept for the process; null when it cannot be made.
OSSL_LIB_CTX *Pkcs12LibraryContext();

enum class PbeCipher { kNone, kRc2_40, kDes3 };
// The cipher of a PKCS#12 PBE identifier (complete DER OID element).
PbeCipher PbeCipherOf(std::span<const unsigned char> oid);
// The fetched cipher, or null when this build cannot run it.
const EVP_CIPHER *FetchPbeCipher(PbeCipher cipher);

// The password as UTF-8, for libcrypto's calls that take text.
// `bmp`: BMPString contents with the terminating zero unit.
bool BmpPasswordToUtf8(std::span<const unsigned char> bmp, SecretBytes *out);

}  // namespace vexa
