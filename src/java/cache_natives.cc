// Native methods of KRYNTcache: key-cache contexts, PEM files and PKCS#12.
#include "krynt_cache.h"
#include "org_krynt_security_japi_pki_KRYNTcache.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Native;
using krynt::jni::PathInput;
using krynt::jni::TextInput;

// Builds the name under which the JVM looks up a static native: cacheRead becomes
// Java_org_krynt_security_japi_pki_KRYNTcache_cacheRead. The package, class and method names must
// match the Java side exactly, or the call fails to link at run time.
#define KRYNT_CACHE_NATIVE(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTcache_##name

KRYNT_CACHE_NATIVE(jint, cacheCreateContext)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_CacheCreateContext(&h);
    if (rc != 0) return rc;
    // Java has no unsigned int, so the handle travels as the same 32 bits: 0x80000001 shows as
    // -2147483647 in Java and is cast back unchanged by the other natives.
    rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    if (rc != 0) KRYNT_CacheFreeContext(h);  // the holder cannot take the handle: nothing is left behind
    return rc;
  });
}

KRYNT_CACHE_NATIVE(void, cacheFreeContext)(JNIEnv *, jclass, jint handle) {
  Native([&] {
    KRYNT_CacheFreeContext(static_cast<uint32_t>(handle));
    // The body returns a code like the other bodies, but a void native has nowhere to pass it, so
    // it is dropped.
    return 0;
  });
}

KRYNT_CACHE_NATIVE(jint, cacheClearAllElements)(JNIEnv *, jclass, jint handle) {
  return Native([&] { return KRYNT_CacheClearAllElements(static_cast<uint32_t>(handle)); });
}

KRYNT_CACHE_NATIVE(jint, cacheAddElement)(JNIEnv *env, jclass, jint handle, jint type, jbyteArray data) {
  return Native([&] {
    ByteArrayInput in(env, data);
    // The input is checked before its data is used, so a failed array conversion returns its own
    // code and the cache is left alone.
    if (in.status() != 0) return in.status();
    in.MarkSecret();  // the element may be a key
    return KRYNT_CacheAddElement(static_cast<uint32_t>(handle), static_cast<uint32_t>(type), in.data(), in.size());
  });
}

KRYNT_CACHE_NATIVE(jint, cacheElementInfo)
(JNIEnv *env, jclass, jint handle, jint index, jobject type, jobjectArray data) {
  return Native([&] {
    uint32_t t = 0, length = 0;
    const unsigned char *bytes = nullptr;
    // A negative index turns into a very large unsigned one, such as -1 into 4294967295, and it is
    // left to the cache call to answer for it.
    const int32_t rc = KRYNT_CacheElementInfo(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &t, &bytes,
                                              &length, nullptr);
    if (rc != 0) return rc;
    // The bytes are copied into a Java array, so Java holds no pointer into native memory. The
    // result covers both copies, the type and the data.
    return krynt::jni::Copies(env).Int(type, t).Bytes(data, bytes, length).result();
  });
}

KRYNT_CACHE_NATIVE(jint, cacheWrite)(JNIEnv *env, jclass, jint handle, jint flags, jstring name, jstring path) {
  return Native([&] {
    TextInput n(env, name);
    PathInput p(env, path);
    // Both inputs are already converted at this point, and the text is tested first, so its
    // failure wins if both went wrong. TextInput only tells success from failure, while PathInput
    // brings its own code.
    if (!n.ok()) return KRYN_E_NO_MEMORY;
    if (p.status() != 0) return p.status();
    return KRYNT_CacheWrite(static_cast<uint32_t>(handle), static_cast<uint32_t>(flags), n.get(), p.get());
  });
}

KRYNT_CACHE_NATIVE(jint, cacheRead)
(JNIEnv *env, jclass, jint handle, jint flags, jstring name, jstring path, jobject count) {
  return Native([&] {
    TextInput n(env, name);
    PathInput p(env, path);
    if (!n.ok()) return KRYN_E_NO_MEMORY;
    if (p.status() != 0) return p.status();
    uint32_t c = 0;
    const int32_t rc = KRYNT_CacheRead(static_cast<uint32_t>(handle), static_cast<uint32_t>(flags), n.get(), p.get(), &c);
    // The Java counter is set only after a successful read; on failure it keeps its old value.
    if (rc != 0) return rc;
    return krynt::jni::setint(env, count, static_cast<int32_t>(c));
  });
}

KRYNT_CACHE_NATIVE(jint, cacheExportToPKCS12)
(JNIEnv *env, jclass, jint handle, jint flags, jstring name, jstring path, jstring password, jobjectArray pfx) {
  return Native([&] {
    TextInput n(env, name);
    PathInput p(env, path);
    TextInput secret(env, password, /*secret=*/true);
    // A null password is refused here with the same code as a failed conversion, before the export
    // call is reached. The name has no such null test of its own.
    if (password == nullptr || !secret.ok()) return KRYN_E_NO_MEMORY;
    if (!n.ok()) return KRYN_E_NO_MEMORY;
    if (p.status() != 0) return p.status();
    const unsigned char *out = nullptr;
    uint32_t out_len = 0;
    const int32_t rc = KRYNT_CacheExportToPKCS12(static_cast<uint32_t>(handle), static_cast<uint32_t>(flags), n.get(),
                                                 p.get(), secret.get(), &out, &out_len);
    if (rc != 0) return rc;
    // The exported bytes are copied into the Java holder, and the native pointer is not freed
    // here.
    return krynt::jni::cpybuf(env, pfx, out, out_len);
  });
}

KRYNT_CACHE_NATIVE(jint, cacheAddPKCS12Elements)
(JNIEnv *env, jclass, jint handle, jstring password, jbyteArray pfx, jobject count) {
  return Native([&] {
    TextInput secret(env, password, /*secret=*/true);
    // The password is settled before the PKCS#12 bytes are fetched from Java, so when both are bad
    // the password's code is returned.
    if (password == nullptr || !secret.ok()) return KRYN_E_NO_MEMORY;
    ByteArrayInput in(env, pfx);
    if (in.status() != 0) return in.status();
    uint32_t c = 0;
    const int32_t rc =
        KRYNT_CacheAddPKCS12Elements(static_cast<uint32_t>(handle), secret.get(), in.data(), in.size(), &c);
    if (rc != 0) return rc;
    // The number of elements added reaches Java only on success. A holder that cannot take it
    // turns the return code into a failure, although the cache call itself has already succeeded.
    return krynt::jni::setint(env, count, static_cast<int32_t>(c));
  });
}
