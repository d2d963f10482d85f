/*
 * Adds the subject and authority key identifier extensions to a certificate, each only where it is
 * absent. The issuer's own identifier is preferred to a fresh digest because path builders match
 * the two byte for byte. Extensions are part of the signed data, so this has to run before the
 * certificate is signed.
 */
#include "vexa/key_identifiers.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include "vexa/secure.h"

namespace vexa {

namespace {

using OctetsPtr = std::unique_ptr<ASN1_OCTET_STRING, OsslDeleter<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>>;
using AkidPtr = std::unique_ptr<AUTHORITY_KEYID, OsslDeleter<AUTHORITY_KEYID, AUTHORITY_KEYID_free>>;

// The -1 starts the search at the first extension, whose index 0 is already a hit.
bool HasExtension(const X509 *x, int nid) { return X509_get_ext_by_NID(x, nid, -1) >= 0; }

// SHA-1 over the subjectPublicKey BIT STRING contents (RFC 5280 4.2.1.2, method 1).
OctetsPtr KeyDigest(const X509 *x) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  if (X509_pubkey_digest(x, EVP_sha1(), md, &md_len) != 1) return nullptr;
  OctetsPtr id(ASN1_OCTET_STRING_new());
  if (!id || ASN1_OCTET_STRING_set(id.get(), md, static_cast<int>(md_len)) != 1) return nullptr;
  return id;
}

}  // namespace

bool AddKeyIdentifiers(X509 *x, const X509 *issuer_certificate) {
  if (!HasExtension(x, NID_subject_key_identifier)) {
    OctetsPtr id = KeyDigest(x);
    if (!id || X509_add1_ext_i2d(x, NID_subject_key_identifier, id.get(), 0, X509V3_ADD_DEFAULT) != 1) return false;
  }
  if (issuer_certificate == nullptr || HasExtension(x, NID_authority_key_identifier)) return true;

  OctetsPtr key_id;
  if (const ASN1_OCTET_STRING *issuer_id = X509_get0_subject_key_id(const_cast<X509 *>(issuer_certificate))) {
    key_id.reset(ASN1_OCTET_STRING_dup(issuer_id));
  } else {
    key_id = KeyDigest(issuer_certificate);
  }
  AkidPtr akid(AUTHORITY_KEYID_new());
  if (!key_id || !akid) return false;
  // Ownership passes to akid, which frees the identifier; without release() it would be freed
  // twice.
  akid->keyid = key_id.release();
  return X509_add1_ext_i2d(x, NID_authority_key_identifier, akid.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

}  // namespace vexa
