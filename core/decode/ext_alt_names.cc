// Subject and issuer alternative names.
//
//   SubjectAltName ::= GeneralNames
//   IssuerAltName  ::= GeneralNames
//   GeneralNames   ::= SEQUENCE SIZE (1..MAX) OF GeneralName
#include "core/decode/cx509.h"
#include "core/decode/general_name.h"
#include "krynt_errors.h"

int32_t CX509::decode_GeneralNames(const unsigned char *value, std::size_t available, generalNameStruct **list,
                                   krynt::decode::Arena &arena) {
  // The caller has released the list (and its arena) it is rebuilding.
  const int32_t rc = krynt::decode::DecodeGeneralNames(value, available, 0x30, arena, list);
  return rc == KRYN_E_NO_MEMORY || rc == 0 ? rc : KRYN_E_DECODE;
}

int32_t CX509::decode_GeneralName(const unsigned char *value, std::size_t available, generalNameStruct **slot,
                                  krynt::decode::Arena &arena) {
  return krynt::decode::DecodeGeneralName(value, available, arena, slot);
}

uint32_t CX509::GetNumberOfSubjectAltNames() const { return krynt::decode::GeneralNameCount(mSubjectAltNames); }

uint32_t CX509::GetNumberOfIssuerAltNames() const { return krynt::decode::GeneralNameCount(mIssuerAltNames); }

int32_t CX509::GetSubjectAltName(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                                 const unicode **text) const {
  if (mSubjectAltNames == nullptr) return KRYN_E_NOT_PRESENT;
  return krynt::decode::GeneralNameAt(mSubjectAltNames, index, type, raw, raw_len, text);
}

int32_t CX509::GetIssuerAltName(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                                const unicode **text) const {
  if (mIssuerAltNames == nullptr) return KRYN_E_NOT_PRESENT;
  return krynt::decode::GeneralNameAt(mIssuerAltNames, index, type, raw, raw_len, text);
}
