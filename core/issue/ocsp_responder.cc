/*
 * Answers OCSP requests for one CA, building the DER from the inside out. SetSource has to succeed
 * first: it opens the CA key, loads the CRL and table, and hashes the CA's name and key so that
 * CertIDs can be matched. Respond then settles times and signer, parses the request, looks up each
 * serial and signs the collected answers. Outcomes meant for the client come back as return code 0
 * with an unsigned error response in the output; a nonzero code is for the caller and leaves the
 * output empty.
 */
#include "core/issue/ocsp_responder.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/decode/cx509.h"
#include "core/issue/ocsp_request.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::issue {

namespace {

// id-pkix-ocsp-basic, 1.3.6.1.5.5.7.48.1.1.
constexpr unsigned char kBasicOid[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};
// SHA-1, 1.3.14.3.2.26: the CertID hash this responder computes.
constexpr unsigned char kSha1Oid[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr unsigned char kProbe[] = "krynt OCSP responder key check";

void AppendGeneralizedTime(Bytes *out, int64_t t) {
  unsigned char buf[kMaxTimeElement];
  std::size_t n = 0;
  EncodeTime(t, true, buf, &n);
  out->insert(out->end(), buf, buf + n);
}

// A dry run of the encoding, so that Respond can turn down a produced, this-update or next-update
// time with KRYN_E_TIME_CONVERSION before it opens a responder key or builds anything.
bool Encodable(int64_t t) {
  unsigned char buf[kMaxTimeElement];
  std::size_t n = 0;
  return EncodeTime(t, true, buf, &n);
}

// The length is tested first because the hash comes from the request and may be shorter than the
// 20 bytes memcmp reads.
bool Same(std::span<const unsigned char> a, const unsigned char (&b)[20]) {
  return a.size() == 20 && std::memcmp(a.data(), b, 20) == 0;
}

// A key open and matching the certificate: a probe signed and checked.
int32_t CheckKey(const CaSigner &signer) {
  Bytes signature;
  // sizeof counts the string's terminating zero, so one is taken off to sign the text alone.
  return signer.Sign(signer.DefaultSignature(), std::span<const unsigned char>(kProbe, sizeof kProbe - 1), true,
                     &signature);
}

// CertStatus is a CHOICE with implicit tags: good is an empty [0], unknown an empty [2], and
// revoked a constructed [1] holding the time and an optional reason. A status other than good or
// revoked is written as unknown, which is also what a default SerialStatus gives.
Bytes CertStatus(const SerialStatus &s) {
  if (s.status == KRYN_OCSP_GOOD) return {0x80, 0x00};
  if (s.status != KRYN_OCSP_REVOKED) return {0x82, 0x00};
  Bytes info;
  AppendGeneralizedTime(&info, s.revocation_time);
  // The reason is an ENUMERATED inside an explicit [0]: reason 1 becomes A0 03 0A 01 01. Without a
  // reason the field is left out.
  if (s.reason != KRYN_CRL_ENTRY_NO_REASON) {
    const unsigned char reason[] = {0x0A, 0x01, static_cast<unsigned char>(s.reason)};
    AppendElement(&info, 0xA0, reason);
  }
  return Element(0xA1, info);
}

}  // namespace

// The response holds a one-byte ENUMERATED and no responseBytes, so its length is fixed: status 6
// gives 30 03 0A 01 06.
Bytes OcspErrorResponse(uint32_t status) {
  return {0x30, 0x03, 0x0A, 0x01, static_cast<unsigned char>(status)};
}

int32_t OcspResponder::SetSource(const CaMaterial &ca, std::span<const unsigned char> crl,
                                 std::span<const KRYN_OCSPStatus> table, uint32_t *out_bad) {
  // The old state goes first, so a failure further down leaves ca_ null and Respond answers
  // KRYN_E_NOT_PRESENT until a later call succeeds. The cached responder goes too, since it was
  // checked against the previous CA.
  ca_.reset();
  responder_.reset();
  responder_wrapped_.clear();
  auto signer = std::make_unique<CaSigner>();
  // The cRLSign usage is asked of the CA certificate just when there is a CRL to verify; a source
  // made of a table alone does without it.
  const uint16_t usage = crl.empty() ? 0 : KRYN_KU_CRL_SIGN;
  if (int32_t rc = signer->Load(ca.certificate, usage, KRYN_E_ISSUE_NO_CRL_SIGN); rc != 0) return rc;
  if (int32_t rc = signer->OpenKey(ca.wrapped_key); rc != 0) return rc;
  if (int32_t rc = CheckKey(*signer); rc != 0) return rc;
  StatusSource source;
  if (!crl.empty()) {
    if (int32_t rc = source.LoadCrl(crl, *signer); rc != 0) return rc;
  }
  if (int32_t rc = source.LoadTable(table, out_bad); rc != 0) return rc;
  // These two hashes are what a request's issuerNameHash and issuerKeyHash must equal for the
  // CertID to count as this CA's.
  if (int32_t rc = Sha1(signer->subject(), name_hash_); rc != 0) return rc;
  if (int32_t rc = Sha1(signer->public_key(), key_hash_); rc != 0) return rc;
  std::memcpy(ca_signer_key_hash_, key_hash_, 20);
  // Installed last, when nothing can fail any more: a non-null ca_ tells Respond that the source
  // and hashes belong together.
  source_ = std::move(source);
  ca_ = std::move(signer);
  return 0;
}

int32_t OcspResponder::LoadResponder(const CaMaterial &responder) {
  // Both the wrapped key and the certificate must match the cached pair, so a renewed certificate
  // for the same key is loaded and checked anew. ca_ must be set by now, as the checks below use
  // it; Respond sees to that.
  if (responder_ != nullptr && std::ranges::equal(responder_wrapped_, responder.wrapped_key) &&
      std::ranges::equal(responder_->certificate(), responder.certificate))
    return 0;
  responder_.reset();
  responder_wrapped_.clear();
  auto signer = std::make_unique<CaSigner>();
  if (int32_t rc = signer->Load(responder.certificate, KRYN_KU_DIGITAL_SIGNATURE, KRYN_E_OCSP_NOT_RESPONDER); rc != 0)
    return rc;
  // Issued by the CA, for OCSP signing.
  const CX509 &x = signer->decoded();
  bool ocsp_signing = false;
  for (uint32_t i = 0; i < x.GetNumberOfExtendedKeyUsages(); ++i) {
    uint32_t usage = 0;
    if (x.GetExtendedKeyUsage(i, &usage, nullptr) == 0 && (usage & KRYN_EKU_OCSP_SIGNING) != 0) ocsp_signing = true;
  }
  // The issuer name is compared byte for byte with the CA's subject, and the signature is then
  // verified with the CA's key. The responder's private key is opened after its certificate has
  // passed.
  const std::span<const unsigned char> issuer(x.GetASN1IssuerName(), x.GetASN1IssuerNameLen());
  if (!ocsp_signing || !std::ranges::equal(issuer, ca_->subject()) ||
      !ca_->Verifies(x.GetSignatureAlgorithmType(), {x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen()},
                     {x.GetSignature(), x.GetSignatureLen()}))
    return KRYN_E_OCSP_NOT_RESPONDER;
  if (int32_t rc = signer->OpenKey(responder.wrapped_key); rc != 0) return rc;
  if (int32_t rc = CheckKey(*signer); rc != 0) return rc;
  if (int32_t rc = Sha1(signer->public_key(), responder_key_hash_); rc != 0) return rc;
  responder_wrapped_.assign(responder.wrapped_key.begin(), responder.wrapped_key.end());
  responder_ = std::move(signer);
  return 0;
}

int32_t OcspResponder::Respond(const CaMaterial *responder, const KRYN_OCSPRespondOptions &o,
                               std::span<const unsigned char> request, Bytes *out, uint32_t *out_status) {
  out->clear();
  if (ca_ == nullptr) return KRYN_E_NOT_PRESENT;
  if (o.reserved != 0 || (o.flags & ~(KRYN_OCSP_RESPOND_BY_KEY | KRYN_OCSP_RESPOND_INCLUDE_SIGNER)) != 0)
    return KRYN_E_BAD_PARAMETER;
  // A zero option means a default: producedAt falls back to the clock, thisUpdate to producedAt,
  // and nextUpdate to the CRL's. If that is zero as well, nextUpdate is left out of the answer.
  const int64_t produced = o.producedAt != 0 ? o.producedAt : static_cast<int64_t>(std::time(nullptr));
  const int64_t this_update = o.thisUpdate != 0 ? o.thisUpdate : produced;
  // A CRL past its nextUpdate no longer says what is revoked: the client is
  // told to ask again rather than given statuses that may be stale.
  const int64_t crl_next = source_.crl_next_update();
  // The comparison uses producedAt, which the caller may have set, and the limit itself still
  // counts as current: with nextUpdate 1000, 1000 is answered and 1001 gets try-later.
  if (crl_next != 0 && produced > crl_next) {
    *out = OcspErrorResponse(KRYN_OCSP_TRY_LATER);
    *out_status = KRYN_OCSP_TRY_LATER;
    return 0;
  }
  const int64_t next_update = o.nextUpdate != 0 ? o.nextUpdate : crl_next;
  if (!Encodable(produced) || !Encodable(this_update) || (next_update != 0 && !Encodable(next_update)))
    return KRYN_E_TIME_CONVERSION;
  if (next_update != 0 && next_update < this_update) return KRYN_E_ISSUE_UPDATE_ORDER;
  // A named scheme without an identifier is refused here, before a responder is loaded; the later
  // check also covers the signer's default scheme.
  if (o.signatureAlgorithm != 0 && CaSigner::AlgorithmIdentifier(o.signatureAlgorithm).empty())
    return KRYN_E_UNSUPPORTED_ALGORITHM;
  // The signer and its key hash must change together, or a by-key responder ID would name a
  // different key from the one that signs.
  const CaSigner *signer = ca_.get();
  const unsigned char *signer_key_hash = ca_signer_key_hash_;
  if (responder != nullptr) {
    if (int32_t rc = LoadResponder(*responder); rc != 0) return rc;
    signer = responder_.get();
    signer_key_hash = responder_key_hash_;
  }
  // No scheme named: the signing key's own.
  const uint32_t type = o.signatureAlgorithm != 0 ? o.signatureAlgorithm : signer->DefaultSignature();
  const std::span<const unsigned char> algorithm = CaSigner::AlgorithmIdentifier(type);
  if (algorithm.empty()) return KRYN_E_UNSUPPORTED_ALGORITHM;

  const uint32_t max_size = o.maxRequestSize != 0 ? o.maxRequestSize : KRYN_OCSP_DEFAULT_MAX_REQUEST_SIZE;
  const uint32_t max_ids = o.maxRequests != 0 ? o.maxRequests : KRYN_OCSP_DEFAULT_MAX_REQUESTS;
  OcspRequest parsed;
  if (request.size() > max_size || !ParseOcspRequest(request, max_ids, &parsed)) {
    *out = OcspErrorResponse(KRYN_OCSP_MALFORMED_REQUEST);
    *out_status = KRYN_OCSP_MALFORMED_REQUEST;
    return 0;
  }

  Bytes responses;
  bool any_ours = false;
  for (const CertId &id : parsed.cert_ids) {
    // A CertID made with another hash, or for another issuer, cannot match and stays unknown; its
    // serial is not looked up, as a serial has meaning just under its own issuer.
    const bool ours = std::ranges::equal(id.hash_algorithm, std::span<const unsigned char>(kSha1Oid)) &&
                      Same(id.name_hash, name_hash_) && Same(id.key_hash, key_hash_);
    any_ours = any_ours || ours;
    const SerialStatus status = ours ? source_.Find(id.serial) : SerialStatus{};
    // The CertID is echoed exactly as received, so the client can match the answer to its
    // question.
    Bytes single(id.element.begin(), id.element.end());
    const Bytes cert_status = CertStatus(status);
    single.insert(single.end(), cert_status.begin(), cert_status.end());
    AppendGeneralizedTime(&single, this_update);
    if (next_update != 0) {
      Bytes next;
      AppendGeneralizedTime(&next, next_update);
      AppendElement(&single, 0xA0, next);
    }
    AppendElement(&responses, 0x30, single);
  }
  // One matching CertID is enough for a signed answer, in which the foreign ones read unknown.
  // With none, the client gets an unsigned unauthorized response.
  if (!any_ours) {
    *out = OcspErrorResponse(KRYN_OCSP_UNAUTHORIZED);
    *out_status = KRYN_OCSP_UNAUTHORIZED;
    return 0;
  }

  Bytes data;
  if ((o.flags & KRYN_OCSP_RESPOND_BY_KEY) != 0) {
    AppendElement(&data, 0xA2, Element(0x04, std::span<const unsigned char>(signer_key_hash, 20)));
  } else {
    AppendElement(&data, 0xA1, signer->subject());
  }
  AppendGeneralizedTime(&data, produced);
  AppendElement(&data, 0x30, responses);
  // The nonce is already a complete Extension, so it needs just the Extensions SEQUENCE and the
  // explicit [1] around it. Being part of the signed data, it ties the answer to this request.
  if (!parsed.nonce.empty()) AppendElement(&data, 0xA1, Element(0x30, parsed.nonce));
  const Bytes tbs = Element(0x30, data);

  Bytes signature;
  // The signature covers the whole ResponseData element, header included, and the same bytes are
  // copied into the response below.
  if (int32_t rc = signer->Sign(type, tbs, false, &signature); rc != 0) return rc;
  Bytes basic = tbs;
  basic.insert(basic.end(), algorithm.begin(), algorithm.end());
  // A BIT STRING starts with its count of unused bits, zero here because a signature is whole
  // bytes.
  Bytes bits(1, 0);
  bits.insert(bits.end(), signature.begin(), signature.end());
  AppendElement(&basic, 0x03, bits);
  if ((o.flags & KRYN_OCSP_RESPOND_INCLUDE_SIGNER) != 0)
    AppendElement(&basic, 0xA0, Element(0x30, signer->certificate()));
  basic = Element(0x30, basic);

  Bytes response_bytes = Element(0x06, kBasicOid);
  AppendElement(&response_bytes, 0x04, basic);
  Bytes response = {0x0A, 0x01, 0x00};
  AppendElement(&response, 0xA0, Element(0x30, response_bytes));
  *out = Element(0x30, response);
  *out_status = KRYN_OCSP_SUCCESSFUL;
  return 0;
}

}  // namespace krynt::issue
