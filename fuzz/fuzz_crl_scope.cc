// The scope readers of core/crlcache/crl_scope.h on arbitrary input, read
// as a CRL (its issuing distribution point) and as a certificate (its
// distribution points and freshest-CRL points). Where a reader succeeds, it
// must agree with the decoder's own reading of the same extension: the
// user, CA, indirect and attribute flags of the issuing distribution point,
// and the number of distribution points.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/crlcache/crl_scope.h"
#include "core/decode/cx509.h"

namespace {

volatile std::size_t g_sink;

void ReadAsCRL(const unsigned char *data, std::size_t size) {
  CX509 crl;
  if (crl.DecodeCRL(data, size) != 0) return;
  krynt::crlcache::IssuingScope scope;
  if (!krynt::crlcache::ReadIssuingScope(crl, &scope)) return;
  const bool has = crl.HasCRLExtension(CX509::kExtIssuingDistributionPoint);
  if (scope.present != has) __builtin_trap();
  if (!has) return;
  unsigned char user = 0, ca = 0, some = 0, indirect = 0;
  if (crl.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &user, &ca, &some, &indirect) == 0) {
    if ((user != 0) != scope.only_user_certs || (ca != 0) != scope.only_ca_certs ||
        (indirect != 0) != scope.indirect || crl.GetIssuingDistPtAttributeCertsOnly() != scope.only_attribute_certs)
      __builtin_trap();
  }
  // A scope is compared with the point a certificate without the
  // extension stands for; the answer is a verdict, never a fault.
  const std::string key = krynt::crlcache::NameKeyOf(crl.GetASN1CRLIssuerName(), crl.GetASN1CRLIssuerNameLen());
  g_sink = krynt::crlcache::ScopeCovers(krynt::crlcache::CertDistributionPoint{}, scope, key, key, false);
}

void ReadAsCertificate(const unsigned char *data, std::size_t size) {
  CX509 cert;
  if (cert.Decode(data, size) != 0) return;
  for (const bool freshest : {false, true}) {
    std::vector<krynt::crlcache::CertDistributionPoint> points;
    if (!krynt::crlcache::ReadCertDistributionPoints(cert, freshest, &points)) continue;
    g_sink = points.size();
    if (freshest) continue;
    uint32_t count = 0;
    if (cert.CRLDistributionPointsInfo(&count) == 0 && count != 0 && count != points.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  ReadAsCRL(copy.get(), size);
  ReadAsCertificate(copy.get(), size);
  return 0;
}
