#include "core/decode/cx509_list.h"

#include <cstring>
#include <new>

#include "asn1/dasn1.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;

// ContentInfo ::= SEQUENCE { contentType OBJECT IDENTIFIER, content [0] EXPLICIT ANY }
constexpr DASN1_fieldSpec nextPKCS7[] = {{0, 0x00, R}, {1, 0xA0, R}, {0, 0x30, E}};

// SignedData ::= SEQUENCE { version INTEGER, digestAlgorithms SET OF AlgorithmIdentifier,
//   contentInfo ContentInfo, certificates [0] IMPLICIT SET OF Certificate OPTIONAL,
//   crls [1] IMPLICIT SET OF CertificateList OPTIONAL, signerInfos SET OF SignerInfo }
// The certificates slot is raw, so it takes whatever element follows the
// contentInfo; the reader then insists on the [0] identifier.
constexpr DASN1_fieldSpec nextSignedData[] = {{0, 0x02, R}, {1, 0x00, R}, {2, 0x00, R}, {3, 0x00, O},
                                              {4, 0xA1, O}, {5, 0x00, R}, {0, 0x30, E}};
enum SignedDataSlot { kVersion, kDigestAlgorithms, kContentInfo, kCertificates, kCRLs, kSignerInfos, kSlots };

// 1.2.840.113549.1.7.2, as a whole element.
constexpr unsigned char kSignedDataOID[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

constexpr unsigned char kCertificatesTag = 0xA0;
constexpr unsigned char kSequenceTag = 0x30;

}  // namespace

CX509List::~CX509List() { Clear(); }

int32_t CX509List::GetListInfo(uint32_t *count) const {
  if (count != nullptr) *count = mCount;
  return 0;
}

certListEntryStruct *CX509List::EntryAt(uint32_t index) const {
  if (index >= mCount) return nullptr;
  if (mIndexValid && (mIndexHead != mHead || mIndexCount != mCount)) mIndexValid = false;
  if (!mIndexValid) {
    if (mIndexCapacity < mCount) {
      mIndex.reset(new (std::nothrow) certListEntryStruct *[mCount]);
      mIndexCapacity = mIndex != nullptr ? mCount : 0;
    }
    if (mIndex != nullptr) {
      uint32_t i = 0;
      for (certListEntryStruct *e = mHead; e != nullptr && i < mCount; e = e->next) mIndex[i++] = e;
      mIndexValid = i == mCount;
      mIndexHead = mHead;
      mIndexCount = mCount;
    }
  }
  if (mIndexValid) return mIndex[index];
  certListEntryStruct *e = mHead;
  for (uint32_t i = 0; e != nullptr && i < index; ++i) e = e->next;
  return e;
}

int32_t CX509List::GetCertInfo(uint32_t index, const unsigned char **encoding, uint32_t *length) const {
  const certListEntryStruct *e = EntryAt(index);
  if (e == nullptr) return KRYN_E_CERT_NOT_FOUND;
  if (encoding != nullptr) *encoding = e->encoding.get();
  if (length != nullptr) *length = e->length;
  return 0;
}

const CX509 *CX509List::GetCert(uint32_t index) const {
  const certListEntryStruct *e = EntryAt(index);
  return e != nullptr ? e->decoded.get() : nullptr;
}

int32_t CX509List::Modify(const unsigned char *data, uint32_t length, uint32_t flags, uint32_t *count) {
  const bool add = (flags & KRYN_CERTLIST_ADD) != 0;
  const bool remove = (flags & KRYN_CERTLIST_REMOVE) != 0;
  if (add && remove) return KRYN_E_BAD_PARAMETER;
  if ((add || remove) && data == nullptr) return KRYN_E_BAD_PARAMETER;

  if ((flags & KRYN_CERTLIST_CLEAR) != 0) {
    // The data may be an encoding this list handed out ("keep only this
    // certificate"), which the clear frees: work on a copy taken before it.
    std::unique_ptr<unsigned char[]> copy;
    if ((add || remove) && length != 0) {
      copy.reset(new (std::nothrow) unsigned char[length]);
      if (copy == nullptr) {
        if (count != nullptr) *count = mCount;
        return KRYN_E_NO_MEMORY;
      }
      std::memcpy(copy.get(), data, length);
    }
    Clear();
    return Apply(copy != nullptr ? copy.get() : data, length, flags, count);
  }
  return Apply(data, length, flags, count);
}

int32_t CX509List::Apply(const unsigned char *data, uint32_t length, uint32_t flags, uint32_t *count) {
  const bool add = (flags & KRYN_CERTLIST_ADD) != 0;
  const bool remove = (flags & KRYN_CERTLIST_REMOVE) != 0;
  int32_t rc = 0;
  if (add) {
    bool is_pkcs7 = false;
    rc = AddPKCS7(data, length, &is_pkcs7);
    if (!is_pkcs7) rc = AddOne(data, length);
  } else if (remove) {
    rc = Remove(data, length);
  }
  if (rc == 0 && (flags & KRYN_CERTLIST_SORT) != 0 && mHead != nullptr) rc = Sort();
  if (count != nullptr) *count = mCount;
  return rc;
}

void CX509List::Clear() {
  mIndexValid = false;
  while (mHead != nullptr) {
    certListEntryStruct *e = mHead;
    mHead = e->next;
    delete e;
  }
  mCount = 0;
}

int32_t CX509List::AddOne(const unsigned char *data, std::size_t len) {
  std::unique_ptr<certListEntryStruct> entry(new (std::nothrow) certListEntryStruct);
  if (entry == nullptr) return KRYN_E_NO_MEMORY;
  entry->encoding.reset(new (std::nothrow) unsigned char[len == 0 ? 1 : len]);
  entry->decoded.reset(new (std::nothrow) CX509);
  if (entry->encoding == nullptr || entry->decoded == nullptr) return KRYN_E_NO_MEMORY;
  if (len != 0) std::memcpy(entry->encoding.get(), data, len);
  entry->length = static_cast<uint32_t>(len);  // len comes from a 32-bit length
  int32_t rc;
  try {
    // The entry owns the encoding for as long as its decoded form.
    rc = entry->decoded->DecodeInPlace(entry->encoding.get(), len);
  } catch (const std::bad_alloc &) {
    rc = KRYN_E_NO_MEMORY;
  }
  if (rc != 0) return rc;
  InsertAfter(nullptr, entry.release());
  ++mCount;
  return 0;
}

int32_t CX509List::AddPKCS7(const unsigned char *data, std::size_t len, bool *is_pkcs7) {
  DASN1_entryBlock info[2] = {};
  if (DASN1_decodePtrLen(data, len, info, nextPKCS7) != 0) return KRYN_E_DECODE;
  *is_pkcs7 = true;
  if (DASN1_compareBERLen(info[0].data, info[0].length, kSignedDataOID, sizeof kSignedDataOID) != 0)
    return KRYN_E_DECODE;

  DASN1_entryBlock sd[kSlots] = {};
  if (DASN1_decodePtrLen(info[1].data, info[1].length, sd, nextSignedData) != 0) return KRYN_E_DECODE;
  const DASN1_entryBlock &certs = sd[kCertificates];
  if (certs.length < 2 || certs.data[0] != kCertificatesTag) return KRYN_E_DECODE;

  DASN1_entryBlock contents = {};
  if (DASN1_decodeBERPtrLen(certs.data, certs.length, &contents) != 0) return KRYN_E_DECODE;
  std::size_t left = contents.length;
  // An indefinite [0] reports its closing end-of-contents octets as contents.
  if (certs.data[1] == 0x80) {
    if (left < 2) return KRYN_E_DECODE;
    left -= 2;
  }
  const unsigned char *p = contents.data;
  while (left > 0) {
    if (p[0] != kSequenceTag) return KRYN_E_DECODE;
    const std::size_t n = DASN1_lengthBER(p, left);
    if (n == 0) return KRYN_E_DECODE;
    const int32_t rc = AddOne(p, n);
    if (rc != 0) return rc;
    p += n;
    left -= n;
  }
  return 0;
}

int32_t CX509List::Remove(const unsigned char *data, std::size_t len) {
  for (certListEntryStruct *e = mHead; e != nullptr; e = e->next) {
    if (len < e->length || std::memcmp(e->encoding.get(), data, e->length) != 0) continue;
    Unlink(e);
    delete e;
    --mCount;
    return 0;
  }
  return KRYN_E_CERT_NOT_FOUND;
}

// Grows an ordered run top..bottom (top is always the head) by taking
// certificates from behind bottom: one issued by nobody yet in the run goes
// behind bottom when bottom names it as issuer, or in front of top when it
// names top as its issuer. Every move lengthens the run, so the walk ends.
int32_t CX509List::Sort() {
  certListEntryStruct *top = mHead;
  certListEntryStruct *bottom = mHead;
  while (bottom->next != nullptr) {
    certListEntryStruct *candidate = bottom->next;
    while (true) {
      const CX509 &c = *candidate->decoded;
      if (SEC_uniicmp(bottom->decoded->GetIssuerName(), c.GetSubjectName()) == 0) {
        Unlink(candidate);
        InsertAfter(bottom, candidate);
        bottom = candidate;
        break;
      }
      if (SEC_uniicmp(top->decoded->GetSubjectName(), c.GetIssuerName()) == 0) {
        Unlink(candidate);
        InsertAfter(nullptr, candidate);
        top = candidate;
        break;
      }
      if (candidate->next == nullptr) return KRYN_E_CHAIN_ORDER;
      candidate = candidate->next;
    }
  }
  return 0;
}

void CX509List::Unlink(certListEntryStruct *entry) {
  mIndexValid = false;
  if (entry->prev != nullptr)
    entry->prev->next = entry->next;
  else
    mHead = entry->next;
  if (entry->next != nullptr) entry->next->prev = entry->prev;
  entry->next = nullptr;
  entry->prev = nullptr;
}

void CX509List::InsertAfter(certListEntryStruct *where, certListEntryStruct *entry) {
  mIndexValid = false;
  if (where == nullptr) {
    entry->prev = nullptr;
    entry->next = mHead;
    if (mHead != nullptr) mHead->prev = entry;
    mHead = entry;
    return;
  }
  entry->prev = where;
  entry->next = where->next;
  if (where->next != nullptr) where->next->prev = entry;
  where->next = entry;
}
