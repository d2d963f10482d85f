// The vendor security-attributes extension (2.16.840.1.246813.1.9.4.1).
//
//   RegisteredAttributes ::= SEQUENCE { version OCTET STRING (major, minor),
//     flag BOOLEAN, description PrintableString, uriReference IA5String OPTIONAL,
//     glbExtensions GLBExtensions }
//   GLBExtensions ::= SEQUENCE { keyQuality [0] Quality, cryptoProcessQuality [1] Quality,
//     certificateClass [2] CertificateClass, enterpriseID [3] EnterpriseID }
//   Quality ::= { flag BOOLEAN, compusecQuality SEQUENCE OF Pair,
//     cryptoQuality SEQUENCE OF Pair, keyStorage INTEGER }
//   Pair ::= SEQUENCE { criteria INTEGER, rating INTEGER }
//   CertificateClass ::= { class INTEGER, flag BOOLEAN }
//   EnterpriseID ::= { rootLabel [0], registryLabel [1], enterpriseLabel [2] }
//
// Every result is a slot into the certificate buffer or a text member of the
// object: reading the extension allocates nothing. INTEGERs are read as
// unsigned octets.
#include <cstdio>
#include <cstring>

#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "krynt_errors.h"

namespace {

constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;

constexpr DASN1_fieldSpec nextRegisteredAttributes[] = {
    {0, 0x04, R}, {1, 0x01, R}, {2, 0x13, R}, {3, 0x16, O}, {4, 0, R}, {0, 0x30, E}};
constexpr DASN1_fieldSpec nextGLBExtensions[] = {{0, 0, O}, {1, 0, O}, {2, 0, O}, {3, 0, O}, {0, 0x30, E}};
constexpr DASN1_fieldSpec nextKeyQuality[] = {{0, 0x01, R}, {1, 0, R}, {2, 0, R}, {3, 0x02, R}, {0, 0xA0, E}};
constexpr DASN1_fieldSpec nextCryptoProcessQuality[] = {
    {0, 0x01, R}, {1, 0, R}, {2, 0, R}, {3, 0x02, R}, {0, 0xA1, E}};
// The compusec and crypto lists are SEQUENCE OF Pair: read element by
// element (the first Pair counts, every one must be a Pair), not with a
// one-component template, which would refuse a second Pair.
constexpr DASN1_fieldSpec nextCompusecQualityPair[] = {{0, 0x02, R}, {1, 0x02, R}, {0, 0x30, E}};
constexpr DASN1_fieldSpec nextCryptoQualityPair[] = {{0, 0x02, R}, {1, 0x02, R}, {0, 0x30, E}};
constexpr DASN1_fieldSpec nextCertificateClass[] = {{0, 0x02, R}, {1, 0x01, R}, {0, 0xA2, E}};
constexpr DASN1_fieldSpec nextEnterpriseID[] = {{0, 0, R}, {1, 0, R}, {2, 0, R}, {0, 0xA3, E}};

// URI texts hold at most this many units before the terminator.
constexpr std::size_t kMaxURIOctets = CX509::kVendorURIUnits - 1;

// Decodes one group from a whole-element slot, within that element.
bool DecodeGroup(const DASN1_entryBlock &from, DASN1_entryBlock *slots, const DASN1_fieldSpec *tmpl) {
  return from.length != 0 && DASN1_decodePtrLen(from.data, from.length, slots, tmpl) == 0;
}

// A SEQUENCE OF Pair from a whole-element slot: `first` gets the first
// element whole. False for an empty list or an element that is no Pair.
bool DecodeList(const DASN1_entryBlock &from, DASN1_entryBlock *first, const DASN1_fieldSpec *pair) {
  krynt::decode::Element list;
  if (!krynt::decode::ReadSlot(from, &list) || list.tag != 0x30 || list.length == 0) return false;
  const unsigned char *p = list.contents;
  std::size_t remaining = list.length;
  bool seen = false;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    krynt::decode::Element e;
    DASN1_entryBlock parts[2] = {};
    if (!krynt::decode::ReadElement(p, remaining, &e) || DASN1_decodePtrLen(e.start, e.total, parts, pair) != 0)
      return false;
    if (!seen) *first = DASN1_entryBlock{const_cast<unsigned char *>(e.start), static_cast<uint32_t>(e.total)};
    seen = true;
    p += e.total;
    remaining -= e.total;
  }
  return seen;
}

// A value read through its real length: 1 or 2 octets big-endian; false for
// any other length.
bool ShortValue(const DASN1_entryBlock &slot, uint16_t *out) {
  if (slot.length == 1) {
    *out = slot.data[0];
    return true;
  }
  if (slot.length == 2) {
    *out = static_cast<uint16_t>((slot.data[0] << 8) | slot.data[1]);
    return true;
  }
  return false;
}

// The first contents octet; false when there is none.
bool FirstOctet(const DASN1_entryBlock &slot, uint16_t *out) {
  if (slot.length == 0) return false;
  *out = slot.data[0];
  return true;
}

}  // namespace

void CX509::InitializeVendorResults() {
  if (mVendor != nullptr) {
    mDrellinExtVersion = mVendor->version;
    mDrellinExtURIReference = mVendor->uri;
  } else {
    mDrellinExtVersion = &mNoVendorText[0];
    mDrellinExtURIReference = &mNoVendorText[1];
  }
  mDrellinExtCritical = 0;
  mDrellinExtStatus = -1;
  mDrellinExtVersion[0] = 0;
  mDrellinExtURIReference[0] = 0;
  if (mVendor != nullptr) {
    std::memset(mVendor->attributes, 0, sizeof mVendor->attributes);
    std::memset(mVendor->glb, 0, sizeof mVendor->glb);
    std::memset(&mVendor->keyQuality, 0, sizeof mVendor->keyQuality);
    std::memset(&mVendor->cryptoProcessQuality, 0, sizeof mVendor->cryptoProcessQuality);
    std::memset(mVendor->certificateClass, 0, sizeof mVendor->certificateClass);
    std::memset(mVendor->enterpriseID, 0, sizeof mVendor->enterpriseID);
  }
}

int32_t CX509::decode_DrellinExtension(const unsigned char *value, std::size_t available) {
  // Every visit starts from empty slots: the pointer decode leaves the old
  // pointer of an absent component in place.
  const unsigned char critical = mDrellinExtCritical;
  if (mVendor == nullptr) mVendor.reset(new (std::nothrow) VendorResults);
  InitializeVendorResults();
  mDrellinExtCritical = critical;

  auto finish = [this](int32_t result) {
    mDrellinExtStatus = result == 0 ? 0 : -1;
    return result;
  };

  if (mVendor == nullptr) return finish(KRYN_E_NO_MEMORY);
  if (value == nullptr || DASN1_decodePtrLen(value, available, mVendor->attributes, nextRegisteredAttributes) != 0 ||
      mVendor->attributes[0].length < 2)
    return finish(KRYN_E_DECODE);

  char version[8];
  const int n = std::snprintf(version, sizeof version, "%u.%u", mVendor->attributes[0].data[0],
                              mVendor->attributes[0].data[1]);
  for (int i = 0; i < n; ++i) mDrellinExtVersion[i] = static_cast<unsigned char>(version[i]);
  mDrellinExtVersion[n] = 0;

  const DASN1_entryBlock &uri = mVendor->attributes[3];
  if (uri.length > kMaxURIOctets) return finish(KRYN_E_DECODE);
  for (uint32_t i = 0; i < uri.length; ++i) mDrellinExtURIReference[i] = uri.data[i];
  mDrellinExtURIReference[uri.length] = 0;

  VendorQuality *qualities[2] = {&mVendor->keyQuality, &mVendor->cryptoProcessQuality};
  const DASN1_fieldSpec *quality_templates[2] = {nextKeyQuality, nextCryptoProcessQuality};
  if (!DecodeGroup(mVendor->attributes[4], mVendor->glb, nextGLBExtensions)) return finish(KRYN_E_DECODE);
  for (int i = 0; i < 2; ++i) {
    VendorQuality &q = *qualities[i];
    if (!DecodeGroup(mVendor->glb[i], q.quality, quality_templates[i]) ||
        !DecodeList(q.quality[1], q.compusecList, nextCompusecQualityPair) ||
        !DecodeGroup(q.compusecList[0], q.compusecPair, nextCompusecQualityPair) ||
        !DecodeList(q.quality[2], q.cryptoList, nextCryptoQualityPair) ||
        !DecodeGroup(q.cryptoList[0], q.cryptoPair, nextCryptoQualityPair))
      return finish(KRYN_E_DECODE);
  }
  if (!DecodeGroup(mVendor->glb[2], mVendor->certificateClass, nextCertificateClass) ||
      !DecodeGroup(mVendor->glb[3], mVendor->enterpriseID, nextEnterpriseID))
    return finish(KRYN_E_DECODE);

  const DASN1_entryBlock *short_values[] = {
      &mVendor->keyQuality.compusecPair[1], &mVendor->cryptoProcessQuality.compusecPair[1],
      &mVendor->keyQuality.quality[3], &mVendor->cryptoProcessQuality.quality[3], &mVendor->certificateClass[0]};
  for (const DASN1_entryBlock *v : short_values)
    if (v->length > 2) return finish(-1);
  return finish(0);
}

int32_t CX509::GetDrellinExtensionInfo(const unicode **version, const unicode **uri, unsigned char *kq_flag,
                                       uint16_t *kq_compusec_criteria, uint16_t *kq_compusec_rating,
                                       uint16_t *kq_crypto_criteria, uint16_t *kq_crypto_rating,
                                       uint16_t *kq_key_storage, unsigned char *cp_flag,
                                       uint16_t *cp_compusec_criteria, uint16_t *cp_compusec_rating,
                                       uint16_t *cp_crypto_criteria, uint16_t *cp_crypto_rating,
                                       uint16_t *cp_key_storage, uint16_t *certificate_class,
                                       const unsigned char **root_label, int32_t *root_label_len,
                                       const unsigned char **enterprise_label, int32_t *enterprise_label_len,
                                       const unsigned char **registry_label, int32_t *registry_label_len) const {
  if (mDrellinExtStatus != 0) return -1;
  if (version == nullptr || uri == nullptr || kq_flag == nullptr || kq_compusec_criteria == nullptr ||
      kq_compusec_rating == nullptr || kq_crypto_criteria == nullptr || kq_crypto_rating == nullptr ||
      kq_key_storage == nullptr || cp_flag == nullptr || cp_compusec_criteria == nullptr ||
      cp_compusec_rating == nullptr || cp_crypto_criteria == nullptr || cp_crypto_rating == nullptr ||
      cp_key_storage == nullptr || certificate_class == nullptr || root_label == nullptr ||
      root_label_len == nullptr || enterprise_label == nullptr || enterprise_label_len == nullptr ||
      registry_label == nullptr || registry_label_len == nullptr)
    return KRYN_E_BAD_PARAMETER;

  *version = mDrellinExtVersion;
  *uri = mDrellinExtURIReference;
  // Each value is read through its real length; one without contents octets
  // stops the call with -1, after the outputs before it.
  const VendorQuality *qualities[2] = {&mVendor->keyQuality, &mVendor->cryptoProcessQuality};
  unsigned char *flags[2] = {kq_flag, cp_flag};
  uint16_t *outs[2][5] = {
      {kq_compusec_criteria, kq_compusec_rating, kq_crypto_criteria, kq_crypto_rating, kq_key_storage},
      {cp_compusec_criteria, cp_compusec_rating, cp_crypto_criteria, cp_crypto_rating, cp_key_storage}};
  for (int i = 0; i < 2; ++i) {
    const VendorQuality &q = *qualities[i];
    if (q.quality[0].length == 0) return -1;
    *flags[i] = q.quality[0].data[0];
    if (!FirstOctet(q.compusecPair[0], outs[i][0]) || !ShortValue(q.compusecPair[1], outs[i][1]) ||
        !FirstOctet(q.cryptoPair[0], outs[i][2]) || !FirstOctet(q.cryptoPair[1], outs[i][3]) ||
        !ShortValue(q.quality[3], outs[i][4]))
      return -1;
  }
  if (!ShortValue(mVendor->certificateClass[0], certificate_class)) return -1;
  *root_label = mVendor->enterpriseID[0].data;
  *root_label_len = static_cast<int32_t>(mVendor->enterpriseID[0].length);
  *enterprise_label = mVendor->enterpriseID[2].data;
  *enterprise_label_len = static_cast<int32_t>(mVendor->enterpriseID[2].length);
  *registry_label = mVendor->enterpriseID[1].data;
  *registry_label_len = static_cast<int32_t>(mVendor->enterpriseID[1].length);
  return mDrellinExtCritical;
}
