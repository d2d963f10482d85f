// The issuer/subject match of two DER certificates.
#include <cstring>
#include <memory>
#include <new>

#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"

// Every step runs only while rc is still 0, so the first failure decides the returned code and
// both traces still frame the call.
int32_t CVERIFYCERT::issuerSubjectNameMatch(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                            const unsigned char *subjectCert, uint32_t subjectCertLen) {
  KTRACE("--- Entering issuerSubjectNameMatch\n");
  int32_t rc = 0;
  // The nothrow form yields null when memory runs out, which the test below turns into a return
  // code instead of an exception.
  std::unique_ptr<CX509> issuer(new (std::nothrow) CX509);
  std::unique_ptr<CX509> subject(new (std::nothrow) CX509);
  if (issuer == nullptr || subject == nullptr) rc = KRYN_E_NO_MEMORY;
  if (rc == 0) rc = issuer->Decode(issuerCert, issuerCertLen);
  if (rc == 0) rc = subject->Decode(subjectCert, subjectCertLen);
  if (rc == 0 && SEC_uniicmp(subject->GetIssuerName(), issuer->GetSubjectName()) != 0) {
    KTRACE_U("ERROR: Subject's issuer name %s", subject->GetIssuerName());
    KTRACE_U(" does not match issuer's subject name %s\n", issuer->GetSubjectName());
    rc = KRYN_E_NAME_MISMATCH;
  }
  if (rc == 0) {
    const unsigned char *aki = subject->GetAuthorityKeyIdentifier();
    const unsigned char *ski = issuer->GetSubjectKeyIdentifier();
    // Key identifiers count only when both certificates carry one. Lengths are compared first, so
    // memcmp never reads past the shorter value: a 20-byte identifier against an 8-byte one is a
    // mismatch without a byte compared.
    if (aki != nullptr && ski != nullptr &&
        (subject->GetAuthorityKeyIdentifierLen() != issuer->GetSubjectKeyIdentifierLen() ||
         std::memcmp(aki, ski, subject->GetAuthorityKeyIdentifierLen()) != 0)) {
      KTRACE("ERROR: Authority key identifier does not match the issuer's subject key identifier\n");
      rc = KRYN_E_NAME_MISMATCH;
    }
  }
  KTRACE("--- Exiting issuerSubjectNameMatch with ccode = %d\n", rc);
  return rc;
}
