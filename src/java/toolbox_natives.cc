// Native methods of KRYNToolbox: the version number and request decoding.
#include <memory>

#include "core/decode/pkcs10_csr.h"
#include "krynt_frame.h"
#include "org_krynt_security_japi_pki_KRYNToolbox.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Copies;
using krynt::jni::Native;

// The result is the version value itself, not a code, and no holder is involved, so the call runs
// without the Native frame.
extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_KRYNToolbox_getKRYNTVersion(JNIEnv *, jclass) {
  return static_cast<jint>(KRYNT_Version());
}

extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_KRYNToolbox_nativeDecodeCSR(
    JNIEnv *env, jclass, jbyteArray request, jobject version, jobjectArray subject, jobject key_algorithm_type,
    jobjectArray key_algorithm_oid, jobjectArray modulus, jobjectArray exponent, jobject key_size,
    jobject signature_algorithm_type, jobjectArray signature_algorithm_oid) {
  // The frame also catches a failed allocation from make_unique and reports it as
  // KRYN_E_NO_MEMORY.
  return Native([&] {
    ByteArrayInput in(env, request);
    if (in.status() != 0) return in.status();
    // Each call decodes into an object of its own, which unique_ptr releases on every return path.
    auto csr = std::make_unique<PKCS10CSR>();
    int32_t rc = csr->DecodeCSR(in.data(), in.size());
    // No output is touched when decoding fails.
    if (rc != 0) return rc;
    // The texts and byte runs are read through `csr`, so they are copied to Java while it is still
    // alive. The first failing copy stops the later ones and its code is returned.
    return Copies(env)
        .Int(version, csr->GetVersionNumber())
        .Text(subject, csr->GetSubjectName())
        .Int(key_algorithm_type, csr->GetKeyAlgorithmType())
        .Text(key_algorithm_oid, csr->GetKeyAlgorithmOID())
        .Bytes(modulus, csr->GetKeyModulus(), csr->GetKeyModulusLen())
        .Bytes(exponent, csr->GetKeyExponent(), csr->GetKeyExponentLen())
        .Int(key_size, csr->GetKeySize())
        .Int(signature_algorithm_type, csr->GetSignatureAlgorithmType())
        .Text(signature_algorithm_oid, csr->GetSignatureAlgorithmOID())
        .result();
  });
}
