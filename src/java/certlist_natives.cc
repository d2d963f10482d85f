// Native methods of KRYNTx509CertList: certificate-list contexts.
#include "krynt_decode.h"
#include "org_krynt_security_japi_pki_KRYNTx509CertList.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Native;

// Gives each function the exported name the JVM searches for, so the part after the class must
// equal the Java method's name.
#define KRYNT_LIST_NATIVE(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTx509CertList_##name

KRYNT_LIST_NATIVE(jint, x509CertListCreateContext)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_x509CertListCreateContext(&h);
    if (rc != 0) return rc;
    rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    if (rc != 0) KRYNT_x509CertListFreeContext(h);  // the holder cannot take the handle: nothing is left behind
    return rc;
  });
}

KRYNT_LIST_NATIVE(void, x509CertListFreeContext)(JNIEnv *, jclass, jint handle) {
  Native([&] {
    KRYNT_x509CertListFreeContext(static_cast<uint32_t>(handle));
    return 0;
  });
}

KRYNT_LIST_NATIVE(jint, x509CertListGetListInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return Native([&] {
    uint32_t n = 0;
    int32_t rc = KRYNT_x509CertListGetListInfo(static_cast<uint32_t>(handle), &n);
    // On an error `count` is not touched, so Java must look at the code before the number.
    if (rc != 0) return rc;
    return krynt::jni::setint(env, count, static_cast<int32_t>(n));
  });
}

KRYNT_LIST_NATIVE(jint, x509CertListGetCertInfo)
(JNIEnv *env, jclass, jint handle, jint index, jobjectArray certificate) {
  return Native([&] {
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    // The index is cast without a check, so -1 becomes 4294967295 and it is left to the library
    // call to judge the range.
    int32_t rc = KRYNT_x509CertListGetCertInfo(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &data,
                                               &length);
    if (rc != 0) return rc;
    return krynt::jni::cpybuf(env, certificate, data, length);
  });
}

KRYNT_LIST_NATIVE(jint, x509CertListModify)
(JNIEnv *env, jclass, jint handle, jint flags, jbyteArray data, jobject count) {
  return Native([&] {
    // A null array is no data; the elements are released with copy-back.
    ByteArrayInput in(env, data, /*required=*/false, /*release_mode=*/0);
    // A null array passes this test, because the input is not required; a nonzero status means an
    // array was given but could not be taken.
    if (in.status() != 0) return in.status();
    uint32_t n = 0;
    // The data and its size come before the flags here, the reverse of the Java argument order.
    // `n` is passed on to Java only if the call succeeds.
    int32_t rc = KRYNT_x509CertListModify(static_cast<uint32_t>(handle), in.data(), in.size(),
                                          static_cast<uint32_t>(flags), &n);
    if (rc != 0) return rc;
    return krynt::jni::setint(env, count, static_cast<int32_t>(n));
  });
}
