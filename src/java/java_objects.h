// Reading the Java object graphs that the converters turn into native
// records: method look-ups on an object's own class, calls of its accessors,
// and copies of the leading bytes of its arrays.
//
// A Java accessor may be anything the caller wrote, so every call is checked:
// a method that is missing gives KRYN_E_NOT_FOUND, a call that throws gives
// KRYN_E_BAD_PARAMETER, and no exception is left pending. Lengths that an
// accessor reports are never trusted: a copy is checked against the real
// length of the array it reads.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

namespace krynt::jni {

// The package of the converters' Java classes, for method signatures.
#define KRYNT_JNI_PACKAGE "org/krynt/security/japi/pki/"

// A local reference released when it goes out of scope, so that loops over
// Java lists do not fill the local reference table.
class LocalRef {
 public:
  LocalRef(JNIEnv *env, jobject ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;
  jobject get() const { return ref_; }

 private:
  JNIEnv *env_;
  jobject ref_;
};

// The method `name` with JNI signature `signature` of the object's class.
int32_t FindMethod(JNIEnv *env, jobject object, const char *name, const char *signature, jmethodID *method);

// Calls an accessor of `object` (looked up by FindMethod).
int32_t CallInt(JNIEnv *env, jobject object, jmethodID method, int32_t *value);
int32_t CallShort(JNIEnv *env, jobject object, jmethodID method, int16_t *value);
// An object result; `index` is passed to accessors that take an int.
int32_t CallObject(JNIEnv *env, jobject object, jmethodID method, jobject *value);
int32_t CallObjectAt(JNIEnv *env, jobject object, jmethodID method, int32_t index, jobject *value);

// Looks up and calls in one step.
int32_t GetInt(JNIEnv *env, jobject object, const char *name, int32_t *value);
int32_t GetShort(JNIEnv *env, jobject object, const char *name, int16_t *value);
int32_t GetObject(JNIEnv *env, jobject object, const char *name, const char *signature, jobject *value);

// Allocates `length` + `extra` zeroed bytes and copies the first `length`
// bytes of `array` into them. KRYN_E_BAD_PARAMETER when `length` is negative
// or larger than the array (a null array has length 0), KRYN_E_NO_MEMORY when
// the allocation fails. Nothing is allocated (and `*out` is null) when
// `length` + `extra` is 0. The copy is released with free.
int32_t CopyLeadingBytes(JNIEnv *env, jbyteArray array, int64_t length, std::size_t extra, unsigned char **out);

}  // namespace krynt::jni
