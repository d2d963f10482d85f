// The fixed-form extensions: key usage, basic constraints and the two key
// identifiers.
//
//   KeyUsage ::= BIT STRING
//   BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER OPTIONAL }
//   SubjectKeyIdentifier ::= OCTET STRING
//   AuthorityKeyIdentifier ::= SEQUENCE { keyIdentifier [0] IMPLICIT OCTET STRING OPTIONAL,
//     authorityCertIssuer [1] IMPLICIT GeneralNames OPTIONAL,
//     authorityCertSerialNumber [2] IMPLICIT INTEGER OPTIONAL }
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "krynt_errors.h"

using krynt::decode::Element;
using krynt::decode::ReadTagged;

void CX509::decode_KeyUsageExtension(const unsigned char *value, std::size_t available) {
  // A malformed value leaves the key usage 0 (the walk reports it as a
  // decoding error, see DecodeExtensionValue).
  mKeyUsage = 0;
  Element bits;
  if (!ReadTagged(value, available, 0x03, &bits) || bits.length == 0) return;
  // The codec gives the contents after the unused-bits octet (0 to 7).
  const unsigned unused = bits.contents[-1] & 0x1F;
  const unsigned char keep = static_cast<unsigned char>(0xFF << unused);
  if (bits.length >= 2) {
    mKeyUsage = static_cast<uint16_t>((bits.contents[0] << 8) | (bits.contents[1] & keep));
  } else {
    mKeyUsage = static_cast<uint16_t>((bits.contents[0] & keep) << 8);
  }
}

int32_t CX509::decode_BasicConstraints(const unsigned char *value, std::size_t available) {
  DASN1_entryBlock slots[2] = {};
  if (value == nullptr || available == 0 || value[0] != 0x30 ||
      DASN1_decodePtrLen(value, available, slots, DASN1_BasicConstraintsField) != 0)
    return KRYN_E_DECODE;
  mCA = 0;
  mPathLength = kNoPathLength;
  if (slots[0].length == 1) mCA = slots[0].data[0];
  if (slots[1].length != 0) {
    if (slots[1].length > 4) return KRYN_E_DECODE;
    uint32_t v = 0;
    for (uint32_t i = 0; i < slots[1].length; ++i) v = (v << 8) | slots[1].data[i];
    mPathLength = v;
  }
  return 0;
}

int32_t CX509::decode_SubjectKeyIdentifier(const unsigned char *value, std::size_t available) {
  mSubjectKeyId = DASN1_entryBlock{nullptr, 0};
  Element id;
  if (!ReadTagged(value, available, 0x04, &id)) return KRYN_E_DECODE;
  mSubjectKeyId = DASN1_entryBlock{const_cast<unsigned char *>(id.contents), static_cast<uint32_t>(id.length)};
  return 0;
}

int32_t CX509::decode_AuthorityKeyIdentifier(const unsigned char *value, std::size_t available) {
  mAuthorityKeyId = DASN1_entryBlock{nullptr, 0};
  mAuthorityCertSerial = DASN1_entryBlock{nullptr, 0};
  DASN1_entryBlock slots[3] = {};
  if (value == nullptr || available == 0 || value[0] != 0x30 ||
      DASN1_decodePtrLen(value, available, slots, DASN1_AuthorityKeyIdentifierField) != 0)
    return KRYN_E_DECODE;
  if (slots[0].length != 0) mAuthorityKeyId = slots[0];
  if (slots[2].length != 0) mAuthorityCertSerial = slots[2];
  return 0;
}

void CX509::GetBasicConstraintsInfo(const unsigned char **out_ca, const uint32_t **out_path_len) const {
  if (out_ca != nullptr) *out_ca = &mCA;
  if (out_path_len != nullptr) *out_path_len = &mPathLength;
}

void CX509::GetBasicConstraintsInfo(const unsigned char **out_ca, const uint32_t **out_path_len,
                                    uint32_t *out_present) const {
  GetBasicConstraintsInfo(out_ca, out_path_len);
  if (out_present != nullptr) *out_present = mBasicConstraintsPresent;
}
