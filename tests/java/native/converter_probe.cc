// A test-only native library: runs the binding's converters on Java objects
// and describes the native structures they built, one line per node, so the
// Java tests can compare them with what they passed in; and hands a converted
// alternative-name list to the encoder the certificate natives will use.
#include "core/verify/chain_limit.h"
#include <jni.h>

#include <cstdio>
#include <string>

#include "core/keys/certificate.h"
#include "org_krynt_security_japi_pki_test_ConverterProbe.h"
#include "src/java/alt_names.h"
#include "src/java/cert_chain.h"
#include "src/java/extensions.h"

namespace {

// Writes two uppercase digits a byte with no separators, so {0x0A, 0xFF} becomes "0AFF". A length
// of 0 gives an empty string and never reads the pointer.
std::string Hex(const unsigned char *bytes, std::size_t length) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    out += two;
  }
  return out;
}

// The leading space lets fields be joined straight after a label: "list" + Number("count", 2)
// gives "list count=2".
std::string Number(const char *name, long long value) { return std::string(" ") + name + "=" + std::to_string(value); }

// Units up to the terminator; printable ASCII as is, others as \uXXXX.
std::string Text(const unicode *units) {
  std::string out;
  for (; *units != 0; ++units) {
    if (*units >= 0x20 && *units < 0x7F) {
      out += static_cast<char>(*units);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", *units);
      out += escaped;
    }
  }
  return out;
}

// Puts the dump in slot 0 of the caller's array; a null or empty array means the caller gets only
// the result code. The dumps are plain ASCII because Text escapes everything else, so NewStringUTF
// reads them unchanged.
void Store(JNIEnv *env, jobjectArray out, const std::string &text) {
  if (out == nullptr || env->GetArrayLength(out) < 1) return;
  jstring s = env->NewStringUTF(text.c_str());
  // A null string means the VM ran out of memory and has an exception pending, so no further JNI
  // call is made.
  if (s == nullptr) return;
  env->SetObjectArrayElement(out, 0, s);
  env->DeleteLocalRef(s);
}

}  // namespace

// The dump is built whatever cpychain returned, so a test sees both the code and what a failed
// conversion left in head. With head still null, the stored string is empty.
extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_test_ConverterProbe_chain(JNIEnv *env, jclass,
                                                                                             jobject chain,
                                                                                             jobjectArray out) {
  KRYN_CertChain *head = nullptr;
  const int32_t rc = krynt::jni::cpychain(env, chain, &head);
  std::string dump;
  for (const KRYN_CertChain *node = head; node != nullptr; node = node->next) {
    dump += "cert" + Number("flags", node->flags) + Number("len", node->certLen) + " " + Hex(node->cert, node->certLen);
    // Marks a node "dirty" when its error fields or internal pointer are not zero, so a converter
    // that leaves them unset shows up in the comparison.
    dump += node->numErrors == 0 && node->errors == nullptr && node->internal == nullptr ? "\n" : " dirty\n";
    for (const KRYN_crl *crl = node->crlList; crl != nullptr; crl = crl->next)
      dump += " crl" + Number("flags", crl->flags) + Number("len", crl->crlLen) + " " + Hex(crl->crl, crl->crlLen) + "\n";
  }
  // The dump holds copies of the bytes, so the chain can go before the string is handed to Java.
  krynt::jni::freechain(head);
  Store(env, out, dump);
  return rc;
}

extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_test_ConverterProbe_altNames(JNIEnv *env, jclass,
                                                                                                jobject list,
                                                                                                jobjectArray out) {
  KRYN_ExtAltNames *names = nullptr;
  const int32_t rc = krynt::jni::ProcessAltNames(env, list, &names);
  std::string dump = names == nullptr ? "none\n"
                                      : "list" + Number("flags", names->flags) + Number("count", names->count) +
                                            (names->names == nullptr ? " detached\n" : "\n");
  // A "detached" list can still carry a count, so the array pointer is tested as well before any
  // entry is read.
  for (uint16_t i = 0; names != nullptr && names->names != nullptr && i < names->count; ++i) {
    const KRYN_ExtAltName &n = names->names[i];
    dump += "name" + Number("type", n.type) + Number("len", n.length) + " ";
    // These four types are read as zero-terminated units, so for them the length is printed but
    // does not bound the read. Other types are printed as length bytes of hex.
    const bool text = n.type == 1 || n.type == 2 || n.type == 4 || n.type == 6;
    if (n.value == nullptr)
      dump += "null";
    else if (text)
      dump += "\"" + Text(static_cast<const unicode *>(n.value)) + "\"";
    else
      dump += Hex(static_cast<const unsigned char *>(n.value), n.length);
    dump += "\n";
  }
  krynt::jni::FreeAltNames(names);
  Store(env, out, dump);
  return rc;
}

extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_test_ConverterProbe_extensions(JNIEnv *env, jclass,
                                                                                                  jobject list,
                                                                                                  jobjectArray out) {
  KRYN_ASN1_Extensions *head = nullptr;
  const int32_t rc = krynt::jni::ProcessExtensions(env, list, &head);
  // No list at all is written as "none", so it cannot be confused with a node of length 0, which
  // still prints its "ext" line.
  std::string dump = head == nullptr ? "none\n" : "";
  for (const KRYN_ASN1_Extensions *node = head; node != nullptr; node = node->next) {
    dump += "ext" + Number("flags", node->flags) + Number("len", node->length) + " " + Hex(node->data, node->length);
    // The copy carries one zero byte past its length.
    dump += node->data != nullptr && node->data[node->length] != 0 ? " unterminated\n" : "\n";
  }
  krynt::jni::FreeExtensions(head);
  Store(env, out, dump);
  return rc;
}

extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_test_ConverterProbe_encodeAltNames(
    JNIEnv *env, jclass, jobject list, jint flags, jobjectArray out) {
  KRYN_ExtAltNames *names = nullptr;
  int32_t rc = krynt::jni::ProcessAltNames(env, list, &names);
  // A failed conversion skips the encoder, and its own code is what the caller gets back.
  if (rc == 0) {
    CERTIFICATE builder;
    rc = builder.EncodeSubjectAltNames(names, static_cast<uint32_t>(flags));
    if (rc == 0 && out != nullptr && env->GetArrayLength(out) >= 1) {
      const jsize length = static_cast<jsize>(builder.EncodedSubjectAltNamesExtensionSize());
      jbyteArray der = env->NewByteArray(length);
      // The bytes are copied while builder is still alive. If the array cannot be allocated, rc
      // stays 0 and the slot is left alone, with the VM's exception pending.
      if (der != nullptr) {
        env->SetByteArrayRegion(der, 0, length,
                                reinterpret_cast<const jbyte *>(builder.EncodedSubjectAltNamesExtension()));
        env->SetObjectArrayElement(out, 0, der);
        env->DeleteLocalRef(der);
      }
    }
  }
  // Reached on both paths, and only after the encoder has finished reading the list.
  krynt::jni::FreeAltNames(names);
  return rc;
}

extern "C" JNIEXPORT jint JNICALL Java_org_krynt_security_japi_pki_test_ConverterProbe_setMaxChainLength(JNIEnv *,
                                                                                                         jclass,
                                                                                                         jint n) {
  // The cast keeps the bits, so -1 from Java becomes 4294967295. The 0 returned below says nothing
  // about the value passed.
  krynt::verify::SetMaxChainLength(static_cast<uint32_t>(n));
  return 0;
}
