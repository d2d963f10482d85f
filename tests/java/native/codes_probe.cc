// A test-only native of the Java tests: the library's own names and meanings
// of result codes, so the tests can hold KRYNTCodes against them.
#include <jni.h>

#include "krynt_frame.h"
#include "org_krynt_security_japi_pki_test_CodesProbe.h"

extern "C" JNIEXPORT jstring JNICALL Java_org_krynt_security_japi_pki_test_CodesProbe_name(JNIEnv *env, jclass,
                                                                                           jint code) {
  const char *name = KRYNT_ErrorName(code);
  return name != nullptr ? env->NewStringUTF(name) : nullptr;
}

extern "C" JNIEXPORT jstring JNICALL Java_org_krynt_security_japi_pki_test_CodesProbe_meaning(JNIEnv *env, jclass,
                                                                                              jint code) {
  const char *meaning = KRYNT_ErrorMeaning(code);
  return meaning != nullptr ? env->NewStringUTF(meaning) : nullptr;
}
