#include "core/ocsp/request.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "core/decode/cx509.h"
#include "core/encode/extension.h"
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

using encode::Encoded;
using encode::EncodeWithTemplate;

constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;

// CertID ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, issuerNameHash OCTET STRING,
//                       issuerKeyHash OCTET STRING, serialNumber INTEGER }
constexpr DASN1_fieldSpec kCertIDField[] = {{0, 0x00, R}, {1, 0x04, R}, {2, 0x04, R}, {3, 0x02, R}, {0, 0x30, E}};
// Request ::= SEQUENCE { reqCert CertID, singleRequestExtensions [0] EXPLICIT Extensions OPTIONAL }
constexpr DASN1_fieldSpec kRequestField[] = {{0, 0x00, R}, {1, 0xA0, O}, {0, 0x30, E}};
// TBSRequest ::= SEQUENCE { requestorName [1] EXPLICIT GeneralName OPTIONAL,
//                           requestList SEQUENCE OF Request,
//                           requestExtensions [2] EXPLICIT Extensions OPTIONAL }
constexpr DASN1_fieldSpec kTBSRequestField[] = {{0, 0xA1, O}, {1, 0x30, R}, {2, 0xA2, O}, {0, 0x30, E}};
// Signature ::= SEQUENCE { signatureAlgorithm AlgorithmIdentifier, signature BIT STRING,
//                          certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
constexpr DASN1_fieldSpec kSignatureField[] = {{0, 0x00, R}, {1, 0x03, R}, {2, 0xA0, O}, {0, 0x30, E}};
// OCSPRequest ::= SEQUENCE { tbsRequest TBSRequest, optionalSignature [0] EXPLICIT Signature OPTIONAL }
constexpr DASN1_fieldSpec kOCSPRequestField[] = {{0, 0x00, R}, {1, 0xA0, O}, {0, 0x30, E}};
// ServiceLocator ::= SEQUENCE { issuer Name, locator AuthorityInfoAccessSyntax }
constexpr DASN1_fieldSpec kServiceLocatorField[] = {{0, 0x00, R}, {1, 0x00, R}, {0, 0x30, E}};
// A SEQUENCE holding raw elements (Extensions with one Extension, or a
// GeneralName directoryName [4] holding a Name).
constexpr DASN1_fieldSpec kOneRawInSequence[] = {{0, 0x00, R}, {0, 0x30, E}};
constexpr DASN1_fieldSpec kOneRawInDirectoryName[] = {{0, 0x00, R}, {0, 0xA4, E}};

// SHA-1 with NULL parameters, as every CertID names its hashes.
constexpr unsigned char kSHA1Algorithm[] = {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00};
// sha1WithRSAEncryption with NULL parameters, for signed requests.
constexpr unsigned char kSHA1WithRSA[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                          0x0D, 0x01, 0x01, 0x05, 0x05, 0x00};
// id-pkix-ocsp-service-locator and id-pkix-ocsp-nonce.
constexpr unsigned char kServiceLocatorOID[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x07};
constexpr unsigned char kNonceOID[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x02};
constexpr unsigned char kAuthorityInfoAccessOID[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01};

// Largest Name the requestor's typed name may encode to.
constexpr std::size_t kRequestorNameDER = 2048;
// The signature algorithm type of a signed request: SHA-1 with RSA.
constexpr uint32_t kSignatureTypeSHA1 = 4;

DASN1_entryBlock Slot(const unsigned char *data, std::size_t length) {
  return {const_cast<unsigned char *>(data), static_cast<uint32_t>(length)};
}
DASN1_entryBlock Slot(const Encoded &e) { return Slot(e.data.get(), e.length); }
template <std::size_t N>
DASN1_entryBlock Slot(const unsigned char (&bytes)[N]) {
  return Slot(bytes, N);
}

bool FitsSlot(std::size_t length) { return length <= std::numeric_limits<uint32_t>::max(); }

// A provider context for the length of one request.
class ProviderContext {
 public:
  ProviderContext() { rc_ = VXS_CreateContext(0, &handle_); }
  ~ProviderContext() {
    if (rc_ == 0) VXS_DestroyContext(handle_);
  }
  ProviderContext(const ProviderContext &) = delete;
  ProviderContext &operator=(const ProviderContext &) = delete;
  int32_t status() const { return rc_; }
  VEXA_HANDLE handle() const { return handle_; }

 private:
  VEXA_HANDLE handle_ = VEXA_NO_HANDLE;
  int32_t rc_;
};

int32_t SHA1(const ProviderContext &context, const unsigned char *data, std::size_t length,
             unsigned char (&out)[ocspStatusStruct::kHashLength], uint32_t *out_len) {
  if (!FitsSlot(length)) return KRYN_E_BAD_ARGUMENT;
  uint32_t digest_len = ocspStatusStruct::kHashLength;
  const int32_t rc = sha1_hash_message(context.handle(), VEXA_OID_SHA1, static_cast<uint32_t>(length), data,
                                       &digest_len, out);
  if (rc != 0) return rc;
  if (digest_len != ocspStatusStruct::kHashLength) return KRYN_E_ENCODE;
  *out_len = digest_len;
  return 0;
}

// Wraps a DER Name as the GeneralName directoryName [4].
int32_t DirectoryName(const unsigned char *name, std::size_t length, Encoded *out) {
  if (!FitsSlot(length)) return KRYN_E_ENCODE;
  const DASN1_entryBlock values[1] = {Slot(name, length)};
  return EncodeWithTemplate(values, kOneRawInDirectoryName, out);
}

// The requestor name of the options, or nothing (out->length 0).
int32_t RequestorName(const KRYNT_ENHANCED_VERIFY_OPTIONS *options, Encoded *out) {
  if (options == nullptr) return 0;
  if (options->requestorName != nullptr) {
    if ((options->ocspFlags & kSendRequestorName) == 0) return 0;
    // The text must fit with its terminator; a longer name is refused, never cut.
    const auto *utf8 = reinterpret_cast<const unsigned char *>(options->requestorName);
    const std::size_t bytes = std::strlen(options->requestorName);
    std::size_t units = 0;
    if (krynt::text::Utf8ToUnits(utf8, bytes, nullptr, 0, &units) != 0) return KRYN_E_BAD_NAME;
    if (units >= kRequestorNameUnits) return KRYN_E_BAD_PARAMETER;
    unicode text[kRequestorNameUnits] = {};
    if (krynt::text::Utf8ToUnits(utf8, bytes, text, kRequestorNameUnits - 1, &units) != 0) return KRYN_E_BAD_NAME;
    unsigned char der[kRequestorNameDER];
    std::size_t der_len = 0;
    const int32_t rc = PKI_EncodeDN(0, 0, text, der, sizeof der, &der_len);
    if (rc != 0) {
      KTRACE("Error %d from PKI_EncodeDN\n", rc);
      return rc;
    }
    if (der_len > sizeof der) return KRYN_E_BUFFER_TOO_SMALL;
    return DirectoryName(der, der_len, out);
  }
  if (options->requestorCerts != nullptr) {
    const KRYN_CertChain *first = options->requestorCerts;
    auto cert = std::make_unique<CX509>();
    const int32_t rc = cert->Decode(first->cert, first->certLen);
    if (rc != 0) return rc;
    return DirectoryName(cert->GetASN1SubjectName(), cert->GetASN1SubjectNameLen(), out);
  }
  return 0;
}

// The authority-information-access value of the certificate, when it holds
// at least one entry.
std::span<const unsigned char> AuthorityInfoAccess(const CX509 &cert) {
  for (const extensionStruct *ext = cert.GetExtensionRecords(); ext != nullptr; ext = ext->next) {
    if (ext->extnID.length != sizeof kAuthorityInfoAccessOID ||
        std::memcmp(ext->extnID.data, kAuthorityInfoAccessOID, sizeof kAuthorityInfoAccessOID) != 0) {
      continue;
    }
    const unsigned char *v = ext->extnValue.data;
    const std::size_t n = ext->extnValue.length;
    // A SEQUENCE with contents: at least one AccessDescription.
    if (n > 2 && v[0] == 0x30 && DASN1_lengthBER(v, n) == n && v[1] != 0x00) return {v, n};
    return {};
  }
  return {};
}

// singleRequestExtensions with the service locator: Extensions holding one
// Extension whose value is ServiceLocator { issuer, locator }.
int32_t ServiceLocator(const CX509 &cert, std::span<const unsigned char> aia, Encoded *out) {
  const DASN1_entryBlock locator_values[2] = {Slot(cert.GetASN1IssuerName(), cert.GetASN1IssuerNameLen()),
                                              Slot(aia.data(), aia.size())};
  Encoded locator;
  int32_t rc = EncodeWithTemplate(locator_values, kServiceLocatorField, &locator);
  if (rc != 0) return rc;
  Encoded extension;
  rc = encode::EncodeExtension(kServiceLocatorOID, false, std::span<const unsigned char>(locator.data.get(),
                                                                                         locator.length),
                               &extension);
  if (rc != 0) return rc;
  const DASN1_entryBlock list[1] = {Slot(extension)};
  return EncodeWithTemplate(list, kOneRawInSequence, out);
}

bool WantsServiceLocator(const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  return options != nullptr && (options->flags & KRYN_OPT_USE_OCSP_URL) != 0 && options->ocspURL != nullptr &&
         (options->ocspFlags & kSignRequest) != 0;
}

// One Request for `node`; the node's status record is (re)set on the way.
int32_t EncodeOneRequest(const ProviderContext &context, const KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                         KRYN_CertChain *node, const unsigned char *nonce, std::vector<unsigned char> *list) {
  InternalData *data = node->internal;
  if (data == nullptr || data->x509 == nullptr) return KRYN_E_BAD_ARGUMENT;
  const CX509 &cert = *data->x509;
  // The issuer's key: the next node's certificate, the certificate's own
  // for the last node of the chain.
  const CX509 *issuer = &cert;
  if (node->next != nullptr) {
    if (node->next->internal == nullptr || node->next->internal->x509 == nullptr) return KRYN_E_BAD_ARGUMENT;
    issuer = node->next->internal->x509;
  }
  if (data->ocspStatus == nullptr) {
    data->ocspStatus = new ocspStatusStruct;
  } else {
    *data->ocspStatus = ocspStatusStruct{};
  }
  ocspStatusStruct &status = *data->ocspStatus;
  status.status = KRYN_REASON_OCSP_NO_STATUS;
  std::memcpy(status.nonce, nonce, kNonceLength);
  status.nonceLen = kNonceLength;

  int32_t rc = SHA1(context, cert.GetASN1IssuerName(), cert.GetASN1IssuerNameLen(), status.issuerNameHash,
                    &status.issuerNameHashLen);
  if (rc != 0) return rc;
  rc = SHA1(context, issuer->GetSubjectPublicKey(), issuer->GetSubjectPublicKeyLen(), status.issuerKeyHash,
            &status.issuerKeyHashLen);
  if (rc != 0) return rc;

  const DASN1_entryBlock cert_id_values[4] = {
      Slot(kSHA1Algorithm), Slot(status.issuerNameHash, status.issuerNameHashLen),
      Slot(status.issuerKeyHash, status.issuerKeyHashLen), Slot(cert.GetSerialNumber(), cert.GetSerialNumberLen())};
  Encoded cert_id;
  rc = EncodeWithTemplate(cert_id_values, kCertIDField, &cert_id);
  if (rc != 0) return rc;

  Encoded extensions;
  if (WantsServiceLocator(options)) {
    const std::span<const unsigned char> aia = AuthorityInfoAccess(cert);
    if (!aia.empty()) {
      rc = ServiceLocator(cert, aia, &extensions);
      if (rc != 0) return rc;
    }
  }
  DASN1_entryBlock request_values[2] = {Slot(cert_id), {nullptr, 0}};
  if (extensions.length != 0) request_values[1] = Slot(extensions);
  uint32_t needed = 0;
  if (DASN1_encode(request_values, nullptr, &needed, kRequestField) != 0 || needed == 0) return KRYN_E_DECODE;
  const std::size_t at = list->size();
  list->resize(at + needed);
  uint32_t written = needed;
  if (DASN1_encode(request_values, list->data() + at, &written, kRequestField) != 0 || written != needed) {
    return KRYN_E_ENCODE;
  }
  return 0;
}

// requestExtensions: Extensions holding the nonce extension, whose value is
// the nonce as an OCTET STRING.
int32_t NonceExtensions(const unsigned char *nonce, Encoded *out) {
  unsigned char value[2 + kNonceLength] = {0x04, static_cast<unsigned char>(kNonceLength)};
  std::memcpy(value + 2, nonce, kNonceLength);
  Encoded extension;
  int32_t rc = encode::EncodeExtension(kNonceOID, false, value, &extension);
  if (rc != 0) return rc;
  const DASN1_entryBlock list[1] = {Slot(extension)};
  return EncodeWithTemplate(list, kOneRawInSequence, out);
}

bool WantsSignature(const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  return options != nullptr && (options->ocspFlags & kSignRequest) != 0 && options->signContext != VEXA_NO_HANDLE &&
         options->signKey != VEXA_NO_HANDLE;
}

// Signature { sha1WithRSAEncryption, the signature, and the requestor's
// certificates when there are any }.
int32_t SignatureElement(const KRYNT_ENHANCED_VERIFY_OPTIONS &options, const Encoded &tbs, Encoded *out) {
  // The signature is as long as the key's modulus; ask the provider for the
  // length first, so any key size fits.
  uint32_t sig_len = 0;
  int32_t rc = signObject(options.signContext, kSignatureTypeSHA1, options.signKey, tbs.data.get(),
                          static_cast<uint32_t>(tbs.length), nullptr, &sig_len);
  if (rc != 0) return rc;
  if (sig_len == 0 || sig_len > std::numeric_limits<uint32_t>::max() - 1) return KRYN_E_ENCODE;
  std::vector<unsigned char> bits(1 + static_cast<std::size_t>(sig_len), 0);  // unused-bits octet 0
  uint32_t capacity = sig_len;
  rc = signObject(options.signContext, kSignatureTypeSHA1, options.signKey, tbs.data.get(),
                  static_cast<uint32_t>(tbs.length), bits.data() + 1, &capacity);
  if (rc != 0) return rc;
  if (capacity > sig_len) return KRYN_E_ENCODE;
  bits.resize(1 + static_cast<std::size_t>(capacity));

  std::vector<unsigned char> certs;
  for (const KRYN_CertChain *c = options.requestorCerts; c != nullptr; c = c->next) {
    if (c->cert == nullptr || c->certLen == 0) continue;
    certs.insert(certs.end(), c->cert, c->cert + c->certLen);
  }
  Encoded cert_list;
  if (!certs.empty()) {
    if (!FitsSlot(certs.size())) return KRYN_E_ENCODE;
    // [0] EXPLICIT SEQUENCE OF Certificate: the SEQUENCE is the [0]'s contents.
    const DASN1_entryBlock seq[1] = {Slot(certs.data(), certs.size())};
    constexpr DASN1_fieldSpec kSequenceOfRaw[] = {{0, 0x00, R}, {0, 0x30, E}};
    rc = EncodeWithTemplate(seq, kSequenceOfRaw, &cert_list);
    if (rc != 0) return rc;
  }
  DASN1_entryBlock values[3] = {Slot(kSHA1WithRSA), Slot(bits.data(), bits.size()), {nullptr, 0}};
  if (cert_list.length != 0) values[2] = Slot(cert_list);
  return EncodeWithTemplate(values, kSignatureField, out);
}

}  // namespace

int32_t EncodeOCSPRequest(uint32_t requestKind, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, KRYN_CertChain *node,
                          DASN1_entryBlock *request) {
  if (node == nullptr) return KRYN_E_BAD_FORMAT;
  if (request == nullptr) return KRYN_E_BAD_PARAMETER;
  *request = {nullptr, 0};
  try {
    ProviderContext context;
    if (context.status() != 0) return context.status();

    Encoded requestor;
    int32_t rc = RequestorName(options, &requestor);
    if (rc != 0) return rc;

    unsigned char nonce[kNonceLength];
    rc = VXS_GetRandom(context.handle(), nonce, sizeof nonce);
    if (rc != 0) return rc;

    std::vector<unsigned char> list;
    list.reserve(2048);
    for (KRYN_CertChain *n = node; n != nullptr; n = n->next) {
      rc = EncodeOneRequest(context, options, n, nonce, &list);
      if (rc != 0) return rc;
      if ((requestKind & kSingleNode) != 0) break;
    }
    if (!FitsSlot(list.size())) return KRYN_E_ENCODE;

    Encoded extensions;
    rc = NonceExtensions(nonce, &extensions);
    if (rc != 0) return rc;

    DASN1_entryBlock tbs_values[3] = {{nullptr, 0}, Slot(list.data(), list.size()), Slot(extensions)};
    if (requestor.length != 0) tbs_values[0] = Slot(requestor);
    Encoded tbs;
    rc = EncodeWithTemplate(tbs_values, kTBSRequestField, &tbs);
    if (rc != 0) return rc;

    Encoded signature;
    if (WantsSignature(options)) {
      rc = SignatureElement(*options, tbs, &signature);
      if (rc != 0) return rc;
    }
    DASN1_entryBlock values[2] = {Slot(tbs), {nullptr, 0}};
    if (signature.length != 0) values[1] = Slot(signature);
    Encoded out;
    rc = EncodeWithTemplate(values, kOCSPRequestField, &out);
    if (rc != 0) return rc;
    request->length = static_cast<uint32_t>(out.length);
    request->data = out.data.release();
    return 0;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace krynt::ocsp
