// `krynt demo`: a short walk through the library's public calls, printing
// what each produces.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "tools/krynt/verbs.h"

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

  Section("errors are codes, never exceptions");
  rc = KRYNT_EncodeKeyUsage(0, 0, &der, &len);
  std::printf("KRYNT_EncodeKeyUsage(no usage): rc=%d (KRYN_E_BAD_ARGUMENT is %d)\n", rc, KRYN_E_BAD_ARGUMENT);

  KRYNT_ReleaseTrace();
  std::printf("\ndemo done\n");
  return 0;
}

}  // namespace krynt::tool
