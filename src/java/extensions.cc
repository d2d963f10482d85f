#include "src/java/extensions.h"

#include <cstdlib>

#include "core/keys/provider_session.h"
#include "krynt_errors.h"
#include "src/java/java_objects.h"

namespace krynt::jni {

namespace {

int32_t CopyExtension(JNIEnv *env, jobject extension, KRYN_ASN1_Extensions *node) {
  if (extension == nullptr) return KRYN_E_BAD_PARAMETER;
  int32_t flags = 0, length = 0;
  int32_t rc = GetInt(env, extension, "getFlags", &flags);
  if (rc == 0) rc = GetInt(env, extension, "getLength", &length);
  if (rc != 0) return rc;
  node->flags = static_cast<uint32_t>(flags);
  if (length == 0) return 0;
  jobject bytes = nullptr;
  rc = GetObject(env, extension, "getByteArray", "()[B", &bytes);
  if (rc != 0) return rc;
  LocalRef array(env, bytes);
  // One extra byte keeps a zero after the data: length 3 allocates 4 bytes, while node->length
  // stays 3.
  rc = CopyLeadingBytes(env, static_cast<jbyteArray>(array.get()), length, 1, &node->data);
  if (rc == 0) node->length = static_cast<uint32_t>(length);
  return rc;
}

}  // namespace

int32_t ProcessExtensions(JNIEnv *env, jobject list, KRYN_ASN1_Extensions **result) {
  if (env == nullptr || result == nullptr) return KRYN_E_BAD_PARAMETER;
  *result = nullptr;
  if (list == nullptr) return 0;
  int32_t count = 0;
  jmethodID get_extension;
  int32_t rc = GetInt(env, list, "getNumberOfExtensions", &count);
  // The signer's limit, held before any extension is asked for.
  if (rc == 0 && count > 0 && static_cast<std::size_t>(count) > krynt::keys::kMaxExtensionNodes)
    return KRYN_E_BAD_PARAMETER;
  if (rc == 0)
    rc = FindMethod(env, list, "getExtension", "(I)L" KRYNT_JNI_PACKAGE "KRYN_Extension;", &get_extension);
  KRYN_ASN1_Extensions **tail = result;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    auto *node = static_cast<KRYN_ASN1_Extensions *>(std::calloc(1, sizeof(KRYN_ASN1_Extensions)));
    if (node == nullptr) return KRYN_E_NO_MEMORY;
    *tail = node;
    tail = &node->next;
    jobject extension = nullptr;
    rc = CallObjectAt(env, list, get_extension, i, &extension);
    if (rc != 0) break;
    LocalRef held(env, extension);
    rc = CopyExtension(env, held.get(), node);
  }
  return rc;
}

void FreeExtensions(KRYN_ASN1_Extensions *list) {
  while (list != nullptr) {
    // The link must be read before the node that holds it is freed.
    KRYN_ASN1_Extensions *next = list->next;
    std::free(list->data);
    std::free(list);
    list = next;
  }
}

}  // namespace krynt::jni
