// Loading certificates without verifying them.
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "vexa/der.h"
#include "vexa/keys.h"
#include "vexa/state.h"

using vexa::Bytes;
using vexa::Context;
using vexa::State;

namespace {

// Encodes in two passes: with a null target the encoder returns only the length, then it writes
// into a buffer of exactly that size. The i2d functions move the pointer they are given past what
// they wrote, hence the copy `p`. A zero or negative length fails before `out` is touched.
template <typename T, typename Encode>
bool EncodeInto(const T *value, Encode encode, Bytes *out) {
  const int len = encode(value, nullptr);
  if (len <= 0) return false;
  out->resize(static_cast<std::size_t>(len));
  unsigned char *p = out->data();
  return encode(value, &p) == len;
}

bool EncodeName(const X509_NAME *name, Bytes *out) {
  return EncodeInto(name, [](const X509_NAME *n, unsigned char **pp) { return i2d_X509_NAME(n, pp); }, out);
}

// Builds the SEQUENCE of the two times from a stack X509_VAL. The times still belong to `x`, so
// `val` must not be freed; the casts only satisfy its non-const fields, as encoding reads them.
bool EncodeValidity(const X509 *x, Bytes *out) {
  X509_VAL val;
  val.notBefore = const_cast<ASN1_TIME *>(X509_get0_notBefore(x));
  val.notAfter = const_cast<ASN1_TIME *>(X509_get0_notAfter(x));
  return EncodeInto(&val, [](const X509_VAL *v, unsigned char **pp) { return i2d_X509_VAL(v, pp); }, out);
}

// Gives the serial number without its tag and length. Serial 128 encodes as 02 02 00 80, so `out`
// receives 00 80, with the leading zero that keeps it positive.
bool EncodeSerialContents(const X509 *x, Bytes *out) {
  Bytes element;
  if (!EncodeInto(X509_get0_serialNumber(x),
                  [](const ASN1_INTEGER *i, unsigned char **pp) { return i2d_ASN1_INTEGER(i, pp); }, &element))
    return false;
  const unsigned char *p = element.data();
  vexa::DerElement e;
  if (!vexa::ReadDer(&p, element.data() + element.size(), &e)) return false;
  // `e.contents` points into `element`, so the octets are copied before that buffer goes away.
  out->assign(e.contents, e.contents + e.contents_length);
  return true;
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_LoadUnverifiedCertificate(VEXA_HANDLE context, const unsigned char *der, uint32_t length,
                                                uint32_t reserved1, uint32_t reserved2,
                                                VEXA_HANDLE *outCertificate, VEXA_HANDLE *outPublicKey) {
  // Cleared ahead of the argument checks, so every failing return leaves the caller with no
  // handle.
  if (outCertificate != nullptr) *outCertificate = VEXA_NO_HANDLE;
  if (outPublicKey != nullptr) *outPublicKey = VEXA_NO_HANDLE;
  if (der == nullptr || length == 0 || length > INT32_MAX || reserved1 != 0 || reserved2 != 0)
    return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    std::shared_ptr<X509> x = state.ParsedCertificate(der, length);
    if (!x) return VXSX_E_BAD_ENCODING;

    std::unique_ptr<vexa::Object> cert, pub;
    if (outCertificate != nullptr) {
      cert = std::make_unique<vexa::Object>();
      cert->owner = ctx.handle;
      cert->klass = VEXA_CLASS_CERTIFICATE;
      // The object keeps the caller's exact octets, while the names, validity and serial below are
      // encoded from the parsed form.
      cert->certificate.assign(der, der + length);
      if (!EncodeName(X509_get_subject_name(x.get()), &cert->subject) ||
          !EncodeName(X509_get_issuer_name(x.get()), &cert->issuer) || !EncodeValidity(x.get(), &cert->validity) ||
          !EncodeSerialContents(x.get(), &cert->serial))
        return VXSX_E_BAD_ENCODING;
    }
    if (outPublicKey != nullptr) {
      EVP_PKEY *key = X509_get0_pubkey(x.get());
      if (key == nullptr) {
        // An RSA key that cannot be read is a malformed certificate, as
        // always; a key of another kind is a key that cannot be used.
        ASN1_OBJECT *alg = nullptr;
        // `alg` stays null when the algorithm cannot be read, and that too counts as a malformed
        // certificate.
        X509_PUBKEY_get0_param(&alg, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(x.get()));
        return alg == nullptr || OBJ_obj2nid(alg) == NID_rsaEncryption ? VXSX_E_BAD_ENCODING : VXSX_E_BAD_PUBLIC_KEY;
      }
      // Checked ahead of MakeKeyObject, which runs KeyKind as well but would pass on
      // VXSX_E_UNSUPPORTED_KEY untranslated.
      uint32_t type = 0, bits = 0;
      // A kind the provider does not know is the wrong key, as it always was.
      if (const int32_t rc = vexa::KeyKind(key, &type, &bits); rc != VXSX_OK)
        return rc == VXSX_E_UNSUPPORTED_KEY ? VXSX_E_WRONG_KEY : rc;
      // The certificate's own SubjectPublicKeyInfo, re-encoded from its
      // parsed form rather than from the key (much cheaper in libcrypto 3).
      Bytes spki;
      if (!EncodeInto(X509_get_X509_PUBKEY(x.get()),
                      [](const X509_PUBKEY *k, unsigned char **pp) { return i2d_X509_PUBKEY(k, pp); }, &spki))
        return VXSX_E_BAD_ENCODING;
      int32_t made = VXSX_OK;
      // `key` is borrowed from `x`; MakeKeyObject takes a reference of its own, so the public
      // object can outlive the certificate.
      pub = vexa::MakeKeyObject(key, VEXA_CLASS_PUBLIC_KEY, ctx.handle, &spki, &made);
      if (!pub) return made;
      pub->usage = VEXA_USAGE_VERIFY;
      if (!EncodeName(X509_get_subject_name(x.get()), &pub->subject)) return VXSX_E_BAD_ENCODING;
    }
    // Moved last, because the code above still reads the key and the names through `x`.
    if (cert) cert->x509 = std::move(x);

    VEXA_HANDLE cert_h = VEXA_NO_HANDLE, pub_h = VEXA_NO_HANDLE;
    if (cert) {
      if (const int32_t rc = state.AddObject(std::move(cert), &cert_h); rc != VXSX_OK) return rc;
    }
    if (pub) {
      if (const int32_t rc = state.AddObject(std::move(pub), &pub_h); rc != VXSX_OK) {
        // Both objects are added or neither: the certificate goes again when the key cannot be
        // added, and the output handles are written only after both succeed.
        if (cert_h != VEXA_NO_HANDLE) state.RemoveObject(cert_h);
        return rc;
      }
    }
    if (outCertificate != nullptr) *outCertificate = cert_h;
    if (outPublicKey != nullptr) *outPublicKey = pub_h;
    return VXSX_OK;
  });
}

}  // extern "C"
