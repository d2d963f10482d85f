// Certificate generation: self-signed, issued under a CA certificate, and
// from a PKCS#10 request.
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <vector>

#include "vexa/der.h"
#include "vexa/schemes.h"
#include "vexa/key_identifiers.h"
#include "vexa/keys.h"
#include "vexa/rsa.h"
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

namespace {

// Serial numbers: 16 octets, the first in 0x40..0x7F, so every serial is
// positive, carries 126 random bits and encodes to the same length.
constexpr std::size_t kSerialLength = 16;

// Owns the decoded template values. After ReadCertTemplate succeeds, validity is set, while
// subject may still be null if the caller did not require it.
struct CertTemplate {
  vexa::X509NamePtr subject;
  vexa::X509ValPtr validity;
  std::vector<vexa::X509ExtPtr> extensions;
};

// Decodes one complete DER value that must fill the entry exactly.
template <typename Ptr, typename Decode>
bool DecodeExact(const VEXA_ATTRIBUTE &a, Decode decode, Ptr *out) {
  const auto bytes = vexa::EntryBytes(a);
  // The d2i functions take a long, which is 32 bits on some platforms, so larger sizes are refused
  // before the cast.
  if (bytes.empty() || bytes.size() > INT32_MAX) return false;
  const unsigned char *p = bytes.data();
  out->reset(decode(nullptr, &p, static_cast<long>(bytes.size())));
  // The decoder moves p past what it consumed. A 20-byte value followed by one stray byte leaves p
  // one short of the end and is refused.
  return *out && p == bytes.data() + bytes.size();
}

// Expects an empty CertTemplate, since a field that is already filled is how a repeated attribute
// is recognised. A failure can leave it partly filled, so callers drop it then.
int32_t ReadCertTemplate(const VEXA_ATTRIBUTE *tmpl, uint32_t count, bool subject_required, CertTemplate *out) {
  for (uint32_t i = 0; i < count; ++i) {
    const VEXA_ATTRIBUTE &a = tmpl[i];
    switch (a.type) {
      case VEXA_ATTR_SUBJECT:
        if (out->subject) return VXSX_E_TEMPLATE;
        if (!DecodeExact(a, d2i_X509_NAME, &out->subject)) return VXSX_E_BAD_ENCODING;
        break;
      case VEXA_ATTR_VALIDITY:
        if (out->validity) return VXSX_E_TEMPLATE;
        if (!DecodeExact(a, d2i_X509_VAL, &out->validity)) return VXSX_E_BAD_ENCODING;
        // Equal times pass; only a start later than the end is refused here.
        if (ASN1_TIME_compare(out->validity->notBefore, out->validity->notAfter) > 0) return VXSX_E_TEMPLATE;
        break;
      case VEXA_ATTR_EXTENSION: {
        vexa::X509ExtPtr ext;
        if (!DecodeExact(a, d2i_X509_EXTENSION, &ext)) return VXSX_E_BAD_ENCODING;
        // A certificate may carry each extension once.
        for (const auto &e : out->extensions)
          if (OBJ_cmp(X509_EXTENSION_get_object(e.get()), X509_EXTENSION_get_object(ext.get())) == 0)
            return VXSX_E_TEMPLATE;
        out->extensions.push_back(std::move(ext));
        break;
      }
      // An attribute with no meaning for a certificate fails the whole template, so the caller
      // learns that it would have had no effect.
      default: return VXSX_E_TEMPLATE;
    }
  }
  // Validity has no fallback. The subject does when a request supplies one, which is why that
  // caller passes false.
  if (!out->validity || (subject_required && !out->subject)) return VXSX_E_TEMPLATE;
  return VXSX_OK;
}

bool SetRandomSerial(X509 *x) {
  unsigned char serial[kSerialLength];
  if (RAND_bytes(serial, sizeof serial) != 1) return false;
  // The mask clears the top two bits and the OR sets the second: 0xFF becomes 0x7F and 0x00
  // becomes 0x40. A clear top bit avoids a padding octet in DER, and a nonzero first octet keeps
  // the integer from being shortened.
  serial[0] = static_cast<unsigned char>((serial[0] & 0x3F) | 0x40);
  vexa::Asn1IntegerPtr n(ASN1_INTEGER_new());
  // Both setters copy, so the temporary integer can be freed on return.
  return n && ASN1_STRING_set(n.get(), serial, sizeof serial) == 1 && X509_set_serialNumber(x, n.get()) == 1;
}

// Builds, signs, checks and hands out one certificate (sized). A null
// `issuer_cert` makes it self-signed.
int32_t Issue(const State &state, const vexa::SignatureSetup &setup, EVP_PKEY *signing_key, EVP_PKEY *issuer_key,
              const X509 *issuer_cert, const X509_NAME *issuer_name, EVP_PKEY *subject_key, const X509_NAME *subject_name,
              const CertTemplate &t, unsigned char *out, uint32_t *inout_len) {
  // The signing key must be the private half of the issuer's key, or the certificate would not
  // verify under its issuer. EVP_PKEY_eq returns 0 or a negative value for other outcomes, hence
  // the comparison with 1.
  if (EVP_PKEY_eq(signing_key, issuer_key) != 1) return VXSX_E_KEY_MISMATCH;
  vexa::X509Ptr x(X509_new());
  // The name and time setters copy their arguments and X509_set_pubkey takes its own reference, so
  // the template and the keys stay with their owners.
  if (!x || X509_set_version(x.get(), X509_VERSION_3) != 1 || !SetRandomSerial(x.get()) ||
      X509_set_issuer_name(x.get(), issuer_name) != 1 || X509_set_subject_name(x.get(), subject_name) != 1 ||
      X509_set1_notBefore(x.get(), t.validity->notBefore) != 1 ||
      X509_set1_notAfter(x.get(), t.validity->notAfter) != 1 || X509_set_pubkey(x.get(), subject_key) != 1)
    return VXSX_E_CRYPTO;
  // X509_add_ext adds a copy, and -1 appends it, which keeps the template's order.
  for (const auto &ext : t.extensions)
    if (X509_add_ext(x.get(), ext.get(), -1) != 1) return VXSX_E_CRYPTO;
  // This needs the public key and the template's extensions in place, and must come before signing
  // because the signature covers the extensions.
  if (!vexa::AddKeyIdentifiers(x.get(), issuer_cert)) return VXSX_E_CRYPTO;
  // RSA with PKCS#1 v1.5 padding: libcrypto writes the PKCS#1 identifier;
  // the other schemes their own, PSS with its parameters.
  if (!vexa::SignCertificate(state, setup, signing_key, x.get())) return VXSX_E_CRYPTO;
  // Checks the finished signature with the issuer's key before any byte reaches the caller.
  if (X509_verify(x.get(), issuer_key) != 1) return VXSX_E_SELF_CHECK;

  const int len = i2d_X509(x.get(), nullptr);
  if (len <= 0) return VXSX_E_CRYPTO;
  const uint32_t needed = static_cast<uint32_t>(len);
  // A size query arrives here after a full build and signature. The call that follows makes
  // another certificate with a fresh serial, so the two are not the same certificate.
  if (out == nullptr) {
    *inout_len = needed;
    return VXSX_OK;
  }
  // The needed size is reported on this failure too, so the caller can enlarge the buffer and try
  // again.
  if (*inout_len < needed) {
    *inout_len = needed;
    return VXSX_E_BUFFER_TOO_SMALL;
  }
  // i2d_X509 advances the pointer it is given, so it gets a copy of out.
  unsigned char *p = out;
  if (i2d_X509(x.get(), &p) != len) return VXSX_E_CRYPTO;
  *inout_len = needed;
  return VXSX_OK;
}

// The scheme of a signing key: the descriptor's, or with none the key's
// own default (SHA-256 with RSA for RSA keys, as always).
int32_t SetupForSigner(const State &state, const VEXA_ALGORITHM *signature, const vexa::Object *signer,
                       vexa::SignatureSetup *out) {
  if (const int32_t rc = vexa::ReadSignatureSetup(state, signature, out); rc != VXSX_OK) return rc;
  // ReadSignatureSetup has already filled in a setup by now; for a non-RSA key without a named
  // algorithm it is replaced by one that suits the key. An RSA key keeps the first result.
  if (signer != nullptr && (signature == nullptr || signature->oid == nullptr) && signer->key_type != VEXA_KEY_TYPE_RSA)
    *out = vexa::DefaultSetupFor(*signer);
  // Both callers use signer->pkey straight after success without a null test of their own, so an
  // unknown handle has to be refused by this call.
  return vexa::CheckSchemeKey(signer, *out, true);
}

// The subject's key may be given by its public or its private object.
EVP_PKEY *SubjectKey(vexa::Object *o) {
  // The key pointer is borrowed from the object and must not be freed. DSA keys are turned away
  // because they are accepted for verification only, not for new certificates.
  if (o == nullptr || o->key_type == VEXA_KEY_TYPE_DSA || !vexa::EnsureKey(o)) return nullptr;
  if (o->klass != VEXA_CLASS_PUBLIC_KEY && o->klass != VEXA_CLASS_PRIVATE_KEY) return nullptr;
  return o->pkey.get();
}

// Checks the request's own signature over the exact bytes it signed.
int32_t VerifyRequest(const State &state, const unsigned char *der, std::size_t len, EVP_PKEY *key) {
  const unsigned char *end = der + len;
  const unsigned char *p = der;
  vexa::DerElement outer, info, alg, sig, oid;
  // The outer SEQUENCE must fill the input exactly; trailing bytes are an encoding error.
  if (!vexa::ReadDer(&p, end, &outer) || p != end || outer.tag != V_ASN1_SEQUENCE) return VXSX_E_BAD_ENCODING;
  p = outer.contents;
  const unsigned char *inner_end = outer.contents + outer.contents_length;
  // Exactly three elements are allowed: the signed part, the algorithm and the signature. The
  // first octet of a BIT STRING counts unused bits and must be 0, and a length of at least 2
  // leaves one signature octet or more.
  if (!vexa::ReadDer(&p, inner_end, &info) || !vexa::ReadDer(&p, inner_end, &alg) ||
      !vexa::ReadDer(&p, inner_end, &sig) || p != inner_end || alg.tag != V_ASN1_SEQUENCE ||
      sig.tag != V_ASN1_BIT_STRING || sig.contents_length < 2 || sig.contents[0] != 0)
    return VXSX_E_BAD_ENCODING;
  const unsigned char *q = alg.contents;
  const unsigned char *alg_end = alg.contents + alg.contents_length;
  if (!vexa::ReadDer(&q, alg_end, &oid) || oid.tag != V_ASN1_OBJECT) return VXSX_E_BAD_ENCODING;
  vexa::DerElement parameters;
  if (q != alg_end) {
    // NULL (RSA PKCS#1 v1.5) or the RSASSA-PSS-params SEQUENCE.
    if (!vexa::ReadDer(&q, alg_end, &parameters) || q != alg_end ||
        !((parameters.tag == V_ASN1_NULL && parameters.contents_length == 0) || parameters.tag == V_ASN1_SEQUENCE))
      return VXSX_E_BAD_ENCODING;
  }
  const vexa::KnownOid *k = vexa::FindOid(oid.start);
  // FindOid measures the identifier from its own header, so the entry's size is held against the
  // length that ReadDer found within bounds.
  if (k == nullptr || oid.length != k->der.size()) return VXSX_E_UNKNOWN_ALGORITHM;
  // The request's own scheme: PKCS#1 v1.5 as always, or ECDSA, EdDSA or
  // RSASSA-PSS with the parameters it carries.
  VEXA_PARAMETER_DATA block{};
  // Only PSS parameters are passed on. For other algorithms the descriptor carries none, whatever
  // the request held.
  VEXA_ALGORITHM descriptor{oid.start, nullptr, 0};
  if (k->role == vexa::OidRole::kPssSignature && parameters.length != 0) {
    block.count = 1;
    // start and length cover the element's header as well as its contents. The block is a local
    // that the descriptor points to, so it must live until ReadSignatureSetup returns.
    block.entries[0] = {VEXA_PARAM_PSS_PARAMETERS, static_cast<uint32_t>(parameters.length), parameters.start};
    descriptor.parameters = &block;
    descriptor.parametersLength = VEXA_PARAMETER_DATA_SIZE(1);
  }
  vexa::SignatureSetup setup;
  if (const int32_t rc = vexa::ReadSignatureSetup(state, &descriptor, &setup); rc != VXSX_OK) return rc;
  if (setup.scheme == vexa::Scheme::kDsa) return VXSX_E_UNKNOWN_ALGORITHM;
  uint32_t type = 0, bits = 0;
  if (vexa::KeyKind(key, &type, &bits) != VXSX_OK) return VXSX_E_WRONG_KEY;
  // CheckSchemeKey takes an object, so the bare key is wrapped in a temporary one.
  vexa::Object holder;
  holder.klass = VEXA_CLASS_PUBLIC_KEY;
  holder.key_type = type;
  holder.pkey.reset(key);
  // The holder releases its key when it goes out of scope. The extra reference balances that and
  // leaves the caller's key valid.
  EVP_PKEY_up_ref(key);
  if (const int32_t rc = vexa::CheckSchemeKey(&holder, setup, false); rc != VXSX_OK) return rc;
  // The signed part is verified as received, header included, because encoding it again could
  // change the bytes. The signature skips the unused-bits octet: contents of 257 octets give a
  // 256-octet signature.
  const int32_t rc = vexa::SchemeVerify(state, setup, key, {info.start, info.length},
                                        {sig.contents + 1, sig.contents_length - 1});
  // A separate code lets the caller tell a bad request from other signature failures.
  if (rc == VXSX_E_SIGNATURE_INVALID) return VXSX_E_REQUEST_SIGNATURE;
  return rc;
}

}  // namespace

extern "C" {

// Resolves the signer and its scheme first, then the subject key, the template and the issuer, and
// leaves the building to Issue. A null out asks for the size only.
VXSX_API int32_t VXSX_GenerateCertificate(VEXA_HANDLE context, const VEXA_ALGORITHM *signature,
                                          VEXA_HANDLE signingKey, VEXA_HANDLE issuerCertificate,
                                          VEXA_HANDLE subjectPublicKey, const VEXA_ATTRIBUTE *tmpl, uint32_t count,
                                          unsigned char *out, uint32_t *inoutLength) {
  // An empty template could never succeed, since validity is mandatory.
  if (inoutLength == nullptr || tmpl == nullptr || count == 0) return VXSX_E_BAD_ARGUMENT;
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    vexa::SignatureSetup setup;
    const vexa::Object *signer = state.FindObject(ctx, signingKey);
    if (const int32_t rc = SetupForSigner(state, signature, signer, &setup); rc != VXSX_OK) return rc;
    vexa::Object *subject_obj = state.FindObject(ctx, subjectPublicKey);
    if (subject_obj == nullptr) return VXSX_E_BAD_OBJECT;
    EVP_PKEY *subject_key = SubjectKey(subject_obj);
    if (subject_key == nullptr) return VXSX_E_WRONG_KEY;
    CertTemplate t;
    if (const int32_t rc = ReadCertTemplate(tmpl, count, true, &t); rc != VXSX_OK) return rc;

    // With no issuer certificate the subject key also stands as issuer key, so the key comparison
    // in Issue makes signingKey and subjectPublicKey belong to one pair. The template's subject
    // becomes both names.
    if (issuerCertificate == VEXA_NO_HANDLE) {
      return Issue(state, setup, signer->pkey.get(), subject_key, nullptr, t.subject.get(), subject_key,
                   t.subject.get(), t, out, inoutLength);
    }
    const vexa::Object *issuer = state.FindObject(ctx, issuerCertificate);
    if (issuer == nullptr) return VXSX_E_BAD_OBJECT;
    if (issuer->klass != VEXA_CLASS_CERTIFICATE || !issuer->x509) return VXSX_E_WRONG_KEY;
    // Borrowed from the certificate, which keeps ownership.
    EVP_PKEY *issuer_key = X509_get0_pubkey(issuer->x509.get());
    if (issuer_key == nullptr) return VXSX_E_WRONG_KEY;
    // The issuer name is the CA certificate's subject, which is what lets a verifier link the two.
    return Issue(state, setup, signer->pkey.get(), issuer_key, issuer->x509.get(),
                 X509_get_subject_name(issuer->x509.get()),
                 subject_key, t.subject.get(), t, out, inoutLength);
  });
}

// Takes the public key, and if need be the subject, from the request. Extensions come from the
// template; those asked for in the request are not carried over.
VXSX_API int32_t VXSX_GenerateCertificateFromRequest(VEXA_HANDLE context, const VEXA_ALGORITHM *signature,
                                                     VEXA_HANDLE caKey, VEXA_HANDLE caCertificate,
                                                     const unsigned char *request, uint32_t requestLength,
                                                     const VEXA_ATTRIBUTE *tmpl, uint32_t count,
                                                     unsigned char *out, uint32_t *inoutLength) {
  if (inoutLength == nullptr || request == nullptr || requestLength == 0 || requestLength > INT32_MAX ||
      tmpl == nullptr || count == 0)
    return VXSX_E_BAD_ARGUMENT;
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    vexa::SignatureSetup setup;
    const vexa::Object *signer = state.FindObject(ctx, caKey);
    if (const int32_t rc = SetupForSigner(state, signature, signer, &setup); rc != VXSX_OK) return rc;
    const vexa::Object *issuer = state.FindObject(ctx, caCertificate);
    if (issuer == nullptr) return VXSX_E_BAD_OBJECT;
    if (issuer->klass != VEXA_CLASS_CERTIFICATE || !issuer->x509) return VXSX_E_WRONG_KEY;
    EVP_PKEY *issuer_key = X509_get0_pubkey(issuer->x509.get());
    if (issuer_key == nullptr) return VXSX_E_WRONG_KEY;

    const unsigned char *p = request;
    vexa::X509ReqPtr req(d2i_X509_REQ(nullptr, &p, static_cast<long>(requestLength)));
    // Bytes after the request are refused.
    if (!req || p != request + requestLength) return VXSX_E_BAD_ENCODING;
    EVP_PKEY *subject_key = X509_REQ_get0_pubkey(req.get());
    if (subject_key == nullptr) return VXSX_E_BAD_ENCODING;
    uint32_t subject_type = 0, subject_bits = 0;
    if (vexa::KeyKind(subject_key, &subject_type, &subject_bits) != VXSX_OK || subject_type == VEXA_KEY_TYPE_DSA)
      return VXSX_E_WRONG_KEY;
    // A valid self-signature shows that the requester holds the private key, so it is checked
    // before anything is issued.
    if (const int32_t rc = VerifyRequest(state, request, requestLength, subject_key); rc != VXSX_OK) return rc;

    CertTemplate t;
    if (const int32_t rc = ReadCertTemplate(tmpl, count, false, &t); rc != VXSX_OK) return rc;
    // A subject in the template overrides the request's. The pointer belongs to t or req, and both
    // outlive the call to Issue.
    const X509_NAME *subject = t.subject ? t.subject.get() : X509_REQ_get_subject_name(req.get());
    return Issue(state, setup, signer->pkey.get(), issuer_key, issuer->x509.get(),
                 X509_get_subject_name(issuer->x509.get()),
                 subject_key, subject, t, out, inoutLength);
  });
}

}  // extern "C"
