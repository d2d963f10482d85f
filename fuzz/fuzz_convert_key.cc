// ConvertKeyFormat's readers on arbitrary bytes. The first byte picks the
// conversion; the rest is the key. The result is never positive; a success
// hands out a non-empty key; a PKCS#1 key wrapped into PKCS#8 ends with the
// input, and a PKCS#8 key unwrapped into PKCS#1 is a piece of the input.
// The provider keeps its storage key in a directory of the run's own.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/keys/certificate.h"
#include "krynt_certificate.h"
#include "provider/vxs.h"

namespace {

struct Pair {
  uint32_t from, to;
};

constexpr Pair kPairs[] = {
    {KRYN_RAW_PRIVATE_KEY_INFO, KRYN_RAW_PRIVATE_KEY},     {KRYN_RAW_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO},
    {KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY}, {KRYN_RAW_PRIVATE_KEY, KRYN_WRAPPED_PRIVATE_KEY},
    {KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO}, {KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY},
};

bool Contains(const unsigned char *hay, std::size_t n, const unsigned char *needle, std::size_t m) {
  if (m > n) return false;
  for (std::size_t i = 0; i + m <= n; ++i)
    if (std::memcmp(hay + i, needle, m) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static char dir[] = "/tmp/krynt-fuzz-keys-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  setenv("KRYNT_VXS_KEYDIR", dir, 1);
  if (VXS_InitIfClosed() != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const Pair pair = kPairs[data[0] % (sizeof kPairs / sizeof kPairs[0])];
  // An exact-size copy, so a read past the key is caught.
  const std::vector<unsigned char> key(data + 1, data + size);
  CERTIFICATE c;
  unsigned char *out = nullptr;
  uint32_t out_len = 0;
  const int32_t rc =
      c.ConvertKeyFormat(pair.from, pair.to, key.data(), static_cast<uint32_t>(key.size()), &out, &out_len);
  if (rc > 0) abort();
  if (rc != 0) return 0;
  if (out == nullptr || out_len == 0) abort();
  if (pair.from == KRYN_RAW_PRIVATE_KEY && pair.to == KRYN_RAW_PRIVATE_KEY_INFO &&
      (out_len <= key.size() || std::memcmp(out + out_len - key.size(), key.data(), key.size()) != 0))
    abort();
  if (pair.from == KRYN_RAW_PRIVATE_KEY_INFO && pair.to == KRYN_RAW_PRIVATE_KEY &&
      !Contains(key.data(), key.size(), out, out_len))
    abort();
  return 0;
}
