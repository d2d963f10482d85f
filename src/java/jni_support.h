// What every native method of the Java binding shares: the frame around the
// call, inputs taken from Java arrays and strings, and the copy helpers that
// hand results back through holder objects and Object[] out-arrays.
//
// A holder is any object with a field "value" of JNI type I, S, Z or J; an
// out-array is an Object[] whose element 0 receives a new byte[] or String.
// A null holder or a null or empty out-array is skipped. No JNI exception is
// left pending when a native method returns: a failed look-up or store is
// cleared and reported as a code.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <new>

#include "krynt_base.h"
#include "krynt_errors.h"

namespace krynt::jni {

// The hook that brackets every native method. Reservation always succeeds.
int32_t reserveThreadGroupID();
void returnThreadGroupID();

// Runs `body()` (returning a code) inside the frame: the thread-group
// bracket, and no C++ exception leaving into the VM.
template <typename Body>
jint Native(Body &&body) noexcept {
  const int32_t reserved = reserveThreadGroupID();
  if (reserved != 0) return reserved;
  int32_t rc;
  try {
    rc = body();
  } catch (const std::bad_alloc &) {
    rc = KRYN_E_NO_MEMORY;
  } catch (...) {
    rc = KRYN_E_NO_MEMORY;
  }
  returnThreadGroupID();
  return static_cast<jint>(rc);
}

// The elements of a Java byte[] for the length of a call. Status: 0;
// KRYN_E_BAD_PARAMETER for a null or empty array when the input is required;
// KRYN_E_NO_MEMORY when the elements cannot be obtained. Released with
// `release_mode` (JNI_ABORT: no copy-back).
class ByteArrayInput {
 public:
  ByteArrayInput(JNIEnv *env, jbyteArray array, bool required = true, jint release_mode = JNI_ABORT);
  ~ByteArrayInput();
  ByteArrayInput(const ByteArrayInput &) = delete;
  ByteArrayInput &operator=(const ByteArrayInput &) = delete;

  // The bytes are a wrapped or clear key: a copy the VM made for the call is
  // overwritten with zero bytes before it is released. (Pinned elements are
  // the caller's own array and are left alone.)
  void MarkSecret() { secret_ = true; }

  int32_t status() const { return status_; }
  const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(elements_); }
  uint32_t size() const { return size_; }

 private:
  JNIEnv *env_;
  jbyteArray array_;
  jbyte *elements_ = nullptr;
  uint32_t size_ = 0;
  jint release_mode_;
  int32_t status_ = 0;
  jboolean is_copy_ = JNI_FALSE;
  bool secret_ = false;
};

// A Java String as a 0-terminated unicode copy (null for a null string, or
// when memory runs out). The copy is released with free.
unicode *getUnicodeFromJavaString(JNIEnv *env, jstring string);
// A new Java String of the text's units (null for a null text).
jstring getJavaStringFromUnicode(JNIEnv *env, const unicode *text);

// A Java String as a unicode copy for the length of a call (null for a null
// string). A secret text (a password) is overwritten before it is released.
class TextInput {
 public:
  TextInput(JNIEnv *env, jstring string, bool secret = false);
  ~TextInput();
  TextInput(const TextInput &) = delete;
  TextInput &operator=(const TextInput &) = delete;
  // False when the string was given but could not be copied.
  bool ok() const { return given_ == (text_ != nullptr); }
  const unicode *get() const { return text_; }

 private:
  unicode *text_ = nullptr;
  bool given_ = false;
  bool secret_ = false;
};

// A Java String as a UTF-8 path, for the length of a call (null for a null
// string). The path is the UTF-8 of the string's UTF-16 units (a character
// beyond the BMP is one four-byte sequence, as the file system names it,
// not the JVM's modified UTF-8). status(): 0; KRYN_E_UNPAIRED_SURROGATE
// for a string with a surrogate that is not half of a pair and
// KRYN_E_BAD_PARAMETER for one with a 0 character (neither names a file);
// KRYN_E_NO_MEMORY when the copy cannot be made.
class PathInput {
 public:
  PathInput(JNIEnv *env, jstring string);
  ~PathInput();
  PathInput(const PathInput &) = delete;
  PathInput &operator=(const PathInput &) = delete;
  bool ok() const { return status_ == 0; }
  int32_t status() const { return status_; }
  const char *get() const { return chars_; }

 private:
  char *chars_ = nullptr;
  int32_t status_ = 0;
};

// Holder setters: 0, or the code that names the type the holder lacks when
// it has no field "value" of that type: KRYN_E_HOLDER_INT, _SHORT, _BOOLEAN,
// _LONG.
int32_t setint(JNIEnv *env, jobject holder, int32_t value);
int32_t setsht(JNIEnv *env, jobject holder, int16_t value);
int32_t setbool(JNIEnv *env, jobject holder, bool value);
int32_t setlong(JNIEnv *env, jobject holder, int64_t value);

// The seconds since 1970-01-01 UTC of UTC calendar fields, 64 bits wide (the
// 64-bit time methods read the library's dates this way). False for a null
// date, or fields that name no day (the zeroed date of an absent time).
bool UtcSeconds(const struct tm *date, int64_t *out_seconds);

// Element 0 of `out` receives a copy of the bytes (nothing for null data or
// a zero length). KRYN_E_NO_MEMORY when the array cannot be made,
// KRYN_E_NOT_FOUND when `out` cannot hold a byte[].
int32_t cpybuf(JNIEnv *env, jobjectArray out, const unsigned char *data, std::size_t length);
// Element 0 of `out` receives the text as a String (nothing for a null or
// empty text); codes as cpybuf.
int32_t cpystr(JNIEnv *env, jobjectArray out, const unicode *text);

// Copies results in order; the first failing copy stops the rest and its
// code is the result.
class Copies {
 public:
  explicit Copies(JNIEnv *env) : env_(env) {}
  Copies &Int(jobject holder, int64_t value) {
    return rc_ != 0 ? *this : Run(setint(env_, holder, static_cast<int32_t>(value)));
  }
  Copies &Short(jobject holder, int32_t value) {
    return rc_ != 0 ? *this : Run(setsht(env_, holder, static_cast<int16_t>(value)));
  }
  Copies &Bool(jobject holder, bool value) { return rc_ != 0 ? *this : Run(setbool(env_, holder, value)); }
  Copies &Long(jobject holder, int64_t value) { return rc_ != 0 ? *this : Run(setlong(env_, holder, value)); }
  Copies &Bytes(jobjectArray out, const unsigned char *data, std::size_t length) {
    return rc_ != 0 ? *this : Run(cpybuf(env_, out, data, length));
  }
  Copies &Text(jobjectArray out, const unicode *text) { return rc_ != 0 ? *this : Run(cpystr(env_, out, text)); }
  int32_t result() const { return rc_; }

 private:
  Copies &Run(int32_t rc) {
    rc_ = rc;
    return *this;
  }
  JNIEnv *env_;
  int32_t rc_ = 0;
};

}  // namespace krynt::jni
