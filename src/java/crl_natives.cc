// Native methods of KRYNTcrl: CRL contexts and their queries.
#include "krynt_decode.h"
#include "org_krynt_security_japi_pki_KRYNTcrl.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Copies;
using krynt::jni::Native;

// The exported name has to equal the JNI short name of the Java method, or the VM's look-up by
// name finds nothing: crlDecode becomes Java_org_krynt_security_japi_pki_KRYNTcrl_crlDecode.
// extern "C" keeps C++ name mangling out of it.
#define KRYNT_CRL_NATIVE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTcrl_##name

KRYNT_CRL_NATIVE(jint, crlCreateContext)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_CRLCreateContext(&h);
    if (rc != 0) return rc;
    rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    if (rc != 0) KRYNT_CRLFreeContext(h);  // the holder cannot take the handle: nothing is left behind
    return rc;
  });
}

KRYNT_CRL_NATIVE(void, crlFreeContext)(JNIEnv *, jclass, jint handle) {
  // The frame expects a code from its body, so the body returns 0; the Java method is void and the
  // code is dropped.
  Native([&] {
    KRYNT_CRLFreeContext(static_cast<uint32_t>(handle));
    return 0;
  });
}

namespace {

// The body of crlDecode and crlDecode64: with `wide` thisUpdate and
// nextUpdate go to long holders as 64-bit seconds, read from the library's
// UTC calendar fields (nextUpdate 0 when absent, as in the 32-bit form).
jint Decode(JNIEnv *env, jint handle, jbyteArray crl, jobjectArray to_be_signed, jobject signature_type,
            jobjectArray signature_oid, jobjectArray signature, jobject version, jobjectArray issuer,
            jobject this_update, jobject next_update, jobject entry_count, jobject extension_count, bool wide) {
  return Native([&] {
    ByteArrayInput in(env, crl);
    if (in.status() != 0) return in.status();
    const unsigned char *tbs = nullptr, *sig = nullptr;
    uint32_t tbs_len = 0, sig_type = 0, sig_len = 0, ver = 0, entries = 0, extensions = 0;
    const unicode *sig_oid = nullptr, *iss = nullptr;
    const struct tm *this_date = nullptr, *next_date = nullptr;
    const int32_t *this_time = nullptr, *next_time = nullptr;
    int32_t rc = KRYNT_CRLDecode(static_cast<uint32_t>(handle), in.data(), in.size(), &tbs, &tbs_len, &sig_type,
                                 &sig_oid, &sig, &sig_len, &ver, &iss, &this_date, &this_time, &next_date,
                                 &next_time, &entries, &extensions);
    if (rc != 0) return rc;
    Copies out(env);
    out.Bytes(to_be_signed, tbs, tbs_len)
        .Int(signature_type, sig_type)
        .Text(signature_oid, sig_oid)
        .Bytes(signature, sig, sig_len)
        .Int(version, ver)
        .Text(issuer, iss);
    if (!wide) {
      if (this_time != nullptr) out.Int(this_update, *this_time);
      if (next_time != nullptr) out.Int(next_update, *next_time);
    } else {
      int64_t seconds = 0;
      if (krynt::jni::UtcSeconds(this_date, &seconds)) out.Long(this_update, seconds);
      if (next_time != nullptr) out.Long(next_update, krynt::jni::UtcSeconds(next_date, &seconds) ? seconds : 0);
    }
    return out.Int(entry_count, entries).Int(extension_count, extensions).result();
  });
}

// The body of crlEntryInfo and crlEntryInfo64.
jint EntryInfo(JNIEnv *env, jint handle, jint index, jobjectArray serial_number, jobject revocation_time,
               jobject extension_count, bool wide) {
  return Native([&] {
    const unsigned char *serial = nullptr;
    uint32_t serial_len = 0, extensions = 0;
    const struct tm *date = nullptr;
    const int32_t *time = nullptr;
    int32_t rc = KRYNT_CRLEntryInfo(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &serial,
                                    &serial_len, &date, &time, &extensions);
    if (rc != 0) return rc;
    Copies out(env);
    out.Bytes(serial_number, serial, serial_len);
    int64_t seconds = 0;
    if (!wide) {
      if (time != nullptr) out.Int(revocation_time, *time);
    } else if (krynt::jni::UtcSeconds(date, &seconds)) {
      out.Long(revocation_time, seconds);
    }
    return out.Int(extension_count, extensions).result();
  });
}

}  // namespace

KRYNT_CRL_NATIVE(jint, crlDecode)
(JNIEnv *env, jclass, jint handle, jbyteArray crl, jobjectArray to_be_signed, jobject signature_type,
 jobjectArray signature_oid, jobjectArray signature, jobject version, jobjectArray issuer, jobject this_update,
 jobject next_update, jobject entry_count, jobject extension_count) {
  return Decode(env, handle, crl, to_be_signed, signature_type, signature_oid, signature, version, issuer,
                this_update, next_update, entry_count, extension_count, false);
}

KRYNT_CRL_NATIVE(jint, crlDecode64)
(JNIEnv *env, jclass, jint handle, jbyteArray crl, jobjectArray to_be_signed, jobject signature_type,
 jobjectArray signature_oid, jobjectArray signature, jobject version, jobjectArray issuer, jobject this_update,
 jobject next_update, jobject entry_count, jobject extension_count) {
  return Decode(env, handle, crl, to_be_signed, signature_type, signature_oid, signature, version, issuer,
                this_update, next_update, entry_count, extension_count, true);
}

KRYNT_CRL_NATIVE(jint, crlEntryInfo)
(JNIEnv *env, jclass, jint handle, jint index, jobjectArray serial_number, jobject revocation_time,
 jobject extension_count) {
  return EntryInfo(env, handle, index, serial_number, revocation_time, extension_count, false);
}

KRYNT_CRL_NATIVE(jint, crlEntryInfo64)
(JNIEnv *env, jclass, jint handle, jint index, jobjectArray serial_number, jobject revocation_time,
 jobject extension_count) {
  return EntryInfo(env, handle, index, serial_number, revocation_time, extension_count, true);
}

namespace {

// The two extension natives share this body. `query` can be any callable with this parameter
// order, in which the length comes before the value pointer, the reverse of what Bytes takes.
template <typename Query>
jint ExtensionQuery(JNIEnv *env, jint handle, jint index, jobject type, jobjectArray oid, jobject critical,
                    jobjectArray value, Query query) {
  return Native([&] {
    uint32_t t = 0, length = 0;
    const unicode *o = nullptr;
    unsigned char crit = 0;
    const unsigned char *v = nullptr;
    int32_t rc = query(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &t, &o, &crit, &length, &v);
    if (rc != 0) return rc;
    // Any non-zero flag byte counts as critical, so 1 and 0xFF both store true.
    return Copies(env).Int(type, t).Text(oid, o).Bool(critical, crit != 0).Bytes(value, v, length).result();
  });
}

}  // namespace

KRYNT_CRL_NATIVE(jint, crlExtensionInfo)
(JNIEnv *env, jclass, jint handle, jint index, jobject type, jobjectArray oid, jobject critical,
 jobjectArray value) {
  return ExtensionQuery(env, handle, index, type, oid, critical, value, KRYNT_CRLExtensionInfo);
}

KRYNT_CRL_NATIVE(jint, crlEntryExtensionInfo)
(JNIEnv *env, jclass, jint handle, jint index, jobject type, jobjectArray oid, jobject critical,
 jobjectArray value) {
  return ExtensionQuery(env, handle, index, type, oid, critical, value, KRYNT_CRLEntryExtensionInfo);
}

KRYNT_CRL_NATIVE(jint, crlReasonCodeInfo)(JNIEnv *env, jclass, jint handle, jobject reason) {
  return Native([&] {
    uint32_t r = 0;
    int32_t rc = KRYNT_CRLReasonCodeInfo(static_cast<uint32_t>(handle), &r);
    if (rc != 0) return rc;
    // A null holder is skipped by setint, so the call then still gives 0.
    return krynt::jni::setint(env, reason, static_cast<int32_t>(r));
  });
}

KRYNT_CRL_NATIVE(jint, crlInvalidityDateInfo)(JNIEnv *env, jclass, jint handle, jobject time) {
  return Native([&] {
    const struct tm *date = nullptr;
    const int32_t *t = nullptr;
    int32_t rc = KRYNT_CRLInvalidityDateInfo(static_cast<uint32_t>(handle), &date, &t);
    if (rc != 0) return rc;
    // The query can succeed without delivering a time. As the time is the only result here, that
    // is reported as an error, whereas crlDecode skips a null time; the check also protects the
    // dereference below.
    if (t == nullptr) return KRYN_E_NO_MEMORY;
    return krynt::jni::setint(env, time, *t);
  });
}

KRYNT_CRL_NATIVE(jint, crlInvalidityDateInfo64)(JNIEnv *env, jclass, jint handle, jobject time) {
  return Native([&] {
    const struct tm *date = nullptr;
    const int32_t *t = nullptr;
    int32_t rc = KRYNT_CRLInvalidityDateInfo(static_cast<uint32_t>(handle), &date, &t);
    if (rc != 0) return rc;
    int64_t seconds = 0;
    if (!krynt::jni::UtcSeconds(date, &seconds)) return KRYN_E_NO_MEMORY;
    return krynt::jni::setlong(env, time, seconds);
  });
}
