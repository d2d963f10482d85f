#include "src/java/cert_chain.h"

#include <cstdlib>

#include "core/verify/chain_limit.h"
#include "krynt_errors.h"
#include "src/java/java_objects.h"

namespace krynt::jni {

namespace {

// The most CRLs taken for one certificate: a list claiming more is refused
// before any is copied.
constexpr int32_t kMaxCrlsPerCertificate = 256;

// One CRL object into a node.
int32_t CopyCrl(JNIEnv *env, jobject crl, KRYN_crl *node) {
  if (crl == nullptr) return KRYN_E_BAD_PARAMETER;
  int32_t length = 0, flags = 0;
  int32_t rc = GetInt(env, crl, "getCrlLen", &length);
  if (rc == 0) rc = GetInt(env, crl, "getFlags", &flags);
  jobject bytes = nullptr;
  if (rc == 0) rc = GetObject(env, crl, "getCrl", "()[B", &bytes);
  if (rc != 0) return rc;
  LocalRef array(env, bytes);
  node->flags = static_cast<uint32_t>(flags);
  // The 0 asks for no padding after the bytes, where the alternative-name converter asks for 2.
  // The length is stored only once the copy exists, so a node never claims bytes it does not hold.
  rc = CopyLeadingBytes(env, static_cast<jbyteArray>(array.get()), length, 0, &node->crl);
  if (rc == 0) node->crlLen = static_cast<uint32_t>(length);
  return rc;
}

// The CRL list of one certificate, linked to its node in list order. A list
// with no CRLs leaves the node without any.
int32_t CopyCrlList(JNIEnv *env, jobject list, KRYN_CertChain *node) {
  int32_t count = 0;
  jmethodID get_crl;
  int32_t rc = GetInt(env, list, "getNumberOfCrls", &count);
  if (rc == 0 && count > kMaxCrlsPerCertificate) return KRYN_E_BAD_PARAMETER;
  if (rc == 0) rc = FindMethod(env, list, "getCrl", "(I)L" KRYNT_JNI_PACKAGE "KRYN_crl;", &get_crl);
  KRYN_crl **tail = &node->crlList;
  for (int32_t j = 0; rc == 0 && j < count; ++j) {
    auto *crl_node = static_cast<KRYN_crl *>(std::calloc(1, sizeof(KRYN_crl)));
    if (crl_node == nullptr) return KRYN_E_NO_MEMORY;
    *tail = crl_node;
    tail = &crl_node->next;
    jobject crl = nullptr;
    rc = CallObjectAt(env, list, get_crl, j, &crl);
    if (rc != 0) break;
    LocalRef held(env, crl);
    rc = CopyCrl(env, held.get(), crl_node);
  }
  return rc;
}

// One certificate object into a node.
int32_t CopyCertificate(JNIEnv *env, jobject cert, KRYN_CertChain *node) {
  if (cert == nullptr) return KRYN_E_BAD_PARAMETER;
  int32_t flags = 0, length = 0;
  int32_t rc = GetInt(env, cert, "getFlags", &flags);
  if (rc == 0) rc = GetInt(env, cert, "getCertLen", &length);
  jobject bytes = nullptr;
  if (rc == 0) rc = GetObject(env, cert, "getCert", "()[B", &bytes);
  if (rc != 0) return rc;
  {
    // The block ends this LocalRef before the CRL list is fetched, so the byte array is not held
    // while the CRLs are copied.
    LocalRef array(env, bytes);
    node->flags = static_cast<uint32_t>(flags);
    rc = CopyLeadingBytes(env, static_cast<jbyteArray>(array.get()), length, 0, &node->cert);
    if (rc != 0) return rc;
    node->certLen = static_cast<uint32_t>(length);
  }
  jobject crls = nullptr;
  rc = GetObject(env, cert, "getCRLList", "()L" KRYNT_JNI_PACKAGE "KRYN_crlList;", &crls);
  // A null CRL list is not an error: rc is 0 here, and the node keeps the null crlList that calloc
  // gave it.
  if (rc != 0 || crls == nullptr) return rc;
  LocalRef list(env, crls);
  return CopyCrlList(env, list.get(), node);
}

}  // namespace

int32_t cpychain(JNIEnv *env, jobject chain, KRYN_CertChain **result) {
  if (env == nullptr || result == nullptr) return KRYN_E_BAD_PARAMETER;
  *result = nullptr;
  if (chain == nullptr) return 0;
  jmethodID get_certificate;
  int32_t rc = FindMethod(env, chain, "getCertificate", "(I)L" KRYNT_JNI_PACKAGE "KRYN_Certificate;",
                          &get_certificate);
  int32_t count = 0;
  if (rc == 0) rc = GetInt(env, chain, "getNumberOfCertificates", &count);
  // The count is the object's word: it is held to the chain limit before
  // any certificate is asked for.
  if (rc == 0 && count > 0 && static_cast<uint32_t>(count) > krynt::verify::MaxChainLength())
    return KRYN_E_CHAIN_TOO_LONG;
  KRYN_CertChain **tail = result;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    auto *node = static_cast<KRYN_CertChain *>(std::calloc(1, sizeof(KRYN_CertChain)));
    if (node == nullptr) return KRYN_E_NO_MEMORY;
    *tail = node;
    tail = &node->next;
    jobject cert = nullptr;
    rc = CallObjectAt(env, chain, get_certificate, i, &cert);
    if (rc != 0) break;
    LocalRef held(env, cert);
    rc = CopyCertificate(env, held.get(), node);
  }
  return rc;
}

void freechain(KRYN_CertChain *chain) {
  while (chain != nullptr) {
    // Read before the node is freed, as is next_crl below; afterwards the link could no longer be
    // read. Fields not yet filled are null, which std::free accepts.
    KRYN_CertChain *next = chain->next;
    for (KRYN_crl *crl = chain->crlList; crl != nullptr;) {
      KRYN_crl *next_crl = crl->next;
      std::free(crl->crl);
      std::free(crl);
      crl = next_crl;
    }
    std::free(chain->cert);
    std::free(chain);
    chain = next;
  }
}

}  // namespace krynt::jni
