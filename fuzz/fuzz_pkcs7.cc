// The certificate list's reader of certificates and PKCS#7 SignedData
// bundles (CX509List::Modify with the add flag) on arbitrary bytes. The
// list it leaves must be consistent: every index below the count is there
// and holds a certificate that decodes again, the count index is not, each
// entry can be removed by its own encoding, and sorting terminates with 0
// or the chain-order error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/decode/cx509.h"
#include "core/decode/cx509_list.h"
#include "krynt_decode.h"
#include "krynt_errors.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > UINT32_MAX) return 0;
  // An exact-size copy, so a read past the input is caught.
  const std::vector<uint8_t> input(data, data + size);
  const unsigned char *in = input.empty() ? reinterpret_cast<const unsigned char *>("") : input.data();

  CX509List list;
  uint32_t count = 0xFFFFFFFFu;
  const int32_t rc = list.Modify(in, static_cast<uint32_t>(size), KRYN_CERTLIST_ADD, &count);
  Check(count == list.Count());
  Check(rc == 0 || rc < 0);
  if (rc == 0 && count == 0) {
    // Only a bundle with an empty certificates field adds nothing.
    Check(size > 0 && in[0] == 0x30);
  }

  std::vector<std::vector<unsigned char>> encodings;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *der = nullptr;
    uint32_t len = 0;
    Check(list.GetCertInfo(i, &der, &len) == 0);
    Check(der != nullptr && len >= 2 && der[0] == 0x30);
    Check(list.GetCert(i) != nullptr);
    CX509 again;
    Check(again.Decode(der, len) == 0);
    encodings.emplace_back(der, der + len);
  }
  Check(list.GetCertInfo(count, nullptr, nullptr) == KRYN_E_CERT_NOT_FOUND);
  Check(list.GetCert(count) == nullptr);

  const int32_t sorted = list.Modify(nullptr, 0, KRYN_CERTLIST_SORT, &count);
  Check(sorted == 0 || sorted == KRYN_E_CHAIN_ORDER);
  Check(count == encodings.size());

  // Remove every certificate by its encoding (duplicates included).
  for (const auto &der : encodings)
    Check(list.Modify(der.data(), static_cast<uint32_t>(der.size()), KRYN_CERTLIST_REMOVE, &count) == 0);
  Check(count == 0 && list.Count() == 0);

  // Adding the same data again, together with a clear, gives the same count.
  uint32_t again = 0;
  list.Modify(in, static_cast<uint32_t>(size), KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_ADD, &again);
  Check(again == encodings.size());
  return 0;
}
