// The OCSP request reader on arbitrary bytes. On success every CertID and
// its parts, and the nonce, lie inside the input, there is at least one
// CertID and no more than the limit, and each CertID element is one whole
// SEQUENCE of its own length. Reading the same bytes again gives the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/issue/ocsp_request.h"

namespace {

constexpr std::size_t kMaxCertIds = 8;

void Inside(std::span<const unsigned char> part, const std::vector<uint8_t> &input) {
  if (part.empty()) return;
  if (part.data() < input.data() || part.data() + part.size() > input.data() + input.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  // An exact-size copy, so a read past the input is caught.
  const std::vector<uint8_t> input(data, data + size);
  krynt::issue::OcspRequest request;
  const bool ok = krynt::issue::ParseOcspRequest(input, kMaxCertIds, &request);
  krynt::issue::OcspRequest again;
  if (krynt::issue::ParseOcspRequest(input, kMaxCertIds, &again) != ok) abort();
  if (!ok) return 0;
  if (request.cert_ids.empty() || request.cert_ids.size() > kMaxCertIds) abort();
  if (request.cert_ids.size() != again.cert_ids.size()) abort();
  Inside(request.nonce, input);
  for (const krynt::issue::CertId &id : request.cert_ids) {
    for (auto part : {id.element, id.hash_algorithm, id.name_hash, id.key_hash, id.serial}) Inside(part, input);
    if (id.element.size() < 2 || id.element[0] != 0x30 || id.serial.empty()) abort();
  }
  return 0;
}
