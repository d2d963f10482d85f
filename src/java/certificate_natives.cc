// Native methods of KRYNTcertificate: certificate contexts over the
// certificate calls, with the extension and alternative-name converters.
#include <memory>

#include "krynt_certificate.h"
#include "org_krynt_security_japi_pki_KRYNTcertificate.h"
#include "src/java/alt_names.h"
#include "src/java/extensions.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Native;
using krynt::jni::TextInput;

// Same naming scheme as the JVM expects for any native: package, class and method joined by
// underscores. The method name must match the declaration in the Java class exactly.
#define KRYNT_CERT_NATIVE(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTcertificate_##name

namespace {

// Lets unique_ptr give the list back through FreeExtensions, which matches the converter that
// built it. unique_ptr skips the deleter for a null pointer, so a call without extensions frees
// nothing.
struct ExtensionsRelease {
  void operator()(KRYN_ASN1_Extensions *list) const { krynt::jni::FreeExtensions(list); }
};
using ConvertedExtensions = std::unique_ptr<KRYN_ASN1_Extensions, ExtensionsRelease>;

// The same for alternative names: FreeAltNames releases the values and entries along with the
// record, which a plain delete or free would not do.
struct AltNamesRelease {
  void operator()(KRYN_ExtAltNames *names) const { krynt::jni::FreeAltNames(names); }
};
using ConvertedAltNames = std::unique_ptr<KRYN_ExtAltNames, AltNamesRelease>;

// Converts a Java extension list (null: none); 0 or the converter's code.
int32_t Extensions(JNIEnv *env, jobject list, ConvertedExtensions *out) {
  KRYN_ASN1_Extensions *head = nullptr;
  const int32_t rc = krynt::jni::ProcessExtensions(env, list, &head);
  // Ownership is taken before the caller sees the code, so whatever the converter stored is
  // released even when it reports a failure.
  out->reset(head);
  return rc;
}

// An info or encode result into element 0 of `out`.
template <typename Query>
jint ResultInto(JNIEnv *env, jobjectArray out, Query query) {
  // The query runs inside Native, before this function returns, so the callers' lambdas may
  // capture their arguments by reference. It fills length first and data second, while cpybuf
  // takes data first; keep the two orders apart when adding a query.
  return Native([&] {
    uint32_t length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = query(&length, &data);
    // A failed query returns before the copy, so `out` keeps its old element.
    if (rc != 0) return rc;
    return krynt::jni::cpybuf(env, out, data, length);
  });
}

}  // namespace

KRYNT_CERT_NATIVE(jint, certificateCreateContext)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_CertificateCreateContext(&h);
    if (rc != 0) return rc;
    rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    if (rc != 0) KRYNT_CertificateFreeContext(h);  // the holder cannot take the handle: nothing is left behind
    return rc;
  });
}

KRYNT_CERT_NATIVE(void, certificateFreeContext)(JNIEnv *, jclass, jint handle) {
  // Native needs a value from the lambda, hence the 0; nothing of it reaches Java.
  Native([&] {
    KRYNT_CertificateFreeContext(static_cast<uint32_t>(handle));
    return 0;
  });
}

namespace {

// The bodies of the 32-bit and 64-bit forms: the library takes 64-bit times.
jint Create(JNIEnv *env, jint handle, jint key_algorithm, jint key_bits, jstring subject, jint signature_algorithm,
            jint create_flags, int64_t not_before, int64_t not_after, jint reserved, jint key_flags,
            jobject extension_list) {
  return Native([&] {
    if (subject == nullptr) return KRYN_E_BAD_PARAMETER;
    TextInput name(env, subject);
    if (!name.ok()) return KRYN_E_NO_MEMORY;
    ConvertedExtensions extensions;
    if (const int32_t rc = Extensions(env, extension_list, &extensions); rc != 0) return rc;
    return KRYNT_CertificateCreate(static_cast<uint32_t>(handle), static_cast<uint32_t>(key_algorithm),
                                   static_cast<uint32_t>(key_bits), name.get(),
                                   static_cast<uint32_t>(signature_algorithm), static_cast<uint32_t>(create_flags),
                                   not_before, not_after, static_cast<uint32_t>(reserved),
                                   static_cast<uint32_t>(key_flags), extensions.get());
  });
}

jint SignCertificate(JNIEnv *env, jint handle, jint cache, jint flags, jbyteArray request, jstring subject,
                     int64_t not_before, int64_t not_after, jobject extension_list) {
  return Native([&] {
    ByteArrayInput in(env, request);
    if (in.status() != 0) return in.status();
    if (subject == nullptr) return KRYN_E_BAD_PARAMETER;
    TextInput name(env, subject);
    if (!name.ok()) return KRYN_E_NO_MEMORY;
    ConvertedExtensions extensions;
    if (const int32_t rc = Extensions(env, extension_list, &extensions); rc != 0) return rc;
    return KRYNT_CertificateSignCertificate(static_cast<uint32_t>(handle), static_cast<uint32_t>(cache),
                                            static_cast<uint32_t>(flags), in.data(), in.size(), name.get(),
                                            not_before, not_after, extensions.get());
  });
}

}  // namespace

KRYNT_CERT_NATIVE(jint, certificateCreate)
(JNIEnv *env, jclass, jint handle, jint key_algorithm, jint key_bits, jstring subject, jint signature_algorithm,
 jint create_flags, jint not_before, jint not_after, jint reserved, jint key_flags, jobject extension_list) {
  return Create(env, handle, key_algorithm, key_bits, subject, signature_algorithm, create_flags, not_before,
                not_after, reserved, key_flags, extension_list);
}

KRYNT_CERT_NATIVE(jint, certificateCreate64)
(JNIEnv *env, jclass, jint handle, jint key_algorithm, jint key_bits, jstring subject, jint signature_algorithm,
 jint create_flags, jlong not_before, jlong not_after, jint reserved, jint key_flags, jobject extension_list) {
  return Create(env, handle, key_algorithm, key_bits, subject, signature_algorithm, create_flags, not_before,
                not_after, reserved, key_flags, extension_list);
}

KRYNT_CERT_NATIVE(jint, certificateSignCertificate)
(JNIEnv *env, jclass, jint handle, jint cache, jint flags, jbyteArray request, jstring subject, jint not_before,
 jint not_after, jobject extension_list) {
  return SignCertificate(env, handle, cache, flags, request, subject, not_before, not_after, extension_list);
}

KRYNT_CERT_NATIVE(jint, certificateSignCertificate64)
(JNIEnv *env, jclass, jint handle, jint cache, jint flags, jbyteArray request, jstring subject, jlong not_before,
 jlong not_after, jobject extension_list) {
  return SignCertificate(env, handle, cache, flags, request, subject, not_before, not_after, extension_list);
}

KRYNT_CERT_NATIVE(jint, certificateSignData)
(JNIEnv *env, jclass, jint handle, jint cache, jint signature_algorithm, jbyteArray data, jobjectArray signature) {
  return Native([&] {
    ByteArrayInput in(env, data);
    if (in.status() != 0) return in.status();
    const unsigned char *sig = nullptr;
    uint32_t sig_len = 0;
    // Two separate handles go in: `handle` is the certificate context and `cache` the key cache.
    // They are both plain ints in Java, so the compiler cannot catch a swap.
    const int32_t rc = KRYNT_CertificateSignData(static_cast<uint32_t>(handle), static_cast<uint32_t>(cache),
                                                 static_cast<uint32_t>(signature_algorithm), in.data(), in.size(),
                                                 &sig, &sig_len);
    if (rc != 0) return rc;
    // The signature is copied into the Java array here; `sig` itself is not freed, since it was
    // handed out by the library.
    return krynt::jni::cpybuf(env, signature, sig, sig_len);
  });
}

KRYNT_CERT_NATIVE(jint, certificateCertificateInfo)(JNIEnv *env, jclass, jint handle, jobjectArray out) {
  // Only the call differs between the two info methods and the one for the wrapped key; the error
  // check and the copy to Java are done by ResultInto.
  return ResultInto(env, out, [&](uint32_t *len, const unsigned char **data) {
    return KRYNT_CertificateCertificateInfo(static_cast<uint32_t>(handle), len, data);
  });
}

KRYNT_CERT_NATIVE(jint, certificateCSRInfo)(JNIEnv *env, jclass, jint handle, jobjectArray out) {
  return ResultInto(env, out, [&](uint32_t *len, const unsigned char **data) {
    return KRYNT_CertificateCSRInfo(static_cast<uint32_t>(handle), len, data);
  });
}

KRYNT_CERT_NATIVE(jint, certificateWrappedPrivateKeyInfo)(JNIEnv *env, jclass, jint handle, jobjectArray out) {
  return ResultInto(env, out, [&](uint32_t *len, const unsigned char **data) {
    return KRYNT_CertificateWrappedPriavateKeyInfo(static_cast<uint32_t>(handle), len, data);
  });
}

KRYNT_CERT_NATIVE(jint, certificateConvertKeyFormat)
(JNIEnv *env, jclass, jint handle, jint from_form, jint to_form, jbyteArray key, jobjectArray out) {
  return Native([&] {
    ByteArrayInput in(env, key);
    // Comes before MarkSecret and the conversion, so neither works on an array that could not be
    // taken.
    if (in.status() != 0) return in.status();
    in.MarkSecret();  // a clear key: a copy the VM made is wiped
    const unsigned char *result = nullptr;
    uint32_t result_len = 0;
    const int32_t rc = KRYNT_CertificateConvertKeyFormat(static_cast<uint32_t>(handle),
                                                         static_cast<uint32_t>(from_form),
                                                         static_cast<uint32_t>(to_form), in.data(), in.size(),
                                                         &result, &result_len);
    // On failure the result pointer is not looked at and `out` stays as it was.
    if (rc != 0) return rc;
    return krynt::jni::cpybuf(env, out, result, result_len);
  });
}

KRYNT_CERT_NATIVE(jint, certificateEncodeKeyUsageExtension)
(JNIEnv *env, jclass, jint handle, jint key_usage, jint flags, jobjectArray out) {
  // The encoders for key usage, extended key usage and basic constraints take plain integers, so
  // they need no converted input and can go through ResultInto directly.
  return ResultInto(env, out, [&](uint32_t *len, const unsigned char **data) {
    return KRYNT_CertificateEncodeKeyUsageExtension(static_cast<uint32_t>(handle), static_cast<uint32_t>(key_usage),
                                                    static_cast<uint32_t>(flags), len, data);
  });
}

KRYNT_CERT_NATIVE(jint, certificateEncodeExtendedKeyUsageExtension)
(JNIEnv *env, jclass, jint handle, jint usages, jint flags, jobjectArray out) {
  return ResultInto(env, out, [&](uint32_t *len, const unsigned char **data) {
    return KRYNT_CertificateEncodeExtendedKeyUsageExtension(static_cast<uint32_t>(handle),
                                                            static_cast<uint32_t>(usages),
                                                            static_cast<uint32_t>(flags), len, data);
  });
}

KRYNT_CERT_NATIVE(jint, certificateEncodeBasicConstraintsExtension)
(JNIEnv *env, jclass, jint handle, jint ca, jint path_length, jint flags, jobjectArray out) {
  // The casts do no range check: a `path_length` of -1 from Java reaches the encoder as
  // 0xFFFFFFFF.
  return ResultInto(env, out, [&](uint32_t *len, const unsigned char **data) {
    return KRYNT_CertificateEncodeBasicConstraintsExtension(static_cast<uint32_t>(handle), static_cast<uint32_t>(ca),
                                                            static_cast<uint32_t>(path_length),
                                                            static_cast<uint32_t>(flags), len, data);
  });
}

KRYNT_CERT_NATIVE(jint, certificateEncodeSubjectAltNamesExtension)
(JNIEnv *env, jclass, jint handle, jobject names, jint flags, jobjectArray out) {
  return Native([&] {
    KRYN_ExtAltNames *converted = nullptr;
    const int32_t rc = krynt::jni::ProcessAltNames(env, names, &converted);
    // Takes the record before `rc` is tested, because ProcessAltNames leaves a partly built one
    // behind on failure. Returning first would leak it.
    ConvertedAltNames owned(converted);
    if (rc != 0) return rc;
    uint32_t length = 0;
    const unsigned char *data = nullptr;
    // A null Java list converts with code 0 to a null record, so owned.get() may be null here. The
    // `flags` argument is separate from the flags held in the record, which come from the list
    // object, or are 1 if a name of length 0 or less ended the conversion.
    const int32_t encoded = KRYNT_CertificateEncodeSubjectAltNamesExtension(
        static_cast<uint32_t>(handle), owned.get(), static_cast<uint32_t>(flags), &length, &data);
    if (encoded != 0) return encoded;
    return krynt::jni::cpybuf(env, out, data, length);
  });
}
