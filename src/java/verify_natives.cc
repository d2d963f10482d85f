// Native methods of KRYNTverify: chains, single certificates, name matches,
// signatures and key agreement. No context: each call verifies on its own.
#include <memory>

#include "krynt_verify.h"
#include "org_krynt_security_japi_pki_KRYNTverify.h"
#include "src/java/cert_chain.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Native;

// Joins the Java class prefix and the method name into the symbol the VM looks up, so `name` has
// to match the Java declaration exactly.
#define KRYNT_VERIFY_NATIVE(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTverify_##name

namespace {

// Lets unique_ptr release a converted chain with freechain on every way out, exceptions included.
// unique_ptr does not call it for a null pointer.
struct ChainRelease {
  void operator()(KRYN_CertChain *chain) const { krynt::jni::freechain(chain); }
};
using ConvertedChain = std::unique_ptr<KRYN_CertChain, ChainRelease>;

}  // namespace

// Converts the Java chain to native records, verifies it and reports both the code and the
// details. The unnamed holder parameter is never written; it stays in the list because the
// signature must match the Java declaration.
KRYNT_VERIFY_NATIVE(jint, nativeVerifyCertificateChain)
(JNIEnv *env, jclass, jobject chain, jint flags, jobject crl_reason, jobject reserved, jobject revocation_time,
 jobject invalidity_time, jobject, jobject invalidity_reason) {
  return Native([&] {
    KRYN_CertChain *head = nullptr;
    const int32_t converted = krynt::jni::cpychain(env, chain, &head);
    // Ownership is taken before the conversion code is checked, so whatever a failed conversion
    // left in `head` is released as well.
    ConvertedChain owned(head);
    if (converted != 0) return converted;
    // Zero start values give the holders below defined contents even if verification stops before
    // setting them.
    uint32_t reason = 0, reserved_word = 0, invalidity = 0;
    int32_t revoked_at = 0, invalid_since = 0;
    KRYN_CertChain *invalid_cert = nullptr;
    const int32_t rc = KRYNT_VerifyCertChain(owned.get(), static_cast<uint32_t>(flags), &reason, &reserved_word,
                                             &revoked_at, &invalid_since, &invalid_cert, &invalidity, 0, nullptr);
    // A failed verification is the case that has a reason to tell: the
    // outputs are written whatever the result, their own failures ignored.
    krynt::jni::setint(env, crl_reason, static_cast<int32_t>(reason));
    // Java receives a constant 0 here, not `reserved_word`.
    krynt::jni::setint(env, reserved, 0);
    krynt::jni::setint(env, revocation_time, revoked_at);
    krynt::jni::setint(env, invalidity_time, invalid_since);
    krynt::jni::setint(env, invalidity_reason, static_cast<int32_t>(invalidity));
    // Only the verification code is returned; a holder without a fitting "value" field goes
    // unreported.
    return rc;
  });
}

// Checks one subject certificate against one issuer certificate. The unnamed third array is not
// read: the library call gets a null pointer and length 0 in that position.
KRYNT_VERIFY_NATIVE(jint, nativeVerifyCertificate)
(JNIEnv *env, jclass, jbyteArray issuer, jbyteArray subject, jbyteArray, jobject invalidity_reason, jobject last) {
  return Native([&] {
    ByteArrayInput issuer_in(env, issuer);
    if (issuer_in.status() != 0) return issuer_in.status();
    ByteArrayInput subject_in(env, subject);
    if (subject_in.status() != 0) return subject_in.status();
    uint32_t reason = 0;
    const int32_t rc = KRYNT_VerifyCertificate(issuer_in.data(), issuer_in.size(), subject_in.data(),
                                               subject_in.size(), nullptr, 0, &reason, nullptr);
    // The reason of a failed check is what the caller needs: written whatever the result.
    const int32_t copied = krynt::jni::Copies(env).Int(invalidity_reason, reason).Int(last, 0).result();
    // The verification code takes precedence. A copy failure is returned only when the check
    // itself gave 0, so it cannot hide a rejected certificate.
    return rc != 0 ? rc : copied;
  });
}

KRYNT_VERIFY_NATIVE(jint, nativeVerifyIssuerSubjectNameMatch)
(JNIEnv *env, jclass, jbyteArray issuer, jbyteArray subject) {
  // Both arrays are required. A null or empty one ends the call with KRYN_E_BAD_PARAMETER before
  // the library is reached, and the issuer's status is reported first.
  return Native([&] {
    ByteArrayInput issuer_in(env, issuer);
    if (issuer_in.status() != 0) return issuer_in.status();
    ByteArrayInput subject_in(env, subject);
    if (subject_in.status() != 0) return subject_in.status();
    return KRYNT_VerifyIssuerSubjectNameMatch(issuer_in.data(), issuer_in.size(), subject_in.data(),
                                              subject_in.size());
  });
}

// The three inputs are checked in the order data, signature, certificate, and the first bad one
// decides the code. Empty data is refused like null, so a signature over zero bytes cannot be
// checked through this method.
KRYNT_VERIFY_NATIVE(jint, nativeVerifySignatureWithCertificate)
(JNIEnv *env, jclass, jbyteArray data, jint algorithm, jbyteArray signature, jbyteArray certificate) {
  return Native([&] {
    ByteArrayInput data_in(env, data);
    if (data_in.status() != 0) return data_in.status();
    ByteArrayInput signature_in(env, signature);
    if (signature_in.status() != 0) return signature_in.status();
    ByteArrayInput cert_in(env, certificate);
    if (cert_in.status() != 0) return cert_in.status();
    // The library's result goes back unchanged as the return value; there is no holder for further
    // detail.
    return KRYNT_VerifySignatureWithCertificate(data_in.data(), data_in.size(), static_cast<uint32_t>(algorithm),
                                                signature_in.data(), signature_in.size(), cert_in.data(),
                                                cert_in.size());
  });
}

KRYNT_VERIFY_NATIVE(jint, nativeVerifyCertificatePrivateKeyAgreement)
(JNIEnv *env, jclass, jbyteArray certificate, jbyteArray wrapped_key) {
  return Native([&] {
    ByteArrayInput cert_in(env, certificate);
    if (cert_in.status() != 0) return cert_in.status();
    ByteArrayInput key_in(env, wrapped_key);
    // Marked before the status check so that every later return is covered: the destructor
    // overwrites a copy made by the VM before releasing it. If no elements were obtained, the mark
    // has no effect.
    key_in.MarkSecret();
    if (key_in.status() != 0) return key_in.status();
    // The key is passed on still wrapped, with null and 0 for the last two arguments.
    return KRYNT_VerifyCertificatePrivateKeyAgreement(cert_in.data(), cert_in.size(), key_in.data(), key_in.size(),
                                                      nullptr, 0);
  });
}
