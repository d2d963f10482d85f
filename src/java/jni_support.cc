/*
 * Moves values between Java and the library: inputs are copied or pinned for one call by objects
 * whose destructors release them, and results go back through holder fields or element 0 of an
 * array. Input constructors do not throw on bad input but record a status or a null pointer, which
 * the native method has to check before using the data. Paths take two steps, first to
 * 0-terminated UTF-16 units and then to UTF-8. On the way out, the setters share SetHolder and the
 * array helpers share StoreFirst, which clear a failed look-up or store and turn it into a code.
 */
#include "src/java/jni_support.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/text/unicode.h"

namespace krynt::jni {

// This is 0 in every case, so the early return in Native is not taken and the body runs.
int32_t reserveThreadGroupID() { return 0; }
void returnThreadGroupID() {}

ByteArrayInput::ByteArrayInput(JNIEnv *env, jbyteArray array, bool required, jint release_mode)
    : env_(env), array_(array), release_mode_(release_mode) {
  if (array == nullptr) {
    status_ = required ? KRYN_E_BAD_PARAMETER : 0;
    return;
  }
  const jsize length = env->GetArrayLength(array);
  // An empty array is treated like a null one. `elements_` stays null, so the destructor has
  // nothing to release and data() is null with size() 0.
  if (length < 1) {
    status_ = required ? KRYN_E_BAD_PARAMETER : 0;
    return;
  }
  elements_ = env->GetByteArrayElements(array, &is_copy_);
  if (elements_ == nullptr) {
    env->ExceptionClear();
    status_ = KRYN_E_NO_MEMORY;
    return;
  }
  // Set only once the elements are held, so a non-zero size means that data() is valid.
  size_ = static_cast<uint32_t>(length);
}

ByteArrayInput::~ByteArrayInput() {
  if (elements_ == nullptr) return;
  // Wiping is limited to a VM copy released with JNI_ABORT. Pinned elements are the Java array
  // itself, and any other mode would write the zeros back into it.
  if (secret_ && is_copy_ == JNI_TRUE && release_mode_ == JNI_ABORT) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is about to
    // be released.
    volatile jbyte *p = elements_;
    for (uint32_t i = 0; i < size_; ++i) p[i] = 0;
  }
  env_->ReleaseByteArrayElements(array_, elements_, release_mode_);
}

unicode *getUnicodeFromJavaString(JNIEnv *env, jstring string) {
  if (string == nullptr) return nullptr;
  const jsize units = env->GetStringLength(string);
  // One unit more than the string, zeroed by calloc, supplies the terminator: "ab" takes three
  // units, the last being 0.
  auto *copy = static_cast<unicode *>(std::calloc(static_cast<std::size_t>(units) + 1, sizeof(unicode)));
  if (copy == nullptr) return nullptr;
  static_assert(sizeof(jchar) == sizeof(unicode));
  env->GetStringRegion(string, 0, units, reinterpret_cast<jchar *>(copy));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    std::free(copy);
    return nullptr;
  }
  return copy;
}

TextInput::TextInput(JNIEnv *env, jstring string, bool secret) : given_(string != nullptr), secret_(secret) {
  text_ = getUnicodeFromJavaString(env, string);
}

TextInput::~TextInput() {
  if (text_ == nullptr) return;
  if (secret_) {
    volatile unicode *p = text_;
    while (*p != 0) *p++ = 0;
  }
  std::free(text_);
}

PathInput::PathInput(JNIEnv *env, jstring string) {
  if (string == nullptr) return;
  unicode *units = getUnicodeFromJavaString(env, string);
  if (units == nullptr) {
    status_ = KRYN_E_NO_MEMORY;
    return;
  }
  const std::size_t len = static_cast<std::size_t>(env->GetStringLength(string));
  std::size_t bytes = 0;
  // SEC_unilen stops at the first 0 unit while GetStringLength counts them all, so "a", 0, "b"
  // gives 1 against 3 and is refused.
  if (SEC_unilen(units) != len) {
    status_ = KRYN_E_BAD_PARAMETER;  // a 0 would cut the path short: it names another file
  } else {
    // The first pass has no buffer and only measures. It also finds bad surrogates, so the second
    // pass can ignore its return code.
    status_ = krynt::text::UnitsToUtf8(units, len, nullptr, 0, &bytes);
  }
  if (status_ == 0) {
    chars_ = static_cast<char *>(std::malloc(bytes + 1));
    if (chars_ == nullptr) {
      status_ = KRYN_E_NO_MEMORY;
    } else {
      (void)krynt::text::UnitsToUtf8(units, len, reinterpret_cast<unsigned char *>(chars_), bytes, &bytes);
      chars_[bytes] = 0;
    }
  }
  // Reached on success and on failure alike, as the branches above fall through instead of
  // returning.
  std::free(units);
}

PathInput::~PathInput() { std::free(chars_); }

jstring getJavaStringFromUnicode(JNIEnv *env, const unicode *text) {
  if (text == nullptr) return nullptr;
  const std::size_t units = SEC_unilen(text);
  if (units > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) return nullptr;
  return env->NewString(reinterpret_cast<const jchar *>(text), static_cast<jsize>(units));
}

namespace {

// The field "value" of `holder` with JNI signature `signature`, or null
// (nothing pending) when there is none.
jfieldID ValueField(JNIEnv *env, jobject holder, const char *signature) {
  jclass cls = env->GetObjectClass(holder);
  if (cls == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jfieldID field = env->GetFieldID(cls, "value", signature);
  // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending, so it may
  // come before the failed look-up is cleared.
  env->DeleteLocalRef(cls);
  if (field == nullptr) env->ExceptionClear();
  return field;
}

// Stores `element` as element 0 of `out`; the local reference is released.
int32_t StoreFirst(JNIEnv *env, jobjectArray out, jobject element) {
  env->SetObjectArrayElement(out, 0, element);
  env->DeleteLocalRef(element);
  if (env->ExceptionCheck()) {  // ArrayStoreException: the array cannot hold it
    env->ExceptionClear();
    return KRYN_E_NOT_FOUND;
  }
  return 0;
}

bool Usable(JNIEnv *env, jobjectArray out) { return out != nullptr && env->GetArrayLength(out) >= 1; }

}  // namespace

namespace {

// Stores `value` into the holder's field "value" of JNI type `signature`
// with `store` (one of the Set<Type>Field members); a null holder is skipped,
// a holder without that field gives `wrong_holder`.
template <typename T>
int32_t SetHolder(JNIEnv *env, jobject holder, const char *signature, void (JNIEnv::*store)(jobject, jfieldID, T),
                  T value, int32_t wrong_holder) {
  if (holder == nullptr) return 0;
  jfieldID field = ValueField(env, holder, signature);
  if (field == nullptr) return wrong_holder;
  (env->*store)(holder, field, value);
  return 0;
}

}  // namespace

int32_t setint(JNIEnv *env, jobject holder, int32_t value) {
  return SetHolder<jint>(env, holder, "I", &JNIEnv::SetIntField, value, KRYN_E_HOLDER_INT);
}

int32_t setsht(JNIEnv *env, jobject holder, int16_t value) {
  return SetHolder<jshort>(env, holder, "S", &JNIEnv::SetShortField, value, KRYN_E_HOLDER_SHORT);
}

int32_t setbool(JNIEnv *env, jobject holder, bool value) {
  return SetHolder<jboolean>(env, holder, "Z", &JNIEnv::SetBooleanField, value ? JNI_TRUE : JNI_FALSE,
                             KRYN_E_HOLDER_BOOLEAN);
}

int32_t setlong(JNIEnv *env, jobject holder, int64_t value) {
  return SetHolder<jlong>(env, holder, "J", &JNIEnv::SetLongField, static_cast<jlong>(value), KRYN_E_HOLDER_LONG);
}

bool UtcSeconds(const struct tm *date, int64_t *out_seconds) {
  if (date == nullptr || date->tm_mday < 1) return false;
  // Out-of-range fields are carried over: 31 April becomes 1 May. Only a day below 1 is refused.
  struct tm copy = *date;  // timegm normalises its argument
  *out_seconds = static_cast<int64_t>(timegm(&copy));
  return true;
}

int32_t cpybuf(JNIEnv *env, jobjectArray out, const unsigned char *data, std::size_t length) {
  if (!Usable(env, out) || data == nullptr || length < 1) return 0;
  // Java array lengths are 32-bit signed, so a longer buffer can't be represented and the cast
  // below would change its value.
  if (length > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) return KRYN_E_NO_MEMORY;
  jbyteArray copy = env->NewByteArray(static_cast<jsize>(length));
  if (copy == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NO_MEMORY;
  }
  env->SetByteArrayRegion(copy, 0, static_cast<jsize>(length), reinterpret_cast<const jbyte *>(data));
  return StoreFirst(env, out, copy);
}

int32_t cpystr(JNIEnv *env, jobjectArray out, const unicode *text) {
  // An empty text leaves element 0 as it was, so the caller can't tell it from a null text.
  if (!Usable(env, out) || text == nullptr || text[0] == 0) return 0;
  jstring string = getJavaStringFromUnicode(env, text);
  if (string == nullptr) {
    env->ExceptionClear();
    return KRYN_E_NO_MEMORY;
  }
  return StoreFirst(env, out, string);
}

}  // namespace krynt::jni
