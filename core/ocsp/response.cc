/*
 * Checks a DER OCSP response and writes its answers into the status records of the chain's nodes.
 * HandleOCSPResponce creates a ResponseHandler, whose Run decodes the envelope, finds the
 * certificate that signed it, builds and verifies that signer's chain, and only then applies the
 * answers. The stages share state in the handler: slots pointing into the caller's response
 * buffer, the response's certificates and the responder's chain. The status records must already
 * hold the CertID hashes and nonce of the request, because answers are matched against them. A
 * failure before the last stage leaves the records untouched.
 */
#include "core/ocsp/response.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "asn1/dasn1.h"
#include "core/decode/cx509.h"
#include "core/fetch/revocation_limits.h"
#include "core/frame/trace.h"
#include "core/names/names.h"
#include "core/text/unicode.h"
#include "core/status/internal_data.h"
#include "core/status/ocsp_status.h"
#include "krynt_errors.h"
#include "provider/signing.h"
#include "provider/vexa_oids.h"
#include "provider/vxs.h"

namespace krynt::ocsp {

namespace {

// In the tables below a row gives the slot index, the expected identifier octet and whether the
// field must be there; the last row names the enclosing element. A tag of 0x00 takes the element
// found and its slot keeps identifier and length. With a concrete tag the slot holds the contents
// only, so the slot of an EXPLICIT [0] begins at the inner element. The readers further down
// depend on this difference.
constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;

constexpr DASN1_fieldSpec kOCSPResponseField[] = {{0, 0x0A, R}, {1, 0xA0, O}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kResponseBytesField[] = {{0, 0x00, R}, {1, 0x04, R}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kBasicOCSPResponseField[] = {
    {0, 0x00, R}, {1, 0x00, R}, {2, 0x03, R}, {3, 0xA0, O}, {0, 0x30, E}};
// The slots are version, responderID, producedAt, responses and responseExtensions. responderID is
// a CHOICE of [1] and [2], so it is taken whole and ReadResponderID tells the two apart.
// producedAt has to be present for the decode to succeed, but its value is not used afterwards.
constexpr DASN1_fieldSpec kResponseDataField[] = {
    {0, 0xA0, O}, {1, 0x00, R}, {2, 0x18, R}, {3, 0x30, R}, {4, 0xA1, O}, {0, 0x30, E}};
// The slots are certID, certStatus, thisUpdate, nextUpdate and singleExtensions. certStatus is
// taken whole because its identifier octet is the answer itself, and thisUpdate because
// ReadGeneralizedTime expects the two header octets.
constexpr DASN1_fieldSpec kSingleResponseField[] = {
    {0, 0x00, R}, {1, 0x00, R}, {2, 0x00, R}, {3, 0xA0, O}, {4, 0xA1, O}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kCertIDField[] = {{0, 0x00, R}, {1, 0x04, R}, {2, 0x04, R}, {3, 0x02, R}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kRevokedInfoField[] = {{0, 0x00, R}, {1, 0xA0, O}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kAlgorithmField[] = {{0, 0x00, R}, {1, 0x00, O}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kExtensionField[] = {{0, 0x00, R}, {1, 0x01, O}, {2, 0x04, R}, {0, 0x30, E}};

// id-pkix-ocsp-basic and id-pkix-ocsp-nonce, as OBJECT IDENTIFIER elements.
constexpr unsigned char kBasicType[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};
constexpr unsigned char kNonceOID[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02};

// One element of a run of elements (a SEQUENCE's contents), advanced with Next.
class ElementReader {
 public:
  // Null data counts as an empty run whatever len says, so Empty() ends the caller's loop before
  // the pointer is used.
  ElementReader(const unsigned char *data, std::size_t len) : p_(data), left_(data == nullptr ? 0 : len) {}
  bool Empty() const { return left_ == 0; }
  // The next whole element, or false when the rest is malformed.
  bool Next(const unsigned char **out, std::size_t *out_len) {
    // The length covers the whole element, header included: for 30 03 02 01 05 it is 5. Zero is
    // taken as malformed, and because a successful step moves by at least one octet, a loop over
    // Empty() and Next() comes to an end.
    const std::size_t n = DASN1_lengthBER(p_, left_);
    if (n == 0) return false;
    *out = p_;
    *out_len = n;
    p_ += n;
    left_ -= n;
    return true;
  }

 private:
  const unsigned char *p_;
  std::size_t left_;
};

bool IsDigits(const unsigned char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

// Expects digits already checked by IsDigits and does not look for overflow; the longest run
// passed in is the four-digit year.
int Number(const unsigned char *p, std::size_t n) {
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// A GeneralizedTime element of exactly YYYYMMDDHHMMSSZ with a real calendar
// date, as seconds since 1970 (and calendar fields).
bool ReadGeneralizedTime(const unsigned char *element, std::size_t len, int64_t *out_seconds,
                         struct tm *out_date = nullptr) {
  // The 17 octets are two of header and 15 characters, so the "Z" sits at index 16 and the 14
  // digits at 2 to 15. Fractions of a second, offsets and a missing "Z" are refused. The length
  // test comes first because the later ones index the element.
  if (len != 17 || element[0] != 0x18 || element[1] != 15 || element[16] != 'Z' || !IsDigits(element + 2, 14)) {
    return false;
  }
  const unsigned char *d = element + 2;
  const int year = Number(d, 4), month = Number(d + 4, 2), day = Number(d + 6, 2);
  const int hour = Number(d + 8, 2), minute = Number(d + 10, 2), second = Number(d + 12, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be known to be in range before it indexes kDays below. A leap second written
  // as 60 is refused.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  // 2000 is a leap year through the 400 rule and 1900 is not. For 20230229 the limit is 28 + 0, so
  // the date is refused, while 20240229 passes with 28 + 1.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  struct tm t = {};
  // struct tm counts years from 1900 and months from 0, so February 2024 is stored as 124 and 1.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  UTCTMtoUTCTime64(&t, out_seconds);
  if (out_date != nullptr) *out_date = t;
  return true;
}

// A certificate node of the responder's side, owning its bytes and decoder.
struct OwnedNode {
  // chain.cert points into this buffer, so it must not be resized or reassigned once MakeNode has
  // set the pointer.
  std::vector<unsigned char> der;
  KRYN_CertChain chain{};
  // The working data hangs off chain and is released here. A copied node would release it twice,
  // which is why nodes are passed around by unique_ptr.
  ~OwnedNode() { free_InternalData(&chain); }
  CX509 &x509() const { return *chain.internal->x509; }
};

// Decodes `der` into a new node, its extensions walked so that the extended
// key usages are known.
int32_t MakeNode(const unsigned char *der, std::size_t len, std::unique_ptr<OwnedNode> *out) {
  // The node owns each piece as soon as it is attached, so an early return or an exception from a
  // later allocation releases what was built so far. The caller's pointer is set only on success.
  auto node = std::make_unique<OwnedNode>();
  node->der.assign(der, der + len);
  node->chain.cert = node->der.data();
  node->chain.certLen = static_cast<uint32_t>(len);
  node->chain.internal = new InternalData;
  node->chain.internal->x509 = new CX509;
  if (const int32_t rc = node->x509().Decode(node->der.data(), node->der.size()); rc != 0) return rc;
  CX509 &x = node->x509();
  for (auto t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != CX509::kExtNone;
       t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr)) {
  }
  *out = std::move(node);
  return 0;
}

// Relies on the extension walk done by MakeNode. A certificate without extended key usages gives a
// count of 0 and so false; a usage that cannot be read is passed over.
bool HasOCSPSigning(const CX509 &x) {
  const uint32_t n = x.GetNumberOfExtendedKeyUsages();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t usage = 0;
    if (x.GetExtendedKeyUsage(i, &usage, nullptr) == 0 && (usage & KRYN_EKU_OCSP_SIGNING) != 0) return true;
  }
  return false;
}

bool SameBytes(const KRYN_CertChain &a, const KRYN_CertChain &b) {
  return a.certLen == b.certLen && std::memcmp(a.cert, b.cert, a.certLen) == 0;
}

// Who the response says signed it.
struct Responder {
  // An empty name means the responder is identified by key hash, because Matches looks at name[0]
  // to choose the method.
  unicode name[KRYN_DN_TEXT_UNITS] = {};
  // Points into the response buffer and is not owned here.
  const unsigned char *keyHash = nullptr;
  std::size_t keyHashLen = 0;

  // 1 when `x` is the responder, 0 when not, or a provider error.
  int32_t Matches(const CX509 &x, bool *by_name) const {
    *by_name = name[0] != 0;
    // Once the response gave a name, the key hash is not consulted. Both sides are compared as
    // decoded typed-name text, not as DER.
    if (name[0] != 0) return SEC_uniicmp(name, x.GetSubjectName()) == 0 ? 1 : 0;
    // With neither a name nor a hash, as after an empty responder Name, no certificate matches.
    if (keyHashLen == 0) return 0;
    VEXA_HANDLE context = VEXA_NO_HANDLE;
    if (const int32_t rc = VXS_CreateContext(0, &context); rc != 0) return rc;
    unsigned char digest[ocspStatusStruct::kHashLength];
    uint32_t digest_len = sizeof digest;
    // The digest is taken over the same public key bytes that the request builder hashes for
    // issuerKeyHash, here those of the candidate itself.
    const int32_t rc = sha1_hash_message(context, VEXA_OID_SHA1, x.GetSubjectPublicKeyLen(), x.GetSubjectPublicKey(),
                                         &digest_len, digest);
    VXS_DestroyContext(context);
    if (rc != 0) return rc;
    // The lengths are compared first, so memcmp never reads past the digest when the response
    // carries a longer hash.
    return digest_len == keyHashLen && std::memcmp(digest, keyHash, keyHashLen) == 0 ? 1 : 0;
  }
};

// The signature over tbsResponseData, checked with the certificate of `signer`.
struct SignedPart {
  const unsigned char *tbs = nullptr;
  uint32_t tbsLen = 0;
  const unsigned char *algorithmOID = nullptr;
  const unsigned char *signature = nullptr;
  uint32_t signatureLen = 0;
  // The whole signatureAlgorithm, so that PSS is checked with its parameters.
  const unsigned char *algorithm = nullptr;
  std::size_t algorithmLen = 0;

  // Returns 0 when the signature verifies with the signer's key, otherwise the error. The tbs
  // range is the complete ResponseData element, header included, since those are the octets that
  // were signed.
  int32_t CheckWith(const KRYN_CertChain &signer) const {
    return checkSignatureWithAlgorithm(signer.cert, signer.certLen, algorithm, algorithmLen, tbs, tbsLen, signature,
                                       signatureLen);
  }
};

// True when `child` was issued by `issuer`: names chain, and the issuer's key
// checks the child's signature.
bool IssuedBy(const CX509 &child, const KRYN_CertChain &issuer_node) {
  // The caller must have made sure that issuer_node carries a decoded certificate, as FindSigner
  // does just before the call.
  const CX509 &issuer = *issuer_node.internal->x509;
  if (SEC_uniicmp(child.GetIssuerName(), issuer.GetSubjectName()) != 0) return false;
  DASN1_entryBlock alg[2] = {};
  // This only tests that the AlgorithmIdentifier is well formed; the slots are not used. The
  // complete element goes to the signature check so that its parameters count too.
  if (DASN1_decodePtrLen(child.GetSignatureAlgorithmElement(), child.GetSignatureAlgorithmElementLen(), alg,
                         kAlgorithmField) != 0) {
    return false;
  }
  return checkSignatureWithAlgorithm(issuer_node.cert, issuer_node.certLen, child.GetSignatureAlgorithmElement(),
                                     child.GetSignatureAlgorithmElementLen(), child.GetUnsignedCertificate(), child.GetUnsignedCertificateLen(),
                                       child.GetSignature(), child.GetSignatureLen()) == 0;
}

// The nonce echoed in responseExtensions, if any; false when they are malformed.
bool EchoedNonce(const DASN1_entryBlock &extensions, const unsigned char **out, std::size_t *out_len) {
  *out = nullptr;
  *out_len = 0;
  // Missing extensions are not an error: *out stays null, and ApplyOne then has no nonce to
  // compare.
  if (extensions.length == 0) return true;
  DASN1_entryBlock seq{};
  if (DASN1_decodeBERPtrLen(extensions.data, extensions.length, &seq) != 0 || extensions.data[0] != 0x30) {
    return false;
  }
  ElementReader reader(seq.data, seq.length);
  while (!reader.Empty()) {
    const unsigned char *ext = nullptr;
    std::size_t ext_len = 0;
    if (!reader.Next(&ext, &ext_len)) return false;
    DASN1_entryBlock slots[3] = {};
    if (DASN1_decodePtrLen(ext, ext_len, slots, kExtensionField) != 0) return false;
    // Other extensions are passed over, and the first nonce extension found is the one used.
    if (slots[0].length != sizeof kNonceOID || std::memcmp(slots[0].data, kNonceOID, sizeof kNonceOID) != 0) {
      continue;
    }
    // The value is an OCTET STRING holding the nonce; a responder that
    // writes the bare octets is read as well.
    DASN1_entryBlock inner{};
    // Slot 2 already lacks the outer OCTET STRING header. For a 16-octet nonce it usually holds 04
    // 10 and the 16 octets, 18 in all, and the inner 16 are returned. The inner length must cover
    // the slot exactly; otherwise the slot's octets are taken as the nonce.
    if (slots[2].length >= 2 && slots[2].data[0] == 0x04 &&
        DASN1_decodeBERPtrLen(slots[2].data, slots[2].length, &inner) == 0 &&
        DASN1_lengthBER(slots[2].data, slots[2].length) == slots[2].length) {
      *out = inner.data;
      *out_len = inner.length;
    } else {
      *out = slots[2].data;
      *out_len = slots[2].length;
    }
    return true;
  }
  return true;
}

// Reads every singleExtensions Extension, as a well-formed answer must carry them.
int32_t CheckSingleExtensions(const DASN1_entryBlock &extensions) {
  // The caller passes a non-empty slot, which starts at the Extensions SEQUENCE because its [1]
  // tag is already stripped.
  DASN1_entryBlock seq{};
  if (DASN1_decodeBERPtrLen(extensions.data, extensions.length, &seq) != 0 || extensions.data[0] != 0x30) {
    KTRACE("HandleOCSPResponse: Cannot decode the singleResponse.singleExtensions.data.\n");
    return KRYN_E_DECODE;
  }
  ElementReader reader(seq.data, seq.length);
  while (!reader.Empty()) {
    const unsigned char *ext = nullptr;
    std::size_t ext_len = 0;
    DASN1_entryBlock slots[3] = {};
    if (!reader.Next(&ext, &ext_len) || DASN1_decodePtrLen(ext, ext_len, slots, kExtensionField) != 0) {
      KTRACE("HandleOCSPResponse: Cannot decode the singleExtensions.\n");
      return KRYN_E_DECODE;
    }
    unicode oid[krynt::decode::kOIDTextUnits];
    // The text is thrown away; the conversion serves as the test that extnID is a readable
    // identifier.
    if (const int32_t rc = DASN1_decode_OID_Unicode(slots[0].data, oid, sizeof oid); rc != 0) {
      KTRACE("HandleOCSPResponse: Error %d from DASN1_decode_OID_Unicode.\n", rc);
      return KRYN_E_DECODE;
    }
  }
  return 0;
}

class ResponseHandler {
 public:
  ResponseHandler(ResponderChainVerifier *verifier, KRYN_CertChain *node, KRYN_CertChain *ocsp_certs,
                  uint32_t cache_context, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, uint32_t flags, int64_t at)
      : verifier_(verifier), node_(node), local_(ocsp_certs), cacheContext_(cache_context), options_(options),
        flags_(flags), at_(at) {
    // The CA of the certificate asked about: its issuer, or itself at the end of the chain.
    ca_ = node->next != nullptr ? node->next : node;
  }

  // Runs the stages in their required order and returns 0 or the first error. The handler is made
  // for one response: FindSigner moves certificates out of responseCerts_ and chain_ is never
  // reset.
  int32_t Run(const unsigned char *response, uint32_t response_len);

 private:
  int32_t DecodeEnvelope(const unsigned char *response, uint32_t response_len);
  int32_t ReadResponderID(const DASN1_entryBlock &element);
  int32_t DecodeResponseCerts(const DASN1_entryBlock &certs);
  int32_t FindSigner();
  int32_t BuildChain();
  int32_t CheckRootTrusted();
  int32_t VerifyChain();
  int32_t ApplyAnswers();
  // Judges one SingleResponse; writes its answer into the matching node's
  // status record only with `write` (a first pass judges every answer).
  int32_t ApplyOne(const unsigned char *single, std::size_t len, const unsigned char *nonce, std::size_t nonce_len,
                   int64_t now, bool write);
  void AppendCopy(const KRYN_CertChain &from, int32_t *rc);
  // chain_ must not be empty here; FindSigner adds the signer before BuildChain asks.
  const CX509 &Last() const { return chain_.back()->x509(); }
  // A certificate counts as a root when its issuer and subject names are equal. No signature is
  // checked at this point; the finished chain goes to verifier_ later.
  bool Rooted() const { return SEC_uniicmp(Last().GetIssuerName(), Last().GetSubjectName()) == 0; }

  ResponderChainVerifier *verifier_;
  KRYN_CertChain *node_;
  KRYN_CertChain *local_;
  KRYN_CertChain *ca_;
  uint32_t cacheContext_;
  const KRYNT_ENHANCED_VERIFY_OPTIONS *options_;
  uint32_t flags_;
  int64_t at_;  // the validation time, 0 for now

  // Filled by DecodeEnvelope in the slot order of kResponseDataField and read again by
  // ApplyAnswers, so the response buffer must outlive Run.
  DASN1_entryBlock responseData_[5] = {};
  SignedPart signed_;
  Responder responder_;
  std::vector<std::unique_ptr<OwnedNode>> responseCerts_;
  // The responder's chain, signer first; its nodes are linked through `next`.
  std::vector<std::unique_ptr<OwnedNode>> chain_;
  // At most one of these two flags is set. Both false after FindSigner means a locally configured
  // responder, the one case in which BuildChain has to search for issuers.
  bool signerIsCA_ = false;
  bool signerDelegated_ = false;
};

int32_t ResponseHandler::DecodeEnvelope(const unsigned char *response, uint32_t response_len) {
  // Peels the layers from the outside in: OCSPResponse, responseBytes, BasicOCSPResponse,
  // ResponseData. Nothing read here has been authenticated yet; FindSigner checks the signature
  // over the ResponseData afterwards.
  DASN1_entryBlock top[2] = {};
  if (response == nullptr || DASN1_decodePtrLen(response, response_len, top, kOCSPResponseField) != 0 ||
      top[0].length != 1) {
    return KRYN_E_DECODE;
  }
  // A status other than successful is handed to the caller as its own number, for example 6 for
  // unauthorized. This comes before the look at responseBytes, which such a response does not
  // carry.
  if (top[0].data[0] != 0) {
    KTRACE("OCSPResponse failed! Error %d.\n", top[0].data[0]);
    return top[0].data[0];
  }
  KTRACE("OCSPResponse was successful.\n");
  DASN1_entryBlock bytes[2] = {};
  if (top[1].length == 0 || DASN1_decodePtrLen(top[1].data, top[1].length, bytes, kResponseBytesField) != 0) {
    KTRACE("HandleOCSPResponse: Cannot decode the responseBytes.\n");
    return KRYN_E_DECODE;
  }
  if (bytes[0].length != sizeof kBasicType) {
    KTRACE("HandleOCSPResponse: The responce Type is not basic (length is wrong).\n");
    return KRYN_E_NOT_SUPPORTED;
  }
  if (std::memcmp(bytes[0].data, kBasicType, sizeof kBasicType) != 0) {
    KTRACE("HandleOCSPResponse: The responce Type is not basic.\n");
    return KRYN_E_NOT_SUPPORTED;
  }
  DASN1_entryBlock basic[4] = {};
  // A BIT STRING's slot starts after its unused-bits octet, so data[-1] is that octet. It must be
  // 0, as a signature is a whole number of octets. The length test runs first so that the slot is
  // known to have contents before the octet in front is read.
  if (DASN1_decodePtrLen(bytes[1].data, bytes[1].length, basic, kBasicOCSPResponseField) != 0 ||
      basic[2].length < 1 || basic[2].data[-1] != 0x00) {
    KTRACE("HandleOCSPResponse: Cannot decode the basicOCSPResponse.\n");
    return KRYN_E_DECODE;
  }
  if (DASN1_decodePtrLen(basic[0].data, basic[0].length, responseData_, kResponseDataField) != 0) {
    KTRACE("HandleOCSPResponse: Cannot decode the responseData.\n");
    return KRYN_E_DECODE;
  }
  DASN1_entryBlock alg[2] = {};
  if (DASN1_decodePtrLen(basic[1].data, basic[1].length, alg, kAlgorithmField) != 0) {
    KTRACE("HandleOCSPResponse: Cannot decode the basicOCSPResponse.\n");
    return KRYN_E_DECODE;
  }
  // basic[0] and basic[1] are whole elements with their headers, as the signature check needs
  // them, while basic[2] is the bare signature value.
  signed_ = {basic[0].data, basic[0].length, alg[0].data, basic[2].data, basic[2].length, basic[1].data,
             basic[1].length};
  if (const int32_t rc = ReadResponderID(responseData_[1]); rc != 0) return rc;
  return DecodeResponseCerts(basic[3]);
}

int32_t ResponseHandler::ReadResponderID(const DASN1_entryBlock &element) {
  DASN1_entryBlock inner{};
  if (element.length < 2 || DASN1_decodeBERPtrLen(element.data, element.length, &inner) != 0) {
    KTRACE("HandleOCSPResponse: Cannot decode the responderID.\n");
    return KRYN_E_DECODE;
  }
  if (element.data[0] == 0xA1) {
    KTRACE("HandleOCSPResponse: responderID = Name.\n");
    // The Name has to fill the [1] wrapper exactly; octets left over behind it are refused.
    if (DASN1_lengthBER(inner.data, inner.length) != inner.length) return KRYN_E_DECODE;
    const int32_t rc = PKI_DecodeCertNames(inner.data, inner.length, responder_.name, KRYN_DN_TEXT_UNITS, nullptr);
    if (rc != 0) {
      KTRACE("HandleOCSPResponse: Error %d from PKI_DecodeCertNames.\n", rc);
      return rc;
    }
    return 0;
  }
  if (element.data[0] == 0xA2) {
    KTRACE("HandleOCSPResponse: responderID = KeyHash.\n");
    DASN1_entryBlock hash{};
    // The [2] wrapper is explicit, so an OCTET STRING must follow inside it and fill it. For a
    // SHA-1 hash the inner element is 04 14 and 20 octets.
    if (inner.length < 2 || inner.data[0] != 0x04 || DASN1_decodeBERPtrLen(inner.data, inner.length, &hash) != 0 ||
        DASN1_lengthBER(inner.data, inner.length) != inner.length) {
      KTRACE("HandleOCSPResponse: Cannot decode the ocspKeyHash.\n");
      return KRYN_E_DECODE;
    }
    responder_.keyHash = hash.data;
    responder_.keyHashLen = hash.length;
    return 0;
  }
  KTRACE("HandleOCSPResponse: Cannot decode the responderID.\n");
  return KRYN_E_DECODE;
}

int32_t ResponseHandler::DecodeResponseCerts(const DASN1_entryBlock &certs) {
  // The certs field is optional. Without it the signer can still be a local responder or the CA.
  if (certs.length == 0) return 0;
  KTRACE("HandleOCSPResponse: Decoding the OCSP responder Certs.\n");
  DASN1_entryBlock seq{};
  if (certs.data[0] != 0x30 || DASN1_decodeBERPtrLen(certs.data, certs.length, &seq) != 0 ||
      DASN1_lengthBER(certs.data, certs.length) != certs.length) {
    KTRACE("HandleOCSPResponse: Cannot decode the certs.\n");
    return KRYN_E_DECODE;
  }
  ElementReader reader(seq.data, seq.length);
  for (int number = 1; !reader.Empty(); ++number) {
    const unsigned char *der = nullptr;
    std::size_t len = 0;
    if (!reader.Next(&der, &len)) {
      KTRACE("HandleOCSPResponse: Cannot decode the certs.\n");
      return KRYN_E_DECODE;
    }
    std::unique_ptr<OwnedNode> node;
    // One certificate that does not decode refuses the whole response, even if it is not the
    // signer's.
    if (const int32_t rc = MakeNode(der, len, &node); rc != 0) return rc;
    KTRACE("  OCSP Response Certificate #%d \n", number);
    KTRACE_U("    Subject DN %s \n", node->x509().GetSubjectName());
    KTRACE_U("    Issuer DN %s \n", node->x509().GetIssuerName());
    responseCerts_.push_back(std::move(node));
  }
  return 0;
}

// Adds a freshly decoded copy instead of the caller's node, because VerifyChain rewrites the next
// and subjectNode links of the chain's nodes. On failure *rc is set and chain_ stays as it was.
void ResponseHandler::AppendCopy(const KRYN_CertChain &from, int32_t *rc) {
  std::unique_ptr<OwnedNode> copy;
  *rc = MakeNode(from.cert, from.certLen, &copy);
  if (*rc == 0) chain_.push_back(std::move(copy));
}

int32_t ResponseHandler::FindSigner() {
  // Only used to choose the trace text.
  bool by_name = false;
  // a. A delegated responder from the response: named, signature good,
  // OCSPSigning, and issued by the CA of the certificate asked about.
  for (std::size_t i = 0; i < responseCerts_.size(); ++i) {
    OwnedNode &cand = *responseCerts_[i];
    const int32_t m = responder_.Matches(cand.x509(), &by_name);
    if (m < 0) return m;
    if (m == 0) continue;
    KTRACE(by_name ? "Found initial response certificate from the OCSP Response Certs List -- name method\n"
                   : "Found initial response certificate from the OCSP Response Certs List -- Hash method\n");
    KTRACE_U("    Subject DN %s \n", cand.x509().GetSubjectName());
    // A failed check moves on to the next candidate instead of ending the search, since several
    // certificates can carry the same name, for example after a key renewal.
    if (const int32_t rc = signed_.CheckWith(cand.chain); rc != 0) {
      KTRACE("Signature on response failed %d.\n", rc);
      continue;
    }
    if (!HasOCSPSigning(cand.x509())) {
      KTRACE("ERROR: the responder certificate does not carry OCSPSigning.\n");
      continue;
    }
    // OCSPSigning alone is not enough: the CA must have issued this certificate itself, otherwise
    // a responder of some other CA could answer for its certificates.
    if (ca_->internal == nullptr || ca_->internal->x509 == nullptr || !IssuedBy(cand.x509(), *ca_)) {
      KTRACE("ERROR: the responder certificate was not issued by the certificate's CA.\n");
      continue;
    }
    KTRACE("Signature on response validated.\n");
    // The certificate moves into chain_ and the emptied pointer is erased from the list, so later
    // loops do not meet a null entry.
    chain_.push_back(std::move(responseCerts_[i]));
    responseCerts_.erase(responseCerts_.begin() + static_cast<std::ptrdiff_t>(i));
    signerDelegated_ = true;
    return 0;
  }
  // b. A locally configured responder certificate.
  for (KRYN_CertChain *local = local_; local != nullptr; local = local->next) {
    // Entries that were never decoded are passed over. The others are decoded again into an own
    // node, which leaves the caller's list unchanged and has its extensions walked for the usage
    // test.
    if (local->internal == nullptr || local->internal->x509 == nullptr) continue;
    std::unique_ptr<OwnedNode> cand;
    if (const int32_t rc = MakeNode(local->cert, local->certLen, &cand); rc != 0) return rc;
    const int32_t m = responder_.Matches(cand->x509(), &by_name);
    if (m < 0) return m;
    if (m == 0) continue;
    KTRACE(by_name ? "Found initial response certificate from the Local OCSP Certs List -- name method\n"
                   : "Found initial response certificate from the Local OCSP Certs List -- Hash method\n");
    KTRACE_U("    Subject DN %s \n", cand->x509().GetSubjectName());
    if (const int32_t rc = signed_.CheckWith(cand->chain); rc != 0) {
      KTRACE("Signature on response failed %d.\n", rc);
      continue;
    }
    // A local responder needs the usage too, but not issuance by the CA. Its trust is settled by
    // BuildChain, CheckRootTrusted and VerifyChain.
    if (!HasOCSPSigning(cand->x509())) {
      KTRACE("ERROR: the responder certificate does not carry OCSPSigning.\n");
      continue;
    }
    KTRACE("Signature on response validated.\n");
    chain_.push_back(std::move(cand));
    return 0;
  }
  // c. The CA itself.
  if (ca_->internal != nullptr && ca_->internal->x509 != nullptr) {
    // The CA may sign answers about its own certificates directly, so OCSPSigning is not asked of
    // it.
    const int32_t m = responder_.Matches(*ca_->internal->x509, &by_name);
    if (m < 0) return m;
    if (m == 1) {
      KTRACE(by_name ? "Initial response certificate is the CA cert -- name method\n"
                     : "Initial response certificate is the CA cert -- Hash method\n");
      if (const int32_t rc = signed_.CheckWith(*ca_); rc != 0) {
        KTRACE("Signature on response failed %d.\n", rc);
      } else {
        KTRACE("Signature on response validated.\n");
        signerIsCA_ = true;
        // The responder's chain is the verified chain from the CA on.
        for (KRYN_CertChain *n = ca_; n != nullptr; n = n->next) {
          int32_t rc2 = 0;
          AppendCopy(*n, &rc2);
          if (rc2 != 0) return rc2;
        }
        return 0;
      }
    }
  }
  // Reached when no candidate matched or each match failed one of its checks.
  return KRYN_E_CERT_INVALID;
}

int32_t ResponseHandler::BuildChain() {
  // FindSigner has already copied the complete chain from the CA on.
  if (signerIsCA_) return 0;
  if (signerDelegated_) {
    // Issued by the CA (checked with its key): the rest is the verified chain from the CA on.
    for (KRYN_CertChain *n = ca_; n != nullptr; n = n->next) {
      int32_t rc = 0;
      AppendCopy(*n, &rc);
      if (rc != 0) return rc;
    }
    return 0;
  }
  // A local responder: climb through the response certificates, the local
  // ones, then the verified chain.
  while (!Rooted()) {
    // One certificate is added per round, and found stops the later sources, so a response
    // certificate is preferred over a local one and that over the verified chain. Issuers are
    // picked by name only.
    bool found = false;
    for (std::size_t i = 0; i < responseCerts_.size() && !found; ++i) {
      if (SEC_uniicmp(responseCerts_[i]->x509().GetSubjectName(), Last().GetIssuerName()) != 0) continue;
      KTRACE("Adding certificate to response certificate chain -- from OCSP Response Certs List\n");
      KTRACE_U("Subject DN %s \n", responseCerts_[i]->x509().GetSubjectName());
      KTRACE_U("Issuer  DN %s \n", responseCerts_[i]->x509().GetIssuerName());
      chain_.push_back(std::move(responseCerts_[i]));
      // The emptied pointer must go, because the next round reads every entry again. It also means
      // a response certificate is used at most once.
      responseCerts_.erase(responseCerts_.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
      if (Rooted()) KTRACE("Found Root response certificate in the OCSP Response Certs List\n");
    }
    for (KRYN_CertChain *local = local_; local != nullptr && !found; local = local->next) {
      if (local->internal == nullptr || local->internal->x509 == nullptr) continue;
      if (SEC_uniicmp(local->internal->x509->GetSubjectName(), Last().GetIssuerName()) != 0) continue;
      if (SameBytes(*local, chain_.back()->chain)) continue;
      KTRACE("Adding certificate to response certificate chain -- from Local OCSP Certs List\n");
      int32_t rc = 0;
      AppendCopy(*local, &rc);
      if (rc != 0) return rc;
      found = true;
      if (Rooted()) KTRACE("Found Root response certificate in the Local OCSP Certs List\n");
    }
    for (KRYN_CertChain *n = ca_; n != nullptr && !found; n = n->next) {
      if (n->internal == nullptr || n->internal->x509 == nullptr) continue;
      if (SEC_uniicmp(n->internal->x509->GetSubjectName(), Last().GetIssuerName()) != 0) continue;
      KTRACE("Adding certificate to response certificate chain -- from original Certs List\n");
      int32_t rc = 0;
      AppendCopy(*n, &rc);
      if (rc != 0) return rc;
      found = true;
      if (Rooted()) KTRACE("Found Root response certificate in the original Certs List\n");
      // At the end of the verified chain the certificate added counts as the root.
      if (n->next == nullptr) return 0;
    }
    // The chain has not reached a root and no source holds the next issuer.
    if (!found) return KRYN_E_CERT_INVALID;
    if (chain_.size() > 64) return KRYN_E_CERT_INVALID;  // a loop of names
  }
  return 0;
}

int32_t ResponseHandler::CheckRootTrusted() {
  KTRACE("Step 3: Validate that the root of the response chain is trusted.\n");
  // The last certificate is the root. It must be byte for byte the CA, one of the local responder
  // certificates or a certificate above the CA; an equal name does not suffice.
  const KRYN_CertChain &root = chain_.back()->chain;
  if (SameBytes(root, *ca_)) {
    KTRACE("Response root is the CA.\n");
    return 0;
  }
  if (root.certLen == ca_->certLen) {
    KTRACE(" Response root is NOT the CA.\n");
  } else {
    KTRACE(" Response root is NOT the CA: root size = %d, CA size = %d.\n", root.certLen, ca_->certLen);
  }
  if (local_ != nullptr) {
    KTRACE("Checking if Response root is in the Local OCSP Certs List.\n");
    int number = 0;
    for (KRYN_CertChain *local = local_; local != nullptr; local = local->next, ++number) {
      KTRACE("     Testing Local OCSP #%d.\n", number);
      if (SameBytes(root, *local)) {
        KTRACE("Response root is #%d in the Local OCSP Certs List.\n", number);
        return 0;
      }
      if (root.certLen == local->certLen) {
        KTRACE("       memcmp fails.\n");
      } else {
        KTRACE("       Length is different Root = %d  Local OCSP = %d.\n", root.certLen, local->certLen);
      }
    }
  }
  // This is the usual match when the signer is the CA or its delegate and the CA is not the last
  // node, because the chain then ends with the caller's own last certificate.
  for (KRYN_CertChain *n = ca_->next; n != nullptr; n = n->next) {
    if (SameBytes(root, *n)) {
      KTRACE("Response root is superior to CA \n");
      return 0;
    }
  }
  KTRACE("  !!! The root of the response chain is NOT trusted.\n");
  return KRYN_E_CERT_INVALID;
}

int32_t ResponseHandler::VerifyChain() {
  // Linking waits until the chain is complete. The nodes live behind unique_ptr, so their
  // addresses stayed valid while the vector grew. next leads towards the root and subjectNode back
  // towards the signer.
  for (std::size_t i = 0; i + 1 < chain_.size(); ++i) chain_[i]->chain.next = &chain_[i + 1]->chain;
  for (std::size_t i = 1; i < chain_.size(); ++i) chain_[i]->chain.internal->subjectNode = &chain_[i - 1]->chain;
  // A private copy of the options: the caller's record is never written, and
  // the nested verification asks no responder, so it cannot recurse.
  KRYNT_ENHANCED_VERIFY_OPTIONS nested{};
  if (options_ != nullptr) nested = *options_;
  const uint32_t original = options_ != nullptr ? options_->flags : KRYN_OPT_DEFAULT;
  uint32_t chain_flags = 0;
  // If the caller asked for OCSP only, the nested verification, which has OCSP switched off, is
  // told to skip revocation checking.
  if ((original & KRYN_OPT_OCSP_ONLY) != 0) chain_flags |= KRYN_DONT_CHECK_REVOCATION;
  // This replaces the copied flags as a whole, so the caller's other option bits do not reach the
  // nested run.
  nested.flags = KRYN_OPT_NO_OCSP;
  // The caller's waiver of root validity is passed on only when the CA is the last node of the
  // caller's chain.
  if (ca_->next == nullptr && (flags_ & KRYN_DONT_CHECK_ROOT_VALIDITY) != 0) chain_flags |= KRYN_DONT_CHECK_ROOT_VALIDITY;
  return verifier_->VerifyResponderChain(&chain_.front()->chain, chain_flags, cacheContext_, &nested);
}

int32_t ResponseHandler::ApplyOne(const unsigned char *single, std::size_t len, const unsigned char *nonce,
                                  std::size_t nonce_len, int64_t now, bool write) {
  // Errors returned from here refuse the whole response; returning 0 without writing merely leaves
  // one answer unused. A malformed answer is an error even when it concerns a certificate that was
  // not asked about.
  DASN1_entryBlock s[5] = {};
  DASN1_entryBlock id[4] = {};
  if (DASN1_decodePtrLen(single, len, s, kSingleResponseField) != 0 ||
      DASN1_decodePtrLen(s[0].data, s[0].length, id, kCertIDField) != 0) {
    return KRYN_E_DECODE;
  }
  int64_t this_update = 0;
  if (!ReadGeneralizedTime(s[2].data, s[2].length, &this_update)) return KRYN_E_DECODE;
  int64_t next_update = 0;
  const bool has_next = s[3].length != 0;
  // The [0] wrapper must hold exactly one time element with nothing behind it.
  if (has_next && (DASN1_lengthBER(s[3].data, s[3].length) != s[3].length ||
                   !ReadGeneralizedTime(s[3].data, s[3].length, &next_update))) {
    return KRYN_E_DECODE;
  }
  if (s[4].length != 0) {
    if (const int32_t rc = CheckSingleExtensions(s[4]); rc != 0) return rc;
  }
  // The node this answer is about.
  KRYN_CertChain *match = nullptr;
  // The first node whose serial number and both issuer hashes agree is taken. Nodes without a
  // status record were not asked about and are skipped.
  for (KRYN_CertChain *n = node_; n != nullptr && match == nullptr; n = n->next) {
    if (n->internal == nullptr || n->internal->ocspStatus == nullptr || n->internal->x509 == nullptr) continue;
    const ocspStatusStruct &st = *n->internal->ocspStatus;
    const CX509 &x = *n->internal->x509;
    if (x.GetSerialNumberLen() == id[3].length && std::memcmp(x.GetSerialNumber(), id[3].data, id[3].length) == 0 &&
        st.issuerNameHashLen == id[1].length && std::memcmp(st.issuerNameHash, id[1].data, id[1].length) == 0 &&
        st.issuerKeyHashLen == id[2].length && std::memcmp(st.issuerKeyHash, id[2].data, id[2].length) == 0) {
      match = n;
    }
  }
  // An answer about another certificate is no error; responders may send more than was asked for.
  if (match == nullptr) return 0;
  ocspStatusStruct &status = *match->internal->ocspStatus;
  // The comparison takes place only if the response echoes a nonce. A wrong one fails the whole
  // response, because it belongs to a different request.
  if (nonce != nullptr && (nonce_len != status.nonceLen || std::memcmp(nonce, status.nonce, nonce_len) != 0)) {
    KTRACE("ERROR: the response's nonce is not the request's.\n");
    return KRYN_E_CERT_INVALID;
  }
  // The allowance for clocks that differ applies to thisUpdate only; nextUpdate below is compared
  // with now directly. An answer outside its time is dropped and the record keeps the status it
  // had.
  if (this_update > now + kClockSkewSeconds) {
    if (write) KTRACE("ERROR: the response's thisUpdate lies in the future.\n");
    return 0;
  }
  if (has_next && next_update < now) {
    if (write) KTRACE("ERROR: the response's nextUpdate has passed.\n");
    return 0;
  }
  // Without nextUpdate an answer could be replayed for ever: it is used only
  // within the set age of its thisUpdate.
  if (const uint32_t max_age = fetch::CurrentRevocationLimits().ocspMaxAgeSeconds;
      !has_next && now - this_update > static_cast<int64_t>(max_age)) {
    if (write) KTRACE("ERROR: the response has no nextUpdate and its thisUpdate is more than %u s old.\n", max_age);
    return 0;
  }
  // certStatus is a CHOICE with implicit tags: 0x80 is good, 0xA1 revoked and 0x82 unknown.
  // Another tag leaves the record unchanged.
  const unsigned char tag = s[1].length > 0 ? s[1].data[0] : 0;
  if (tag == 0x80) {
    if (!write) return 0;
    status.status = 0;
    KTRACE("Certificate is valid.\n");
  } else if (tag == 0xA1) {
    // RevokedInfo ::= SEQUENCE, here under the implicit [1]: read it as a SEQUENCE.
    std::vector<unsigned char> info(s[1].data, s[1].data + s[1].length);
    // The copy exists because the response is const and its identifier octet has to change from
    // 0xA1 to 0x30 for the template. The slots in r point into this copy, so what is kept must be
    // copied out before it goes.
    info[0] = 0x30;
    DASN1_entryBlock r[2] = {};
    int64_t when = 0;
    struct tm date = {};
    if (DASN1_decodePtrLen(info.data(), info.size(), r, kRevokedInfoField) != 0 ||
        !ReadGeneralizedTime(r[0].data, r[0].length, &when, &date)) {
      return KRYN_E_DECODE;
    }
    uint32_t reason = 0;
    if (r[1].length != 0) {
      DASN1_entryBlock e{};
      // The reason is an ENUMERATED of one octet inside [0]: A0 03 0A 01 01 gives reason 1,
      // keyCompromise. Without the field the reason stays 0, unspecified.
      if (r[1].data[0] != 0x0A || DASN1_decodeBERPtrLen(r[1].data, r[1].length, &e) != 0 || e.length != 1) {
        return KRYN_E_DECODE;
      }
      reason = e.data[0];
    }
    // The malformed cases have returned above, so the judging pass finds them before the writing
    // pass starts.
    if (!write) return 0;
    KTRACE("Certificate is revoked.\n");
    status.status = KRYN_REASON_OCSP_REVOKED;
    status.resultCode = KRYN_E_CERT_INVALID;
    status.revocationDate = date;
    // The field is 32 bits wide, so later times are clamped: 2040-01-01 is 2208988800 seconds and
    // is stored as 2147483647. revocationDate keeps the exact calendar date.
    status.revocationTime = when > INT32_MAX ? INT32_MAX : (when < INT32_MIN ? INT32_MIN : static_cast<int32_t>(when));
    status.revocationReason = reason;
  } else if (tag == 0x82 && write) {
    KTRACE("Certificate is unknown.\n");
    status.status = KRYN_REASON_OCSP_UNKNOWN;
  }
  return 0;
}

int32_t ResponseHandler::ApplyAnswers() {
  const unsigned char *nonce = nullptr;
  std::size_t nonce_len = 0;
  if (!EchoedNonce(responseData_[4], &nonce, &nonce_len)) return KRYN_E_DECODE;
  // The time is read once, so both passes judge the answers against the same moment.
  const int64_t now = at_ != 0 ? at_ : static_cast<int64_t>(std::time(nullptr));
  // Judge every answer before writing any, so a malformed one leaves all
  // records as they were.
  std::vector<std::pair<const unsigned char *, std::size_t>> singles;
  ElementReader reader(responseData_[3].data, responseData_[3].length);
  while (!reader.Empty()) {
    const unsigned char *single = nullptr;
    std::size_t len = 0;
    if (!reader.Next(&single, &len)) return KRYN_E_DECODE;
    singles.emplace_back(single, len);
  }
  // The false pass runs over all answers before the true pass writes the first one. If two usable
  // answers concern the same node, the later one is written last.
  for (const bool write : {false, true}) {
    for (const auto &[single, len] : singles) {
      if (const int32_t rc = ApplyOne(single, len, nonce, nonce_len, now, write); rc != 0) return rc;
    }
  }
  return 0;
}

int32_t ResponseHandler::Run(const unsigned char *response, uint32_t response_len) {
  // The order matters: the signer's chain must be verified before ApplyAnswers may touch a status
  // record. The empty-chain test guards the back() and front() calls of the two stages after it.
  if (int32_t rc = DecodeEnvelope(response, response_len); rc != 0) return rc;
  if (int32_t rc = FindSigner(); rc != 0) return rc;
  if (int32_t rc = BuildChain(); rc != 0) return rc;
  if (chain_.empty()) return KRYN_E_CERT_INVALID;
  if (int32_t rc = CheckRootTrusted(); rc != 0) return rc;
  if (int32_t rc = VerifyChain(); rc != 0) return rc;
  return ApplyAnswers();
}

}  // namespace

int32_t HandleOCSPResponce(ResponderChainVerifier *verifier, KRYN_CertChain *node, KRYN_CertChain *ocspCerts,
                           const unsigned char *response, uint32_t responseLen, uint32_t cacheContext,
                           const KRYNT_ENHANCED_VERIFY_OPTIONS *options, uint32_t flags, int64_t at) {
  KTRACE("Entering HandleOCSPResponse.\n");
  int32_t rc;
  // A null response is not tested here; DecodeEnvelope refuses it as a decode error.
  if (verifier == nullptr || node == nullptr) {
    rc = KRYN_E_BAD_ARGUMENT;
  } else {
    // Running out of memory becomes a return code here, and the handler's destructor has by then
    // released its certificates.
    try {
      ResponseHandler handler(verifier, node, ocspCerts, cacheContext, options, flags, at);
      rc = handler.Run(response, responseLen);
    } catch (const std::bad_alloc &) {
      rc = KRYN_E_NO_MEMORY;
    }
  }
  KTRACE("Exiting HandleOCSPResponse with ccode = %d.\n", rc);
  return rc;
}

}  // namespace krynt::ocsp
