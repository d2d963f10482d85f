// Exported calls of the request family: a request context over
// krynt::decode::RequestDecoder.
#include "core/decode/request_decoder.h"
#include "krynt_errors.h"
#include "krynt_request.h"
#include "krynt_x509.h"
#include "provider/signing.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

using krynt::decode::RequestDecoder;
using krynt::handles::Kind;

// Also runs after a failed decode. Fields chosen by `whole` are then zero or null, while the key
// and signature algorithm fields are filled from what the decoder holds, so a caller may still
// learn which algorithms a refused request named.
void FillInfo(const RequestDecoder &d, KRYN_RequestInfo *info) {
  const PKCS10CSR &csr = d.csr();
  const bool whole = d.decoded();
  info->version = whole ? csr.GetVersionNumber() : 0;
  info->subject = whole ? csr.GetSubjectName() : nullptr;
  info->keyAlgorithmType = whole ? csr.GetKeyAlgorithmType() : 0;
  // An empty OID text is passed on as null, here and for the signature algorithm.
  info->keyAlgorithmOID = csr.GetKeyAlgorithmOID()[0] != 0 ? csr.GetKeyAlgorithmOID() : nullptr;
  info->modulus = whole ? csr.GetKeyModulus() : nullptr;
  info->modulusLength = whole ? csr.GetKeyModulusLen() : 0;
  info->exponent = whole ? csr.GetKeyExponent() : nullptr;
  info->exponentLength = whole ? csr.GetKeyExponentLen() : 0;
  info->keySize = whole ? csr.GetKeySize() : 0;
  info->signatureAlgorithmType = csr.GetSignatureAlgorithmType();
  info->signatureAlgorithmOID = csr.GetSignatureAlgorithmOID()[0] != 0 ? csr.GetSignatureAlgorithmOID() : nullptr;
  // Pointer and length are switched together, so a request that was not decoded never shows a
  // length beside a null pointer.
  const auto span = [whole](const DASN1_entryBlock &b, const unsigned char **p, uint32_t *n) {
    *p = whole ? b.data : nullptr;
    *n = whole ? b.length : 0;
  };
  span(csr.GetInfoElement(), &info->signedInfo, &info->signedInfoLength);
  span(csr.GetSignatureAlgorithmElement(), &info->signatureAlgorithm, &info->signatureAlgorithmLength);
  span(csr.GetSignatureBits(), &info->signature, &info->signatureLength);
  // The codec's BIT STRING contents start after the unused-bits octet,
  // which it has checked is there.
  info->signatureUnusedBits = whole ? csr.GetSignatureBits().data[-1] : 0;
  span(csr.GetSubjectElement(), &info->subjectName, &info->subjectNameLength);
  span(csr.GetPublicKeyElement(), &info->publicKeyInfo, &info->publicKeyInfoLength);
  // Separate from the count, because an attributes field can be there and hold nothing: that gives
  // 1 here and a count of 0.
  info->attributesPresent = whole && csr.HasAttributes() ? 1u : 0u;
  info->attributeCount = whole ? static_cast<uint32_t>(d.attributeCount()) : 0;
  info->extensionCount = whole ? d.extensionCount() : 0;
  info->extensionsWellFormed = whole && d.extensionsWellFormed() ? 1u : 0u;
}

// A requested extension's record, with the type the caller's reading gave it.
void FillExtension(const extensionStruct &r, uint32_t type, KRYN_ExtensionInfo *info) {
  info->type = type;
  // The kind is worked out from the OID here, whereas `type` is whatever the caller's reading
  // settled on, so the two can differ.
  info->kind = CX509::getExtensionType(r.extnID.data, r.extnID.length);
  info->critical = r.criticalFlag != 0 ? 1u : 0u;
  info->oid = r.oidText;
  info->value = r.extnValue.data;
  info->valueLength = r.extnValue.length;
  info->encoding = r.encoding.data;
  info->encodingLength = r.encoding.length;
  // Callers may pass the shorter first form of the record, which their own size check admits.
  // Writing `decoded` only for a full-size record keeps the store inside their memory.
  if (info->size >= sizeof(KRYN_ExtensionInfo))
    info->decoded = CX509::ExtensionValueIsDecoded(static_cast<CX509::ExtensionType>(info->kind)) ? 1u : 0u;
}

// The provider's kind of a request key (KRYN_KEY_ALG_), 0 for none.
uint32_t ProviderKeyType(uint32_t key_algorithm) {
  switch (key_algorithm) {
    case KRYN_KEY_ALG_RSA: return VEXA_KEY_TYPE_RSA;
    case KRYN_KEY_ALG_EC: return VEXA_KEY_TYPE_EC;
    case KRYN_KEY_ALG_ED25519: return VEXA_KEY_TYPE_ED25519;
    case KRYN_KEY_ALG_ED448: return VEXA_KEY_TYPE_ED448;
    case KRYN_KEY_ALG_DSA: return VEXA_KEY_TYPE_DSA;
    // Zero means no provider key type; KRYNT_RequestVerifySignature turns it into an
    // unsupported-algorithm error before it calls the provider.
    default: return 0;
  }
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_RequestCreateContext(uint32_t *out_handle) {
  return krynt::api::CreateContext<RequestDecoder>(Kind::kRequest, out_handle);
}

KRYNT_API void KRYNT_RequestFreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kRequest, handle); }

KRYNT_API int32_t KRYNT_RequestDecode(uint32_t handle, const unsigned char *data, uint32_t length,
                                      KRYN_RequestInfo *info) {
  if (info != nullptr && info->size < sizeof(KRYN_RequestInfo)) return KRYN_E_BAD_PARAMETER;
  return krynt::api::WithContext<RequestDecoder>(Kind::kRequest, handle, [&](RequestDecoder &d) {
    const int32_t rc = d.Decode(data, length);
    // The record is filled whatever `rc` says, so a failed decode overwrites old contents. Only
    // with null data is it left as the caller passed it.
    if (info != nullptr && data != nullptr) FillInfo(d, info);
    return rc;
  });
}

KRYNT_API int32_t KRYNT_RequestAttributeAt(uint32_t handle, uint32_t position, KRYN_RequestAttribute *info) {
  if (info == nullptr || info->size < sizeof(KRYN_RequestAttribute)) return KRYN_E_BAD_PARAMETER;
  return krynt::api::WithContext<RequestDecoder>(Kind::kRequest, handle, [&](RequestDecoder &d) {
    // A request that is not decoded and a position past the end give the same answer.
    const krynt::decode::RequestAttributeRecord *r = d.decoded() ? d.attributeAt(position) : nullptr;
    if (r == nullptr) return KRYN_E_NOT_PRESENT;
    // The pointers are those of the decoder's own record; nothing is copied for the caller, who
    // must not free them.
    info->oid = r->oidText;
    info->values = r->values;
    info->valuesLength = static_cast<uint32_t>(r->valuesLength);
    info->valueCount = r->valueCount;
    return 0;
  });
}

KRYNT_API int32_t KRYNT_RequestExtensionAt(uint32_t handle, uint32_t position, KRYN_ExtensionInfo *info) {
  // The first, shorter form of the record is enough here, unlike in KRYNT_RequestDecode, which
  // wants the full size of its own.
  if (info == nullptr || info->size < KRYN_EXTENSION_INFO_SIZE_V1) return KRYN_E_BAD_PARAMETER;
  return krynt::api::WithContext<RequestDecoder>(Kind::kRequest, handle, [&](RequestDecoder &d) {
    const extensionStruct *r = d.decoded() ? d.extensionAt(position) : nullptr;
    if (r == nullptr) return KRYN_E_NOT_PRESENT;
    // No certificate context takes part, so `type` comes from the same OID lookup as `kind` and
    // the two are equal.
    FillExtension(*r, CX509::getExtensionType(r->extnID.data, r->extnID.length), info);
    return 0;
  });
}

KRYNT_API int32_t KRYNT_RequestDecodeExtension(uint32_t handle, uint32_t position, uint32_t certificateContext,
                                               KRYN_ExtensionInfo *info) {
  if (info == nullptr || info->size < KRYN_EXTENSION_INFO_SIZE_V1) return KRYN_E_BAD_PARAMETER;
  return krynt::api::WithContext<RequestDecoder>(Kind::kRequest, handle, [&](RequestDecoder &d) -> int32_t {
    const extensionStruct *r = d.decoded() ? d.extensionAt(position) : nullptr;
    if (r == nullptr) return KRYN_E_NOT_PRESENT;
    // The certificate context is entered inside the request's call because `r` belongs to the
    // request's decoder and is used until the record is filled.
    return krynt::api::WithContext<CX509>(Kind::kX509, certificateContext, [&](CX509 &x) -> int32_t {
      // Like every other use of the context, this ends the walk by position.
      x.ExportedWalk().valid = false;
      CX509::ExtensionType type = CX509::kExtUnknown;
      // The whole extension element is handed over, not just its value. On failure the caller's
      // record stays unwritten.
      if (const int32_t rc = x.DecodeExtensionElement(r->encoding.data, r->encoding.length, &type, nullptr); rc != 0)
        return rc;
      // Here `type` is the one the certificate context's decoding reported, which is what sets
      // this call apart from KRYNT_RequestExtensionAt.
      FillExtension(*r, type, info);
      return 0;
    });
  });
}

KRYNT_API int32_t KRYNT_RequestVerifySignature(uint32_t handle) {
  return krynt::api::WithContext<RequestDecoder>(Kind::kRequest, handle, [&](RequestDecoder &d) -> int32_t {
    // The element blocks used below have meaning only after a complete decode, so this comes
    // before any of them is read.
    if (!d.decoded()) return KRYN_E_NOT_PRESENT;
    const PKCS10CSR &csr = d.csr();
    const DASN1_entryBlock &bits = csr.GetSignatureBits();
    // The codec's BIT STRING contents start after the unused-bits octet,
    // which it has checked is there; no signature the library checks has
    // unused bits.
    if (bits.data[-1] != 0) return KRYN_E_DECODE;
    // An unsupported key is refused before the provider is started, so that answer does not depend
    // on whether the provider can be opened.
    const uint32_t key_type = ProviderKeyType(csr.GetKeyAlgorithmType());
    if (key_type == 0) return KRYN_E_UNSUPPORTED_ALGORITHM;
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
    const DASN1_entryBlock &info = csr.GetInfoElement();
    const DASN1_entryBlock &key = csr.GetPublicKeyElement();
    // The key is the one inside the request, and the signed bytes are its info element. Success
    // shows that the request was signed with the matching private key; it says nothing about
    // whether the subject name is true.
    return checkSignatureUnderKey(key_type, key.data, key.length, csr.GetSignatureAlgorithmType(), info.data,
                                  info.length, bits.data, bits.length);
  });
}

}  // extern "C"
