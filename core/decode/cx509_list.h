// CX509List: an ordered list of decoded certificates.
//
// Certificates join the list one at a time or from the certificates field of
// a PKCS#7 SignedData; they leave it by their encoding. Every entry owns a
// private copy of its DER and the CX509 decoded from that copy, so the
// caller's bytes may go as soon as Modify returns. A new entry always
// becomes the head: adding A, B, C one at a time lists C, B, A, and a bundle
// is listed from its last certificate to its first. Sorting puts the list in
// issuer order, from the end entity to the highest certificate.
//
// Pointers handed out by GetCertInfo and GetCert stay valid until their
// entry is removed, the list is cleared or the list is destroyed. A list is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/decode/cx509.h"
#include "krynt_decode.h"

// One certificate of a list, owned by the list.
struct certListEntryStruct {
  uint32_t length = 0;                       // length of the stored encoding
  std::unique_ptr<unsigned char[]> encoding;  // private copy of the DER
  std::unique_ptr<CX509> decoded;             // decoded in place from that copy (declared after it, so it goes first)
  certListEntryStruct *next = nullptr;
  certListEntryStruct *prev = nullptr;        // null for the head
};

class CX509List {
 public:
  CX509List() = default;
  ~CX509List();
  CX509List(const CX509List &) = delete;
  CX509List &operator=(const CX509List &) = delete;

  // Stores the number of entries when `count` is not null; always 0.
  int32_t GetListInfo(uint32_t *count) const;

  // The stored encoding of entry `index` (0 is the head); outputs may be
  // null. KRYN_E_CERT_NOT_FOUND when there is no such entry.
  int32_t GetCertInfo(uint32_t index, const unsigned char **encoding, uint32_t *length) const;

  // The decoded certificate of entry `index`, or null past the end.
  const CX509 *GetCert(uint32_t index) const;

  // Applies the KRYN_CERTLIST_ flags in the order clear, add or remove,
  // sort; see the flag constants. KRYN_E_BAD_PARAMETER (count not written)
  // for add with remove, or either without data. Otherwise the final count
  // is stored into `count` when it is not null and the result is 0 or the
  // first error: KRYN_E_DECODE for data that is neither a certificate nor a
  // SignedData with certificates (or a non-certificate among them), a
  // decoder error of a certificate, KRYN_E_NO_MEMORY, KRYN_E_CERT_NOT_FOUND
  // when nothing matches a remove, KRYN_E_CHAIN_ORDER when sorting finds a
  // certificate that links to no other. Certificates added before a failure
  // stay; a failed add skips the sort.
  int32_t Modify(const unsigned char *data, uint32_t length, uint32_t flags, uint32_t *count);

  uint32_t Count() const { return mCount; }

 private:
  void Clear();
  // Modify after the clear: add or remove, then sort.
  int32_t Apply(const unsigned char *data, uint32_t length, uint32_t flags, uint32_t *count);
  // Copies `len` bytes, decodes the copy and makes it the head.
  int32_t AddOne(const unsigned char *data, std::size_t len);
  // Adds the certificates of a SignedData; `is_pkcs7` tells whether `data`
  // was a ContentInfo at all (when not, it is taken as one certificate).
  int32_t AddPKCS7(const unsigned char *data, std::size_t len, bool *is_pkcs7);
  int32_t Remove(const unsigned char *data, std::size_t len);
  int32_t Sort();

  void Unlink(certListEntryStruct *entry);
  // Inserts `entry` (unlinked) directly after `where`, or as the head when
  // `where` is null.
  void InsertAfter(certListEntryStruct *where, certListEntryStruct *entry);

  // The entry at `index`, through the position index (rebuilt after the
  // list changed); a walk from the head when there is no memory for it.
  certListEntryStruct *EntryAt(uint32_t index) const;

  certListEntryStruct *mHead = nullptr;
  uint32_t mCount = 0;
  // Position index: the entries in list order. Every change of the links
  // (Unlink, InsertAfter, Clear) marks it stale, so a bundle of many
  // certificates is indexed once; the head and count it was made for are
  // checked as well.
  mutable std::unique_ptr<certListEntryStruct *[]> mIndex;
  mutable uint32_t mIndexCapacity = 0;
  mutable bool mIndexValid = false;
  mutable const certListEntryStruct *mIndexHead = nullptr;
  mutable uint32_t mIndexCount = 0;
};
