// The CRL extensions of a decoded CRL: the walk by index, the CRL number,
// the delta CRL indicator and the issuing distribution point.
//
//   CRLNumber ::= INTEGER (0..MAX)
//   BaseCRLNumber ::= CRLNumber   -- the deltaCRLIndicator value
//   IssuingDistributionPoint: see DASN1_IssuingDistPtField
#include <initializer_list>

#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "core/decode/general_name.h"
#include "core/names/names.h"
#include "krynt_errors.h"

namespace {

// ReasonFlags contents (the unused-bits octet, then the flag octets) as the
// KRYN_DP_REASON_ bits: first octet in bits 15-8, second in 7-0, unused bits
// of the last octet cleared.
uint32_t ReasonBits(const DASN1_entryBlock &field) {
  const unsigned char *c = field.data;
  const std::size_t n = field.length;
  if (n == 0 || c[0] > 7) return 0;
  const unsigned char keep = static_cast<unsigned char>(0xFF << c[0]);
  unsigned first = n > 1 ? c[1] : 0;
  unsigned second = n > 2 ? c[2] : 0;
  if (n == 2) first &= keep;
  if (n == 3) second &= keep;
  return (first << 8) | second;
}

// A BOOLEAN field of the IDP: TRUE when present with a non-zero octet. DER
// leaves FALSE out; a BER encoder may write it, and it still means FALSE.
unsigned char BooleanField(const DASN1_entryBlock &field) {
  return (field.length != 0 && field.data[0] != 0) ? 1 : 0;
}

// A BOOLEAN field that is there holds exactly one octet. The pointer decode
// points a matched field into the value even when it is empty, and leaves
// an absent one null.
bool BooleanFieldWellFormed(const DASN1_entryBlock &field) { return field.data == nullptr || field.length == 1; }

template <typename T>
void Clear(T *out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

const extensionStruct *CX509::FindCRLExtension(ExtensionType type) const {
  for (const extensionStruct *r = mCRLExtensions; r != nullptr; r = r->next)
    if (getExtensionType(r->extnID.data, r->extnID.length) == type) return r;
  return nullptr;
}

int32_t CX509::CRLExtensionInfo(uint32_t index, ExtensionType *type, const unicode **oid, unsigned char *critical,
                                uint32_t *length, const unsigned char **encoding) const {
  if (mNumberOfCRLExtensions == 0 || mCRLExtensions == nullptr) return KRYN_E_NOT_PRESENT;
  if (index > mNumberOfCRLExtensions) return KRYN_E_BAD_PARAMETER;
  const extensionStruct *record = nullptr;
  if (mCRLExtensionIndex.Built()) {
    if (index < mCRLExtensionIndex.Size()) record = mCRLExtensionIndex.At(index);
  } else {
    record = mCRLExtensions;
    for (uint32_t i = 0; record != nullptr && i < index; ++i) record = record->next;
  }
  if (record == nullptr) return KRYN_E_BAD_PARAMETER;
  if (type != nullptr) *type = getExtensionType(record->extnID.data, record->extnID.length);
  if (oid != nullptr) *oid = record->oidText;
  if (critical != nullptr) *critical = record->criticalFlag;
  if (length != nullptr) *length = record->encoding.length;
  if (encoding != nullptr) *encoding = record->encoding.data;
  return 0;
}

namespace {

// The INTEGER contents of the first extension of `type`, as the CRL number
// and the delta CRL indicator report them.
int32_t IntegerExtension(const extensionStruct *record, uint32_t *length, const unsigned char **number) {
  Clear(length, 0u);
  Clear(number, static_cast<const unsigned char *>(nullptr));
  if (record == nullptr) return 0;
  krynt::decode::Element integer;
  // The value is the INTEGER and nothing after it.
  if (!krynt::decode::ReadTagged(record->extnValue.data, record->extnValue.length, 0x02, &integer) ||
      integer.total != record->extnValue.length)
    return KRYN_E_DECODE;
  Clear(length, static_cast<uint32_t>(integer.length));
  Clear(number, integer.contents);
  return 0;
}

}  // namespace

int32_t CX509::CRLNumberInfo(uint32_t *length, const unsigned char **number) const {
  if (mCRLExtensions == nullptr) return KRYN_E_NOT_PRESENT;
  return IntegerExtension(FindCRLExtension(kExtCRLNumber), length, number);
}

int32_t CX509::DeltaCRLIndicatorInfo(uint32_t *length, const unsigned char **number) const {
  if (mCRLExtensions == nullptr) return KRYN_E_NOT_PRESENT;
  return IntegerExtension(FindCRLExtension(kExtDeltaCRLIndicator), length, number);
}

int32_t CX509::IssuingDistPtInfo(unsigned char *type, const unsigned char **raw, uint32_t *raw_length,
                                 const unicode **text, const unicode **relative_name, unsigned char *only_user_certs,
                                 unsigned char *only_ca_certs, unsigned char *only_some_reasons,
                                 unsigned char *indirect_crl) {
  if (mCRLExtensions == nullptr) return KRYN_E_NOT_PRESENT;
  mIssuingDistPtArena.Reset();
  mIssuingDistPtFullName = nullptr;
  mIssuingDistPtRelativeName = nullptr;
  mIssuingDistPtReasons = 0;
  mIssuingDistPtOnlyAttributeCerts = false;
  Clear(type, static_cast<unsigned char>(0));
  Clear(raw, static_cast<const unsigned char *>(nullptr));
  Clear(raw_length, 0u);
  Clear(text, static_cast<const unicode *>(nullptr));
  Clear(relative_name, static_cast<const unicode *>(nullptr));
  Clear(only_user_certs, static_cast<unsigned char>(0));
  Clear(only_ca_certs, static_cast<unsigned char>(0));
  Clear(only_some_reasons, static_cast<unsigned char>(0));
  Clear(indirect_crl, static_cast<unsigned char>(0));

  const extensionStruct *record = FindCRLExtension(kExtIssuingDistributionPoint);
  if (record == nullptr) return 0;
  // The codec takes empty contents of any identifier for a structure whose
  // fields are all optional; the value must be a SEQUENCE all the same.
  DASN1_entryBlock slots[6] = {};
  if (record->extnValue.length == 0 || record->extnValue.data[0] != 0x30 ||
      !krynt::decode::IsOneElement(record->extnValue.data, record->extnValue.length) ||
      DASN1_decodePtrLen(record->extnValue.data, record->extnValue.length, slots,
                         krynt::decode::DASN1_IssuingDistPtField) != 0)
    return KRYN_E_DECODE;
  for (int i : {1, 2, 4, 5})
    if (!BooleanFieldWellFormed(slots[i])) return KRYN_E_DECODE;

  if (slots[0].length != 0) {
    // DistributionPointName ::= CHOICE { fullName [0] IMPLICIT GeneralNames,
    //   nameRelativeToCRLIssuer [1] IMPLICIT RelativeDistinguishedName }
    krynt::decode::Element name;
    if (!krynt::decode::ReadElement(slots[0].data, slots[0].length, &name) || name.total != slots[0].length)
      return KRYN_E_DECODE;
    switch (name.tag & 0x0F) {
      case 0: {
        const int32_t rc = krynt::decode::DecodeGeneralNameRun(name.contents, name.length, mIssuingDistPtArena,
                                                               &mIssuingDistPtFullName);
        if (rc != 0) return rc;
        const int32_t at = krynt::decode::GeneralNameAt(mIssuingDistPtFullName, 0, type, raw, raw_length, text);
        if (at != 0) return at;
        break;
      }
      case 1: {
        // The [1] element is read as the one SET of a name; the stored CRL
        // is not changed.
        unicode *units = mIssuingDistPtArena.NewUnits(kNameUnits);
        if (units == nullptr) return KRYN_E_NO_MEMORY;
        const int32_t rc = PKI_DecodeRelativeDistinguishedName(name.start, name.total, units, kNameUnits, nullptr);
        if (rc != 0) {
          units[0] = 0;
          return rc;
        }
        mIssuingDistPtRelativeName = units;
        Clear(relative_name, static_cast<const unicode *>(units));
        break;
      }
      default:
        return KRYN_E_DECODE;
    }
  }
  Clear(only_user_certs, BooleanField(slots[1]));
  Clear(only_ca_certs, BooleanField(slots[2]));
  if (slots[3].length != 0) {
    mIssuingDistPtReasons = ReasonBits(slots[3]);
    Clear(only_some_reasons, static_cast<unsigned char>(1));
  }
  Clear(indirect_crl, BooleanField(slots[4]));
  mIssuingDistPtOnlyAttributeCerts = BooleanField(slots[5]) != 0;
  return 0;
}
