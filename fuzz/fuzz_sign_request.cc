// SignCertificate's request path on arbitrary bytes, under a CA made once
// per run. The result is never positive, a certificate is present exactly
// when the call succeeds, and a success only comes from a request that our
// own decoder reads and whose key the certificate carries.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/decode/cx509.h"
#include "core/decode/pkcs10_csr.h"
#include "core/keys/certificate.h"
#include "krynt_certificate.h"
#include "krynt_x509.h"
#include "provider/vxs.h"

namespace {

CERTIFICATE *g_ca = nullptr;
int64_t g_now = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static char dir[] = "/tmp/krynt-fuzz-sign-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  setenv("KRYNT_VXS_KEYDIR", dir, 1);
  if (VXS_InitIfClosed() != 0) abort();
  static const unicode kName[] = {'.', 'C', 'N', '=', 'F', 'u', 'z', 'z', ' ', 'C', 'A', 0};
  g_now = static_cast<int64_t>(time(nullptr));
  g_ca = new CERTIFICATE;
  if (g_ca->CreateCertificate(KRYN_KEY_ALG_RSA, 1024, kName, KRYN_SIG_ALG_SHA256_RSA, KRYN_CREATE_CERTIFICATE,
                              g_now, g_now + 86400, 0, 0, nullptr) != 0)
    abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0 || size > UINT32_MAX) return 0;
  const std::vector<unsigned char> request(data, data + size);
  CERTIFICATE c;
  const int32_t rc = c.SignCertificate(0, g_ca->WrappedPrivateKey(), g_ca->WrappedPrivateKeySize(),
                                       g_ca->Certificate(), g_ca->CertificateSize(), request.data(),
                                       static_cast<uint32_t>(request.size()), nullptr, g_now, g_now + 3600, nullptr);
  if (rc > 0) abort();
  if ((rc == 0) != (c.Certificate() != nullptr && c.CertificateSize() != 0)) abort();
  if (rc != 0) return 0;
  PKCS10CSR csr;
  CX509 cert;
  if (csr.DecodeCSR(request.data(), request.size()) != 0) abort();
  if (cert.Decode(c.Certificate(), c.CertificateSize()) != 0) abort();
  // The certificate carries the request's key, whatever its kind.
  const DASN1_entryBlock &key = csr.GetPublicKeyElement();
  if (key.length == 0 || cert.GetASN1SubjectPublicKeyInfoLen() != key.length ||
      std::memcmp(cert.GetASN1SubjectPublicKeyInfo(), key.data, key.length) != 0)
    abort();
  return 0;
}
