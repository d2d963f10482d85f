// Native methods of KRYNTpath: trust stores and path validation.
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "org_krynt_security_japi_pki_KRYNTpath.h"
#include "src/java/java_objects.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Native;
using krynt::jni::PathInput;

// Forms the exported name that JNI looks up for KRYNTpath, so `name` must be spelled as in the
// Java class.
#define KRYNT_PATH_NATIVE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTpath_##name

namespace {

// The byte[] elements of a Java byte[][] (null: none), copied for the call.
int32_t ReadByteArrays(JNIEnv *env, jobjectArray arrays, std::vector<std::vector<unsigned char>> *out) {
  // An absent list is an empty one, and `out` stays as it is. An absent element is different:
  // ByteArrayInput requires its input, so a null or empty byte[] inside the list ends with
  // KRYN_E_BAD_PARAMETER.
  if (arrays == nullptr) return 0;
  const jsize n = env->GetArrayLength(arrays);
  for (jsize i = 0; i < n; ++i) {
    auto element = static_cast<jbyteArray>(env->GetObjectArrayElement(arrays, i));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return KRYN_E_BAD_PARAMETER;
    }
    int32_t status = 0;
    {
      // Released before the local reference it reads through.
      ByteArrayInput in(env, element);
      status = in.status();
      // The bytes are copied into the vector because the elements are released at the end of this
      // block, long before the library reads the list.
      if (status == 0) out->emplace_back(in.data(), in.data() + in.size());
    }
    env->DeleteLocalRef(element);
    if (status != 0) return status;
  }
  return 0;
}

// The Strings of a Java String[] (null: none), as modified UTF-8 copies.
int32_t ReadStrings(JNIEnv *env, jobjectArray strings, std::vector<std::string> *out) {
  if (strings == nullptr) return 0;
  const jsize n = env->GetArrayLength(strings);
  for (jsize i = 0; i < n; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(strings, i));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return KRYN_E_BAD_PARAMETER;
    }
    // A null element is refused here because PathInput would accept it and give a null pointer,
    // from which no std::string can be built.
    if (element == nullptr) return KRYN_E_BAD_PARAMETER;
    bool ok = false;
    {
      // PathInput serves for any text, not just paths: it gives plain UTF-8 and refuses a 0
      // character or an unpaired surrogate. The std::string made from it owns its own copy.
      PathInput text(env, element);
      ok = text.ok();
      if (ok) out->emplace_back(text.get());
    }
    env->DeleteLocalRef(element);
    if (!ok) return KRYN_E_NO_MEMORY;
  }
  return 0;
}

// Stores `value` as element 0 of `out` (skipped for a null or empty array).
int32_t Store(JNIEnv *env, jobjectArray out, jobject value) {
  // A caller that doesn't want a result passes null or an empty array, and that counts as success.
  if (out == nullptr || env->GetArrayLength(out) == 0) return 0;
  env->SetObjectArrayElement(out, 0, value);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return KRYN_E_NOT_FOUND;
  }
  return 0;
}

// The result's path, sources, reasons and policies as Java arrays.
int32_t CopyResult(JNIEnv *env, const KRYNT_PATH_RESULT &r, jobjectArray path, jobjectArray sources,
                   jobjectArray reasons, jobjectArray policies) {
  jclass bytes_class = env->FindClass("[B");
  jclass ints_class = env->FindClass("[I");
  jclass string_class = env->FindClass("java/lang/String");
  // A failed look-up leaves an exception pending. It is cleared so that only the code reaches
  // Java.
  if (bytes_class == nullptr || ints_class == nullptr || string_class == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NO_MEMORY;
  }
  // One length serves the certificates, reason lists and sources, so index i means the same
  // certificate in all three arrays. The policies have their own count.
  const auto n = static_cast<jsize>(r.pathLength);
  jobjectArray certs = env->NewObjectArray(n, bytes_class, nullptr);
  jobjectArray reason_lists = env->NewObjectArray(n, ints_class, nullptr);
  jintArray source_list = env->NewIntArray(n);
  jobjectArray policy_list = env->NewObjectArray(static_cast<jsize>(r.userPolicyCount), string_class, nullptr);
  if (certs == nullptr || reason_lists == nullptr || source_list == nullptr || policy_list == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NO_MEMORY;
  }
  for (jsize i = 0; i < n; ++i) {
    const KRYNT_PATH_CERT &c = r.path[i];
    jbyteArray der = env->NewByteArray(static_cast<jsize>(c.certLen));
    // `reasonCount` may be larger than the `reasons` array can hold, so the copy stops at
    // KRYNT_PATH_MAX_REASONS. A count of 2 gives a two-element int[], and 0 gives an empty one.
    const jsize count = static_cast<jsize>(c.reasonCount < KRYNT_PATH_MAX_REASONS ? c.reasonCount : KRYNT_PATH_MAX_REASONS);
    jintArray list = env->NewIntArray(count);
    if (der == nullptr || list == nullptr) {
      env->ExceptionClear();
      return KRYN_E_NO_MEMORY;
    }
    env->SetByteArrayRegion(der, 0, static_cast<jsize>(c.certLen), reinterpret_cast<const jbyte *>(c.cert));
    // The vector converts the reasons to jint one by one, so the copy doesn't rely on the record
    // using the same element type as Java.
    std::vector<jint> values(c.reasons, c.reasons + count);
    env->SetIntArrayRegion(list, 0, count, values.data());
    const jint source = static_cast<jint>(c.source);
    // Writes one element at position i, since the sources form a single int[] and not one array
    // per certificate.
    env->SetIntArrayRegion(source_list, i, 1, &source);
    env->SetObjectArrayElement(certs, i, der);
    env->SetObjectArrayElement(reason_lists, i, list);
    // Both references are dropped in each turn; the outer arrays keep the objects alive, and a
    // long path doesn't use up local references.
    env->DeleteLocalRef(der);
    env->DeleteLocalRef(list);
  }
  for (uint32_t i = 0; i < r.userPolicyCount; ++i) {
    jstring s = env->NewStringUTF(r.userPolicies[i]);
    if (s == nullptr) {
      env->ExceptionClear();
      return KRYN_E_NO_MEMORY;
    }
    env->SetObjectArrayElement(policy_list, static_cast<jsize>(i), s);
    env->DeleteLocalRef(s);
  }
  // The out-arrays are written only after everything has been built, so running out of memory
  // above leaves them unchanged. The first store that fails stops the rest, but the ones before it
  // stay in place.
  int32_t rc = Store(env, path, certs);
  if (rc == 0) rc = Store(env, sources, source_list);
  if (rc == 0) rc = Store(env, reasons, reason_lists);
  if (rc == 0) rc = Store(env, policies, policy_list);
  return rc;
}

}  // namespace

KRYNT_PATH_NATIVE(jint, trustStoreCreate)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_TrustStoreCreate(&h);
    // The handle is written only after a successful create, as a signed int with the same bits.
    // Later calls cast it back to uint32_t.
    if (rc == 0) rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    return rc;
  });
}

KRYNT_PATH_NATIVE(void, trustStoreFree)(JNIEnv *, jclass, jint handle) {
  Native([&] {
    KRYNT_TrustStoreFree(static_cast<uint32_t>(handle));
    // skip
    return 0;
  });
}

KRYNT_PATH_NATIVE(jint, trustStoreAddAnchors)(JNIEnv *env, jclass, jint handle, jbyteArray data, jobject added) {
  return Native([&] {
    // Required input: null or empty data is refused before the store is touched, and `added` then
    // keeps its old value.
    ByteArrayInput in(env, data);
    if (in.status() != 0) return in.status();
    uint32_t count = 0;
    const int32_t rc = KRYNT_TrustStoreAddAnchors(static_cast<uint32_t>(handle), in.data(), in.size(), &count);
    // The count is reported even when `rc` is an error, starting from 0 if the library sets
    // nothing. The setter's result is ignored so that it can't replace `rc`.
    if (added != nullptr) krynt::jni::setint(env, added, static_cast<int32_t>(count));
    return rc;
  });
}

KRYNT_PATH_NATIVE(jint, trustStoreAddPath)(JNIEnv *env, jclass, jint handle, jstring path, jobject added) {
  return Native([&] {
    // A null `path` passes this check and reaches the library as a null pointer; the path copy
    // lasts until the lambda returns.
    PathInput p(env, path);
    if (!p.ok()) return static_cast<int32_t>(KRYN_E_NO_MEMORY);
    uint32_t count = 0;
    const int32_t rc = KRYNT_TrustStoreAddPath(static_cast<uint32_t>(handle), p.get(), &count);
    if (added != nullptr) krynt::jni::setint(env, added, static_cast<int32_t>(count));
    return rc;
  });
}

KRYNT_PATH_NATIVE(jint, trustStoreAddSystem)(JNIEnv *env, jclass, jint handle, jobject added) {
  return Native([&] {
    uint32_t count = 0;
    // Takes no input besides the handle, so the library's code is the only one that can be
    // returned.
    const int32_t rc = KRYNT_TrustStoreAddSystem(static_cast<uint32_t>(handle), &count);
    if (added != nullptr) krynt::jni::setint(env, added, static_cast<int32_t>(count));
    return rc;
  });
}

KRYNT_PATH_NATIVE(jint, validatePath)
(JNIEnv *env, jclass, jint trust_store, jbyteArray end_entity, jobjectArray untrusted, jobjectArray crls,
 jlong validation_time, jobjectArray purposes, jint peer_type, jstring peer_name, jint profile,
 jint max_intermediates, jint revocation_mode, jint revocation_flags, jobjectArray initial_policies,
 jint policy_flags, jobjectArray path, jobjectArray sources, jobjectArray reasons, jobjectArray user_policies,
 jobject invalidity_reason, jobject candidates) {
  return Native([&] {
    // The end entity is not copied into a vector like the lists below. `leaf` holds the Java
    // elements until the lambda returns, which covers the whole validation.
    ByteArrayInput leaf(env, end_entity);
    if (leaf.status() != 0) return leaf.status();
    std::vector<std::vector<unsigned char>> pool, crl_list;
    std::vector<std::string> purpose_list, policy_list;
    // The lists are read one after another and the first bad one ends the call, before any
    // validation and with the out-arrays untouched.
    if (const int32_t rc = ReadByteArrays(env, untrusted, &pool); rc != 0) return rc;
    if (const int32_t rc = ReadByteArrays(env, crls, &crl_list); rc != 0) return rc;
    if (const int32_t rc = ReadStrings(env, purposes, &purpose_list); rc != 0) return rc;
    if (const int32_t rc = ReadStrings(env, initial_policies, &policy_list); rc != 0) return rc;
    PathInput peer(env, peer_name);
    if (!peer.ok()) return static_cast<int32_t>(KRYN_E_NO_MEMORY);
    // These items hold only a pointer and a length. The bytes stay owned by `pool` and `crl_list`,
    // which must live and keep their contents until the library call is over.
    std::vector<KRYNT_DER_ITEM> pool_items, crl_items;
    for (const auto &d : pool) pool_items.push_back({d.data(), static_cast<uint32_t>(d.size())});
    for (const auto &d : crl_list) crl_items.push_back({d.data(), static_cast<uint32_t>(d.size())});
    std::vector<const char *> purpose_ptrs, policy_ptrs;
    // Pointers are taken only once the lists are complete. A short std::string may keep its text
    // inside the object, so a push_back that moved the strings would leave earlier c_str()
    // pointers dangling.
    for (const std::string &s : purpose_list) purpose_ptrs.push_back(s.c_str());
    for (const std::string &s : policy_list) policy_ptrs.push_back(s.c_str());

    // Value-initialised, so members this older-style argument list has no parameter for, such as
    // `ocspResponses` and `maxWork`, go to the library as zero.
    KRYNT_PATH_REQUEST req{};
    req.size = sizeof req;
    req.endEntity = leaf.data();
    req.endEntityLen = leaf.size();
    req.untrusted = pool_items.data();
    req.untrustedCount = static_cast<uint32_t>(pool_items.size());
    req.trustStore = static_cast<uint32_t>(trust_store);
    req.profile = static_cast<uint32_t>(profile);
    req.validationTime = static_cast<int64_t>(validation_time);
    req.purposes = purpose_ptrs.data();
    req.purposeCount = static_cast<uint32_t>(purpose_ptrs.size());
    req.peerNameType = static_cast<uint32_t>(peer_type);
    // Null when Java gave no peer name; `peer_type` is passed on regardless.
    req.peerName = peer.get();
    req.maxIntermediates = static_cast<uint32_t>(max_intermediates);
    req.revocationMode = static_cast<uint32_t>(revocation_mode);
    req.revocationFlags = static_cast<uint32_t>(revocation_flags);
    req.crls = crl_items.data();
    req.crlCount = static_cast<uint32_t>(crl_items.size());
    req.initialPolicies = policy_ptrs.data();
    req.initialPolicyCount = static_cast<uint32_t>(policy_ptrs.size());
    req.policyFlags = static_cast<uint32_t>(policy_flags);

    KRYNT_PATH_RESULT result{};
    result.size = sizeof result;
    const int32_t rc = KRYNT_ValidatePath(&req, &result);
    int32_t copied = 0;
    // Other codes skip the copying, so the Java arrays and holders then keep their previous
    // contents. validate differs here and stores a result in those cases too.
    if (rc == 0 || rc == KRYN_E_CERT_INVALID) {
      // The reasons of an invalid path are what the caller needs: copied whatever the verdict.
      copied = CopyResult(env, result, path, sources, reasons, user_policies);
      if (copied == 0) {
        copied = krynt::jni::Copies(env)
                     .Int(invalidity_reason, result.invalidityReason)
                     .Int(candidates, result.candidateCount)
                     .result();
      }
    }
    // Has to follow the copying, because CopyResult reads the path and policy strings through
    // pointers in `result`.
    KRYNT_FreePathResult(&result);
    // The validation code wins over a copying error: an invalid path is reported as
    // KRYN_E_CERT_INVALID even if an out-array could not take its result.
    return rc != 0 ? rc : copied;
  });
}

// ---- validate: the request and result records as Java objects ----------------

namespace {

// Reads and writes the fields of one Java object by name. A field that is
// missing or of another type is KRYN_E_NOT_FOUND (the first failure is kept
// and later accesses do nothing); no exception is left pending.
class Fields {
 public:
  // `status_` already has its initial 0 when the body runs, so Fail can record a missing class.
  // From then on Find returns null without using `class_`.
  Fields(JNIEnv *env, jobject object) : env_(env), object_(object), class_(env->GetObjectClass(object)) {
    if (class_ == nullptr) Fail(KRYN_E_NO_MEMORY);
  }
  ~Fields() {
    if (class_ != nullptr) env_->DeleteLocalRef(class_);
  }
  Fields(const Fields &) = delete;
  Fields &operator=(const Fields &) = delete;

  // Getters return 0, false or null on failure, the same as a field that really holds such a
  // value. Only this tells the two apart, so it has to be checked after a series of reads.
  int32_t status() const { return status_; }

  // Java has no unsigned int, so the bits are reinterpreted: a field of -1 is read as 4294967295.
  uint32_t Int(const char *name) {
    const jfieldID id = Find(name, "I");
    return id == nullptr ? 0 : static_cast<uint32_t>(env_->GetIntField(object_, id));
  }
  int64_t Long(const char *name) {
    const jfieldID id = Find(name, "J");
    return id == nullptr ? 0 : static_cast<int64_t>(env_->GetLongField(object_, id));
  }
  bool Bool(const char *name) {
    const jfieldID id = Find(name, "Z");
    return id != nullptr && env_->GetBooleanField(object_, id) == JNI_TRUE;
  }
  // A local reference the caller deletes (null for a null field).
  jobject Object(const char *name, const char *signature) {
    // Null can mean a null field or a failed look-up; the callers that must know the difference
    // ask status().
    const jfieldID id = Find(name, signature);
    return id == nullptr ? nullptr : env_->GetObjectField(object_, id);
  }

  // A failed look-up skips the write and is remembered, so a caller can set many fields in a row
  // and check status() once at the end.
  void SetInt(const char *name, uint32_t value) {
    if (const jfieldID id = Find(name, "I")) env_->SetIntField(object_, id, static_cast<jint>(value));
  }
  void SetLong(const char *name, int64_t value) {
    if (const jfieldID id = Find(name, "J")) env_->SetLongField(object_, id, static_cast<jlong>(value));
  }
  void SetObject(const char *name, const char *signature, jobject value) {
    if (const jfieldID id = Find(name, signature)) env_->SetObjectField(object_, id, value);
  }
  void Fail(int32_t code) {
    // Keeps the first code, so a later failure doesn't hide the one that began it.
    if (status_ == 0) status_ = code;
  }

 private:
  jfieldID Find(const char *name, const char *signature) {
    // After one failure no further JNI look-up is made, which also covers the case of a null
    // `class_`.
    if (status_ != 0) return nullptr;
    // GetFieldID matches both name and type, so a long field asked for as "I" is not found, just
    // like a misspelled name.
    const jfieldID id = env_->GetFieldID(class_, name, signature);
    if (id == nullptr) {
      env_->ExceptionClear();
      Fail(KRYN_E_NOT_FOUND);
    }
    return id;
  }

  JNIEnv *env_;
  // Borrowed and never deleted here, so the caller's reference must stay valid as long as this
  // object is used.
  jobject object_;
  jclass class_;
  int32_t status_ = 0;
};

// The byte[][] or String[] field `name` of the request, copied.
int32_t ReadByteArraysField(JNIEnv *env, Fields &fields, const char *name,
                            std::vector<std::vector<unsigned char>> *out) {
  auto arrays = static_cast<jobjectArray>(fields.Object(name, "[[B"));
  // status() is asked first because a missing field and a null one both give a null array. A
  // missing field is an error, while a null one reads as an empty list.
  const int32_t rc = fields.status() != 0 ? fields.status() : ReadByteArrays(env, arrays, out);
  if (arrays != nullptr) env->DeleteLocalRef(arrays);
  return rc;
}

// Works like ReadByteArraysField, with status() separating a missing field from a null one. The
// String[] reference is released on failure as well.
int32_t ReadStringsField(JNIEnv *env, Fields &fields, const char *name, std::vector<std::string> *out) {
  auto strings = static_cast<jobjectArray>(fields.Object(name, "[Ljava/lang/String;"));
  const int32_t rc = fields.status() != 0 ? fields.status() : ReadStrings(env, strings, out);
  if (strings != nullptr) env->DeleteLocalRef(strings);
  return rc;
}

// The items point into `list`, so the list must outlive them and its byte vectors must not change.
// An empty list gives an empty vector, whose count of 0 goes into the request.
std::vector<KRYNT_DER_ITEM> Items(const std::vector<std::vector<unsigned char>> &list) {
  std::vector<KRYNT_DER_ITEM> items;
  items.reserve(list.size());
  for (const auto &d : list) items.push_back({d.data(), static_cast<uint32_t>(d.size())});
  return items;
}

// Like Items, this borrows: the pointers hold only while `list` and its strings stay in place and
// unmodified.
std::vector<const char *> Pointers(const std::vector<std::string> &list) {
  std::vector<const char *> pointers;
  pointers.reserve(list.size());
  for (const std::string &s : list) pointers.push_back(s.c_str());
  return pointers;
}

// A new String[] of `count` texts (null when memory runs out).
jobjectArray NewStrings(JNIEnv *env, char *const *texts, uint32_t count) {
  jclass string_class = env->FindClass("java/lang/String");
  // Null is returned with the exception still pending; StoreResult clears it in one place for all
  // three builders.
  if (string_class == nullptr) return nullptr;
  jobjectArray list = env->NewObjectArray(static_cast<jsize>(count), string_class, nullptr);
  env->DeleteLocalRef(string_class);
  // The null test covers a failed NewObjectArray: the loop is skipped and null is returned. With a
  // count of 0 the result is an empty array, not null.
  for (uint32_t i = 0; list != nullptr && i < count; ++i) {
    jstring s = env->NewStringUTF(texts[i]);
    if (s == nullptr) return nullptr;
    env->SetObjectArrayElement(list, static_cast<jsize>(i), s);
    env->DeleteLocalRef(s);
  }
  return list;
}

// A new KRYN_PathCert[] of the result's path (null when memory runs out).
jobjectArray NewPathCerts(JNIEnv *env, const KRYNT_PATH_RESULT &r) {
  jclass cert_class = env->FindClass(KRYNT_JNI_PACKAGE "KRYN_PathCert");
  if (cert_class == nullptr) return nullptr;
  // The constructor takes the certificate bytes, source, index, reason count and reasons. The
  // argument list of NewObject below must keep that order, as three of the values are plain ints
  // and a swap would not be noticed.
  const jmethodID make = env->GetMethodID(cert_class, "<init>", "([BIII[I)V");
  // If the constructor wasn't found, an exception is pending and no array may be created, so
  // `certs` stays null and the loop doesn't run.
  jobjectArray certs =
      make == nullptr ? nullptr : env->NewObjectArray(static_cast<jsize>(r.pathLength), cert_class, nullptr);
  for (uint32_t i = 0; certs != nullptr && i < r.pathLength; ++i) {
    const KRYNT_PATH_CERT &c = r.path[i];
    // Limits the copied reasons to what the record holds, while the constructor gets the full
    // `reasonCount`. Java can therefore see that the list was cut when the count is larger than
    // the array's length.
    const jsize kept = static_cast<jsize>(c.reasonCount < KRYNT_PATH_MAX_REASONS ? c.reasonCount : KRYNT_PATH_MAX_REASONS);
    jbyteArray der = env->NewByteArray(static_cast<jsize>(c.certLen));
    jintArray reasons = env->NewIntArray(kept);
    jobject cert = nullptr;
    if (der != nullptr && reasons != nullptr) {
      env->SetByteArrayRegion(der, 0, static_cast<jsize>(c.certLen), reinterpret_cast<const jbyte *>(c.cert));
      std::vector<jint> values(c.reasons, c.reasons + kept);
      env->SetIntArrayRegion(reasons, 0, kept, values.data());
      cert = env->NewObject(cert_class, make, der, static_cast<jint>(c.source), static_cast<jint>(c.index),
                            static_cast<jint>(c.reasonCount), reasons);
    }
    if (cert != nullptr) env->SetObjectArrayElement(certs, static_cast<jsize>(i), cert);
    if (der != nullptr) env->DeleteLocalRef(der);
    if (reasons != nullptr) env->DeleteLocalRef(reasons);
    // Setting `certs` to null both ends the loop and becomes the return value, so a partly filled
    // path is not handed out.
    if (cert == nullptr) certs = nullptr;
    else env->DeleteLocalRef(cert);
  }
  env->DeleteLocalRef(cert_class);
  return certs;
}

// Every field of the Java result from the C result (all of them, a cleared
// C result included, so no field keeps a value of an earlier call).
int32_t StoreResult(JNIEnv *env, const KRYNT_PATH_RESULT &r, jobject out) {
  Fields result(env, out);
  jobjectArray path = NewPathCerts(env, r);
  // Each array is built only if the one before it succeeded, since no new object may be created
  // while an exception is pending. Testing `authority` alone therefore covers all three.
  jobjectArray user = path == nullptr ? nullptr : NewStrings(env, r.userPolicies, r.userPolicyCount);
  jobjectArray authority = user == nullptr ? nullptr : NewStrings(env, r.authorityPolicies, r.authorityPolicyCount);
  if (authority == nullptr) {
    env->ExceptionClear();
    // Returned before the first field is set, so the Java result is then left as it was.
    return KRYN_E_NO_MEMORY;
  }
  result.SetInt("verdict", static_cast<uint32_t>(r.verdict));
  // The type string must name the field's declared array type exactly, or the look-up fails and
  // the fields after it are not written.
  result.SetObject("path", "[L" KRYNT_JNI_PACKAGE "KRYN_PathCert;", path);
  result.SetInt("candidateCount", r.candidateCount);
  result.SetInt("invalidIndex", r.invalidIndex);
  result.SetInt("invalidityReason", r.invalidityReason);
  result.SetLong("validationTime", r.validationTime);
  result.SetObject("userPolicies", "[Ljava/lang/String;", user);
  result.SetObject("authorityPolicies", "[Ljava/lang/String;", authority);
  result.SetInt("unknownStatusCount", r.unknownStatusCount);
  result.SetInt("workDone", r.workDone);
  result.SetInt("crlReason", r.crlReason);
  result.SetLong("revocationTime", r.revocationTime);
  env->DeleteLocalRef(path);
  env->DeleteLocalRef(user);
  env->DeleteLocalRef(authority);
  // The setters report nothing themselves; this is 0 only if every field was found with the
  // expected type.
  return result.status();
}

}  // namespace

KRYNT_PATH_NATIVE(jint, validate)(JNIEnv *env, jclass, jobject request, jobject result) {
  return Native([&] {
    // Both objects are needed: Fields asks for the class of each, so null must be stopped before
    // either one is constructed.
    if (request == nullptr || result == nullptr) return static_cast<int32_t>(KRYN_E_BAD_PARAMETER);
    Fields in(env, request);
    std::vector<std::vector<unsigned char>> pool, crl_list, ocsp_list;
    std::vector<std::string> purpose_list, policy_list;
    // A request refused here still clears the result (below).
    int32_t rc = ReadByteArraysField(env, in, "untrusted", &pool);
    // Each list is read only if the ones before it succeeded, so `rc` keeps the first error. The
    // method doesn't return yet, because the result object still has to be written.
    if (rc == 0) rc = ReadByteArraysField(env, in, "crls", &crl_list);
    if (rc == 0) rc = ReadByteArraysField(env, in, "ocspResponses", &ocsp_list);
    if (rc == 0) rc = ReadStringsField(env, in, "purposes", &purpose_list);
    if (rc == 0) rc = ReadStringsField(env, in, "initialPolicies", &policy_list);
    // Read even when `rc` is already set, which does no harm: the references are deleted below in
    // either case, and after a failed look-up this just gives null.
    auto leaf_array = static_cast<jbyteArray>(in.Object("endEntity", "[B"));
    auto peer_text = static_cast<jstring>(in.Object("peerName", "Ljava/lang/String;"));
    // Built after the lists have stopped growing, and they only borrow from them. An error above
    // leaves some lists empty or partial, but then the library is not called.
    const std::vector<KRYNT_DER_ITEM> pool_items = Items(pool), crl_items = Items(crl_list),
                                      ocsp_items = Items(ocsp_list);
    const std::vector<const char *> purpose_ptrs = Pointers(purpose_list), policy_ptrs = Pointers(policy_list);

    KRYNT_PATH_REQUEST req{};
    req.size = sizeof req;
    // The scalar fields are read without checks in between. A missing one gives 0 and makes the
    // later reads do nothing, and in.status() below reports it before the request is used.
    req.flags = in.Int("flags");
    req.trustStore = in.Int("trustStore");
    req.profile = in.Int("profile");
    req.validationTime = in.Long("validationTime");
    req.peerNameType = in.Int("peerNameType");
    req.maxIntermediates = in.Int("maxIntermediates");
    req.maxWork = in.Int("maxWork");
    req.revocationMode = in.Int("revocationMode");
    req.revocationFlags = in.Int("revocationFlags");
    // The request wants an integer flag, so the Java boolean is turned into exactly 1 or 0.
    req.useCrlCache = in.Bool("useCrlCache") ? 1u : 0u;
    req.cacheContext = in.Int("cacheContext");
    req.policyFlags = in.Int("policyFlags");
    req.minRsaBits = in.Int("minRsaBits");
    req.algorithmFlags = in.Int("algorithmFlags");
    req.maxCrlSignerDepth = in.Int("maxCrlSignerDepth");
    req.maxCrlSignerPaths = in.Int("maxCrlSignerPaths");
    req.untrusted = pool_items.data();
    req.untrustedCount = static_cast<uint32_t>(pool_items.size());
    req.crls = crl_items.data();
    req.crlCount = static_cast<uint32_t>(crl_items.size());
    req.ocspResponses = ocsp_items.data();
    req.ocspResponseCount = static_cast<uint32_t>(ocsp_items.size());
    req.purposes = purpose_ptrs.data();
    req.purposeCount = static_cast<uint32_t>(purpose_ptrs.size());
    req.initialPolicies = policy_ptrs.data();
    req.initialPolicyCount = static_cast<uint32_t>(policy_ptrs.size());

    // Catches a missing field among all the reads above. An earlier list error keeps precedence,
    // as `rc` is replaced only while it is 0.
    if (rc == 0) rc = in.status();
    // Starts zeroed so that a refused request still has something to store: a path length and
    // policy counts of 0 become empty arrays, and the numbers become 0. The return code is what
    // tells such a result from a real one.
    KRYNT_PATH_RESULT out{};
    out.size = sizeof out;
    {
      // Released before the local references they read through.
      ByteArrayInput leaf(env, leaf_array);
      // A null peer name has status 0 and becomes a null pointer, whereas a null or empty end
      // entity fails through leaf.status(). Unlike validatePath, this method passes on the exact
      // code of a bad name.
      PathInput peer(env, peer_text);
      if (rc == 0) rc = leaf.status();
      if (rc == 0) rc = peer.status();
      if (rc == 0) {
        // Set inside the block because these pointers belong to `leaf` and `peer`. They are not
        // used after it, when both have been released.
        req.endEntity = leaf.data();
        req.endEntityLen = leaf.size();
        req.peerName = peer.get();
        rc = KRYNT_ValidatePath(&req, &out);
      }
    }
    if (leaf_array != nullptr) env->DeleteLocalRef(leaf_array);
    if (peer_text != nullptr) env->DeleteLocalRef(peer_text);
    // Stored whatever the verdict: the reasons of an invalid path are what the caller needs, and a
    // refused request clears what an earlier call left.
    const int32_t stored = StoreResult(env, out, result);
    // The Java objects hold copies by now, so the library's memory can go. This also runs for a
    // request that never reached the library, with the zeroed record.
    KRYNT_FreePathResult(&out);
    // The request or validation error comes first; a failure to store the result is reported only
    // when validation itself gave 0.
    return rc != 0 ? rc : stored;
  });
}
