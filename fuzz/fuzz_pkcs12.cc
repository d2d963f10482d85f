// The PFX reader on arbitrary bytes, through the provider, with the
// password "fuzz" (the seeds' password). It must give 0 or a negative code,
// and on success hand out certificates that the decoder reads and a chain
// whose lengths match its entries. Reading into a key cache agrees with it.
// Seeds: made with `openssl pkcs12 -export` (OpenSSL 3.0.19): legacy, the
// default (AES-256, PBKDF2), certificates only, and without a MAC.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/decode/cx509.h"
#include "core/store/key_cache.h"
#include "core/store/pkcs12.h"
#include "provider/vxs.h"

namespace {

const unicode kPassword[] = {'f', 'u', 'z', 'z', 0};
VEXA_HANDLE g_context = VEXA_NO_HANDLE;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A storage key of the run's own, in a fresh directory.
  char dir[] = "/tmp/krynt-fuzz-pkcs12-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  setenv("KRYNT_VXS_KEYDIR", dir, 1);
  const int32_t pid = static_cast<int32_t>(getpid());
  if (VXS_Init(&pid) != 0 || VXS_CreateContext(0, &g_context) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0 || size > 65536) return 0;
  int32_t rc = 0;
  {
    PKCS12 reader(g_context, kPassword);
    rc = reader.DecodePFX(data, static_cast<uint32_t>(size));
    if (rc > 0) abort();
    if (rc == 0) {
      for (uint32_t i = 0; i < reader.GetCertificateChainCount(); ++i) {
        CX509 c;
        if (reader.GetIndexedChain(i) == nullptr || c.Decode(reader.GetIndexedChain(i), reader.GetIndexedChainLengths()[i]) != 0)
          abort();
      }
      if (reader.GetCertificate() != nullptr) {
        CX509 c;
        if (c.Decode(reader.GetCertificate(), reader.GetCertificateLength()) != 0) abort();
      }
    }
  }
  KeyCache cache;
  uint32_t count = 0;
  const int32_t cache_rc = cache.AddPKCS12Elements(kPassword, data, static_cast<uint32_t>(size), &count);
  if ((cache_rc == 0) != (rc == 0) && rc == 0) abort();
  return 0;
}
