// CX509: one decoded X.509 certificate (and, with the CRL members that join
// it, one decoded CRL).
//
// Decode() copies the three parts of the signed structure into a private
// buffer, so the caller's bytes may go as soon as it returns. Every pointer a
// getter hands out points into that buffer or into storage the object owns,
// and stays valid until the object is decoded again, emptied with
// FreeMemory() or destroyed. Results of the extension decoders are rebuilt
// on every walk of the extensions (GetFirstExtension / GetNextExtension), so
// what a walk handed out is replaced by the next one.
//
// The members are grouped as they are released: the certificate buffer and
// the fields that point into it; the extension records; one arena per list
// that an extension decoder rebuilds; the vendor extension results. An
// object is used by one thread at a time.
//
// Texts are unicode strings: names as typed-name text without the leading
// dot, OIDs as "{2 5 4 3}". Lengths, counts and 32-bit seconds are the
// record and API widths; the 64-bit seconds are what comparisons use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "asn1/dasn1.h"
#include "core/decode/arena.h"
#include "core/decode/crl_types.h"
#include "core/decode/ext_lists.h"
#include "core/decode/general_name.h"
#include "core/decode/list_index.h"
#include "core/decode/oid_text.h"
#include "core/names/names.h"
#include "krynt_base.h"
#include "krynt_x509.h"

// One extension of a certificate (or CRL, or CRL entry).
struct extensionStruct {
  DASN1_entryBlock extnID;     // the whole OBJECT IDENTIFIER element
  DASN1_entryBlock critical;   // BOOLEAN contents, length 0 when absent
  DASN1_entryBlock extnValue;  // OCTET STRING contents
  const unicode *oidText;      // the extnID as OID text
  unsigned char criticalFlag;  // 1 when critical is present and its first octet is non-zero
  DASN1_entryBlock encoding;   // the whole Extension element
  extensionStruct *next;
  // The type the last visit of the walk reported (KRYN_EXT_DECODE_ERROR when
  // the value failed to decode); KRYN_EXT_NONE before any visit.
  mutable uint32_t visitedType = 0;
};

class CX509 {
 public:
  enum ExtensionType : uint32_t {
    kExtNone = KRYN_EXT_NONE,
    kExtUnknown = KRYN_EXT_UNKNOWN,
    kExtDecodeError = KRYN_EXT_DECODE_ERROR,
    kExtAuthorityKeyId = KRYN_EXT_AUTHORITY_KEY_ID,
    kExtSubjectKeyId = KRYN_EXT_SUBJECT_KEY_ID,
    kExtKeyUsage = KRYN_EXT_KEY_USAGE,
    kExtPrivateKeyUsagePeriod = KRYN_EXT_PRIVATE_KEY_USAGE_PERIOD,
    kExtCertificatePolicies = KRYN_EXT_CERTIFICATE_POLICIES,
    kExtPolicyMappings = KRYN_EXT_POLICY_MAPPINGS,
    kExtSubjectAltName = KRYN_EXT_SUBJECT_ALT_NAME,
    kExtIssuerAltName = KRYN_EXT_ISSUER_ALT_NAME,
    kExtSubjectDirectoryAttributes = KRYN_EXT_SUBJECT_DIRECTORY_ATTRIBUTES,
    kExtBasicConstraints = KRYN_EXT_BASIC_CONSTRAINTS,
    kExtNameConstraints = KRYN_EXT_NAME_CONSTRAINTS,
    kExtPolicyConstraints = KRYN_EXT_POLICY_CONSTRAINTS,
    kExtCRLDistributionPoints = KRYN_EXT_CRL_DISTRIBUTION_POINTS,
    kExtExtendedKeyUsage = KRYN_EXT_EXTENDED_KEY_USAGE,
    kExtAuthorityInfoAccess = KRYN_EXT_AUTHORITY_INFO_ACCESS,
    kExtSecurityAttributes = KRYN_EXT_SECURITY_ATTRIBUTES,
    kExtCRLNumber = KRYN_EXT_CRL_NUMBER,
    kExtReasonCode = KRYN_EXT_REASON_CODE,
    kExtHoldInstructionCode = KRYN_EXT_HOLD_INSTRUCTION_CODE,
    kExtInvalidityDate = KRYN_EXT_INVALIDITY_DATE,
    kExtDeltaCRLIndicator = KRYN_EXT_DELTA_CRL_INDICATOR,
    kExtIssuingDistributionPoint = KRYN_EXT_ISSUING_DISTRIBUTION_POINT,
    kExtCertificateIssuer = KRYN_EXT_CERTIFICATE_ISSUER,
    kExtInhibitAnyPolicy = KRYN_EXT_INHIBIT_ANY_POLICY,
    kExtFreshestCRL = KRYN_EXT_FRESHEST_CRL,
    kExtOCSPNoCheck = KRYN_EXT_OCSP_NOCHECK,
  };

  // Text capacities, in units, that the decoders are given.
  static constexpr std::size_t kNameUnits = KRYN_DN_TEXT_UNITS;  // 514
  static constexpr std::size_t kOIDUnits = krynt::decode::kOIDTextUnits;  // 256
  static constexpr std::size_t kVendorVersionUnits = 514;
  static constexpr std::size_t kVendorURIUnits = 1028;
  // Path length reported when basic constraints carry none.
  static constexpr uint32_t kNoPathLength = 0xFFFFFFFF;

  CX509();
  ~CX509();
  CX509(const CX509 &) = delete;
  CX509 &operator=(const CX509 &) = delete;

  // ---- lifecycle ------------------------------------------------------------
  // Sets every result to empty (null pointers, zero lengths and counts, empty
  // texts). Storage is kept.
  void InitializeMemory();
  // Releases all storage and results.
  void FreeMemory();

  // Decodes one DER certificate: 0, KRYN_E_DECODE, KRYN_E_NO_MEMORY, or an
  // error of the name decoder or the OID printer. The two first checks (a
  // null input, a first octet other than 0x30, an input shorter than the
  // element it starts) leave the object as it was; a later failure leaves
  // it partly filled until the next Decode or FreeMemory. Octets after the
  // certificate are ignored. Faults inside extension values do not fail the
  // decode: the walk reports such an extension as KRYN_EXT_DECODE_ERROR.
  int32_t Decode(const unsigned char *data, std::size_t len);
  // As Decode, but the results point into `data` itself, which the caller
  // keeps unchanged for as long as the object holds this certificate (an
  // owner of the encoding saves the private copy). A certificate whose
  // parts are not plain runs of octets there is copied as by Decode.
  int32_t DecodeInPlace(const unsigned char *data, std::size_t len);

  // ---- certificate fields (valid after a successful Decode) ----------------
  const unsigned char *GetUnsignedCertificate() const { return mSigned[0].data; }
  uint32_t GetUnsignedCertificateLen() const { return mSigned[0].length; }
  const unsigned char *GetSignatureAlgorithmElement() const { return mSigned[1].data; }
  uint32_t GetSignatureAlgorithmElementLen() const { return mSigned[1].length; }
  // The TBS signature field and the outer signatureAlgorithm are the same
  // octets. A certificate where they differ decodes, but never verifies.
  bool SignatureAlgorithmsMatch() const;
  // Some extension type appears more than once; such a certificate never verifies.
  bool HasDuplicateExtension() const { return mDuplicateExtension; }
  // The signature value: BIT STRING octets without the unused-bits octet.
  const unsigned char *GetSignature() const { return mSigned[2].data; }
  uint32_t GetSignatureLen() const { return mSigned[2].length; }
  // serialNumber INTEGER contents, as encoded.
  const unsigned char *GetSerialNumber() const { return mTBS[kSerialNumber].data; }
  uint32_t GetSerialNumberLen() const { return mTBS[kSerialNumber].length; }
  // RSA modulus and exponent INTEGER contents (null and 0 for other keys).
  const unsigned char *GetKeyModulus() const { return mRSAKey[0].data; }
  uint32_t GetKeyModulusLen() const { return mRSAKey[0].length; }
  const unsigned char *GetKeyExponent() const { return mRSAKey[1].data; }
  uint32_t GetKeyExponentLen() const { return mRSAKey[1].length; }
  uint32_t GetKeySize() const { return mKeySize; }
  uint32_t IsRSAKey() const { return mIsRSAKey; }
  // The subject key's algorithm (KRYN_KEY_ALG_...), its size in bits (RSA
  // modulus, EC field, Ed25519 256, Ed448 456, DSA p; 0 when unknown), its
  // curve (KRYN_CURVE_...), and for EC and EdDSA keys the point or key
  // octets (null when the key is not well formed for its kind).
  uint32_t GetKeyAlgorithm() const { return mKeyKind; }
  uint32_t GetKeyBits() const { return mKeyBits; }
  uint32_t GetKeyCurve() const { return mKeyCurve; }
  const unsigned char *GetKeyPoint() const { return mKeyPoint.data; }
  uint32_t GetKeyPointLen() const { return mKeyPoint.length; }
  // The whole parameters element of the key's AlgorithmIdentifier (DSA:
  // Dss-Parms), null when absent.
  const unsigned char *GetKeyParameters() const { return mKeyParameters.data; }
  uint32_t GetKeyParametersLen() const { return mKeyParameters.length; }
  // 1, 2 or 3; 0 for a version field of any other form.
  uint32_t GetVersionNumber() const { return mVersion; }
  const unicode *GetPublicKeyAlgorithmOID() const { return mPublicKeyAlgorithmOID; }
  const unicode *GetSignatureKeyAlgorithmOID() const { return mSignatureAlgorithmOID; }
  uint32_t GetSignatureAlgorithmType() const { return mSignatureAlgorithmType; }
  const unicode *GetSubjectName() const { return mSubjectName; }
  const unicode *GetIssuerName() const { return mIssuerName; }
  // The name decoder's flags word of each name (KRYN_DN_HAS_UTF8).
  uint32_t GetSubjectNameFlags() const { return mSubjectNameFlags; }
  uint32_t GetIssuerNameFlags() const { return mIssuerNameFlags; }
  // notBefore and notAfter: UTC calendar fields, 32-bit seconds (0x7FFFFFFF
  // past 2038-01-19) and exact 64-bit seconds.
  const struct tm *GetStartDate() const { return &mStartDate; }
  const struct tm *GetEndDate() const { return &mEndDate; }
  const int32_t *GetStartTime() const { return &mStartTime; }
  const int32_t *GetEndTime() const { return &mEndTime; }
  int64_t GetStartTime64() const { return mStartTime64; }
  int64_t GetEndTime64() const { return mEndTime64; }
  const unsigned char *GetASN1SubjectPublicKeyInfo() const { return mTBS[kSubjectPublicKeyInfo].data; }
  uint32_t GetASN1SubjectPublicKeyInfoLen() const { return mTBS[kSubjectPublicKeyInfo].length; }
  // The subjectPublicKey value (after the unused-bits octet).
  const unsigned char *GetSubjectPublicKey() const { return mKeyInfo[1].data; }
  uint32_t GetSubjectPublicKeyLen() const { return mKeyInfo[1].length; }
  // The TBSCertificate's signature AlgorithmIdentifier, whole.
  const unsigned char *GetASN1AlgorithmIdentifier() const { return mTBS[kSignature].data; }
  uint32_t GetASN1AlgorithmIdentifierLen() const { return mTBS[kSignature].length; }
  const unsigned char *GetASN1SubjectName() const { return mTBS[kSubject].data; }
  uint32_t GetASN1SubjectNameLen() const { return mTBS[kSubject].length; }
  const unsigned char *GetASN1IssuerName() const { return mTBS[kIssuer].data; }
  uint32_t GetASN1IssuerNameLen() const { return mTBS[kIssuer].length; }
  // issuerUniqueID / subjectUniqueID contents (BIT STRING value), 0 when absent.
  const unsigned char *GetIssuerUniqueID() const { return mTBS[kIssuerUniqueID].data; }
  uint32_t GetIssuerUniqueIDLen() const { return mTBS[kIssuerUniqueID].length; }
  const unsigned char *GetSubjectUniqueID() const { return mTBS[kSubjectUniqueID].data; }
  uint32_t GetSubjectUniqueIDLen() const { return mTBS[kSubjectUniqueID].length; }
  uint32_t GetNumberOfExtensions() const { return mNumberOfExtensions; }

  // ---- extension walk -------------------------------------------------------
  // The list runs from the certificate's last extension to its first. Each
  // visit reports the record's OID text, critical flag and whole Extension
  // element, decodes the value into the results below and returns the type
  // (KRYN_EXT_DECODE_ERROR when a known value failed to decode). At the end
  // of the list: KRYN_EXT_NONE with null / 0 outputs. Outputs may be null.
  ExtensionType GetFirstExtension(const unicode **oid, unsigned char *critical, uint32_t *length,
                                  const unsigned char **encoding);
  ExtensionType GetNextExtension(const unicode **oid, unsigned char *critical, uint32_t *length,
                                 const unsigned char **encoding);
  ExtensionType GetExtensionData(const unicode **oid, unsigned char *critical, uint32_t *length,
                                 const unsigned char **encoding);
  // Visits `record`, one of this object's records (GetExtensionRecords), as
  // if the walk had reached it, and leaves the walk after it: a reader that
  // needs the extensions in another order reaches each one directly.
  ExtensionType GetExtensionAt(const extensionStruct *record, const unicode **oid, unsigned char *critical,
                               uint32_t *length, const unsigned char **encoding);
  // The type of a whole extnID element; KRYN_EXT_UNKNOWN outside the table.
  static ExtensionType getExtensionType(const unsigned char *oid_element, std::size_t length);
  // Whether the walk decodes the value of an extension of `type` into the
  // extension queries' results (and may find it malformed).
  static bool ExtensionValueIsDecoded(ExtensionType type);
  // The first extension record (for readers that only look at the records).
  const extensionStruct *GetExtensionRecords() const { return mExtensions; }
  // What the last visit of `record` reported. Decode ends with a walk over
  // every record, so right after it each record's type is known and every
  // extension's value is in the results: a reader that needs no other walk
  // reads the records with this instead of decoding each value again.
  static ExtensionType VisitedType(const extensionStruct &record) {
    return static_cast<ExtensionType>(record.visitedType);
  }
  // The record the next GetNextExtension visits (null past the last).
  const extensionStruct *GetPendingExtension() const { return mCurrentExtension; }
  // Decodes the whole Extension element `element` (`len` bytes), one that
  // is not in this object's list (a request's), from a copy the object
  // keeps until the next such call or the next decode: classified and its
  // value decoded as the walk decodes a record, so the extension queries
  // then report it. The walk's place is left alone. `*record` (may be null)
  // receives the record. KRYN_E_DECODE for an element that is not one
  // Extension, KRYN_E_NO_MEMORY, or the OID printer's error; else 0 with
  // the type in `*type` (KRYN_EXT_DECODE_ERROR for a value it refuses).
  int32_t DecodeExtensionElement(const unsigned char *element, std::size_t len, ExtensionType *type,
                                 const extensionStruct **record);
  // The record at `position` in the certificate's own order (0 is the first
  // extension the certificate holds), null past the last: one look-up in the
  // index made when the records were read.
  const extensionStruct *GetExtensionInCertificateOrder(uint32_t position) const;

  // Where the exported walk by position last stopped: a call for position
  // `next_index` right after it may visit `next` alone, since walking the
  // records before it again would rebuild the same results. Valid only
  // while nothing else has used the object since (the exported calls clear
  // it on every other use).
  struct PositionWalk {
    bool valid = false;
    uint32_t next_index = 0;
    const extensionStruct *next = nullptr;
  };
  PositionWalk &ExportedWalk() { return mExportedWalk; }

  // ---- extension decoders ---------------------------------------------------
  // Each takes the extnValue contents and their length; each result is 0 or
  // an error (KRYN_E_DECODE for a malformed value, KRYN_E_NO_MEMORY, or an
  // error of the name decoder or OID printer passed through).
  void decode_KeyUsageExtension(const unsigned char *value, std::size_t available);
  int32_t decode_BasicConstraints(const unsigned char *value, std::size_t available);
  int32_t decode_GeneralNames(const unsigned char *value, std::size_t available, generalNameStruct **list,
                              krynt::decode::Arena &arena);
  int32_t decode_GeneralName(const unsigned char *value, std::size_t available, generalNameStruct **slot,
                             krynt::decode::Arena &arena);
  int32_t decode_SubjectKeyIdentifier(const unsigned char *value, std::size_t available);
  int32_t decode_AuthorityKeyIdentifier(const unsigned char *value, std::size_t available);
  int32_t decode_ExtendedKeyUsage(const unsigned char *value, std::size_t available);
  int32_t decode_CRLDistributionPoints(const unsigned char *value, std::size_t available);
  int32_t decode_AuthorityInfoAccess(const unsigned char *value, std::size_t available);
  int32_t decode_CertificatePolicies(const unsigned char *value, std::size_t available);
  // The vendor security-attributes extension: 0; -1 when a one-or-two-octet
  // INTEGER is longer; KRYN_E_DECODE for any other fault.
  int32_t decode_DrellinExtension(const unsigned char *value, std::size_t available);

  // ---- extension queries ------------------------------------------------------
  // Outputs may be null unless noted. Codes: KRYN_E_NOT_PRESENT nothing decoded
  // or no current item; KRYN_E_BAD_PARAMETER index past the end; KRYN_E_DECODE
  // an unfinished name entry.
  uint16_t GetKeyUsage() const { return mKeyUsage; }
  // 1 when the certificate carries a key usage extension, whatever its value
  // (a malformed value reads as no usage at all).
  uint32_t GetKeyUsagePresent() const { return mKeyUsagePresent; }
  void GetBasicConstraintsInfo(const unsigned char **out_ca, const uint32_t **out_path_len) const;
  void GetBasicConstraintsInfo(const unsigned char **out_ca, const uint32_t **out_path_len,
                               uint32_t *out_present) const;

  uint32_t GetNumberOfSubjectAltNames() const;
  uint32_t GetNumberOfIssuerAltNames() const;
  int32_t GetSubjectAltName(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                            const unicode **text) const;
  int32_t GetIssuerAltName(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                           const unicode **text) const;
  const generalNameStruct *GetSubjectAltNames() const { return mSubjectAltNames; }
  const generalNameStruct *GetIssuerAltNames() const { return mIssuerAltNames; }

  const unsigned char *GetAuthorityKeyIdentifier() const { return mAuthorityKeyId.data; }
  uint32_t GetAuthorityKeyIdentifierLen() const { return mAuthorityKeyId.length; }
  const unsigned char *GetSubjectKeyIdentifier() const { return mSubjectKeyId.data; }
  uint32_t GetSubjectKeyIdentifierLen() const { return mSubjectKeyId.length; }
  // The authorityCertSerialNumber contents of the last authority key
  // identifier decoded, null when it has none.
  const unsigned char *GetAuthorityCertSerial() const { return mAuthorityCertSerial.data; }
  uint32_t GetAuthorityCertSerialLen() const { return mAuthorityCertSerial.length; }
  uint32_t GetOCSPNoCheckExists() const { return mOCSPNoCheck; }

  uint32_t GetNumberOfExtendedKeyUsages() const { return mExtKeyUsageCount; }
  int32_t GetExtendedKeyUsage(uint32_t index, uint32_t *usage, const unicode **oid) const;

  // `count` is required.
  int32_t CRLDistributionPointsInfo(uint32_t *count) const;
  // Makes point `index` the current one: its KRYN_DP_ fields, relative-name
  // text, reasons and the sizes of its two name lists. Text and reasons are
  // written only when present.
  int32_t CRLDistributionPoint(uint32_t index, uint32_t *flags, const unicode **relative_name, uint32_t *reasons,
                               uint32_t *full_name_count, uint32_t *crl_issuer_count);
  int32_t DistributionPointName(uint32_t index, unsigned char *type, const unsigned char **raw,
                                uint32_t *raw_len, const unicode **text) const;
  int32_t CRLIssuer(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                    const unicode **text) const;

  void numberOfAuthorityInfoAccess(uint32_t *count) const;
  int32_t AuthorityInfoAccessInfo(uint32_t index, uint32_t *method, unsigned char *type, const unsigned char **raw,
                                  uint32_t *raw_len, const unicode **text) const;

  uint32_t GetNumberOfCertificatePolicies() const { return mCertPolicyCount; }
  // Makes policy `index` current and clears the current qualifier.
  int32_t GetCertificatePolicy(uint32_t index, const unicode **oid, uint32_t *qualifier_count);
  // Makes qualifier `index` of the current policy current.
  int32_t GetPolicyQualifier(uint32_t index, uint32_t *type, uint32_t *cps_len, const unsigned char **cps_raw,
                             const unicode **cps_text, uint32_t *org_tag, uint32_t *org_len,
                             const unsigned char **org_raw, const unicode **org_text, uint32_t *notice_count,
                             uint32_t *explicit_tag, uint32_t *explicit_len, const unsigned char **explicit_raw,
                             const unicode **explicit_text);
  // Notice number `index` of the current qualifier.
  int32_t GetNoticeNumber(uint32_t index, uint32_t *length, const unsigned char **raw, const unicode **text) const;

  // The vendor security-attributes extension; none of the 21 outputs may be
  // null. -1 when no decoding succeeded (nothing written), or when a
  // one-or-two-octet value has another size (the outputs before it are
  // written); otherwise the extension's critical flag, 0 or 1.
  int32_t GetDrellinExtensionInfo(const unicode **version, const unicode **uri, unsigned char *kq_flag,
                                  uint16_t *kq_compusec_criteria, uint16_t *kq_compusec_rating,
                                  uint16_t *kq_crypto_criteria, uint16_t *kq_crypto_rating,
                                  uint16_t *kq_key_storage, unsigned char *cp_flag,
                                  uint16_t *cp_compusec_criteria, uint16_t *cp_compusec_rating,
                                  uint16_t *cp_crypto_criteria, uint16_t *cp_crypto_rating,
                                  uint16_t *cp_key_storage, uint16_t *certificate_class,
                                  const unsigned char **root_label, int32_t *root_label_len,
                                  const unsigned char **enterprise_label, int32_t *enterprise_label_len,
                                  const unsigned char **registry_label, int32_t *registry_label_len) const;

  // Storage held by the object's buffers and arenas, in bytes.
  std::size_t StorageBytes() const;
  // The object itself and its text blocks of fixed capacity (the vendor
  // texts once the vendor extension was visited, the CRL texts once a CRL
  // was decoded), in bytes.
  std::size_t FixedBytes() const;

 private:
  // mTBS slots, as DASN1_TBSCertificateField yields them.
  enum TBSField : std::size_t {
    kVersion = 0,              // [0] contents
    kSerialNumber = 1,         // INTEGER contents
    kSignature = 2,            // whole AlgorithmIdentifier
    kIssuer = 3,               // whole Name
    kValidity = 4,             // whole Validity
    kSubject = 5,              // whole Name
    kSubjectPublicKeyInfo = 6, // whole
    kIssuerUniqueID = 7,       // [1] contents
    kSubjectUniqueID = 8,      // [2] contents
    kExtensions = 9,           // [3] contents
    kTBSFieldCount = 10,
  };

  int32_t DecodeCertificate(const unsigned char *data, std::size_t len, bool in_place);
  // Forgets every result and keeps the storage for the next decode.
  void ResetForDecode();
  // Extension results back to empty (the lists' storage is kept).
  void InitializeExtensionResults();
  void InitializeVendorResults();
  int32_t ReadExtensionRecords();
  int32_t DecodeExtensionValue(ExtensionType type, const extensionStruct &record);
  // Rebuilds one alternative-name list and its index from the value.
  int32_t ReadAltNames(const unsigned char *value, std::size_t available, generalNameStruct **list,
                       krynt::decode::ListIndex<generalNameStruct> *positions, krynt::decode::Arena &arena);

  // ---- certificate ---------------------------------------------------------
  krynt::decode::OwnedBuffer mCertStorage;
  unsigned char *mCertBuffer;
  std::size_t mCertBufferLen;
  DASN1_entryBlock mSigned[3];  // TBSCertificate, signatureAlgorithm, signature value
  DASN1_entryBlock mTBS[kTBSFieldCount];
  DASN1_entryBlock mKeyInfo[2];  // algorithm (whole), subjectPublicKey value
  DASN1_entryBlock mRSAKey[2];   // modulus, publicExponent contents
  uint32_t mVersion;
  bool mDuplicateExtension;
  uint32_t mSignatureAlgorithmType;
  // The four texts are kept at their own size in mRecordArena (kNoText
  // until decoded): a list of many certificates pays for the texts, not for
  // their capacities.
  static constexpr unicode kNoText[1] = {0};
  const unicode *mSignatureAlgorithmOID;
  const unicode *mIssuerName;
  uint32_t mIssuerNameFlags;
  struct tm mStartDate;
  struct tm mEndDate;
  int32_t mStartTime;
  int32_t mEndTime;
  int64_t mStartTime64;
  int64_t mEndTime64;
  const unicode *mSubjectName;
  uint32_t mSubjectNameFlags;
  uint32_t mIsRSAKey;
  const unicode *mPublicKeyAlgorithmOID;
  uint32_t mKeySize;
  uint32_t mKeyKind = 0;
  uint32_t mKeyBits = 0;
  uint32_t mKeyCurve = 0;
  DASN1_entryBlock mKeyPoint{};
  DASN1_entryBlock mKeyParameters{};
  uint32_t mNumberOfExtensions;

  // ---- extension records (rebuilt by Decode only) --------------------------
  krynt::decode::Arena mRecordArena;
  // The copy and record of the last DecodeExtensionElement.
  krynt::decode::Arena mElementArena;
  extensionStruct *mExtensions;
  // Positions of mExtensions (last extension first), built with the records.
  krynt::decode::ListIndex<extensionStruct> mExtensionIndex;
  const extensionStruct *mCurrentExtension;
  PositionWalk mExportedWalk;

  // ---- extension results (rebuilt on every visit) --------------------------
  uint32_t mBasicConstraintsPresent;
  unsigned char mCA;
  uint32_t mPathLength;
  uint16_t mKeyUsage;
  uint32_t mKeyUsagePresent;
  krynt::decode::Arena mSubjectAltArena;
  generalNameStruct *mSubjectAltNames;
  krynt::decode::ListIndex<generalNameStruct> mSubjectAltIndex;
  krynt::decode::Arena mIssuerAltArena;
  generalNameStruct *mIssuerAltNames;
  krynt::decode::ListIndex<generalNameStruct> mIssuerAltIndex;
  DASN1_entryBlock mAuthorityKeyId;
  DASN1_entryBlock mSubjectKeyId;
  DASN1_entryBlock mAuthorityCertSerial;
  krynt::decode::Arena mExtKeyUsageArena;
  extKeyUsageStruct *mExtKeyUsage;
  krynt::decode::ListIndex<extKeyUsageStruct> mExtKeyUsageIndex;
  uint32_t mExtKeyUsageCount;
  krynt::decode::Arena mCRLDistPtsArena;
  distributionPointStruct *mCRLDistPts;
  krynt::decode::ListIndex<distributionPointStruct> mCRLDistPtsIndex;
  uint32_t mCRLDistPtsCount;
  distributionPointStruct *mCurrentDistPt;
  krynt::decode::Arena mAuthInfoAccessArena;
  accessDescriptionStruct *mAuthInfoAccess;
  krynt::decode::ListIndex<accessDescriptionStruct> mAuthInfoAccessIndex;
  uint32_t mAuthInfoAccessCount;
  krynt::decode::Arena mCertPolicyArena;
  policyInfoStruct *mCertPolicyStruct;
  krynt::decode::ListIndex<policyInfoStruct> mCertPolicyIndex;
  uint32_t mCertPolicyCount;
  policyInfoStruct *mCurrentPolicy;
  policyQualifierStruct *mCurrentQualifier;

  // ---- vendor security-attributes extension ---------------------------------
  // Slot groups of the decoded extension, all pointing into mCertBuffer.
  struct VendorQuality {
    DASN1_entryBlock quality[4];        // flag, compusec list, crypto list, key storage
    DASN1_entryBlock compusecList[1];
    DASN1_entryBlock compusecPair[2];   // criteria, rating
    DASN1_entryBlock cryptoList[1];
    DASN1_entryBlock cryptoPair[2];
  };
  unsigned char mDrellinExtCritical;
  int32_t mDrellinExtStatus;
  // The texts and slots of the decoded extension live in mVendor, made by
  // the first visit of the extension (most certificates never carry it);
  // before that the two texts point at mNoVendorText. The slots point
  // into the certificate.
  struct VendorResults {
    unicode version[kVendorVersionUnits];
    unicode uri[kVendorURIUnits];
    DASN1_entryBlock attributes[5];
    DASN1_entryBlock glb[4];
    VendorQuality keyQuality;
    VendorQuality cryptoProcessQuality;
    DASN1_entryBlock certificateClass[2];
    DASN1_entryBlock enterpriseID[3];
  };
  std::unique_ptr<VendorResults> mVendor;
  unicode mNoVendorText[2];
  unicode *mDrellinExtVersion;
  unicode *mDrellinExtURIReference;

  uint32_t mOCSPNoCheck;

  // ==== CRL =====================================================================
  // A decoded CRL shares the object with a certificate: DecodeCRL releases
  // every certificate result and Decode releases the CRL. The code is in
  // crl.cc (decoding), crl_entries.cc (entries) and crl_extensions.cc.
  //
  // Entries are reported last first: index 0 is the CRL's last entry, as the
  // entry list of the records runs. The same holds for the extension lists
  // (CRL extensions and each entry's). Outputs may be null unless noted.
  // Codes of the queries: KRYN_E_NOT_PRESENT the item does not exist (no CRL,
  // no entries, no current entry, no extensions), KRYN_E_BAD_PARAMETER index
  // past the end, KRYN_E_DECODE a malformed value, KRYN_E_NO_MEMORY.
 public:
  // Decodes one DER CRL: 0, KRYN_E_DECODE, KRYN_E_NO_MEMORY, or an error of
  // the name decoder or the OID printer. A null input, a first octet other
  // than 0x30 or an input shorter than the element it starts leave the
  // object as it was; a later failure leaves it partly filled until the next
  // decode or FreeMemory. Octets after the CRL are ignored. Every entry and
  // every extension record is checked here, so the entry queries only fail
  // for want of memory.
  int32_t DecodeCRL(const unsigned char *data, std::size_t len);
  // DecodeCRL reading `data` in place instead of copying it, when the three
  // signed parts are single runs there: the caller keeps `data` unchanged
  // until the next decode or FreeMemory. Otherwise (a constructed BIT STRING,
  // or `data` inside the object's own copy of the last CRL) it copies as
  // DecodeCRL does.
  int32_t DecodeCRLInPlace(const unsigned char *data, std::size_t len);
  // DecodeCRL, then on success CRLGetInfo with the outputs.
  int32_t DecodeCRL(const unsigned char *data, std::size_t len, const unsigned char **tbs, uint32_t *tbs_len,
                    uint32_t *signature_type, const unicode **signature_oid, const unsigned char **signature,
                    uint32_t *signature_len, uint32_t *version, const unicode **issuer,
                    const struct tm **this_update_date, const int32_t **this_update_time,
                    const struct tm **next_update_date, const int32_t **next_update_time, uint32_t *entry_count,
                    uint32_t *extension_count);
  void CRLGetInfo(const unsigned char **tbs, uint32_t *tbs_len, uint32_t *signature_type,
                  const unicode **signature_oid, const unsigned char **signature, uint32_t *signature_len,
                  uint32_t *version, const unicode **issuer, const struct tm **this_update_date,
                  const int32_t **this_update_time, const struct tm **next_update_date,
                  const int32_t **next_update_time, uint32_t *entry_count, uint32_t *extension_count) const;

  // The whole TBSCertList element (the signed bytes), the whole outer
  // signatureAlgorithm element and the signature value.
  const unsigned char *GetUnsignedCRL() const { return mCRLSigned[0].data; }
  uint32_t GetUnsignedCRLLen() const { return mCRLSigned[0].length; }
  const unsigned char *GetCRLSignatureAlgorithmElement() const { return mCRLSigned[1].data; }
  uint32_t GetCRLSignatureAlgorithmElementLen() const { return mCRLSigned[1].length; }
  const unsigned char *GetCRLSignature() const { return mCRLSigned[2].data; }
  uint32_t GetCRLSignatureLen() const { return mCRLSigned[2].length; }
  // 2 for a version 2 CRL, 1 for an explicit version 1, 0 without the field
  // (a version 1 CRL) or for any other value.
  uint32_t GetCRLVersion() const { return mCRLVersion; }
  // Octets the last DecodeCRL found after the CRL's element (0 for an input
  // that is the CRL alone). The decoder ignores them; a cache refuses them.
  std::size_t GetCRLTrailingBytes() const { return mCRLTrailingBytes; }
  // True when the last decoded CRL, or one of its entries, carries a
  // critical extension the revocation check does not process (see
  // crl_critical.cc): such a CRL must not be used.
  bool HasUnprocessedCriticalExtension() const { return mCRLUnprocessedCritical; }
  uint32_t GetCRLSignatureAlgorithmType() const { return mCRLSignatureAlgorithmType; }
  const unicode *GetCRLSignatureAlgorithmOID() const { return mCRLSignatureAlgorithmOID; }
  const unicode *GetCRLIssuerName() const { return mCRLIssuerName; }
  uint32_t GetCRLIssuerNameFlags() const { return mCRLIssuerNameFlags; }
  const unsigned char *GetASN1CRLIssuerName() const { return mCRLTBS[2].data; }
  uint32_t GetASN1CRLIssuerNameLen() const { return mCRLTBS[2].length; }
  // The TBSCertList's own signature AlgorithmIdentifier, whole.
  const unsigned char *GetASN1CRLAlgorithmIdentifier() const { return mCRLTBS[1].data; }
  uint32_t GetASN1CRLAlgorithmIdentifierLen() const { return mCRLTBS[1].length; }
  // thisUpdate and nextUpdate: UTC calendar fields, 32-bit seconds (0x7FFFFFFF
  // past 2038-01-19, 0 for an absent nextUpdate) and exact 64-bit seconds.
  const struct tm *GetThisUpdateDate() const { return &mThisUpdateDate; }
  const struct tm *GetNextUpdateDate() const { return &mNextUpdateDate; }
  const int32_t *GetThisUpdateTime() const { return &mThisUpdateTime; }
  const int32_t *GetNextUpdateTime() const { return &mNextUpdateTime; }
  int64_t GetThisUpdateTime64() const { return mThisUpdateTime64; }
  int64_t GetNextUpdateTime64() const { return mNextUpdateTime64; }
  bool HasNextUpdate() const { return mCRLTBS[4].length != 0; }
  uint32_t GetNumberOfCRLEntries() const { return mNumberOfCRLEntries; }
  uint32_t GetNumberOfCRLExtensions() const { return mNumberOfCRLExtensions; }
  // The CRL extension records, last extension first.
  const extensionStruct *GetCRLExtensionRecords() const { return mCRLExtensions; }

  // Entry `index`: serial contents, revocation date and seconds, number of
  // entry extensions. The entry becomes the current one, which the entry
  // extension, reason code and invalidity date queries read.
  int32_t CRLEntryInfo(uint32_t index, const unsigned char **serial, uint32_t *serial_len, const struct tm **date,
                       const int32_t **time, uint32_t *extension_count);
  // The exact 64-bit revocation seconds of the current entry (0 without one).
  int64_t GetCurrentCRLEntryTime64() const;
  // Entry `position` in the CRL's order (0 the first) read into one record
  // that every call reuses, so reading a million entries keeps the memory of
  // one: the entry becomes the current one, and what an earlier call of
  // this query handed out (and the current entry's extension records) is
  // replaced. Reading position after position from 0 reads on from the last
  // entry; any other position goes through the entry table. KRYN_E_NOT_PRESENT
  // for a CRL without entries, KRYN_E_BAD_PARAMETER past the end.
  int32_t CRLReadEntry(uint32_t position, const unsigned char **serial, uint32_t *serial_len, const struct tm **date,
                       int64_t *time64, uint32_t *extension_count);
  // CRL extension `index`: its type, OID text, critical flag and the whole
  // Extension element.
  int32_t CRLExtensionInfo(uint32_t index, ExtensionType *type, const unicode **oid, unsigned char *critical,
                           uint32_t *length, const unsigned char **encoding) const;
  // Extension `index` of the current entry: type, OID text, critical flag
  // and the extnValue contents.
  int32_t CRLEntryExtensionInfo(uint32_t index, ExtensionType *type, const unicode **oid, unsigned char *critical,
                                uint32_t *length, const unsigned char **value);
  // The current entry's reasonCode (`reason` required): the r of 0A 01 r.
  int32_t CRLReasonCodeInfo(uint32_t *reason) const;
  // The current entry's invalidityDate, read again on each call into the
  // one invalidity date the object keeps.
  int32_t CRLInvalidityDateInfo(const struct tm **date, const int32_t **time);
  int64_t GetInvalidityTime64() const { return mInvalidityTime64; }
  // The cRLNumber / deltaCRLIndicator INTEGER contents; 0 with length 0 and
  // a null number when the CRL has extensions but not this one.
  int32_t CRLNumberInfo(uint32_t *length, const unsigned char **number) const;
  int32_t DeltaCRLIndicatorInfo(uint32_t *length, const unsigned char **number) const;
  // The issuingDistributionPoint, read again on each call: the first name of
  // its full name (type, raw contents, text) or its relative name, and the
  // four flags (1 when the field is present and, for the BOOLEANs, TRUE).
  // 0 with every output cleared when the CRL has extensions but no IDP.
  int32_t IssuingDistPtInfo(unsigned char *type, const unsigned char **raw, uint32_t *raw_length,
                            const unicode **text, const unicode **relative_name, unsigned char *only_user_certs,
                            unsigned char *only_ca_certs, unsigned char *only_some_reasons,
                            unsigned char *indirect_crl);
  // What the last IssuingDistPtInfo read: the whole full-name list and the
  // onlySomeReasons flags (KRYN_DP_REASON_ bits; 0 when absent).
  const generalNameStruct *GetIssuingDistPtFullName() const { return mIssuingDistPtFullName; }
  uint32_t GetIssuingDistPtReasons() const { return mIssuingDistPtReasons; }
  // Whether the decoded CRL carries an extension of `type`.
  bool HasCRLExtension(ExtensionType type) const { return FindCRLExtension(type) != nullptr; }
  // Its onlyContainsAttributeCerts, TRUE.
  bool GetIssuingDistPtAttributeCertsOnly() const { return mIssuingDistPtAttributeCerts; }

  // Entry `index` read straight from the CRL, without a record and without
  // moving the current entry.
  int32_t CRLEntryAt(uint32_t index, CRLEntryView *out);
  // The serial contents of entry `index` alone, read straight from the CRL
  // copy without parsing the rest of the entry. Const and lock-free once the
  // entry table exists (BuildCRLEntryPositions, or any entry query), so
  // readers in several threads may call it at once; KRYN_E_NOT_PRESENT
  // before that or without entries, KRYN_E_BAD_PARAMETER past the end.
  int32_t CRLEntrySerialAt(uint32_t index, const unsigned char **serial, uint32_t *serial_len) const;
  // The same in two steps, for an index that keeps entry offsets itself:
  // the offset of entry `index` among the entries (0 without the entry
  // table or past the end; check with the index first), and the serial of
  // the entry at such an offset.
  uint32_t CRLEntryOffset(uint32_t index) const;
  int32_t CRLSerialAtOffset(uint32_t offset, const unsigned char **serial, uint32_t *serial_len) const;
  // The whole entry at such an offset, read as CRLEntryAt reads it; const
  // and lock-free like CRLSerialAtOffset.
  int32_t CRLEntryAtOffset(uint32_t offset, CRLEntryView *out) const;
  // The revoked-certificates list the entry offsets count from (its
  // contents; empty when the CRL lists no entry).
  const unsigned char *CRLEntriesData() const;
  std::size_t CRLEntriesLength() const;
  // Builds the entry table the entry queries use, when it does not exist.
  int32_t BuildCRLEntryPositions() { return BuildCRLEntryTable(); }
  // The index of the entry whose serial contents are exactly `serial`
  // (`len` octets); the lowest index when several carry it.
  // KRYN_E_NOT_PRESENT when none does. The first call builds a hash index.
  int32_t FindCRLEntry(const unsigned char *serial, std::size_t len, uint32_t *out_index);

 private:
  // mCRLTBS slots, as DASN1_TBSCertListField yields them.
  enum CRLField : std::size_t {
    kCRLVersion = 0,
    kCRLSignature = 1,
    kCRLIssuer = 2,
    kCRLThisUpdate = 3,
    kCRLNextUpdate = 4,
    kCRLRevoked = 5,
    kCRLExtensions = 6,
  };
  void InitializeCRLMemory();
  void ResetCRLStorage();
  void ReleaseCRLStorage();
  std::size_t CRLStorageBytes() const;
  int32_t DecodeCRLImpl(const unsigned char *data, std::size_t len, bool in_place);
  int32_t CheckCRLEntries();
  int32_t BuildCRLEntryTable();
  int32_t CRLEntryRecord(uint32_t index, crlEntryStruct **out);
  int32_t CRLEntryExtensionRecords(crlEntryStruct *entry);
  const extensionStruct *FindCRLExtension(ExtensionType type) const;

  krynt::decode::OwnedBuffer mCRLStorage;
  unsigned char *mCRLBuffer;
  std::size_t mCRLBufferLen;
  DASN1_entryBlock mCRLSigned[3];  // TBSCertList, signatureAlgorithm, signature value
  DASN1_entryBlock mCRLTBS[krynt::decode::kTBSCertListSlots];
  uint32_t mCRLVersion;
  std::size_t mCRLTrailingBytes = 0;
  bool mCRLUnprocessedCritical = false;
  uint32_t mCRLSignatureAlgorithmType;
  // The two texts live in mCRLTexts, made by the first DecodeCRL (and kept
  // with the CRL storage); before that they point at mNoCRLText.
  struct CRLTexts {
    unicode signatureOID[kOIDUnits];
    unicode issuer[kNameUnits];
  };
  std::unique_ptr<CRLTexts> mCRLTexts;
  unicode mNoCRLText[2];
  unicode *mCRLSignatureAlgorithmOID;
  unicode *mCRLIssuerName;
  uint32_t mCRLIssuerNameFlags;
  struct tm mThisUpdateDate;
  struct tm mNextUpdateDate;
  struct tm mInvalidityDate;
  int32_t mThisUpdateTime;
  int32_t mNextUpdateTime;
  int32_t mInvalidityTime;
  int64_t mThisUpdateTime64;
  int64_t mNextUpdateTime64;
  int64_t mInvalidityTime64;
  uint32_t mNumberOfCRLEntries;
  // Entries: the tables over the copy and the records made so far.
  krynt::decode::CRLEntryTable mCRLEntryTable;
  krynt::decode::Arena mCRLEntryArena;
  crlEntryStruct *mCurrentCRLEntry;
  uint32_t mCurrentCRLEntryIndex;
  // The one record CRLReadEntry reuses, the arena of its extension records,
  // and where the entry after the last one read starts.
  crlEntryStruct mReadEntry{};
  krynt::decode::Arena mReadEntryArena;
  uint32_t mReadNextPosition = 0;
  std::size_t mReadNextOffset = 0;
  uint32_t mNumberOfCRLExtensions;
  krynt::decode::Arena mCRLExtensionArena;
  extensionStruct *mCRLExtensions;
  krynt::decode::ListIndex<extensionStruct> mCRLExtensionIndex;
  // The issuing distribution point last read.
  krynt::decode::Arena mIssuingDistPtArena;
  generalNameStruct *mIssuingDistPtFullName;
  unicode *mIssuingDistPtRelativeName;
  uint32_t mIssuingDistPtReasons;
  bool mIssuingDistPtAttributeCerts = false;
};
