// The CA side of everything this folder issues: the CA certificate read for
// its name, key identifier and key usage, and signatures made with its
// wrapped key through the same signing helper the request and data
// signatures use, each checked under the CA certificate before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/issue/der_writer.h"
#include "core/keys/provider_session.h"
#include "vexa/vxsx.h"

class CX509;

namespace krynt::issue {

// SHA-1 of `data` through the provider.
int32_t Sha1(std::span<const unsigned char> data, unsigned char out[20]);

class CaSigner {
 public:
  CaSigner();
  ~CaSigner();
  CaSigner(const CaSigner &) = delete;
  CaSigner &operator=(const CaSigner &) = delete;

  // Decodes the CA certificate (copied) and walks its extensions.
  // KRYN_E_DECODE for a certificate that does not decode. `required_usage`
  // (KRYN_KU_... bits): when the certificate has a key usage extension, each
  // bit must be set, else `usage_code`.
  int32_t Load(std::span<const unsigned char> certificate, uint16_t required_usage, int32_t usage_code);

  std::span<const unsigned char> certificate() const { return certificate_; }
  // The decoded certificate (its extension results filled).
  const CX509 &decoded() const { return *decoded_; }
  // The subject Name element, whole.
  std::span<const unsigned char> subject() const;
  // The subjectPublicKey value (after the unused-bits octet).
  std::span<const unsigned char> public_key() const;
  // The subject key identifier, or the SHA-1 of the public key without one.
  std::span<const unsigned char> key_id() const { return key_id_; }

  // The scheme of the loaded certificate's key, for callers that name none:
  // SHA-256 with RSA for an RSA key, ECDSA with the curve's own hash
  // (P-256: SHA-256, P-384: SHA-384, P-521: SHA-512), Ed25519 or Ed448; 0
  // for a key that cannot sign (DSA, other curves).
  uint32_t DefaultSignature() const;

  // The AlgorithmIdentifier element written for `type` (KRYN_SIG_ALG_...);
  // empty for a type the signing helper has no identifier for.
  static std::span<const unsigned char> AlgorithmIdentifier(uint32_t type);

  // Unwraps the key into a provider context that lives until the signer
  // is destroyed (or the key is opened again), for signers that sign often.
  int32_t OpenKey(std::span<const unsigned char> wrapped_key);

  // Signs `data` with the open key under `type`; the signature in `*out`.
  // With `check`, KRYN_E_ISSUE_KEY_MISMATCH when it does not verify under
  // the certificate (the key is not the certificate's).
  // KRYN_E_UNSUPPORTED_ALGORITHM, provider codes.
  int32_t Sign(uint32_t type, std::span<const unsigned char> data, bool check, Bytes *out) const;
  // OpenKey, then Sign with the check.
  int32_t Sign(std::span<const unsigned char> wrapped_key, uint32_t type, std::span<const unsigned char> data,
               Bytes *out);

  // The signature of `data` under `type` by this certificate's key
  // verifies (a signature the signer did not make, e.g. of a CRL).
  bool Verifies(uint32_t type, std::span<const unsigned char> data, std::span<const unsigned char> signature) const;

 private:
  Bytes certificate_;
  Bytes key_id_;
  std::unique_ptr<CX509> decoded_;
  std::unique_ptr<keys::ProviderSession> session_;
  VEXA_HANDLE key_ = VEXA_NO_HANDLE;
};

}  // namespace krynt::issue
