// The signature check of a certificate or a CRL under its issuer
// certificate's public key, through the provider.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/decode/cx509.h"
#include "krynt_verify.h"

namespace krynt::verify {

// The step at which a signature check failed.
enum class SignatureStep {
  kNone,       // the signature is good
  kProvider,   // no provider context, issuer certificate or verification start
  kAlgorithm,  // the signature algorithm type is not supported
  kSignature,  // the signature does not verify
};

// Whose algorithm trace lines are traced: the certificate check indents
// them all by two blanks, the CRL check indents MD2, MD5 and SHA-1 by three.
enum class AlgorithmLines { kCertificate, kCRL };

struct SignatureCheck {
  int32_t code = 0;  // 0; the provider's code; KRYN_E_UNSUPPORTED_ALGORITHM at kAlgorithm
  SignatureStep failed = SignatureStep::kNone;
};

// Verifies the `signature_len` bytes at `signature` over the `signed_len`
// bytes at `signed_data`, made with the signature algorithm `type`
// (KRYN_SIG_ALG_...), under the key of the DER certificate `issuer_cert`,
// whatever its kind (RSA, EC, Ed25519, Ed448, DSA). Traces every failure and
// the algorithm line. Provider objects are released on every path. A key
// whose kind is not the type's scheme fails at kSignature.
SignatureCheck CheckSignature(const unsigned char *issuer_cert, uint32_t issuer_cert_len, uint32_t type,
                              AlgorithmLines lines, const unsigned char *signed_data, uint32_t signed_len,
                              const unsigned char *signature, uint32_t signature_len);

// As above, with the signed object's whole DER AlgorithmIdentifier
// (`algorithm_len` bytes at `algorithm`, or null): with it,
// KRYN_SIG_ALG_RSA_PSS (PSS parameters other than the standard sets) is
// checked under the parameters it carries; every other type is checked as
// above.
SignatureCheck CheckSignature(const unsigned char *issuer_cert, uint32_t issuer_cert_len, uint32_t type,
                              const unsigned char *algorithm, std::size_t algorithm_len, AlgorithmLines lines,
                              const unsigned char *signed_data, uint32_t signed_len, const unsigned char *signature,
                              uint32_t signature_len);

// As above, with the issuer's decoded certificate `issuer` beside its DER
// (`issuer_cert`): the provider is handed the issuer's public key as the
// decoder read it (RSA modulus and exponent, EC point and curve, EdDSA key
// bytes) rather than the certificate to parse again, and keeps the key it
// builds for the next check under the same key. Codes, steps and trace lines
// are those of the DER form; keys the provider is not handed this way (DSA,
// curves it does not take, keys it cannot build) go through the DER form.
SignatureCheck CheckSignature(const CX509 &issuer, const unsigned char *issuer_cert, uint32_t issuer_cert_len,
                              uint32_t type, const unsigned char *algorithm, std::size_t algorithm_len,
                              AlgorithmLines lines, const unsigned char *signed_data, uint32_t signed_len,
                              const unsigned char *signature, uint32_t signature_len);

// As the DER form, decoding the issuer certificate here to hand the
// provider its key as the decoded form above does (a CRL's signer, which its
// caller holds only as DER). An issuer that does not decode goes through the
// DER form; codes, steps and trace lines are the DER form's either way.
SignatureCheck CheckSignatureDecodingIssuer(const unsigned char *issuer_cert, uint32_t issuer_cert_len, uint32_t type,
                                            const unsigned char *algorithm, std::size_t algorithm_len,
                                            AlgorithmLines lines, const unsigned char *signed_data,
                                            uint32_t signed_len, const unsigned char *signature,
                                            uint32_t signature_len);

// The certificate whose DSA parameters `issuer` inherits: null unless
// `issuer`'s key is DSA without parameters; then the nearest certificate
// above `issuer_node` (walking every level) whose DSA key carries them, or
// null when none does or a key of another kind comes first.
const CX509 *InheritedDsaParameters(const CX509 *issuer, const KRYN_CertChain *issuer_node);

// As CheckSignature for an issuer whose DSA key carries no domain
// parameters and inherits `parameters` (the whole Dss-Parms element of the
// nearest certificate above it that has them): the key is the issuer's
// SubjectPublicKeyInfo `issuer_spki` (`issuer_spki_len` bytes) completed
// with them.
SignatureCheck CheckSignatureInheritingDsa(const unsigned char *issuer_spki, std::size_t issuer_spki_len,
                                           const unsigned char *parameters, std::size_t parameters_len,
                                           uint32_t type, AlgorithmLines lines, const unsigned char *signed_data,
                                           uint32_t signed_len, const unsigned char *signature,
                                           uint32_t signature_len);

}  // namespace krynt::verify
