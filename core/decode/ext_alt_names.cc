// Subject and issuer alternative names.
//
//   SubjectAltName ::= GeneralNames
//   IssuerAltName  ::= GeneralNames
//   GeneralNames   ::= SEQUENCE SIZE (1..MAX) OF GeneralName
#include "core/decode/cx509.h"
#include "core/decode/general_name.h"
#include "core/decode/list_index.h"
#include "krynt_errors.h"

namespace {

using NameIndex = krynt::decode::ListIndex<generalNameStruct>;

// Name `index` of an alternative-name list through its index, with the
// answers of a walk from the head: the unfinished entry a failed decode
// left is a position like the others.
int32_t AltNameAt(const generalNameStruct *list, const NameIndex &positions, uint32_t index, unsigned char *type,
                  const unsigned char **raw, uint32_t *raw_len, const unicode **text) {
  if (list == nullptr) return KRYN_E_NOT_PRESENT;
  if (!positions.Built()) return krynt::decode::GeneralNameAt(list, index, type, raw, raw_len, text);
  if (index >= positions.Size()) return KRYN_E_BAD_PARAMETER;
  return krynt::decode::GeneralNameAt(positions.At(index), 0, type, raw, raw_len, text);
}

}  // namespace

int32_t CX509::decode_GeneralNames(const unsigned char *value, std::size_t available, generalNameStruct **list,
                                   krynt::decode::Arena &arena) {
  // The caller has released the list (and its arena) it is rebuilding.
  const int32_t rc = krynt::decode::DecodeGeneralNames(value, available, 0x30, arena, list);
  return rc == KRYN_E_NO_MEMORY || rc == 0 ? rc : KRYN_E_DECODE;
}

int32_t CX509::ReadAltNames(const unsigned char *value, std::size_t available, generalNameStruct **list,
                            NameIndex *positions, krynt::decode::Arena &arena) {
  arena.Reset();
  *list = nullptr;
  positions->Clear();
  const int32_t rc = decode_GeneralNames(value, available, list, arena);
  // Indexed also after a failure: the names read so far stay readable.
  (void)positions->Build(*list, arena);
  return rc;
}

int32_t CX509::decode_GeneralName(const unsigned char *value, std::size_t available, generalNameStruct **slot,
                                  krynt::decode::Arena &arena) {
  return krynt::decode::DecodeGeneralName(value, available, arena, slot);
}

uint32_t CX509::GetNumberOfSubjectAltNames() const { return krynt::decode::GeneralNameCount(mSubjectAltNames); }

uint32_t CX509::GetNumberOfIssuerAltNames() const { return krynt::decode::GeneralNameCount(mIssuerAltNames); }

int32_t CX509::GetSubjectAltName(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                                 const unicode **text) const {
  return AltNameAt(mSubjectAltNames, mSubjectAltIndex, index, type, raw, raw_len, text);
}

int32_t CX509::GetIssuerAltName(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                                const unicode **text) const {
  return AltNameAt(mIssuerAltNames, mIssuerAltIndex, index, type, raw, raw_len, text);
}
