#include "tools/krynt/request_parts.h"

#include <initializer_list>
#include <vector>

#include "krynt_errors.h"
#include "krynt_verify.h"

namespace krynt::tool {
namespace {

// Writes a DER length: one octet below 128, otherwise an octet with the top bit set that holds the
// count of length octets, then those octets.
void AppendLength(std::vector<unsigned char> *out, std::size_t n) {
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
    return;
  }
  unsigned char octets[sizeof n];
  std::size_t k = 0;
  // Octets come out lowest first and are pushed in reverse. For 300 (0x12C) the array holds 2C 01
  // with k = 2, and the output is 82 01 2C.
  for (; n != 0; n >>= 8) octets[k++] = static_cast<unsigned char>(n);
  out->push_back(static_cast<unsigned char>(0x80 | k));
  while (k > 0) out->push_back(octets[--k]);
}

// An element of tag `tag` around the concatenated `parts`.
std::vector<unsigned char> Wrap(unsigned char tag, std::initializer_list<DerSpan> parts) {
  // The length precedes the contents and its own size depends on it, so the total is summed before
  // anything is copied.
  std::size_t n = 0;
  for (const DerSpan &s : parts) n += s.size;
  std::vector<unsigned char> out{tag};
  AppendLength(&out, n);
  for (const DerSpan &s : parts) out.insert(out.end(), s.data, s.data + s.size);
  return out;
}

// Borrows the vector's storage, so the vector must outlive the span and not grow meanwhile.
DerSpan Span(const std::vector<unsigned char> &v) { return {v.data(), v.size()}; }

}  // namespace

// The library verifies a signature under the key of a certificate. The
// request's key is put into a certificate of its own for that: the request's
// subject as issuer and subject, its key, and an empty signature that
// nothing reads, since the certificate only carries the key to the check.
int32_t VerifyRequestSignature(const KRYN_RequestInfo &info) {
  static const unsigned char kSerial[] = {0x02, 0x01, 0x01};
  static const unsigned char kTime[] = {0x17, 0x0D, '7', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'};
  static const unsigned char kNoSignature[] = {0x03, 0x01, 0x00};
  const DerSpan time{kTime, sizeof kTime};
  const DerSpan algorithm{info.signatureAlgorithm, info.signatureAlgorithmLength};
  const DerSpan subject{info.subjectName, info.subjectNameLength};
  const DerSpan key{info.publicKeyInfo, info.publicKeyInfoLength};
  const std::vector<unsigned char> validity = Wrap(0x30, {time, time});
  const std::vector<unsigned char> tbs =
      Wrap(0x30, {{kSerial, sizeof kSerial}, algorithm, subject, Span(validity),
                  subject, key});
  const std::vector<unsigned char> carrier =
      Wrap(0x30, {Span(tbs), algorithm, {kNoSignature, sizeof kNoSignature}});
  // No bits are unused in an RSA signature.
  if (info.signatureUnusedBits != 0 || carrier.size() > UINT32_MAX) return KRYN_E_DECODE;
  return KRYNT_VerifySignatureWithCertificate(info.signedInfo, info.signedInfoLength, info.signatureAlgorithmType,
                                              info.signature, info.signatureLength, carrier.data(),
                                              static_cast<uint32_t>(carrier.size()));
}

}  // namespace krynt::tool
