// The check of one certificate against its issuer, in both forms.
#include <memory>
#include <new>

#include "core/constraints/name_constraints.h"
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/verify/cverifycert.h"
#include "core/status/recording.h"
#include "core/status/signature_check.h"
#include "core/status/trace_time.h"
#include "krynt_errors.h"

namespace {

using krynt::verify::RecordInvalidity;
using krynt::verify::RecordOptions;

// Tested against GetKeyUsage() in step 7. With the first key usage bit at 0x8000, bit 5 of RFC
// 5280 is 0x8000 >> 5 = 0x0400.
constexpr uint16_t kKeyCertSign = 0x0400;

// Records the failures of one check. The check's own code plays the part of
// the chain's result code (the first failing code wins), while the chain's
// invalid certificate and reason keep the first failure of the whole chain.
class CheckRecorder {
 public:
  // A null out-pointer is replaced by a member of the recorder itself, so the recording methods
  // write without null checks. The recorder may then point into itself, so it must not be copied.
  CheckRecorder(bool single, KRYN_CertChain **invalidCert, uint32_t *invalidityReason)
      : single_(single), invalid_cert_(invalidCert != nullptr ? invalidCert : &own_invalid_cert_),
        reason_(invalidityReason != nullptr ? invalidityReason : &own_reason_) {}

  // Records `reason` on `on` with `code`; true when the check must end now
  // (a certificate checked alone stops at its first failure).
  bool Record(KRYN_CertChain *on, uint32_t reason, int32_t code = KRYN_E_CERT_INVALID) {
    return RecordSplit(on, on, reason, code);
  }

  // A failure that names `invalid` as the invalid certificate but is counted
  // on `counted`.
  bool RecordSplit(KRYN_CertChain *invalid, KRYN_CertChain *counted, uint32_t reason, int32_t code) {
    // With single_ set, the chain's invalid certificate is left alone and true tells the caller to
    // stop. Otherwise the failure is added to the chain's state and false lets the remaining
    // checks run, so one certificate can collect several failures.
    if (single_) {
      if (result_ == 0) result_ = code;
      *reason_ = reason;
      return true;
    }
    // The outcome mixes two scopes: the result comes from this check alone, the invalid
    // certificate and reason from the whole chain so far.
    krynt::verify::Outcome outcome;
    outcome.result = result_;
    outcome.invalidCert = *invalid_cert_;
    outcome.invalidityReason = *reason_;
    // Must happen before RecordInvalidity, which then finds the invalid certificate already set
    // and `counted` serves for the counting only.
    if (outcome.invalidCert == nullptr) {
      // The first failure names `invalid`; RecordInvalidity counts on `counted`.
      outcome.invalidCert = invalid;
      outcome.invalidityReason = reason;
    }
    RecordInvalidity(&outcome, counted, reason, RecordOptions{code});
    // Written back so that the next failure of this check starts from the updated state.
    result_ = outcome.result;
    *invalid_cert_ = outcome.invalidCert;
    *reason_ = outcome.invalidityReason;
    return false;
  }

  int32_t result() const { return result_; }

 private:
  bool single_;
  KRYN_CertChain *own_invalid_cert_ = nullptr;
  uint32_t own_reason_ = 0;
  // Neither pointer is ever null: each leads to the caller's variable or to the own_ member above.
  KRYN_CertChain **invalid_cert_;
  uint32_t *reason_;
  int32_t result_ = 0;
};

// The times' text is made only for a trace callback: it costs more than the
// comparisons it describes.
void TraceTimeLine(const char *format, int64_t seconds) {
  if (!krynt::TraceEnabled()) return;
  const krynt::verify::TraceTime t = krynt::verify::MakeTraceTime(seconds);
  KTRACE(format, t.hex, t.text);
}

}  // namespace

int32_t CVERIFYCERT::verifyCertificate(KRYN_CertChain *node, KRYN_CertChain *issuerNode,
                                       KRYN_CertChain **invalidCert, const unsigned char *issuerCert,
                                       uint32_t issuerCertLen, CX509 *issuerX509, CX509 *subjectX509,
                                       uint32_t *invalidityReason, krynt::verify::CertCheckReport *out_report) {
  KTRACE("--- Entering verifyCertificate\n");
  if (out_report != nullptr) *out_report = krynt::verify::CertCheckReport{};
  CheckRecorder rec(node == nullptr && issuerNode == nullptr, invalidCert, invalidityReason);
  if (issuerX509 == nullptr || subjectX509 == nullptr) {
    rec.Record(node, KRYN_REASON_GENERAL, KRYN_E_BAD_PARAMETER);
    KTRACE("--- Exiting verifyCertificate with ccode = %d\n", rec.result());
    return rec.result();
  }

  [&] {
    // 1. Names.
    if (SEC_uniicmp(subjectX509->GetIssuerName(), issuerX509->GetSubjectName()) != 0) {
      KTRACE_U("ERROR: Subject name %s", issuerX509->GetSubjectName());
      KTRACE_U(" does not match issuer name %s\n", subjectX509->GetIssuerName());
      if (rec.Record(node, KRYN_REASON_NAME_MISMATCH)) return;
    }

    // 1b. Each extension type at most once (RFC 5280 4.2), on the subject and
    // on an issuer that is not checked as a subject of its own.
    if (subjectX509->HasDuplicateExtension()) {
      KTRACE("ERROR: Subject has an extension type twice\n");
      if (rec.Record(node, KRYN_REASON_DUPLICATE_EXTENSION)) return;
    }
    if (issuerX509->HasDuplicateExtension() && (issuerNode == nullptr || issuerNode->next == nullptr)) {
      KTRACE("ERROR: Issuer has an extension type twice\n");
      if (rec.Record(issuerNode, KRYN_REASON_DUPLICATE_EXTENSION)) return;
    }

    // 2. The validation time (the current time unless the verifier has one), compared in 64 bits.
    const int64_t now = krynt::verify::TimeOrNow(validationTime);
    if (krynt::TraceEnabled()) {
      const krynt::verify::TraceTime now_text = krynt::verify::MakeTraceTime(now);
      if (now_text.ok) {
        KTRACE("  Current time:%X  %s\n", now_text.hex, now_text.text);
      } else {
        KTRACE("Error could not get Current time !!!\n");
      }
    }

    // 3. and 4. Validity of the subject, then of the issuer.
    struct Period {
      CX509 *x509;
      KRYN_CertChain *on;
      const char *heading;
      const char *future;
      const char *past;
    };
    const Period periods[2] = {
        {subjectX509, node, "  Checking Subject Cert time agreement ...\n",
         "ERROR: Subject's start date is in the future \n", "ERROR: Subject's end date is past.\n"},
        {issuerX509, issuerNode, "  Checking Issuer Cert time agreement ...\n",
         "ERROR: Issuer's start date is in the future \n", "ERROR: Issuer's end date is past.\n"},
    };
    for (const Period &p : periods) {
      KTRACE("%s", p.heading);
      TraceTimeLine("   validFrom:%X  %s\n", p.x509->GetStartTime64());
      TraceTimeLine("   validTo:%X  %s\n", p.x509->GetEndTime64());
      if (now < p.x509->GetStartTime64()) {
        KTRACE("%s", p.future);
        if (rec.Record(p.on, KRYN_REASON_NOT_YET_VALID)) return;
      }
      if (now > p.x509->GetEndTime64()) {
        KTRACE("%s", p.past);
        if (rec.Record(p.on, KRYN_REASON_EXPIRED)) return;
      }
    }

    // 5. The issuer's authority. A version 3 issuer is a CA only by its basic
    // constraints (RFC 5280 4.2.1.9); version 1 and 2 certificates cannot
    // carry them and keep passing as the last node of the chain (or as the
    // issuer of a certificate checked alone), so that old roots still work,
    // but never in the middle of a chain (RFC 5280 6.1.4(k)).
    const unsigned char *issuer_ca = nullptr;
    const uint32_t *issuer_path = nullptr;
    uint32_t issuer_bc_present = 0;
    issuerX509->GetBasicConstraintsInfo(&issuer_ca, &issuer_path, &issuer_bc_present);
    bool issuer_has_path_length = false;
    if (issuer_bc_present == 0) {
      const uint32_t version = issuerX509->GetVersionNumber();
      const bool last_node = issuerNode == nullptr || issuerNode->next == nullptr;
      if ((version == 1 || version == 2) && last_node) {
        KTRACE("  Basic Constraints is not encoded for Issuer.\n");
      } else if (version == 1 || version == 2) {
        KTRACE("ERROR: Basic Constraints: Version %d Issuer inside the chain is not a CA \n", static_cast<int>(version));
        if (rec.Record(issuerNode, KRYN_REASON_ISSUER_NOT_CA)) return;
      } else {
        KTRACE("ERROR: Basic Constraints: Version 3 Issuer has no Basic Constraints, so it is not a CA \n");
        if (rec.Record(issuerNode, KRYN_REASON_ISSUER_NOT_CA)) return;
      }
    } else {
      if (*issuer_ca == 0) {
        KTRACE("ERROR: Basic Constraints: Issuer's is not a CA \n");
        if (rec.Record(issuerNode, KRYN_REASON_ISSUER_NOT_CA)) return;
      } else {
        KTRACE("  Basic Constraints: Issuer is a CA \n");
      }
      if (*issuer_path == CX509::kNoPathLength) {
        KTRACE("  Basic Constraints: Unlimited constraints \n");
      } else {
        issuer_has_path_length = true;
        KTRACE("  Basic Constraints: Issuer Constraint %d \n", static_cast<int>(*issuer_path));
        if (*issuer_path + 1u < certCount) {
          KTRACE("ERROR: Basic Constraints: Issuer Path Length violation \n");
          if (rec.Record(issuerNode, KRYN_REASON_PATH_LENGTH)) return;
        }
      }
    }

    // 6. The subject's own path length, under an issuer that has one.
    if (issuer_has_path_length) {
      const unsigned char *subject_ca = nullptr;
      const uint32_t *subject_path = nullptr;
      uint32_t subject_bc_present = 0;
      subjectX509->GetBasicConstraintsInfo(&subject_ca, &subject_path, &subject_bc_present);
      if (subject_bc_present != 0 && *subject_ca != 0) {
        KTRACE("  Basic Constraints: Subject Constraint %d \n", static_cast<int>(*subject_path));
        if (*subject_path >= *issuer_path) {
          KTRACE("ERROR: Basic Constraints: Subject Path Length violation \n");
          if (rec.Record(node, KRYN_REASON_PATH_LENGTH)) return;
        }
      } else {
        KTRACE("  Basic Constraints is not encoded for Subject.\n");
      }
    }

    // 7. The issuer's extensions. Key usage is judged whether or not it is
    // critical: an issuer that states its key's usages and leaves out
    // certificate signing may not sign certificates (RFC 5280 4.2.1.3).
    unsigned char critical = 0;
    for (CX509::ExtensionType type = issuerX509->GetFirstExtension(nullptr, &critical, nullptr, nullptr);
         type != CX509::kExtNone; type = issuerX509->GetNextExtension(nullptr, &critical, nullptr, nullptr)) {
      if (type == CX509::kExtKeyUsage) {
        const uint16_t usage = issuerX509->GetKeyUsage();
        if (critical != 0) {
          KTRACE("  Key Usages on Issuer are Critical -- %x  \n", usage);
        } else {
          KTRACE("  Key Usages on Issuer are not Critical -- %x  \n", usage);
        }
        if ((usage & kKeyCertSign) == 0) {
          KTRACE("ERROR: Key Usages on Issuer does not includes Certificate Signing\n");
          if (rec.Record(issuerNode, KRYN_REASON_KEY_USAGE)) return;
        } else {
          KTRACE("  Key Usages on Issuer includes Certificate Signing\n");
        }
        continue;
      }
      if (critical == 0) continue;
      switch (type) {
        case CX509::kExtCertificatePolicies: {
          KTRACE("  Certificate Policies on Issuer are Critical.\n");
          uint32_t r = 0;
          const int32_t rc = checkCertificatePolicies(issuerX509, subjectX509, &r);
          if (rc != 0) {
            KTRACE("ERROR: Certificate Policy extension failure \n");
            if (rec.RecordSplit(node, issuerNode, r, rc)) return;
          }
          break;
        }
        case CX509::kExtPolicyMappings:  // processed by the chain's policy pass
        case CX509::kExtPolicyConstraints:
        case CX509::kExtInhibitAnyPolicy:
          if (issuerNode != nullptr) break;
          KTRACE("ERROR: Unhandled Critical extension -- type %d\n", static_cast<int>(type));
          if (rec.Record(issuerNode, KRYN_REASON_CRITICAL_EXTENSION)) return;
          break;
        case CX509::kExtNameConstraints:  // enforced by the chain's name-constraint pass
        case CX509::kExtSubjectAltName:
        case CX509::kExtIssuerAltName:
        case CX509::kExtBasicConstraints:
        case CX509::kExtCRLDistributionPoints:
          break;
        default:
          KTRACE("ERROR: Unhandled Critical extension -- type %d\n", static_cast<int>(type));
          if (rec.Record(issuerNode, KRYN_REASON_CRITICAL_EXTENSION)) return;
          break;
      }
    }

    // 7b. A certificate checked alone: its names under its issuer's name
    // constraints (a chain has a pass of its own over every level).
    if (node == nullptr && issuerNode == nullptr) {
      krynt::constraints::NameConstraintState names;
      if (!names.Add(krynt::constraints::ReadCertNames(*issuerX509))) {
        KTRACE("ERROR: Issuer's name constraints are malformed\n");
        if (rec.Record(issuerNode, KRYN_REASON_NAME_CONSTRAINTS_MALFORMED)) return;
      }
      switch (names.Check(krynt::constraints::ReadCertNames(*subjectX509), false)) {
        case krynt::constraints::NameVerdict::kOk: break;
        case krynt::constraints::NameVerdict::kViolated:
          KTRACE("ERROR: Subject's names are outside the issuer's name constraints\n");
          if (rec.Record(node, KRYN_REASON_NAME_CONSTRAINTS)) return;
          break;
        case krynt::constraints::NameVerdict::kUncheckable:
          if (rec.Record(node, KRYN_REASON_NAME_FORM_UNCHECKABLE)) return;
          break;
      }
    }

    // The algorithm the signed part names is the outer one.
    if (!subjectX509->SignatureAlgorithmsMatch()) {
      KTRACE("ERROR: Subject's inner and outer signature algorithms differ\n");
      rec.Record(node, KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH);
      return;
    }
    // 8. The signature, under the issuer's public key; a DSA key without
    // domain parameters takes those of the nearest certificate above it
    // that has them.
    const CX509 *parameters_source = krynt::verify::InheritedDsaParameters(issuerX509, issuerNode);
    const krynt::verify::SignatureCheck check =
        parameters_source != nullptr
            ? krynt::verify::CheckSignatureInheritingDsa(
                  issuerX509->GetASN1SubjectPublicKeyInfo(), issuerX509->GetASN1SubjectPublicKeyInfoLen(),
                  parameters_source->GetKeyParameters(), parameters_source->GetKeyParametersLen(),
                  subjectX509->GetSignatureAlgorithmType(), krynt::verify::AlgorithmLines::kCertificate,
                  subjectX509->GetUnsignedCertificate(), subjectX509->GetUnsignedCertificateLen(),
                  subjectX509->GetSignature(), subjectX509->GetSignatureLen())
            : krynt::verify::CheckSignature(
                  *issuerX509, issuerCert, issuerCertLen, subjectX509->GetSignatureAlgorithmType(),
                  subjectX509->GetSignatureAlgorithmElement(), subjectX509->GetSignatureAlgorithmElementLen(),
                  krynt::verify::AlgorithmLines::kCertificate, subjectX509->GetUnsignedCertificate(),
                  subjectX509->GetUnsignedCertificateLen(), subjectX509->GetSignature(),
                  subjectX509->GetSignatureLen());
    switch (check.failed) {
      case krynt::verify::SignatureStep::kNone: break;
      case krynt::verify::SignatureStep::kProvider: rec.Record(node, KRYN_REASON_GENERAL, check.code); return;
      case krynt::verify::SignatureStep::kAlgorithm: rec.Record(node, KRYN_REASON_ALGORITHM); return;
      case krynt::verify::SignatureStep::kSignature: rec.Record(node, KRYN_REASON_SIGNATURE, check.code); return;
    }
    if (out_report != nullptr) out_report->signatureVerified = true;
  }();

  KTRACE("--- Exiting verifyCertificate with ccode = %d\n", rec.result());
  return rec.result();
}

// Decodes both certificates and checks the subject alone, so the first failure ends the check.
int32_t CVERIFYCERT::verifyCertificate(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                       const unsigned char *subjectCert, uint32_t subjectCertLen,
                                       const unsigned char * /*extra*/, uint32_t /*extraLen*/,
                                       uint32_t *invalidityReason, void * /*unused*/) {
  uint32_t own_reason = 0;
  // On success nothing is written through this pointer, so a caller must judge by the return value
  // and not by the reason.
  uint32_t *reason = invalidityReason != nullptr ? invalidityReason : &own_reason;
  // The nothrow form turns a failed allocation into KRYN_E_NO_MEMORY, and the owners free both
  // objects on every return.
  std::unique_ptr<CX509> issuer(new (std::nothrow) CX509);
  std::unique_ptr<CX509> subject(new (std::nothrow) CX509);
  if (issuer == nullptr || subject == nullptr) {
    *reason = KRYN_REASON_GENERAL;
    return KRYN_E_NO_MEMORY;
  }
  int32_t rc = issuer->Decode(issuerCert, issuerCertLen);
  // The subject is decoded only after the issuer succeeds, so rc holds the first decoding error;
  // the reason does not tell which certificate it came from.
  if (rc == 0) rc = subject->Decode(subjectCert, subjectCertLen);
  if (rc != 0) {
    *reason = KRYN_REASON_DECODE;
    return rc;
  }
  // The null nodes select the stop-at-first-failure mode. The decoded objects are only lent and
  // stay owned here until the call returns.
  return verifyCertificate(nullptr, nullptr, nullptr, issuerCert, issuerCertLen, issuer.get(), subject.get(),
                           reason);
}
