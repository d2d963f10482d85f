// CX509 lifecycle and the certificate decoder.
//
//   Certificate ::= SEQUENCE { tbsCertificate TBSCertificate,
//     signatureAlgorithm AlgorithmIdentifier, signatureValue BIT STRING }
#include "core/decode/cx509.h"

#include <cstring>
#include <initializer_list>
#include <limits>

#include "core/decode/der.h"
#include "core/decode/der_strict.h"
#include "core/decode/public_key.h"
#include "core/decode/sig_alg.h"
#include "core/decode/signed_parts.h"
#include "core/decode/validity.h"
#include "core/names/names.h"
#include "krynt_errors.h"

CX509::CX509() { InitializeMemory(); }

CX509::~CX509() { FreeMemory(); }

void CX509::InitializeMemory() {
  mCertBuffer = nullptr;
  mCertBufferLen = 0;
  std::memset(mSigned, 0, sizeof mSigned);
  std::memset(mTBS, 0, sizeof mTBS);
  std::memset(mKeyInfo, 0, sizeof mKeyInfo);
  std::memset(mRSAKey, 0, sizeof mRSAKey);
  mVersion = 0;
  mDuplicateExtension = false;
  mSignatureAlgorithmType = KRYN_SIG_ALG_UNKNOWN;
  mSignatureAlgorithmOID = kNoText;
  mIssuerName = kNoText;
  mIssuerNameFlags = 0;
  std::memset(&mStartDate, 0, sizeof mStartDate);
  std::memset(&mEndDate, 0, sizeof mEndDate);
  mStartTime = 0;
  mEndTime = 0;
  mStartTime64 = 0;
  mEndTime64 = 0;
  mSubjectName = kNoText;
  mSubjectNameFlags = 0;
  mIsRSAKey = 0;
  mPublicKeyAlgorithmOID = kNoText;
  mKeySize = 0;
  mKeyKind = 0;
  mKeyBits = 0;
  mKeyCurve = 0;
  mKeyPoint = DASN1_entryBlock{};
  mKeyParameters = DASN1_entryBlock{};
  mNumberOfExtensions = 0;
  mExtensions = nullptr;
  mExtensionIndex.Clear();
  mCurrentExtension = nullptr;
  InitializeExtensionResults();
  InitializeVendorResults();
  InitializeCRLMemory();
}

void CX509::InitializeExtensionResults() {
  mBasicConstraintsPresent = 0;
  mCA = 0;
  mPathLength = 0;
  mKeyUsage = 0;
  mKeyUsagePresent = 0;
  mSubjectAltNames = nullptr;
  mSubjectAltIndex.Clear();
  mIssuerAltNames = nullptr;
  mIssuerAltIndex.Clear();
  mAuthorityKeyId = DASN1_entryBlock{nullptr, 0};
  mSubjectKeyId = DASN1_entryBlock{nullptr, 0};
  mAuthorityCertSerial = DASN1_entryBlock{nullptr, 0};
  mExtKeyUsage = nullptr;
  mExtKeyUsageIndex.Clear();
  mExtKeyUsageCount = 0;
  mCRLDistPts = nullptr;
  mCRLDistPtsIndex.Clear();
  mCRLDistPtsCount = 0;
  mCurrentDistPt = nullptr;
  mAuthInfoAccess = nullptr;
  mAuthInfoAccessIndex.Clear();
  mAuthInfoAccessCount = 0;
  mCertPolicyStruct = nullptr;
  mCertPolicyIndex.Clear();
  mCertPolicyCount = 0;
  mCurrentPolicy = nullptr;
  mCurrentQualifier = nullptr;
  mOCSPNoCheck = 0;
}

void CX509::ResetForDecode() {
  mCertStorage.Reset();
  mRecordArena.Reset();
  mElementArena.Reset();
  mSubjectAltArena.Reset();
  mIssuerAltArena.Reset();
  mExtKeyUsageArena.Reset();
  mCRLDistPtsArena.Reset();
  mAuthInfoAccessArena.Reset();
  mCertPolicyArena.Reset();
  ResetCRLStorage();
  InitializeMemory();
}

void CX509::FreeMemory() {
  mExportedWalk = PositionWalk{};
  mCertStorage.Release();
  mVendor.reset();
  mRecordArena.Release();
  mElementArena.Release();
  mSubjectAltArena.Release();
  mIssuerAltArena.Release();
  mExtKeyUsageArena.Release();
  mCRLDistPtsArena.Release();
  mAuthInfoAccessArena.Release();
  mCertPolicyArena.Release();
  ReleaseCRLStorage();
  InitializeMemory();
}

std::size_t CX509::FixedBytes() const {
  return sizeof(CX509) + (mVendor != nullptr ? sizeof(VendorResults) : 0) +
         (mCRLTexts != nullptr ? sizeof(CRLTexts) : 0);
}

std::size_t CX509::StorageBytes() const {
  return mCertStorage.Capacity() + mRecordArena.Capacity() + mElementArena.Capacity() + mSubjectAltArena.Capacity() +
         mIssuerAltArena.Capacity() + mExtKeyUsageArena.Capacity() + mCRLDistPtsArena.Capacity() +
         mAuthInfoAccessArena.Capacity() + mCertPolicyArena.Capacity() + CRLStorageBytes();
}

namespace {

// version [0] EXPLICIT INTEGER: 1, 2 or 3 for the one-octet values 0 to 2;
// 0 for anything else.
uint32_t VersionNumber(const DASN1_entryBlock &field) {
  if (field.length == 0) return 1;  // absent: v1
  if (field.length < 3 || field.data[0] != 0x02 || field.data[1] != 0x01) return 0;
  const uint32_t v = field.data[2] + 1u;
  return v > 3 ? 0 : v;
}

// The text in a buffer of `capacity` units, copied at its own size into
// `arena`: the decoders write into buffers of the full capacity, and an
// object keeps only what the text needs. A buffer without a terminator
// keeps its first capacity - 1 units. Null only when memory runs out.
const unicode *KeepText(const unicode *text, std::size_t capacity, krynt::decode::Arena &arena) {
  std::size_t n = 0;
  while (n + 1 < capacity && text[n] != 0) ++n;
  return arena.CopyUnits(text, n);
}

// The fields of a TBSCertificate that the template takes whole or by their
// tag alone, checked against their own schema: the version is one INTEGER
// inside [0], the serial a DER INTEGER, the signature an
// AlgorithmIdentifier, a unique identifier a BIT STRING's contents, the
// extensions one SEQUENCE inside [3]. A tagged field that is there but empty
// is refused too: the slot would read as absent.
bool TbsFieldsWellFormed(const DASN1_entryBlock &version, const DASN1_entryBlock &serial,
                         const DASN1_entryBlock &signature, const DASN1_entryBlock &issuer_uid,
                         const DASN1_entryBlock &subject_uid, const DASN1_entryBlock &extensions) {
  using krynt::decode::IsOneElement;
  if (version.data != nullptr && (!IsOneElement(version.data, version.length) || version.data[0] != 0x02))
    return false;
  if (!krynt::decode::IsMinimalInteger(serial.data, serial.length)) return false;
  DASN1_entryBlock oid;
  if (krynt::decode::ReadAlgorithmOID(signature.data, signature.length, &oid) != 0) return false;
  for (const DASN1_entryBlock *field : {&issuer_uid, &subject_uid}) {
    // [n] IMPLICIT BIT STRING: the unused-bits octet, then the bits.
    if (field->data != nullptr &&
        (field->length == 0 || field->data[0] > 7 || (field->length == 1 && field->data[0] != 0)))
      return false;
  }
  if (extensions.data != nullptr && (!IsOneElement(extensions.data, extensions.length) || extensions.data[0] != 0x30))
    return false;
  return true;
}

// A Name must be a SEQUENCE; on failure the text stays empty, so a partly
// filled object never holds an unterminated string.
int32_t ReadName(const DASN1_entryBlock &field, krynt::decode::Arena &arena, const unicode **out,
                 uint32_t *flags) {
  if (field.length == 0 || field.data[0] != 0x30) return KRYN_E_DECODE;
  unicode text[CX509::kNameUnits];
  const int32_t rc = PKI_DecodeCertNames(field.data, field.length, text, CX509::kNameUnits, flags);
  if (rc != 0) return rc;
  const unicode *kept = KeepText(text, CX509::kNameUnits, arena);
  if (kept == nullptr) return KRYN_E_NO_MEMORY;
  *out = kept;
  return 0;
}

// What the record arena will hold for a certificate: the four texts (a
// name's text takes about two bytes per octet of the Name) and one record
// with its OID text per extension. Capped: a huge certificate grows the
// arena by doubling as usual.
std::size_t RecordBytesEstimate(const DASN1_entryBlock &issuer, const DASN1_entryBlock &subject,
                                const DASN1_entryBlock &extensions) {
  constexpr std::size_t kPerExtension = sizeof(extensionStruct) + 48;
  constexpr std::size_t kCap = 16 * 1024;
  std::size_t n = 2 * (std::size_t{issuer.length} + subject.length) + 2 * 64;
  krynt::decode::Element seq;
  if (extensions.length != 0 && krynt::decode::ReadElement(extensions.data, extensions.length, &seq)) {
    const unsigned char *p = seq.contents;
    std::size_t left = seq.length;
    krynt::decode::Element e;
    while (left != 0 && n < kCap && krynt::decode::ReadElement(p, left, &e)) {
      n += kPerExtension;
      p += e.total;
      left -= e.total;
    }
  }
  return n < kCap ? n : kCap;
}

}  // namespace

bool CX509::SignatureAlgorithmsMatch() const {
  return mSigned[1].data != nullptr && krynt::decode::SameElement(mTBS[kSignature].data, mTBS[kSignature].length,
                                                                  mSigned[1].data, mSigned[1].length);
}

int32_t CX509::Decode(const unsigned char *data, std::size_t len) { return DecodeCertificate(data, len, false); }

int32_t CX509::DecodeInPlace(const unsigned char *data, std::size_t len) {
  return DecodeCertificate(data, len, true);
}

int32_t CX509::DecodeCertificate(const unsigned char *data, std::size_t len, bool in_place) {
  // Checks that leave the object as it was.
  if (data == nullptr || len < 2 || data[0] != 0x30) return KRYN_E_DECODE;
  const std::size_t total = DASN1_lengthBER(data, len);
  if (total == 0 || total > std::numeric_limits<uint32_t>::max()) return KRYN_E_DECODE;
  // Lengths in their shortest form and minimal OID subidentifiers throughout.
  if (!krynt::decode::HasCanonicalLengthsAndOIDs(data, total)) return KRYN_E_DECODE;

  ResetForDecode();
  int32_t rc = in_place ? krynt::decode::PointSignedParts(data, total, mSigned) : 1;
  if (rc > 0) rc = krynt::decode::CopySignedParts(data, total, mCertStorage, mSigned, &mCertBuffer, &mCertBufferLen);
  if (rc != 0) return rc;
  if (DASN1_decodePtrLen(mSigned[0].data, mSigned[0].length, mTBS, DASN1_TBSCertificateField) != 0 ||
      !TbsFieldsWellFormed(mTBS[kVersion], mTBS[kSerialNumber], mTBS[kSignature], mTBS[kIssuerUniqueID],
                           mTBS[kSubjectUniqueID], mTBS[kExtensions]))
    return KRYN_E_DECODE;

  mVersion = VersionNumber(mTBS[kVersion]);
  // A fresh object sizes its record arena; a reused one has kept a block.
  if (mRecordArena.Capacity() == 0)
    mRecordArena.Reserve(RecordBytesEstimate(mTBS[kIssuer], mTBS[kSubject], mTBS[kExtensions]));

  rc = ReadName(mTBS[kIssuer], mRecordArena, &mIssuerName, &mIssuerNameFlags);
  if (rc != 0) return rc;

  krynt::decode::DecodedTime not_before, not_after;
  if (krynt::decode::ReadValidity(mTBS[kValidity].data, mTBS[kValidity].length, &not_before, &not_after) != 0)
    return KRYN_E_DECODE;
  mStartDate = not_before.date;
  mStartTime = not_before.seconds;
  mStartTime64 = not_before.seconds64;
  mEndDate = not_after.date;
  mEndTime = not_after.seconds;
  mEndTime64 = not_after.seconds64;

  rc = ReadName(mTBS[kSubject], mRecordArena, &mSubjectName, &mSubjectNameFlags);
  if (rc != 0) return rc;

  krynt::decode::PublicKey key;
  unicode key_oid[kOIDUnits];
  key_oid[0] = 0;
  rc = krynt::decode::ReadPublicKey(mTBS[kSubjectPublicKeyInfo].data, mTBS[kSubjectPublicKeyInfo].length, &key,
                                    key_oid, kOIDUnits);
  mKeyInfo[0] = key.algorithm;
  mKeyInfo[1] = key.key;
  // The OID text stays even when the key after it is malformed.
  if (key_oid[0] != 0) {
    const unicode *kept = KeepText(key_oid, kOIDUnits, mRecordArena);
    if (kept == nullptr && rc == 0) return KRYN_E_NO_MEMORY;
    if (kept != nullptr) mPublicKeyAlgorithmOID = kept;
  }
  if (rc != 0) return rc;
  mIsRSAKey = key.is_rsa ? 1 : 0;
  mRSAKey[0] = key.modulus;
  mRSAKey[1] = key.exponent;
  // The old key size stays the RSA modulus size alone (0 for other kinds);
  // the other kinds' sizes come through their own accessors.
  mKeySize = key.is_rsa ? key.key_size : 0;
  mKeyKind = key.kind;
  mKeyBits = key.key_size;
  mKeyCurve = key.curve;
  mKeyPoint = key.point;
  mKeyParameters = key.parameters;

  mBasicConstraintsPresent = 0;
  mKeyUsagePresent = 0;
  if (mTBS[kExtensions].length != 0) {
    rc = ReadExtensionRecords();
    if (rc != 0) return rc;
  }
  // Extensions only in version 3, `critical` in its DER form.
  if (!krynt::decode::ExtensionsWellFormed(mExtensions, mVersion)) return KRYN_E_DECODE;
  mDuplicateExtension = krynt::decode::HasDuplicateExtension(mExtensions);
  // One walk decodes every extension's value into the results.
  uint32_t visited = 0;
  for (ExtensionType t = GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != kExtNone;
       t = GetNextExtension(nullptr, nullptr, nullptr, nullptr)) {
    ++visited;
  }
  mNumberOfExtensions = visited;

  DASN1_entryBlock oid;
  if (krynt::decode::ReadAlgorithmOID(mSigned[1].data, mSigned[1].length, &oid) != 0) return KRYN_E_DECODE;
  unicode signature_oid[kOIDUnits];
  rc = krynt::decode::ReadOIDText(oid.data, oid.length, signature_oid, kOIDUnits);
  if (rc != 0) return rc;
  const unicode *kept = KeepText(signature_oid, kOIDUnits, mRecordArena);
  if (kept == nullptr) return KRYN_E_NO_MEMORY;
  mSignatureAlgorithmOID = kept;
  mSignatureAlgorithmType = krynt::decode::SignatureAlgorithmTypeOf(mSigned[1].data, mSigned[1].length);
  return 0;
}
