/*
 * Wraps JNI look-ups, accessor calls and array copies so that each ends in a code instead of a
 * pending Java exception. The Get functions chain FindMethod with the matching Call function; a
 * loop can call FindMethod once and reuse the method id. Thrown is the shared check after each
 * accessor call. Outputs of the accessor calls are written only on success.
 */
#include "src/java/java_objects.h"

#include <cstdlib>

#include "krynt_errors.h"

namespace krynt::jni {

namespace {

// A pending exception means the accessor failed: cleared and reported.
int32_t Thrown(JNIEnv *env) {
  if (!env->ExceptionCheck()) return 0;
  env->ExceptionClear();
  return KRYN_E_BAD_PARAMETER;
}

}  // namespace

// The look-up uses the object's runtime class, so any class with a method of this name and
// signature will do, inherited ones included.
int32_t FindMethod(JNIEnv *env, jobject object, const char *name, const char *signature, jmethodID *method) {
  *method = nullptr;
  if (object == nullptr) return KRYN_E_BAD_PARAMETER;
  jclass cls = env->GetObjectClass(object);
  if (cls == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NOT_FOUND;
  }
  *method = env->GetMethodID(cls, name, signature);
  // The class reference was needed only for the look-up. JNI allows this release even while a
  // look-up error is pending.
  env->DeleteLocalRef(cls);
  if (*method == nullptr) {
    // The error must be cleared before further JNI calls, most of which are not allowed with an
    // exception pending.
    env->ExceptionClear();  // NoSuchMethodError
    return KRYN_E_NOT_FOUND;
  }
  return 0;
}

int32_t CallInt(JNIEnv *env, jobject object, jmethodID method, int32_t *value) {
  const jint v = env->CallIntMethod(object, method);
  // After a throw `v` has no meaning, so the check comes before the store.
  if (const int32_t rc = Thrown(env); rc != 0) return rc;
  *value = v;
  return 0;
}

int32_t CallShort(JNIEnv *env, jobject object, jmethodID method, int16_t *value) {
  const jshort v = env->CallShortMethod(object, method);
  if (const int32_t rc = Thrown(env); rc != 0) return rc;
  *value = v;
  return 0;
}

// The result is a new local reference that the caller has to release, for example through
// LocalRef; it may be null when the accessor returns null.
int32_t CallObject(JNIEnv *env, jobject object, jmethodID method, jobject *value) {
  jobject v = env->CallObjectMethod(object, method);
  if (const int32_t rc = Thrown(env); rc != 0) return rc;
  *value = v;
  return 0;
}

int32_t CallObjectAt(JNIEnv *env, jobject object, jmethodID method, int32_t index, jobject *value) {
  jobject v = env->CallObjectMethod(object, method, static_cast<jint>(index));
  if (const int32_t rc = Thrown(env); rc != 0) return rc;
  *value = v;
  return 0;
}

int32_t GetInt(JNIEnv *env, jobject object, const char *name, int32_t *value) {
  jmethodID method;
  if (const int32_t rc = FindMethod(env, object, name, "()I", &method); rc != 0) return rc;
  return CallInt(env, object, method, value);
}

int32_t GetShort(JNIEnv *env, jobject object, const char *name, int16_t *value) {
  jmethodID method;
  if (const int32_t rc = FindMethod(env, object, name, "()S", &method); rc != 0) return rc;
  return CallShort(env, object, method, value);
}

int32_t GetObject(JNIEnv *env, jobject object, const char *name, const char *signature, jobject *value) {
  jmethodID method;
  if (const int32_t rc = FindMethod(env, object, name, signature, &method); rc != 0) return rc;
  return CallObject(env, object, method, value);
}

// Length 3 with `extra` 1 yields four bytes, the last one zero. A null array with length 0 and
// `extra` 1 still yields one zero byte.
int32_t CopyLeadingBytes(JNIEnv *env, jbyteArray array, int64_t length, std::size_t extra, unsigned char **out) {
  *out = nullptr;
  const int64_t available = array == nullptr ? 0 : env->GetArrayLength(array);
  // Checked before any allocation, so a length invented by an accessor cannot cause a large one.
  if (length < 0 || length > available) return KRYN_E_BAD_PARAMETER;
  const std::size_t size = static_cast<std::size_t>(length) + extra;
  if (size == 0) return 0;
  auto *copy = static_cast<unsigned char *>(std::calloc(size, 1));
  if (copy == nullptr) return KRYN_E_NO_MEMORY;
  if (length > 0) {
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(length), reinterpret_cast<jbyte *>(copy));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      std::free(copy);
      return KRYN_E_BAD_PARAMETER;
    }
  }
  *out = copy;
  return 0;
}

}  // namespace krynt::jni
