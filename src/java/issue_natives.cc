// Native methods of KRYNTissue: CRLs and OCSP responses from parallel Java
// arrays, every array's length checked against the others and each element
// copied with its own real length.
#include <vector>

#include "krynt_issue.h"
#include "org_krynt_security_japi_pki_KRYNTissue.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Native;
using krynt::jni::PathInput;

// Builds the exported symbol that JNI derives from the package, class and method name, so `name`
// has to match the Java declaration in KRYNTissue letter for letter.
#define KRYNT_ISSUE_NATIVE(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTissue_##name

namespace {

// A null array counts as length 0, so the callers compare lengths without separate null tests.
// With three serials, a null `reasons` gives 0 != 3 and is refused; when the arrays are all null,
// the list simply has no entries.
jsize Length(JNIEnv *env, jarray array) { return array == nullptr ? 0 : env->GetArrayLength(array); }

// The serials of a byte[][], each a copy; false for a null element.
bool CopySerials(JNIEnv *env, jobjectArray array, std::vector<std::vector<unsigned char>> *out) {
  // `out` gets its final size before any copying, so slot i stays matched to element i of the
  // parallel arrays. On a false return it may be partly filled, and the callers then drop it.
  const jsize n = Length(env, array);
  out->resize(static_cast<std::size_t>(n));
  for (jsize i = 0; i < n; ++i) {
    auto element = static_cast<jbyteArray>(env->GetObjectArrayElement(array, i));
    // The pending exception has to be cleared before false is returned, because the caller turns
    // false into KRYN_E_BAD_PARAMETER and goes back to Java with it.
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return false;
    }
    if (element == nullptr) return false;
    const jsize len = env->GetArrayLength(element);
    (*out)[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(len));
    // A zero-length serial is accepted here and stays an empty vector. Its data() may be null, so
    // no region is copied into it.
    if (len != 0)
      env->GetByteArrayRegion(element, 0, len, reinterpret_cast<jbyte *>((*out)[static_cast<std::size_t>(i)].data()));
    env->DeleteLocalRef(element);
  }
  return true;
}

// Copies a whole primitive array through the matching Get<Type>ArrayRegion member. The region is
// the array's own length, so it can't run out of range, and a null array gives an empty vector
// without the JNI call being made.
template <typename T, typename JArray, typename Get>
std::vector<T> CopyArray(JNIEnv *env, JArray array, Get get) {
  std::vector<T> out(static_cast<std::size_t>(Length(env, array)));
  if (!out.empty()) (env->*get)(array, 0, static_cast<jsize>(out.size()), out.data());
  return out;
}

}  // namespace

KRYNT_ISSUE_NATIVE(jint, issueCreateContext)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_IssueCreateContext(&h);
    // The unsigned handle travels through Java as a signed int with the same bits: 0x80000001 is
    // stored as -2147483647, and the cast back to uint32_t in the other methods restores it.
    if (rc == 0) rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    return rc;
  });
}

KRYNT_ISSUE_NATIVE(void, issueFreeContext)(JNIEnv *, jclass, jint handle) {
  Native([&] {
    KRYNT_IssueFreeContext(static_cast<uint32_t>(handle));
    return 0;
  });
}

KRYNT_ISSUE_NATIVE(jint, issueCRL)
(JNIEnv *env, jclass, jint handle, jint cache, jint flags, jlong thisUpdate, jlong nextUpdate, jlong crlNumber,
 jlong baseCRLNumber, jstring stateFile, jstring distributionPoint, jstring freshestCRL, jobjectArray serials,
 jintArray reasons, jlongArray revocationDates, jlongArray invalidityDates, jobject badEntry) {
  return Native([&] {
    const jsize n = Length(env, serials);
    // The loop below indexes these arrays by serial, so their lengths must agree before anything
    // is copied. Only `invalidityDates` may be left out: null passes, but an array of another
    // length is refused.
    if (Length(env, reasons) != n || Length(env, revocationDates) != n ||
        (invalidityDates != nullptr && Length(env, invalidityDates) != n))
      return KRYN_E_BAD_PARAMETER;
    // The three copies live until the lambda returns, because the options hold bare pointers into
    // them across the library call. A null string is no error and reaches the library as a null
    // pointer.
    PathInput state(env, stateFile), dp(env, distributionPoint), freshest(env, freshestCRL);
    if (!state.ok() || !dp.ok() || !freshest.ok()) return KRYN_E_NO_MEMORY;
    std::vector<std::vector<unsigned char>> serial_copies;
    if (!CopySerials(env, serials, &serial_copies)) return KRYN_E_BAD_PARAMETER;
    const std::vector<jint> r = CopyArray<jint>(env, reasons, &JNIEnv::GetIntArrayRegion);
    const std::vector<jlong> revoked = CopyArray<jlong>(env, revocationDates, &JNIEnv::GetLongArrayRegion);
    const std::vector<jlong> invalid = CopyArray<jlong>(env, invalidityDates, &JNIEnv::GetLongArrayRegion);
    std::vector<KRYN_CRLEntry> entries(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Points into `serial_copies`, which must outlive the call and must not be resized from here
      // on.
      entries[i].serial = serial_copies[i].data();
      entries[i].serialLength = static_cast<uint32_t>(serial_copies[i].size());
      entries[i].reason = static_cast<uint32_t>(r[i]);
      entries[i].revocationDate = revoked[i];
      // `invalid` is empty when the Java array was null, and then every entry gets 0. Otherwise
      // its length was checked to be n, so invalid[i] exists.
      entries[i].invalidityDate = invalid.empty() ? 0 : invalid[i];
    }
    // Value-initialised, so a member that is not assigned below is zero rather than indeterminate.
    KRYN_CRLIssueOptions o{};
    o.size = sizeof o;
    o.flags = static_cast<uint32_t>(flags);
    o.thisUpdate = thisUpdate;
    o.nextUpdate = nextUpdate;
    o.crlNumber = static_cast<uint64_t>(crlNumber);
    o.baseCRLNumber = static_cast<uint64_t>(baseCRLNumber);
    o.stateFile = state.get();
    o.distributionPoint = dp.get();
    o.freshestCRL = freshest.get();
    uint32_t bad = 0;
    const int32_t rc = KRYNT_IssueCRL(static_cast<uint32_t>(handle), static_cast<uint32_t>(cache), &o,
                                      entries.data(), static_cast<uint32_t>(entries.size()), &bad);
    // Only these two codes concern a single entry, so only they write `bad` to the holder. The
    // setter's own result is ignored, which keeps `rc` as the answer even if the holder has no int
    // field.
    if ((rc == KRYN_E_ISSUE_ENTRY || rc == KRYN_E_ISSUE_DUPLICATE_SERIAL) && badEntry != nullptr)
      krynt::jni::setint(env, badEntry, static_cast<int32_t>(bad));
    return rc;
  });
}

KRYNT_ISSUE_NATIVE(jint, issueOCSPSource)
(JNIEnv *env, jclass, jint handle, jint caCache, jbyteArray crl, jobjectArray serials, jintArray statuses,
 jintArray reasons, jlongArray revocationTimes, jobject badEntry) {
  return Native([&] {
    const jsize n = Length(env, serials);
    // All three arrays are mandatory here, unlike `invalidityDates` in issueCRL: a null one passes
    // only when there are no serials.
    if (Length(env, statuses) != n || Length(env, reasons) != n || Length(env, revocationTimes) != n)
      return KRYN_E_BAD_PARAMETER;
    // With `required` false, a null or empty CRL has status 0 and size 0, and the library then
    // receives a null pointer. A failure to obtain the elements still ends the call.
    ByteArrayInput crl_bytes(env, crl, false);
    if (crl_bytes.status() != 0) return crl_bytes.status();
    std::vector<std::vector<unsigned char>> serial_copies;
    if (!CopySerials(env, serials, &serial_copies)) return KRYN_E_BAD_PARAMETER;
    const std::vector<jint> s = CopyArray<jint>(env, statuses, &JNIEnv::GetIntArrayRegion);
    const std::vector<jint> r = CopyArray<jint>(env, reasons, &JNIEnv::GetIntArrayRegion);
    const std::vector<jlong> t = CopyArray<jlong>(env, revocationTimes, &JNIEnv::GetLongArrayRegion);
    std::vector<KRYN_OCSPStatus> rows(static_cast<std::size_t>(n));
    // The braces fill the record by position, so they depend on the member order of
    // KRYN_OCSPStatus. The casts are needed because list initialisation rejects the narrowing from
    // signed and size_t values.
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i] = {serial_copies[i].data(), static_cast<uint32_t>(serial_copies[i].size()), static_cast<uint32_t>(s[i]),
                 static_cast<uint32_t>(r[i]), t[i]};
    uint32_t bad = 0;
    const int32_t rc = KRYNT_IssueOCSPSource(static_cast<uint32_t>(handle), static_cast<uint32_t>(caCache),
                                             crl_bytes.size() == 0 ? nullptr : crl_bytes.data(), crl_bytes.size(),
                                             rows.empty() ? nullptr : rows.data(), static_cast<uint32_t>(rows.size()),
                                             &bad);
    if ((rc == KRYN_E_ISSUE_ENTRY || rc == KRYN_E_ISSUE_DUPLICATE_SERIAL) && badEntry != nullptr)
      krynt::jni::setint(env, badEntry, static_cast<int32_t>(bad));
    return rc;
  });
}

KRYNT_ISSUE_NATIVE(jint, issueOCSPResponse)
(JNIEnv *env, jclass, jint handle, jint responderCache, jint flags, jlong producedAt, jlong thisUpdate,
 jlong nextUpdate, jbyteArray request, jobject responseStatus) {
  return Native([&] {
    // The request is required, so a null or empty array ends with KRYN_E_BAD_PARAMETER before the
    // library is called.
    ByteArrayInput in(env, request);
    if (in.status() != 0) return in.status();
    KRYN_OCSPRespondOptions o{};
    o.size = sizeof o;
    o.flags = static_cast<uint32_t>(flags);
    o.producedAt = producedAt;
    o.thisUpdate = thisUpdate;
    o.nextUpdate = nextUpdate;
    uint32_t status = 0;
    const int32_t rc = KRYNT_IssueOCSPResponse(static_cast<uint32_t>(handle), static_cast<uint32_t>(responderCache),
                                               &o, in.data(), in.size(), &status);
    // On failure the status holder keeps its old value; it is written only together with a 0
    // result.
    if (rc != 0) return rc;
    return krynt::jni::setint(env, responseStatus, static_cast<int32_t>(status));
  });
}

KRYNT_ISSUE_NATIVE(jint, issueOCSPError)(JNIEnv *, jclass, jint handle, jint responseStatus) {
  return Native(
      [&] { return KRYNT_IssueOCSPError(static_cast<uint32_t>(handle), static_cast<uint32_t>(responseStatus)); });
}

KRYNT_ISSUE_NATIVE(jint, issueResult)(JNIEnv *env, jclass, jint handle, jobjectArray result) {
  return Native([&] {
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    const int32_t rc = KRYNT_IssueResult(static_cast<uint32_t>(handle), &data, &length);
    if (rc != 0) return rc;
    // The bytes are copied into a new Java array before returning, so Java never holds the
    // library's pointer. A zero length leaves `result` untouched and still gives 0.
    return krynt::jni::Copies(env).Bytes(result, data, length).result();
  });
}
