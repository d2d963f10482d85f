// The printable names of the key and signature algorithms the library reads,
// as OpenSSL's short or long names write them.
#pragma once

#include <cstdint>

namespace krynt::decode {

// The name of the algorithm of dotted OID text ("1.2.840.113549.1.1.1" is
// "rsaEncryption"), or null for an identifier without a name here.
const char *AlgorithmNameOfOid(const char *dotted);

// The name of a KRYN_SIG_ALG_ type of the PKCS#1 family, or null.
const char *SignatureTypeName(uint32_t type);

}  // namespace krynt::decode
