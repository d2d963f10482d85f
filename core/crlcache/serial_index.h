// The index of a cached CRL's revoked serial numbers: an open-addressed
// table of 64-octet buckets, each one cache line holding up to five entries
// as a 32-bit fingerprint of the serial's hash, the entry's offset in the
// CRL and its entry number. A look-up hashes the serial once and reads its
// home bucket; a fingerprint that matches sends it to the entry's DER at the
// stored offset to compare the serial itself. So a miss reads one line of
// the index (the next one too only when the home bucket is full, a few in a
// hundred), and a hit one line more, the entry's own.
//
// The table has at least twice as many slots as entries (TableSizeFor), so
// a bucket holds 2.4 entries on average: 64 octets for five slots, about 26
// octets of index per entry. The hash is keyed with a secret drawn once per
// process, so serials chosen to share a bucket cannot be made ahead of time;
// equal serials share one slot. Building stays linear in the number of
// entries in both cases.
//
// An entry number is the entry's index of the decoded CRL
// (CX509::CRLEntryAt) plus 1; 0 means not listed. Of equal serials the
// lowest index is the one found. CRL_NODE::table points at the index's
// memory (its layout is this file's own, not CRL_BUCKET's) and
// CRL_NODE::tableSize holds its slot count.
// The index of a cached CRL's revoked serial numbers: a table of buckets,
// each the first node of a chain of revoked-entry numbers whose serials hash
// to it, sized to at least twice the number of entries and rounded to a
// prime, so that a look-up costs one hash and a short walk however long the
// CRL is.
//
// A bucket's `entry` is an entry index of the decoded CRL (CX509::CRLEntryAt)
// plus 1; 0 is an empty bucket. Of equal serials the lowest index is the one
// found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_crlcache.h"

class CX509;
struct CRLEntryView;

namespace krynt::crlcache {

// The ascending primes the table sizes are taken from, ending with 0.
extern const uint32_t primeArray[];

// Slots for a CRL of `n` entries: the first prime of primeArray above 2n;
// past the table's last prime, that prime while it exceeds n, else n.
uint32_t TableSizeFor(uint32_t n);

// The bytes the index of a CRL of `n` entries takes.
std::size_t SerialIndexBytes(uint32_t n);

// The index's hash of a serial number (INTEGER contents), every octet of it,
// under the process's key: the high 32 bits choose the bucket, the low 32
// are the fingerprint kept in it.
uint64_t SerialHash64(const unsigned char *serial, std::size_t len);

// value % divisor without a division instruction, exact for every 32-bit
// value and divisor above 0 (Lemire, Kaser and Kurz, "Faster remainder by
// direct computation", 2019): `magic` is ModuloMagic(divisor), computed once
// per table.
uint64_t ModuloMagic(uint32_t divisor);
uint32_t FastModulo(uint32_t value, uint64_t magic, uint32_t divisor);

struct IndexStats {
  uint32_t collisions = 0;     // entries whose home bucket was full
  uint32_t maxCollisions = 0;  // the most buckets an entry was placed past its home bucket
  bool wantLongestChain = false;  // in: kept for callers; maxCollisions is always measured
};

// Builds the index of every entry of `crl` into `node` (tableSize and
// table). Linear in the number of entries, also when many serials are equal.
// KRYN_E_NO_MEMORY (nothing is left allocated) or KRYN_E_DECODE for an entry
// the decoder cannot read.
int32_t BuildSerialIndex(CX509 &crl, CRL_NODE *node, IndexStats *out_stats);

// The entry index + 1 of `serial` on the CRL, or 0 when it is not listed;
// `out_view` (may be null) receives the entry. Reads only the index and the
// decoded CRL's immutable parts, so any number of threads may search one CRL
// at once.
uint32_t FindSerial(CX509 &crl, const CRL_NODE *node, const unsigned char *serial, std::size_t len,
                    CRLEntryView *out_view);

// Frees the index; the node's fields become 0.
void FreeSerialIndex(CRL_NODE *node);

}  // namespace krynt::crlcache
