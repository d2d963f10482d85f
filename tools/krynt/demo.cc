// `krynt demo`: a short walk through the library's public calls, printing
// what each produces.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

#include "demo_chain.p7b.inc"
#include "demo_crl.der.inc"

namespace krynt::tool {
namespace {

int32_t PrintTrace(int32_t, int32_t, const char *format, va_list args) {
  std::printf("    trace: ");
  std::vprintf(format, args);
  std::printf("\n");
  return 0;
}

void Section(const char *title) { std::printf("\n== %s\n", title); }

void ShowAllocated(const char *what, int32_t rc, unsigned char *der, uint32_t len) {
  std::printf("%s: rc=%d, %u bytes\n", what, rc, len);
  if (rc == 0) DumpDer(der, len);
  std::free(der);
}

// Orders the certificates of a PKCS#7 bundle into a chain and decodes each.
void ShowChain() {
  uint32_t list = 0, count = 0;
  KRYNT_x509CertListCreateContext(&list);
  int32_t rc = KRYNT_x509CertListModify(list, kDemoChain, sizeof kDemoChain, KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT,
                                        &count);
  std::printf("KRYNT_x509CertListModify(add | sort): rc=%d, %u certificates, end entity first\n", rc, count);
  uint32_t cert = 0;
  KRYNT_x509CreateContext(&cert);
  for (uint32_t i = 0; rc == 0 && i < count; ++i) {
    const unsigned char *der = nullptr;
    uint32_t der_len = 0;
    KRYNT_x509CertListGetCertInfo(list, i, &der, &der_len);
    const unicode *subject = nullptr, *issuer = nullptr;
    const struct tm *not_after = nullptr;
    const int32_t *not_after_time = nullptr;
    uint32_t extensions = 0, version = 0, key_size = 0;
    rc = KRYNT_x509DecodeCertificate(cert, der, der_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &subject, &issuer,
                                     nullptr, &not_after, nullptr, &not_after_time, &extensions, &version, &key_size);
    if (rc != 0) break;
    std::printf("  [%u] %s\n      issued by %s\n      v%u, RSA-%u, %u extensions, valid until %s\n", i,
                Utf8(subject).c_str(), Utf8(issuer).c_str(), version, key_size, extensions,
                TimeText(not_after, *not_after_time).c_str());
    uint32_t names = 0;
    KRYNT_x509SubjectAltNamesInfo(cert, &names);
    for (uint32_t n = 0; n < names; ++n) {
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const unicode *text = nullptr;
      if (KRYNT_x509SubjectAltName(cert, n, &type, &raw, &raw_len, &text) == 0)
        std::printf("      %s\n", GeneralNameText(type, raw, raw_len, text).c_str());
    }
  }
  KRYNT_x509FreeContext(cert);
  KRYNT_x509CertListFreeContext(list);
}

// Decodes a CRL and reads its first entries with their reasons.
void ShowCRL() {
  uint32_t crl = 0;
  KRYNT_CRLCreateContext(&crl);
  const unicode *issuer = nullptr;
  const struct tm *this_update = nullptr;
  const int32_t *this_update_time = nullptr;
  uint32_t entries = 0, extensions = 0;
  const int32_t rc = KRYNT_CRLDecode(crl, kDemoCRL, sizeof kDemoCRL, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &issuer, &this_update, &this_update_time, nullptr, nullptr,
                                     &entries, &extensions);
  std::printf("KRYNT_CRLDecode: rc=%d\n", rc);
  if (rc == 0) {
    std::printf("  issuer %s\n  thisUpdate %s, %u entries, %u CRL extensions\n", Utf8(issuer).c_str(),
                TimeText(this_update, *this_update_time).c_str(), entries, extensions);
    for (uint32_t i = 0; i < entries && i < 4; ++i) {
      const unsigned char *serial = nullptr;
      uint32_t serial_len = 0, reason = 0;
      const struct tm *revoked = nullptr;
      const int32_t *revoked_time = nullptr;
      if (KRYNT_CRLEntryInfo(crl, i, &serial, &serial_len, &revoked, &revoked_time, nullptr) != 0) break;
      const bool has_reason = KRYNT_CRLReasonCodeInfo(crl, &reason) == 0;
      std::printf("  serial %s revoked %s%s%s\n", HexColons(serial, serial_len).c_str(),
                  TimeText(revoked, *revoked_time).c_str(), has_reason ? ", reason " : "",
                  has_reason ? std::to_string(reason).c_str() : "");
    }
  }
  KRYNT_CRLFreeContext(crl);
}

}  // namespace

int RunDemo(const Args &) {
  RunVersion({});
  KRYNT_SetTrace(PrintTrace);

  Section("key usage: digitalSignature | keyEncipherment, critical");
  unsigned char *der = nullptr;
  uint32_t len = 0;
  int32_t rc = KRYNT_EncodeKeyUsage(KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_KEY_ENCIPHERMENT, 1, &der, &len);
  ShowAllocated("KRYNT_EncodeKeyUsage", rc, der, len);

  Section("basic constraints: CA, path length 0, critical");
  uint32_t path_len = 0;
  KRYN_BasicConstraints bc{KRYN_BC_CA | KRYN_BC_CRITICAL, 1, &path_len};
  rc = KRYNT_EncodeBasicConstraints(&bc, &der, &len);
  ShowAllocated("KRYNT_EncodeBasicConstraints", rc, der, len);

  Section("validity: now for one year");
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  unsigned char validity[64];
  uint32_t vlen = sizeof validity;
  rc = KRYNT_EncodeValidityUTC(now, now + 365 * 86400, validity, &vlen);
  std::printf("KRYNT_EncodeValidityUTC: rc=%d, %u bytes\n", rc, vlen);
  if (rc == 0 && vlen <= sizeof validity) DumpDer(validity, vlen);

  Section("distinguished name: .CN=Jane Doe.OU=Sales.O=Example.C=US");
  const char *typed = ".CN=Jane Doe.OU=Sales.O=Example.C=US";
  unicode name[64];
  std::size_t i = 0;
  for (; typed[i] != 0; ++i) name[i] = static_cast<unsigned char>(typed[i]);
  name[i] = 0;
  unsigned char dn[128];
  int32_t dn_len = 0;
  rc = KRYNT_EncodeDN(name, dn, sizeof dn, &dn_len);
  std::printf("KRYNT_EncodeDN: rc=%d, %d bytes\n", rc, dn_len);
  if (rc == 0) DumpDer(dn, static_cast<std::size_t>(dn_len));

  Section("a certificate chain from a PKCS#7 bundle, put into issuer order");
  ShowChain();

  Section("a CRL and its first entries");
  ShowCRL();

  Section("errors are codes, never exceptions");
  rc = KRYNT_EncodeKeyUsage(0, 0, &der, &len);
  std::printf("KRYNT_EncodeKeyUsage(no usage): rc=%d (KRYN_E_BAD_ARGUMENT is %d)\n", rc, KRYN_E_BAD_ARGUMENT);

  KRYNT_ReleaseTrace();
  std::printf("\ndemo done\n");
  return 0;
}

}  // namespace krynt::tool
