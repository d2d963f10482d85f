// CRL distribution points.
//
//   CRLDistributionPoints ::= SEQUENCE SIZE (1..MAX) OF DistributionPoint
//   DistributionPoint ::= SEQUENCE { distributionPoint [0] DistributionPointName OPTIONAL,
//     reasons [1] IMPLICIT ReasonFlags OPTIONAL, cRLIssuer [2] IMPLICIT GeneralNames OPTIONAL }
//   DistributionPointName ::= CHOICE { fullName [0] IMPLICIT GeneralNames,
//     nameRelativeToCRLIssuer [1] IMPLICIT RelativeDistinguishedName }
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "core/names/names.h"
#include "krynt_errors.h"

namespace {

// ReasonFlags contents: the unused-bits octet, then the flag octets. The
// first two flag octets go to bits 15-8 and 7-0, the unused bits of the last
// octet cleared.
bool ReasonFlags(const DASN1_entryBlock &field, uint32_t *out) {
  const unsigned char *c = field.data;
  const std::size_t n = field.length;
  // The length is tested first because c[0] exists only in a non-empty field. A count above 7
  // cannot describe unused bits of one octet.
  if (n == 0 || c[0] > 7) return false;
  const unsigned char keep = static_cast<unsigned char>(0xFF << c[0]);
  unsigned first = n > 1 ? c[1] : 0;
  unsigned second = n > 2 ? c[2] : 0;
  // Only the last octet has unused bits, so the mask goes to the first flag octet when n is 2 and
  // to the second when n is 3. Contents 05 7F give keep = 0xE0, first = 0x60 and the result
  // 0x6000. With the count octet alone the result is 0; with more than two flag octets neither is
  // masked and the rest are ignored.
  if (n == 2) first &= keep;
  if (n == 3) second &= keep;
  *out = (first << 8) | second;
  return true;
}

// Name `index` of a point's list, with the answers of a walk from the head
// (an absent list, or one too short: KRYN_E_BAD_PARAMETER).
int32_t PointNameAt(const generalNameStruct *list, const krynt::decode::ListIndex<generalNameStruct> &positions,
                    uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                    const unicode **text) {
  if (list == nullptr || !positions.Built()) return krynt::decode::GeneralNameAt(list, index, type, raw, raw_len, text);
  if (index >= positions.Size()) return KRYN_E_BAD_PARAMETER;
  // The index gives the entry itself, so the walk starts there and asks for position 0.
  return krynt::decode::GeneralNameAt(positions.At(index), 0, type, raw, raw_len, text);
}

}  // namespace

// Rebuilds the points in certificate order. The selected point lives in the arena too, so the
// selection is dropped with the list and a caller must select again through CRLDistributionPoint
// before asking for names.
int32_t CX509::decode_CRLDistributionPoints(const unsigned char *value, std::size_t available) {
  mCRLDistPtsArena.Reset();
  mCRLDistPts = nullptr;
  mCRLDistPtsIndex.Clear();
  mCRLDistPtsCount = 0;
  mCurrentDistPt = nullptr;
  krynt::decode::Element seq;
  if (!krynt::decode::ReadTagged(value, available, 0x30, &seq)) return KRYN_E_DECODE;
  // Holds the address of the link to fill next: first the list head, then the next field of the
  // last point. Appending this way needs no special case for the first point.
  distributionPointStruct **tail = &mCRLDistPts;
  const unsigned char *p = seq.contents;
  std::size_t remaining = seq.length;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    krynt::decode::Element point;
    if (!krynt::decode::ReadElement(p, remaining, &point)) return KRYN_E_DECODE;
    DASN1_entryBlock slots[3] = {};
    if (point.tag != 0x30 ||
        DASN1_decodePtrLen(point.start, point.total, slots, DASN1_DistributionPointField) != 0)
      return KRYN_E_DECODE;
    // The point is linked and counted before its fields are read. When a field fails, the list
    // therefore ends with a partly filled point whose bits show how far the decoding came.
    distributionPointStruct *entry = mCRLDistPtsArena.New<distributionPointStruct>();
    if (entry == nullptr) return KRYN_E_NO_MEMORY;
    *tail = entry;
    tail = &entry->next;
    ++mCRLDistPtsCount;

    // A zero length means the optional field is absent, and its bit in fields stays unset.
    if (slots[0].length != 0) {
      krynt::decode::Element name;
      // [0] EXPLICIT: the one DistributionPointName and nothing after it.
      if (!krynt::decode::ReadElement(slots[0].data, slots[0].length, &name) || name.total != slots[0].length)
        return KRYN_E_DECODE;
      if (name.tag == 0xA0) {
        entry->fields |= KRYN_DP_FULL_NAME;
        // The tag is IMPLICIT and replaces the SEQUENCE header of GeneralNames, so the contents
        // are names one after another, read as a run instead of through an outer 0x30 element.
        const int32_t rc =
            krynt::decode::DecodeGeneralNameRun(name.contents, name.length, mCRLDistPtsArena, &entry->fullName);
        if (rc != 0) return rc;
      } else if (name.tag == 0xA1) {
        // The [1] element is read as the one SET of a name; the certificate
        // itself is not changed.
        entry->fields |= KRYN_DP_RELATIVE_NAME;
        unicode *text = mCRLDistPtsArena.NewUnits(kNameUnits);
        if (text == nullptr) return KRYN_E_NO_MEMORY;
        // Attached before the conversion so that the relative-name bit goes with a buffer; on
        // failure the buffer is cut to an empty string.
        entry->relativeName = text;
        const int32_t rc = PKI_DecodeRelativeDistinguishedName(name.start, name.total, text, kNameUnits, nullptr);
        if (rc != 0) {
          text[0] = 0;
          return rc;
        }
      } else {
        return KRYN_E_DECODE;
      }
    }
    if (slots[1].length != 0) {
      entry->fields |= KRYN_DP_REASONS;
      if (!ReasonFlags(slots[1], &entry->reasons)) return KRYN_E_DECODE;
    }
    if (slots[2].length != 0) {
      entry->fields |= KRYN_DP_CRL_ISSUER;
      const int32_t rc =
          krynt::decode::DecodeGeneralNameRun(slots[2].data, slots[2].length, mCRLDistPtsArena, &entry->crlIssuer);
      if (rc != 0) return rc;
    }
    p += point.total;
    remaining -= point.total;
  }
  return 0;
}

int32_t CX509::CRLDistributionPointsInfo(uint32_t *count) const {
  if (count == nullptr) return KRYN_E_BAD_PARAMETER;
  *count = mCRLDistPtsCount;
  return 0;
}

// Selects the point that DistributionPointName and CRLIssuer then read, so it must be called
// before them. The flags and counts are zeroed first, but relative_name and reasons are written
// only when the point has those fields; callers should test the flags before using them.
int32_t CX509::CRLDistributionPoint(uint32_t index, uint32_t *flags, const unicode **relative_name,
                                    uint32_t *reasons, uint32_t *full_name_count, uint32_t *crl_issuer_count) {
  if (mCRLDistPts == nullptr) return KRYN_E_NOT_PRESENT;
  if (flags != nullptr) *flags = 0;
  if (full_name_count != nullptr) *full_name_count = 0;
  if (crl_issuer_count != nullptr) *crl_issuer_count = 0;
  distributionPointStruct *point = mCRLDistPtsIndex.Find(mCRLDistPts, index);
  // Stored before the null test, so a bad index also cancels the earlier selection and later name
  // queries report KRYN_E_NOT_PRESENT instead of names from the old point.
  mCurrentDistPt = point;
  if (point == nullptr) return KRYN_E_BAD_PARAMETER;
  // Without memory for an index, the name queries walk.
  if (!point->fullNameIndex.Built()) (void)point->fullNameIndex.Build(point->fullName, mCRLDistPtsArena);
  // Both indexes take their memory from the arena of the points and so go with them at the next
  // decode. The Built test keeps repeated selections from building them again.
  if (!point->crlIssuerIndex.Built()) (void)point->crlIssuerIndex.Build(point->crlIssuer, mCRLDistPtsArena);
  if (flags != nullptr) *flags = point->fields;
  if ((point->fields & KRYN_DP_FULL_NAME) && full_name_count != nullptr)
    *full_name_count = krynt::decode::GeneralNameCount(point->fullName);
  if ((point->fields & KRYN_DP_RELATIVE_NAME) && relative_name != nullptr) *relative_name = point->relativeName;
  if ((point->fields & KRYN_DP_REASONS) && reasons != nullptr) *reasons = point->reasons;
  if ((point->fields & KRYN_DP_CRL_ISSUER) && crl_issuer_count != nullptr)
    *crl_issuer_count = krynt::decode::GeneralNameCount(point->crlIssuer);
  return 0;
}

int32_t CX509::DistributionPointName(uint32_t index, unsigned char *type, const unsigned char **raw,
                                     uint32_t *raw_len, const unicode **text) const {
  if (mCurrentDistPt == nullptr) return KRYN_E_NOT_PRESENT;
  // A selected point without a full name passes a null list here and gives KRYN_E_BAD_PARAMETER,
  // unlike the missing selection above.
  return PointNameAt(mCurrentDistPt->fullName, mCurrentDistPt->fullNameIndex, index, type, raw, raw_len, text);
}

int32_t CX509::CRLIssuer(uint32_t index, unsigned char *type, const unsigned char **raw, uint32_t *raw_len,
                         const unicode **text) const {
  if (mCurrentDistPt == nullptr) return KRYN_E_NOT_PRESENT;
  return PointNameAt(mCurrentDistPt->crlIssuer, mCurrentDistPt->crlIssuerIndex, index, type, raw, raw_len, text);
}
