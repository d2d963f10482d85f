// The request decoder on arbitrary bytes. It must give one of its codes,
// leave every text terminated within its capacity, and on success hand out
// key octets that lie inside the input and agree with the reported size.
// Decoding the same bytes again in the same object gives the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/decode/pkcs10_csr.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace {

void CheckTerminated(const unicode *text, std::size_t capacity) {
  for (std::size_t i = 0; i < capacity; ++i)
    if (text[i] == 0) return;
  abort();
}

bool Inside(const unsigned char *p, std::size_t n, const uint8_t *data, std::size_t size) {
  return p != nullptr && p >= data && n <= size && p - data <= static_cast<std::ptrdiff_t>(size - n);
}

// Bits of the big-endian unsigned value, computed here independently.
uint32_t Bits(const unsigned char *p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] == 0) ++i;
  if (i == n) return 0;
  uint32_t bits = static_cast<uint32_t>((n - i) * 8);
  for (unsigned char top = p[i]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1)) --bits;
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  // An exact-size copy, so a read past the input is caught.
  const std::vector<uint8_t> input(data, data + size);
  const uint8_t *in = input.empty() ? reinterpret_cast<const uint8_t *>("") : input.data();
  PKCS10CSR csr;
  const int32_t rc = csr.DecodeCSR(in, input.size());
  if (rc != 0 && rc != KRYN_E_DECODE && rc != KRYN_E_UNSUPPORTED_ALGORITHM) abort();
  CheckTerminated(csr.GetSubjectName(), PKCS10CSR::kNameUnits);
  CheckTerminated(csr.GetKeyAlgorithmOID(), PKCS10CSR::kOIDUnits);
  CheckTerminated(csr.GetSignatureAlgorithmOID(), PKCS10CSR::kOIDUnits);
  if (rc == 0) {
    const uint32_t kind = csr.GetKeyAlgorithmType();
    if (csr.GetSignatureAlgorithmType() == 0) abort();
    if (csr.GetSignatureAlgorithmOID()[0] != '{' || csr.GetKeyAlgorithmOID()[0] != '{') abort();
    if (kind == PKCS10CSR::kKeyAlgorithmRSA) {
      if (!Inside(csr.GetKeyModulus(), csr.GetKeyModulusLen(), in, input.size()) ||
          !Inside(csr.GetKeyExponent(), csr.GetKeyExponentLen(), in, input.size()))
        abort();
      if (csr.GetKeySize() != Bits(csr.GetKeyModulus(), csr.GetKeyModulusLen())) abort();
    } else if (kind == KRYN_KEY_ALG_EC || kind == KRYN_KEY_ALG_ED25519 || kind == KRYN_KEY_ALG_ED448) {
      // EC points and EdDSA keys: octets inside the input, no RSA fields.
      if (csr.GetKeyPointLen() == 0 || !Inside(csr.GetKeyPoint(), csr.GetKeyPointLen(), in, input.size())) abort();
      if (csr.GetKeyModulus() != nullptr) abort();
    } else {
      abort();
    }
  }
  const uint32_t size_before = csr.GetKeySize();
  if (csr.DecodeCSR(in, input.size()) != rc || csr.GetKeySize() != size_before) abort();
  return 0;
}
