/*
 * Signs data with a CA's wrapped key and proves each checked signature against that CA's
 * certificate. Load comes first: it copies and decodes the certificate, applies the key usage rule
 * and settles the key identifier. OpenKey then unwraps the key into a provider session the signer
 * keeps, and Sign works with that session and key until the next OpenKey. Verifies needs only the
 * loaded certificate. Results are 0 or an error code, and a failing Sign leaves its output empty.
 */
#include "core/issue/ca_signer.h"

#include "core/decode/cx509.h"
#include "core/keys/provider_session.h"
#include "core/keys/request_signature.h"
#include "core/status/signature_check.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "provider/signing.h"
#include "provider/vexa_oids.h"
#include "provider/vxs.h"

namespace krynt::issue {

int32_t Sha1(std::span<const unsigned char> data, unsigned char out[20]) {
  // The provider takes a 32-bit length, so a longer input would be cut by the cast below and hash
  // only part of the data.
  if (data.size() > UINT32_MAX) return KRYN_E_ISSUE_TOO_LARGE;
  keys::ProviderSession session;
  if (const int32_t rc = session.Open(); rc != 0) return rc;
  uint32_t length = 20;
  const int32_t rc = sha1_hash_message(session.context(), VEXA_OID_SHA1, static_cast<uint32_t>(data.size()),
                                       data.data(), &length, out);
  if (rc != 0) return rc;
  // The provider rewrites `length`, so anything but a full 20-octet digest is refused.
  return length == 20 ? 0 : KRYN_E_ENCODE;
}

// CX509 is only forward-declared in the header; constructor and destructor stand here, where
// unique_ptr sees the complete type.
CaSigner::CaSigner() : decoded_(std::make_unique<CX509>()) {}
CaSigner::~CaSigner() = default;

int32_t CaSigner::Load(std::span<const unsigned char> certificate, uint16_t required_usage, int32_t usage_code) {
  certificate_.assign(certificate.begin(), certificate.end());
  key_id_.clear();
  if (certificate_.empty()) return KRYN_E_CERT_NOT_FOUND;
  // Decoding runs on the member copy, so the caller's buffer need not outlive Load.
  if (decoded_->DecodeInPlace(certificate_.data(), certificate_.size()) != 0) return KRYN_E_DECODE;
  // The walk fills the key usage and subject key identifier results.
  for (auto type = decoded_->GetFirstExtension(nullptr, nullptr, nullptr, nullptr); type != CX509::kExtNone;
       type = decoded_->GetNextExtension(nullptr, nullptr, nullptr, nullptr)) {
    if (type == CX509::kExtDecodeError) return KRYN_E_DECODE;
  }
  // All required bits must be present: with 0x06 required and 0x02 in the certificate, the masked
  // value is 0x02 and `usage_code` is returned. A certificate without the extension passes.
  if (decoded_->GetKeyUsagePresent() != 0 && (decoded_->GetKeyUsage() & required_usage) != required_usage)
    return usage_code;
  if (decoded_->GetSubjectKeyIdentifierLen() != 0) {
    const unsigned char *ski = decoded_->GetSubjectKeyIdentifier();
    key_id_.assign(ski, ski + decoded_->GetSubjectKeyIdentifierLen());
  } else {
    // This path opens a provider session of its own, so Load can also return provider codes.
    unsigned char digest[20];
    if (const int32_t rc = Sha1(public_key(), digest); rc != 0) return rc;
    key_id_.assign(digest, digest + 20);
  }
  return 0;
}

// A view, not a copy: don't hold it past another Load or the signer's end.
std::span<const unsigned char> CaSigner::subject() const {
  return {decoded_->GetASN1SubjectName(), decoded_->GetASN1SubjectNameLen()};
}

std::span<const unsigned char> CaSigner::public_key() const {
  return {decoded_->GetSubjectPublicKey(), decoded_->GetSubjectPublicKeyLen()};
}

uint32_t CaSigner::DefaultSignature() const {
  switch (decoded_->GetKeyAlgorithm()) {
    case KRYN_KEY_ALG_RSA: return KRYN_SIG_ALG_SHA256_RSA;
    case KRYN_KEY_ALG_ED25519: return KRYN_SIG_ALG_ED25519;
    case KRYN_KEY_ALG_ED448: return KRYN_SIG_ALG_ED448;
    case KRYN_KEY_ALG_EC:
      switch (decoded_->GetKeyCurve()) {
        case KRYN_CURVE_P256: return KRYN_SIG_ALG_ECDSA_SHA256;
        case KRYN_CURVE_P384: return KRYN_SIG_ALG_ECDSA_SHA384;
        case KRYN_CURVE_P521: return KRYN_SIG_ALG_ECDSA_SHA512;
        default: return 0;
      }
    default: return 0;
  }
}

std::span<const unsigned char> CaSigner::AlgorithmIdentifier(uint32_t type) {
  // Peers know the PKCS#1 identifiers, so those are written.
  return keys::RequestSignatureAlgorithm(keys::SignatureType(type) | KRYN_SIG_ALG_STANDARD_IDS);
}

int32_t CaSigner::OpenKey(std::span<const unsigned char> wrapped_key) {
  // Cleared before anything can fail, so a handle from the earlier session is never paired with
  // the new one, and Sign after a failed open reports KRYN_E_NO_MATCHING_KEY.
  key_ = VEXA_NO_HANDLE;
  session_ = std::make_unique<keys::ProviderSession>();
  if (wrapped_key.size() > UINT32_MAX) return KRYN_E_ISSUE_TOO_LARGE;
  if (const int32_t rc = session_->Open(); rc != 0) return rc;
  return session_->UnwrapKey(wrapped_key.data(), static_cast<uint32_t>(wrapped_key.size()), &key_);
}

int32_t CaSigner::Sign(std::span<const unsigned char> wrapped_key, uint32_t type,
                       std::span<const unsigned char> data, Bytes *out) {
  out->clear();
  if (const int32_t rc = OpenKey(wrapped_key); rc != 0) return rc;
  // The key stays open afterwards, so further calls can use the other overload without unwrapping
  // again.
  return Sign(type, data, true, out);
}

bool CaSigner::Verifies(uint32_t type, std::span<const unsigned char> data,
                        std::span<const unsigned char> signature) const {
  if (data.size() > UINT32_MAX || signature.size() > UINT32_MAX) return false;
  const verify::SignatureCheck check = verify::CheckSignature(
      *decoded_, certificate_.data(), static_cast<uint32_t>(certificate_.size()), type, nullptr, 0,
      verify::AlgorithmLines::kCRL, data.data(), static_cast<uint32_t>(data.size()), signature.data(), static_cast<uint32_t>(signature.size()));
  return check.failed == verify::SignatureStep::kNone;
}

int32_t CaSigner::Sign(uint32_t type, std::span<const unsigned char> data, bool check, Bytes *out) const {
  out->clear();
  if (AlgorithmIdentifier(type).empty()) return KRYN_E_UNSUPPORTED_ALGORITHM;
  if (data.size() > UINT32_MAX) return KRYN_E_ISSUE_TOO_LARGE;
  if (session_ == nullptr || key_ == VEXA_NO_HANDLE) return KRYN_E_NO_MATCHING_KEY;
  const uint32_t data_len = static_cast<uint32_t>(data.size());
  const VEXA_HANDLE context = session_->context();
  uint32_t capacity = 0;
  // With a null output this call only asks for the size needed.
  if (const int32_t rc = signObject(context, type, key_, data.data(), data_len, nullptr, &capacity); rc != 0)
    return rc;
  // At least one byte is allocated, because an empty vector's data() may be null and the second
  // call would then look like another size query.
  out->assign(capacity == 0 ? 1 : capacity, 0);
  uint32_t length = capacity;
  if (const int32_t rc = signObject(context, type, key_, data.data(), data_len, out->data(), &length); rc != 0) {
    out->clear();
    return rc;
  }
  // The signature may be shorter than the announced capacity: 72 reserved and 70 reported leaves
  // 70 octets.
  out->resize(length);
  if (!check) return 0;
  const verify::SignatureCheck result =
      verify::CheckSignature(*decoded_, certificate_.data(), static_cast<uint32_t>(certificate_.size()), type, nullptr,
                             0, verify::AlgorithmLines::kCRL, data.data(), data_len, out->data(), length);
  if (result.failed == verify::SignatureStep::kNone) return 0;
  out->clear();
  // A failure at the signature step means the key and certificate don't belong together; failures
  // at other steps keep their own code, unless it is 0, which would read as success.
  if (result.failed == verify::SignatureStep::kSignature || result.code == 0) return KRYN_E_ISSUE_KEY_MISMATCH;
  return result.code;
}

}  // namespace krynt::issue
