// What the verification verbs show of a certificate: its subject and issuer
// as the library's name text, its serial number and the kind of its key,
// read with the exported decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krynt::tool {

struct CertNames {
  int32_t code = 0;  // the decoder's result; the fields are set only for 0
  std::string subject, issuer;
  std::vector<unsigned char> serial;  // the INTEGER's contents octets
  uint32_t key_algorithm = 0;         // KRYN_KEY_ALG_ of the subject public key
  uint32_t key_bits = 0;              // RSA modulus, EC field size, ...; 0 unknown
};

CertNames DescribeCertificate(const std::vector<unsigned char> &der);

}  // namespace krynt::tool

namespace krynt::tool {

// The library code that stands for a failed ReadInput(s) with `message`:
// KRYN_E_FILE_OPEN when the file could not be opened or read, else
// KRYN_E_BAD_FORMAT.
int32_t InputErrorCode(const std::string &message);

}  // namespace krynt::tool
