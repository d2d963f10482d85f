/*
 * Verifies one signature under an issuer's key and returns the failing code together with the step
 * it belongs to, so that a signature that fails under this issuer can be told from an unsupported
 * algorithm or a provider failure. With a decoded issuer the key is first handed over in parts, in
 * a single provider call; when that cannot settle the matter, the issuer's DER certificate is
 * loaded instead. The DER form and the form for inherited DSA parameters each load a key into
 * ProviderObjects and then share VerifyUnder.
 */
#include "core/status/signature_check.h"

#include "core/status/internal_data.h"

#include "core/frame/trace.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "provider/signature_identifiers.h"
#include "provider/vxs.h"

namespace krynt::verify {

namespace {

// The trace line of a signature algorithm type, in the form `lines` names.
const char *AlgorithmLine(uint32_t type, AlgorithmLines lines) {
  struct Line {
    uint32_t type;
    const char *certificate;
    const char *crl;
  };
  // The two columns differ only for RSA with MD2, MD5 and SHA1, where the CRL form is indented by
  // three spaces instead of two. The table is also the list of accepted types, so a new type needs
  // a row here as well as a descriptor.
  static constexpr Line kLines[] = {
      {KRYN_SIG_ALG_MD2_RSA, "  Algorithm is RSA MD2\n", "   Algorithm is RSA MD2\n"},
      {KRYN_SIG_ALG_MD5_RSA, "  Algorithm is RSA MD5\n", "   Algorithm is RSA MD5\n"},
      {KRYN_SIG_ALG_SHA1_RSA, "  Algorithm is RSA SHA1\n", "   Algorithm is RSA SHA1\n"},
      {KRYN_SIG_ALG_SHA256_RSA, "  Algorithm is RSA SHA 256\n", "  Algorithm is RSA SHA 256\n"},
      {KRYN_SIG_ALG_SHA384_RSA, "  Algorithm is RSA SHA 384\n", "  Algorithm is RSA SHA 384\n"},
      {KRYN_SIG_ALG_SHA512_RSA, "  Algorithm is RSA SHA 512\n", "  Algorithm is RSA SHA 512\n"},
      {KRYN_SIG_ALG_ECDSA_SHA256, "  Algorithm is ECDSA SHA 256\n", "  Algorithm is ECDSA SHA 256\n"},
      {KRYN_SIG_ALG_ECDSA_SHA384, "  Algorithm is ECDSA SHA 384\n", "  Algorithm is ECDSA SHA 384\n"},
      {KRYN_SIG_ALG_ECDSA_SHA512, "  Algorithm is ECDSA SHA 512\n", "  Algorithm is ECDSA SHA 512\n"},
      {KRYN_SIG_ALG_PSS_SHA256, "  Algorithm is RSA-PSS SHA 256\n", "  Algorithm is RSA-PSS SHA 256\n"},
      {KRYN_SIG_ALG_PSS_SHA384, "  Algorithm is RSA-PSS SHA 384\n", "  Algorithm is RSA-PSS SHA 384\n"},
      {KRYN_SIG_ALG_PSS_SHA512, "  Algorithm is RSA-PSS SHA 512\n", "  Algorithm is RSA-PSS SHA 512\n"},
      {KRYN_SIG_ALG_RSA_PSS, "  Algorithm is RSA-PSS\n", "  Algorithm is RSA-PSS\n"},
      {KRYN_SIG_ALG_ED25519, "  Algorithm is Ed25519\n", "  Algorithm is Ed25519\n"},
      {KRYN_SIG_ALG_ED448, "  Algorithm is Ed448\n", "  Algorithm is Ed448\n"},
      {KRYN_SIG_ALG_DSA_SHA1, "  Algorithm is DSA SHA1\n", "  Algorithm is DSA SHA1\n"},
      {KRYN_SIG_ALG_DSA_SHA256, "  Algorithm is DSA SHA 256\n", "  Algorithm is DSA SHA 256\n"},
  };
  for (const Line &line : kLines) {
    if (line.type == type) return lines == AlgorithmLines::kCertificate ? line.certificate : line.crl;
  }
  // Callers take null as an unsupported type, not merely as a missing trace text.
  return nullptr;
}

// The provider objects of one signature check, destroyed on every path.
struct ProviderObjects {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  VEXA_HANDLE certificate = VEXA_NO_HANDLE;
  VEXA_HANDLE publicKey = VEXA_NO_HANDLE;
  ~ProviderObjects() {
    // Certificate and key are loaded into a context, so without one there is nothing to destroy.
    // Otherwise both go before the context that their destruction needs.
    if (context == VEXA_NO_HANDLE) return;
    if (publicKey != VEXA_NO_HANDLE) VXS_DestroyObject(context, publicKey);
    if (certificate != VEXA_NO_HANDLE) VXS_DestroyObject(context, certificate);
    VXS_DestroyContext(context);
  }
};


// The descriptor of a signature: the type's own identifier, or, for PSS
// parameters the type does not name, the ones the signed object carries.
bool Describe(uint32_t type, const unsigned char *algorithm, std::size_t algorithm_len,
              krynt::provider::SignatureDescriptor *descriptor) {
  // A type with an identifier of its own is settled here, and the algorithm bytes the signed
  // object carries are then ignored.
  if (const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(type)) {
    krynt::provider::DescribeSignature(*id, descriptor);
    return true;
  }
  // With a null `algorithm` the general PSS type cannot be described, and VerifyUnder reports it
  // as unsupported.
  return type == KRYN_SIG_ALG_RSA_PSS && algorithm != nullptr &&
         krynt::provider::DescribeAlgorithmIdentifier(algorithm, algorithm_len, descriptor);
}

// The issuer's key as the decoder read it; false for a key the provider is
// not handed in parts.
bool DecodedKey(const CX509 &issuer, VEXA_PUBLIC_KEY_DATA *out) {
  *out = VEXA_PUBLIC_KEY_DATA{};
  out->size = sizeof *out;
  switch (issuer.GetKeyAlgorithm()) {
    case KRYN_KEY_ALG_RSA:
      // An RSA key needs both numbers. If either is empty, the caller goes back to the issuer's
      // certificate.
      if (issuer.GetKeyModulusLen() == 0 || issuer.GetKeyExponentLen() == 0) return false;
      out->keyType = VEXA_KEY_TYPE_RSA;
      out->count = 2;
      // The order is fixed by use: modulus in part 0, exponent in part 1, with `count` 2.
      out->parts[0] = {issuer.GetKeyModulus(), issuer.GetKeyModulusLen()};
      out->parts[1] = {issuer.GetKeyExponent(), issuer.GetKeyExponentLen()};
      return true;
    case KRYN_KEY_ALG_EC:
      switch (issuer.GetKeyCurve()) {
        case KRYN_CURVE_P256: out->curve = VEXA_CURVE_P256; break;
        case KRYN_CURVE_P384: out->curve = VEXA_CURVE_P384; break;
        case KRYN_CURVE_P521: out->curve = VEXA_CURVE_P521; break;
        // A key on another curve is not refused for good; the certificate form gets to judge it
        // and supplies the error code.
        default: return false;
      }
      out->keyType = VEXA_KEY_TYPE_EC;
      break;
    case KRYN_KEY_ALG_ED25519: out->keyType = VEXA_KEY_TYPE_ED25519; break;
    case KRYN_KEY_ALG_ED448: out->keyType = VEXA_KEY_TYPE_ED448; break;
    // DSA keys end up here too, so they are checked through the certificate or through
    // CheckSignatureInheritingDsa.
    default: return false;
  }
  // EC, Ed25519 and Ed448 keys meet here, each with its point as the only part. Only EC has set
  // `curve`; for the other two it keeps its zeroed value.
  if (issuer.GetKeyPointLen() == 0) return false;
  out->count = 1;
  out->parts[0] = {issuer.GetKeyPoint(), issuer.GetKeyPointLen()};
  return true;
}

// The steps after the issuer's key is loaded into `objects`.
SignatureCheck VerifyUnder(const ProviderObjects &objects, uint32_t type, const unsigned char *algorithm,
                           std::size_t algorithm_len, AlgorithmLines lines, const unsigned char *signed_data,
                           uint32_t signed_len, const unsigned char *signature, uint32_t signature_len) {
  int32_t rc = 0;
  krynt::provider::SignatureDescriptor descriptor;
  const bool described = Describe(type, algorithm, algorithm_len, &descriptor);
  const char *line = AlgorithmLine(type, lines);
  // Both lookups must succeed before the provider is asked for anything, so an unsupported type
  // gives the same code whatever kind of key was loaded.
  if (!described || line == nullptr) {
    KTRACE("ERROR: Unsupported Algorithm %d\n", static_cast<int>(type));
    return {KRYN_E_UNSUPPORTED_ALGORITHM, SignatureStep::kAlgorithm};
  }
  KTRACE("%s", line);
  rc = VXS_VerifyInit(objects.context, &descriptor.algorithm, objects.publicKey);
  if (rc != 0) {
    KTRACE("ERROR: VXS_VerifyInit %d\n", rc);
    // A key of another kind than the signature's (an RSA type under an EC
    // key) is a signature that does not verify under this issuer.
    return {rc, rc == VXSX_E_WRONG_KEY ? SignatureStep::kSignature : SignatureStep::kProvider};
  }
  // Any failure at this point counts against the signature, whatever the code; failures of the
  // setup have already returned above.
  rc = VXS_Verify(objects.context, signed_data, signed_len, signature, signature_len);
  if (rc != 0) {
    KTRACE("ERROR: VXS_Verify %d\n", rc);
    return {rc, SignatureStep::kSignature};
  }
  // An empty result stands for success, here and in the form that takes a decoded issuer.
  return {};
}

}  // namespace

SignatureCheck CheckSignature(const unsigned char *issuer_cert, uint32_t issuer_cert_len, uint32_t type,
                              AlgorithmLines lines, const unsigned char *signed_data, uint32_t signed_len,
                              const unsigned char *signature, uint32_t signature_len) {
  // No algorithm bytes are passed on, so this form suits types that name their parameters
  // themselves.
  return CheckSignature(issuer_cert, issuer_cert_len, type, nullptr, 0, lines, signed_data, signed_len, signature,
                        signature_len);
}

SignatureCheck CheckSignature(const unsigned char *issuer_cert, uint32_t issuer_cert_len, uint32_t type,
                              const unsigned char *algorithm, std::size_t algorithm_len, AlgorithmLines lines,
                              const unsigned char *signed_data, uint32_t signed_len, const unsigned char *signature,
                              uint32_t signature_len) {
  // Owned by this frame, so each return below, early or not, releases what was loaded up to then.
  ProviderObjects objects;
  int32_t rc = VXS_CreateContext(0, &objects.context);
  if (rc != 0) {
    // Resets whatever the failed call may have left in the handle, so that the destructor does not
    // destroy a context that was never created.
    objects.context = VEXA_NO_HANDLE;
    KTRACE("ERROR: VXS_CreateContext %d\n", rc);
    return {rc, SignatureStep::kProvider};
  }
  rc = VXS_LoadUnverifiedCertificate(objects.context, issuer_cert, issuer_cert_len, 0, 0, &objects.certificate,
                                     &objects.publicKey);
  if (rc != 0) {
    KTRACE("ERROR: VXS_LoadUnverifiedCertificate %d\n", rc);
    // An issuer key of another kind than RSA that cannot be used (a
    // truncated point, an explicit or unknown curve) verifies nothing: the
    // signature fails under it, with the provider's code saying why.
    const bool unusable_key =
        rc == VXSX_E_BAD_PUBLIC_KEY || rc == VXSX_E_EXPLICIT_CURVE || rc == VXSX_E_UNSUPPORTED_CURVE;
    return {rc, unusable_key ? SignatureStep::kSignature : SignatureStep::kProvider};
  }
  return VerifyUnder(objects, type, algorithm, algorithm_len, lines, signed_data, signed_len, signature,
                     signature_len);
}

// `issuer` and `issuer_cert` must describe the same certificate, because the key may be taken from
// either one.
SignatureCheck CheckSignature(const CX509 &issuer, const unsigned char *issuer_cert, uint32_t issuer_cert_len,
                              uint32_t type, const unsigned char *algorithm, std::size_t algorithm_len,
                              AlgorithmLines lines, const unsigned char *signed_data, uint32_t signed_len,
                              const unsigned char *signature, uint32_t signature_len) {
  // The fallback starts from the beginning with the same arguments, and its result replaces that
  // of the first attempt.
  const auto through_certificate = [&] {
    return CheckSignature(issuer_cert, issuer_cert_len, type, algorithm, algorithm_len, lines, signed_data,
                          signed_len, signature, signature_len);
  };
  VEXA_PUBLIC_KEY_DATA key;
  krynt::provider::SignatureDescriptor descriptor;
  const char *line = AlgorithmLine(type, lines);
  // An unsupported algorithm, and a key the provider cannot build, are told
  // exactly as the DER form tells them.
  if (!DecodedKey(issuer, &key) || line == nullptr || !Describe(type, algorithm, algorithm_len, &descriptor))
    return through_certificate();
  // Takes the key in parts, so no context or loaded certificate has to be managed on this route.
  const int32_t rc =
      VXS_VerifyWithPublicKey(&key, &descriptor.algorithm, signed_data, signed_len, signature, signature_len);
  // These codes leave the signature undecided, so the certificate form decides instead. Nothing
  // has been traced by then, which keeps the trace the same as if that form had been called
  // directly.
  switch (rc) {
    case VXSX_E_BAD_ARGUMENT:
    case VXSX_E_BAD_PUBLIC_KEY:
    case VXSX_E_EXPLICIT_CURVE:
    case VXSX_E_UNSUPPORTED_CURVE:
    case VXSX_E_UNSUPPORTED_KEY:
    case VXS_E_CLOSED: return through_certificate();
    default: break;
  }
  // Held back until the fallback is ruled out; traced earlier, the algorithm line would appear
  // twice for one check.
  KTRACE("%s", line);
  switch (rc) {
    case 0: return {};
    // The results of setting the check up, as VXS_VerifyInit gives them.
    case VXSX_E_WRONG_KEY:
    // One call covers setup and verification here, so its code has to be sorted back into a step.
    // An RSA type under an EC key gives VXSX_E_WRONG_KEY and kSignature, while
    // VXSX_E_UNKNOWN_ALGORITHM gives kProvider, the same split as in VerifyUnder.
    case VXSX_E_UNKNOWN_ALGORITHM:
    case VXSX_E_ALGORITHM_UNAVAILABLE:
    case VXSX_E_BAD_PARAMETERS:
      KTRACE("ERROR: VXS_VerifyInit %d\n", rc);
      return {rc, rc == VXSX_E_WRONG_KEY ? SignatureStep::kSignature : SignatureStep::kProvider};
    // Every code not listed above is taken as a failed verification.
    default: KTRACE("ERROR: VXS_Verify %d\n", rc); return {rc, SignatureStep::kSignature};
  }
}

SignatureCheck CheckSignatureDecodingIssuer(const unsigned char *issuer_cert, uint32_t issuer_cert_len, uint32_t type,
                                            const unsigned char *algorithm, std::size_t algorithm_len,
                                            AlgorithmLines lines, const unsigned char *signed_data,
                                            uint32_t signed_len, const unsigned char *signature,
                                            uint32_t signature_len) {
  CX509 issuer;
  // A missing or undecodable issuer is passed to the certificate form, so the caller gets the
  // provider's code and step, not the decoder's.
  if (issuer_cert == nullptr || issuer.DecodeInPlace(issuer_cert, issuer_cert_len) != 0)
    return CheckSignature(issuer_cert, issuer_cert_len, type, algorithm, algorithm_len, lines, signed_data, signed_len,
                          signature, signature_len);
  return CheckSignature(issuer, issuer_cert, issuer_cert_len, type, algorithm, algorithm_len, lines, signed_data,
                        signed_len, signature, signature_len);
}

// Finds the certificate whose DSA parameters an issuer without its own takes over, by walking up
// the chain from the node after the issuer's. If the issuer and the next node are DSA without
// parameters and the one after has them, that third certificate is returned. Null means that
// nothing is inherited, also when the issuer has its own parameters.
const CX509 *InheritedDsaParameters(const CX509 *issuer, const KRYN_CertChain *issuer_node) {
  if (issuer == nullptr || issuer->GetKeyAlgorithm() != KRYN_KEY_ALG_DSA || issuer->GetKeyParametersLen() != 0)
    return nullptr;
  // A chain is a list the caller built; its length bounds the walk.
  for (const KRYN_CertChain *n = issuer_node != nullptr ? issuer_node->next : nullptr; n != nullptr; n = n->next) {
    // The walk reads the decoded certificates in the nodes' working data, so it must run while
    // that data exists; a node without it ends the search.
    const CX509 *x = n->internal != nullptr ? n->internal->x509 : nullptr;
    // Parameters pass only through an unbroken run of DSA keys: an RSA certificate in between ends
    // the search even if a DSA one with parameters follows.
    if (x == nullptr || x->GetKeyAlgorithm() != KRYN_KEY_ALG_DSA) return nullptr;
    if (x->GetKeyParametersLen() != 0) return x;
  }
  return nullptr;
}

// Takes the key and its parameters separately, since the parameters come from a certificate
// further up the chain, as InheritedDsaParameters finds it.
SignatureCheck CheckSignatureInheritingDsa(const unsigned char *issuer_spki, std::size_t issuer_spki_len,
                                           const unsigned char *parameters, std::size_t parameters_len,
                                           uint32_t type, AlgorithmLines lines, const unsigned char *signed_data,
                                           uint32_t signed_len, const unsigned char *signature,
                                           uint32_t signature_len) {
  ProviderObjects objects;
  int32_t rc = VXS_CreateContext(0, &objects.context);
  if (rc != 0) {
    objects.context = VEXA_NO_HANDLE;
    KTRACE("ERROR: VXS_CreateContext %d\n", rc);
    return {rc, SignatureStep::kProvider};
  }
  // Must come before the casts below: a length of 4294967296 would otherwise be narrowed to 0. The
  // context already created is released by the destructor.
  if (issuer_spki_len > UINT32_MAX || parameters_len > UINT32_MAX) return {KRYN_E_BAD_PARAMETER, SignatureStep::kProvider};
  rc = VXS_LoadPublicKey(objects.context, VEXA_KEY_TYPE_DSA, issuer_spki, static_cast<uint32_t>(issuer_spki_len),
                         parameters, static_cast<uint32_t>(parameters_len), &objects.publicKey);
  if (rc != 0) {
    KTRACE("ERROR: VXS_LoadPublicKey %d\n", rc);
    // A key that does not load with these parameters counts as a signature failing under this
    // issuer, unlike a context that cannot be created.
    return {rc, SignatureStep::kSignature};
  }
  // No algorithm bytes are given, so the type must have an identifier of its own.
  return VerifyUnder(objects, type, nullptr, 0, lines, signed_data, signed_len, signature, signature_len);
}

}  // namespace krynt::verify
