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

// Buckets for a CRL of `n` entries: the first prime of primeArray above 2n;
// past the table's last prime, that prime while it exceeds n, else n.
uint32_t TableSizeFor(uint32_t n);

// The hash of a serial number (INTEGER contents): its last 32 octets,
// right-aligned in 32 zero octets, hashed with basic_mmh; its bucket is the
// hash modulo the table size.
uint32_t SerialHash(const unsigned char *serial, std::size_t len);
uint32_t SerialBucket(const unsigned char *serial, std::size_t len, uint32_t tableSize);

// value % divisor without a division instruction, exact for every 32-bit
// value and divisor above 0 (Lemire, Kaser and Kurz, "Faster remainder by
// direct computation", 2019): `magic` is ModuloMagic(divisor), computed once
// per table.
uint64_t ModuloMagic(uint32_t divisor);
uint32_t FastModulo(uint32_t value, uint64_t magic, uint32_t divisor);

struct IndexStats {
  uint32_t collisions = 0;     // entries that found their bucket taken
  uint32_t maxCollisions = 0;  // the longest chain's overflow nodes (the most entries a later one joined)
  bool wantLongestChain = false;  // in: measure maxCollisions (a pass over every bucket)
};

// Builds the index of every entry of `crl` into `node` (tableSize, table and
// the overflow nodes). Linear in the number of entries, also when many
// serials are equal or share a bucket. KRYN_E_NO_MEMORY (nothing is left
// allocated) or KRYN_E_DECODE for an entry the decoder cannot read.
int32_t BuildSerialIndex(CX509 &crl, CRL_NODE *node, IndexStats *out_stats);

// The entry index + 1 of `serial` on the CRL, or 0 when it is not listed;
// `out_view` (may be null) receives the entry. Reads only the index and the
// decoded CRL's immutable parts, so any number of threads may search one CRL
// at once.
uint32_t FindSerial(CX509 &crl, const CRL_NODE *node, const unsigned char *serial, std::size_t len,
                    CRLEntryView *out_view);

// Frees the table and every overflow node; the node's fields become 0.
void FreeSerialIndex(CRL_NODE *node);

}  // namespace krynt::crlcache
