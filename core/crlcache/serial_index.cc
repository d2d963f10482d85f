#include "core/crlcache/serial_index.h"

#include <cstdlib>
#include <cstring>

#include "core/crlcache/huge_pages.h"
#include "core/decode/cx509.h"
#include "krynt_errors.h"
#include "provider/mmh.h"

namespace krynt::crlcache {

const uint32_t primeArray[] = {
    61, 103, 151, 197, 251, 307, 359, 419, 463, 523,
    577, 631, 683, 733, 787, 839, 907, 967, 1019, 1069,
    1123, 1181, 1231, 1283, 1361, 1423, 1481, 1531, 1583, 1637,
    1693, 1747, 1801, 1861, 1913, 1973, 2027, 2081, 2131, 2203,
    2267, 2333, 2383, 2437, 2503, 2557, 2609, 2659, 2711, 2767,
    2819, 2879, 2939, 2999, 3049, 3109, 3163, 3217, 3271, 3323,
    3373, 3433, 3491, 3541, 3593, 3643, 3697, 3761, 3821, 3877,
    3929, 3989, 4049, 4099, 4153, 4211, 4261, 4327, 4391, 4441,
    4493, 4547, 4597, 4649, 4703, 4759, 4813, 4871, 4931, 4987,
    5039, 5099, 5153, 5209, 5261, 5323, 5381, 5431, 5483, 5557,
    5623, 5683, 5737, 5791, 5843, 5897, 5953, 6007, 6067, 6121,
    6173, 6229, 6287, 6337, 6389, 6449, 6521, 6571, 6637, 6689,
    6761, 6823, 6883, 6947, 6997, 7057, 7109, 7159, 7211, 7283,
    7333, 7393, 7451, 7507, 7559, 7621, 7673, 7723, 7789, 7841,
    7901, 7951, 8009, 8059, 8111, 8161, 8219, 8269, 8329, 8387,
    8443, 8501, 8563, 8623, 8677, 8731, 8783, 8837, 8887, 8941,
    8999, 9049, 9103, 9157, 9209, 9277, 9337, 9391, 9461, 9511,
    9587, 9643, 9697, 9749, 9803, 9857, 9907, 9929, 10039, 11411,
    12511, 13001, 14009, 15013, 16033, 17033, 18041, 19051, 20051, 21059,
    22063, 23063, 24071, 25073, 26083, 27091, 28097, 29101, 30103, 31121,
    32141, 33149, 34157, 35159, 36161, 37171, 38177, 39181, 40189, 41189,
    42193, 43201, 44201, 45233, 46237, 47237, 48239, 49253, 50261, 51263,
    52267, 53267, 54269, 55291, 56299, 57301, 58309, 59333, 60337, 61339,
    62347, 63347, 64373, 65381, 66383, 67391, 68399, 69401, 70423, 71429,
    72431, 73433, 74441, 75479, 76481, 77489, 78497, 79531, 80537, 81547,
    82549, 83557, 84559, 85571, 86573, 87583, 88589, 89591, 90599, 91621,
    92623, 93629, 94649, 95651, 96661, 97673, 98689, 99689, 100469, 105491,
    110491, 115499, 120503, 125507, 130513, 135533, 140533, 145543, 150551, 155557,
    160579, 165587, 170603, 175621, 180623, 185641, 190649, 195659, 200569, 210599,
    220613, 230647, 240659, 250673, 260677, 270679, 280681, 290701, 300623, 325627,
    350629, 375631, 400643, 425653, 450677, 475679, 500693, 500777, 550789, 600791,
    650813, 700831, 750853, 800861, 850879, 900917, 950921, 1000133, 1100147, 1200161,
    1300181, 1400197, 1500229, 1600241, 1700267, 1800277, 1900291, 2000291, 2100313, 2200313,
    2300317, 2400323, 2500331, 2600341, 2700367, 2800373, 2900383, 3000409, 3100421, 3200423,
    3300443, 3400457, 3500461, 3600461, 3700483, 3800491, 3900499, 4000511, 4100521, 4200523,
    4300553, 4400587, 4500589, 4600627, 4700627, 4800641, 4900657, 5000011,
    0,
};

uint32_t TableSizeFor(uint32_t n) {
  const uint64_t twice = 2ull * n;
  uint32_t last = 0;
  for (const uint32_t *p = primeArray; *p != 0; ++p) {
    if (*p > twice) return *p;
    last = *p;
  }
  return last > n ? last : n;
}

uint32_t SerialHash(const unsigned char *serial, std::size_t len) {
  unsigned char key[32] = {};
  if (len > sizeof key) {
    serial += len - sizeof key;
    len = sizeof key;
  }
  if (len != 0) std::memcpy(key + (sizeof key - len), serial, len);
  // The eight big-endian words of the key (MmhWordsFromBytes, inline).
  uint32_t words[8];
  for (int i = 0; i < 8; ++i) {
    uint32_t w;
    std::memcpy(&w, key + 4 * i, 4);
    words[i] = __builtin_bswap32(w);
  }
  return basic_mmh(PKIHaskKey, words);
}

uint32_t SerialBucket(const unsigned char *serial, std::size_t len, uint32_t tableSize) {
  return SerialHash(serial, len) % tableSize;
}

uint64_t ModuloMagic(uint32_t divisor) { return UINT64_MAX / divisor + 1; }

uint32_t FastModulo(uint32_t value, uint64_t magic, uint32_t divisor) {
  const uint64_t low = magic * value;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * divisor) >> 64);
}

namespace {

bool SameSerial(const unsigned char *a, uint32_t a_len, const unsigned char *serial, std::size_t len) {
  // Serials that differ mostly differ in their last octet already.
  return a_len == len && (len == 0 || (a[len - 1] == serial[len - 1] && std::memcmp(a, serial, len) == 0));
}

// Beside each entry number the index keeps the entry's offset in the CRL,
// so a look-up reaches the entry without the decoder's entry table: for a
// bucket in an array of offsets after the buckets (one allocation), for an
// overflow node in the node's own tail. The public bucket record stays as
// it is.
struct OverflowNode {
  CRL_BUCKET link;  // first, so a CRL_BUCKET pointer to it is a pointer to this
  uint32_t offset;
};

// Overflow nodes come from chunks, so that a CRL with a quarter of a
// million collisions makes a few dozen allocations, not a quarter million;
// the index's trailer holds the chunk list, and freeing releases the chunks
// without walking a chain.
struct OverflowChunk {
  static constexpr uint32_t kNodes = 4096;
  OverflowChunk *next;
  uint32_t used;
  OverflowNode nodes[kNodes];
};

struct IndexTrailer {
  OverflowChunk *chunks;
  uint64_t moduloMagic;  // ModuloMagic(tableSize): buckets without a division
};

std::size_t OffsetsBytes(uint32_t size) {
  // Rounded so that the trailer after the offsets is aligned.
  const std::size_t raw = std::size_t{size} * sizeof(uint32_t);
  return (raw + alignof(IndexTrailer) - 1) & ~(alignof(IndexTrailer) - 1);
}

std::size_t IndexBytes(uint32_t size) {
  return std::size_t{size} * sizeof(CRL_BUCKET) + OffsetsBytes(size) + sizeof(IndexTrailer);
}

uint32_t *Offsets(const CRL_NODE *node) { return reinterpret_cast<uint32_t *>(node->table + node->tableSize); }

IndexTrailer *Trailer(const CRL_NODE *node) {
  return reinterpret_cast<IndexTrailer *>(reinterpret_cast<unsigned char *>(Offsets(node)) +
                                          OffsetsBytes(node->tableSize));
}

OverflowNode *NewOverflowNode(IndexTrailer *trailer) {
  OverflowChunk *chunk = trailer->chunks;
  if (chunk == nullptr || chunk->used == OverflowChunk::kNodes) {
    chunk = static_cast<OverflowChunk *>(std::malloc(sizeof(OverflowChunk)));
    if (chunk == nullptr) return nullptr;
    chunk->next = trailer->chunks;
    chunk->used = 0;
    trailer->chunks = chunk;
  }
  return &chunk->nodes[chunk->used++];
}

}  // namespace

int32_t BuildSerialIndex(CX509 &crl, CRL_NODE *node, IndexStats *out_stats) {
  IndexStats stats;
  const uint32_t n = crl.GetNumberOfCRLEntries();
  const uint32_t size = TableSizeFor(n);
  if (n != 0 && crl.BuildCRLEntryPositions() != 0) return KRYN_E_NO_MEMORY;
  auto *table = static_cast<CRL_BUCKET *>(AllocateIndexMemory(IndexBytes(size)));
  if (table == nullptr) return KRYN_E_NO_MEMORY;
  node->table = table;
  node->tableSize = size;
  uint32_t *offsets = Offsets(node);
  IndexTrailer *trailer = Trailer(node);
  trailer->chunks = nullptr;
  trailer->moduloMagic = ModuloMagic(size);
  // Entries go in from the highest index down and each one becomes the head
  // of its chain, so every chain runs in ascending index order (the lowest
  // index of equal serials is met first) and no chain is ever walked while
  // building. An entry equal to the one just put in (the entries before and
  // after it in the CRL) replaces it as the head without growing the chain,
  // so a CRL that lists one serial a million times still gets a one-node
  // chain. The buckets of a batch of entries are computed first and fetched
  // ahead, so that the random writes into a table of many megabytes overlap.
  constexpr uint32_t kBatch = 32;
  struct Pending {
    const unsigned char *serial;
    uint32_t length;
    uint32_t offset;
    uint32_t bucket;
  };
  Pending batch[kBatch];
  const unsigned char *previous = nullptr;
  uint32_t previous_len = 0;
  uint32_t i = n;
  while (i > 0) {
    const uint32_t count = i < kBatch ? i : kBatch;
    for (uint32_t k = 0; k < count; ++k) {
      Pending &p = batch[k];
      p.offset = crl.CRLEntryOffset(i - 1 - k);
      if (crl.CRLSerialAtOffset(p.offset, &p.serial, &p.length) != 0) {
        FreeSerialIndex(node);
        return KRYN_E_DECODE;
      }
      p.bucket = FastModulo(SerialHash(p.serial, p.length), trailer->moduloMagic, size);
      __builtin_prefetch(&table[p.bucket], 1);
      __builtin_prefetch(&offsets[p.bucket], 1);
    }
    for (uint32_t k = 0; k < count; ++k) {
      const Pending &p = batch[k];
      const uint32_t entry = i - k;  // index + 1
      CRL_BUCKET &head = table[p.bucket];
      const bool same_as_previous = previous != nullptr && SameSerial(previous, previous_len, p.serial, p.length);
      previous = p.serial;
      previous_len = p.length;
      if (head.entry != 0 && !same_as_previous) {
        OverflowNode *moved = NewOverflowNode(trailer);
        if (moved == nullptr) {
          FreeSerialIndex(node);
          return KRYN_E_NO_MEMORY;
        }
        moved->link.entry = head.entry;
        moved->link.next = head.next;
        moved->offset = offsets[p.bucket];
        head.next = &moved->link;
        ++stats.collisions;
      }
      head.entry = entry;
      offsets[p.bucket] = p.offset;
    }
    i -= count;
  }
  // The longest chain, for the operators' trace only: one pass over the
  // buckets that a CRL without a tracer does not pay for.
  if (out_stats != nullptr && out_stats->wantLongestChain) {
    for (uint32_t b = 0; b < size; ++b) {
      uint32_t length = 0;
      for (const CRL_BUCKET *c = table[b].next; c != nullptr; c = c->next) ++length;
      if (length > stats.maxCollisions) stats.maxCollisions = length;
    }
  }
  if (out_stats != nullptr) {
    stats.wantLongestChain = out_stats->wantLongestChain;
    *out_stats = stats;
  }
  return 0;
}

uint32_t FindSerial(CX509 &crl, const CRL_NODE *node, const unsigned char *serial, std::size_t len,
                    CRLEntryView *out_view) {
  if (node->table == nullptr || node->tableSize == 0) return 0;
  const uint32_t bucket = FastModulo(SerialHash(serial, len), Trailer(node)->moduloMagic, node->tableSize);
  const CRL_BUCKET *b = &node->table[bucket];
  uint32_t offset = Offsets(node)[bucket];
  while (b != nullptr && b->entry != 0) {
    const unsigned char *listed = nullptr;
    uint32_t listed_len = 0;
    if (crl.CRLSerialAtOffset(offset, &listed, &listed_len) == 0 && SameSerial(listed, listed_len, serial, len) &&
        (out_view == nullptr || crl.CRLEntryAt(b->entry - 1, out_view) == 0))
      return b->entry;
    b = b->next;
    if (b != nullptr) offset = reinterpret_cast<const OverflowNode *>(b)->offset;
  }
  return 0;
}

void FreeSerialIndex(CRL_NODE *node) {
  if (node->table != nullptr) {
    OverflowChunk *chunk = Trailer(node)->chunks;
    while (chunk != nullptr) {
      OverflowChunk *next = chunk->next;
      std::free(chunk);
      chunk = next;
    }
    FreeIndexMemory(node->table, IndexBytes(node->tableSize));
  }
  node->table = nullptr;
  node->tableSize = 0;
}

}  // namespace krynt::crlcache
