// Native methods of KRYNTnames: name parts as KRYN_NamePart objects, built
// from the records of the exported parts calls.
#include <cstdlib>
#include <memory>

#include "krynt_names.h"
#include "org_krynt_security_japi_pki_KRYNTnames.h"
#include "src/java/java_objects.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::LocalRef;
using krynt::jni::Native;

namespace {

constexpr const char *kPartClass = "org/krynt/security/japi/pki/KRYN_NamePart";
// Has to match the Java constructor exactly: two ints, three Strings and a byte[]. NewObject takes
// its arguments from a variable list without checking them, so this string and the call in NewPart
// must change together.
constexpr const char *kPartConstructor = "(IILjava/lang/String;Ljava/lang/String;Ljava/lang/String;[B)V";

// One record as a KRYN_NamePart; null (nothing pending) when the VM cannot make it.
jobject NewPart(JNIEnv *env, jclass cls, jmethodID constructor, const KRYN_NamePart &p) {
  LocalRef oid(env, env->NewStringUTF(p.oid));  // ASCII digits and dots
  LocalRef short_name(env, env->NewStringUTF(p.shortName));  // ASCII letters
  // The value's units as they are: Java strings are UTF-16, so pairs pass through.
  LocalRef value(env, env->NewString(reinterpret_cast<const jchar *>(p.value), static_cast<jsize>(p.valueUnits)));
  // A zero-length element still gives an empty byte[], so null here can only mean that the
  // allocation failed.
  LocalRef element(env, env->NewByteArray(static_cast<jsize>(p.valueElementLength)));
  if (oid.get() == nullptr || short_name.get() == nullptr || value.get() == nullptr || element.get() == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  env->SetByteArrayRegion(static_cast<jbyteArray>(element.get()), 0, static_cast<jsize>(p.valueElementLength),
                          reinterpret_cast<const jbyte *>(p.valueElement));
  // The order is RDN index, string type, OID, short name, value, element, as in kPartConstructor.
  // The three Strings share one type, so swapping two of them would go unnoticed by the VM.
  jobject part = env->NewObject(cls, constructor, static_cast<jint>(p.rdnIndex), static_cast<jint>(p.stringType),
                                oid.get(), short_name.get(), value.get(), element.get());
  if (part == nullptr) env->ExceptionClear();
  return part;
}

// Both passes of one of the parts calls, then the array into element 0 of `out`.
template <typename Call>
int32_t PartsToJava(JNIEnv *env, jobjectArray out, Call &&call) {
  uint32_t size = 0, count = 0;
  // The first pass gives no buffer and capacity 0 to learn the size in bytes. A name that can't be
  // decoded already fails here, before anything is allocated.
  int32_t rc = call(nullptr, 0, &size, &count);
  if (rc != 0) return rc;
  // malloc(0) may return null, which the next line would take for lack of memory, so at least one
  // byte is requested. The unique_ptr frees the buffer on every later return.
  std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size == 0 ? 1 : size), &std::free);
  if (buffer == nullptr) return KRYN_E_NO_MEMORY;
  // `size` is both the capacity and an output. The capacity is passed by value, so writing the
  // output doesn't change the limit the call was given.
  rc = call(buffer.get(), size, &size, &count);
  if (rc != 0) return rc;
  // Tested after both passes, so a caller without an out-array still learns whether the name could
  // be read.
  if (out == nullptr || env->GetArrayLength(out) < 1) return 0;
  // The buffer starts with `count` records in a row. It stays allocated until the function
  // returns, while NewPart reads them.
  const auto *records = static_cast<const KRYN_NamePart *>(buffer.get());
  LocalRef cls(env, env->FindClass(kPartClass));
  if (cls.get() == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NOT_FOUND;
  }
  jmethodID constructor = env->GetMethodID(static_cast<jclass>(cls.get()), "<init>", kPartConstructor);
  if (constructor == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NOT_FOUND;
  }
  LocalRef array(env, env->NewObjectArray(static_cast<jsize>(count), static_cast<jclass>(cls.get()), nullptr));
  if (array.get() == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NO_MEMORY;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Each part's reference is released at the end of its turn, so the number of parts isn't
    // limited by the local reference table; the array keeps the object alive.
    LocalRef part(env, NewPart(env, static_cast<jclass>(cls.get()), constructor, records[i]));
    if (part.get() == nullptr) return KRYN_E_NO_MEMORY;
    env->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), static_cast<jsize>(i), part.get());
  }
  // The array is published only when complete, so after an earlier failure `out` still holds what
  // it held before.
  env->SetObjectArrayElement(out, 0, array.get());
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return KRYN_E_NOT_FOUND;  // `out` cannot hold a KRYN_NamePart[]
  }
  return 0;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_KRYNTnames_decodeNameParts(JNIEnv *env, jclass,
                                                                                            jbyteArray name,
                                                                                            jobjectArray parts) {
  return Native([&] {
    ByteArrayInput in(env, name);
    if (in.status() != 0) return in.status();
    // The lambda binds the input bytes and leaves the buffer arguments open, so PartsToJava can
    // run the same call twice. `in` must stay alive for both passes.
    return PartsToJava(env, parts, [&](void *buffer, uint32_t capacity, uint32_t *size, uint32_t *count) {
      return KRYNT_DecodeNameParts(in.data(), in.size(), 0, buffer, capacity, size, count);
    });
  });
}

// Takes the name from a handle instead of bytes, with `which` passed on unchanged, and shares both
// passes and the Java conversion with decodeNameParts.
extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_KRYNTnames_x509NameParts(JNIEnv *env, jclass,
                                                                                          jint handle, jint which,
                                                                                          jobjectArray parts) {
  return Native([&] {
    return PartsToJava(env, parts, [&](void *buffer, uint32_t capacity, uint32_t *size, uint32_t *count) {
      return KRYNT_x509NameParts(static_cast<uint32_t>(handle), static_cast<uint32_t>(which), 0, buffer, capacity,
                                 size, count);
    });
  });
}
