#include "core/crlcache/serial_index.h"

#include <sys/random.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/crlcache/huge_pages.h"
#include "core/decode/cx509.h"
#include "krynt_errors.h"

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

namespace {

// Process key of the hash, drawn once. A failing getrandom leaves a key
// from the clock and an address: still different in every process.
uint64_t ProcessKey() {
  static const uint64_t key = [] {
    uint64_t k = 0;
    if (getrandom(&k, sizeof k, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof k)) {
      k = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          reinterpret_cast<uintptr_t>(&k);
    }
    return k | 1;
  }();
  return key;
}

inline uint64_t Mix(uint64_t x) {
  // The finaliser of SplitMix64: a bijection of 64-bit words in which every
  // input bit reaches every output bit.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

inline uint64_t HashWithKey(const unsigned char *serial, std::size_t len, uint64_t key) {
  const bool whole_words = len != 0 && len % 8 == 0;
  uint64_t h = key ^ (static_cast<uint64_t>(len) * 0x9E3779B97F4A7C15ull);
  while (len >= 8) {
    uint64_t w;
    std::memcpy(&w, serial, 8);
    h = Mix(h ^ w) + key;
    serial += 8;
    len -= 8;
  }
  // A serial of whole words is mixed already (the length went into the
  // start value).
  if (whole_words) return h;
  uint64_t w = 0;
  if (len != 0) std::memcpy(&w, serial, len);
  return Mix(h ^ w ^ (static_cast<uint64_t>(len) << 59));
}

// The serial contents of the entry at `offset`: the usual DER forms read
// here, so that a hit costs no call, anything else through the decoder
// (which reads the same forms the same way).
inline bool ListedSerial(const CX509 &crl, const unsigned char *entries, std::size_t entries_length,
                         uint32_t offset, const unsigned char **out_serial, uint32_t *out_length) {
  const std::size_t available = offset < entries_length ? entries_length - offset : 0;
  if (available >= 4 && entries[offset] == 0x30) {
    const unsigned char *p = entries + offset;
    std::size_t header = 0, length = 0;
    if (p[1] < 0x80) {
      header = 2;
      length = p[1];
    } else if (p[1] == 0x81 && available >= 5) {
      header = 3;
      length = p[2];
    } else if (p[1] == 0x82 && available >= 6) {
      header = 4;
      length = (std::size_t{p[2]} << 8) | p[3];
    }
    if (header != 0 && length >= 2 && length <= available - header && p[header] == 0x02 && p[header + 1] < 0x80 &&
        std::size_t{p[header + 1]} + 2 <= length) {
      *out_serial = p + header + 2;
      *out_length = p[header + 1];
      return true;
    }
  }
  return crl.CRLSerialAtOffset(offset, out_serial, out_length) == 0;
}

bool SameSerial(const unsigned char *a, uint32_t a_len, const unsigned char *serial, std::size_t len) {
  // Serials that differ mostly differ in their last octet already.
  return a_len == len && (len == 0 || (a[len - 1] == serial[len - 1] && std::memcmp(a, serial, len) == 0));
}

// One cache line of the table: the slots' fingerprints, offsets and entry
// numbers side by side, and how many slots are used. Slots fill in order and
// are never emptied, so a look-up that meets a bucket with a free slot has
// seen every entry that hashed to its home bucket or before it.
constexpr uint32_t kSlots = 5;
struct alignas(64) Bucket {
  uint32_t fingerprint[kSlots];
  uint32_t offset[kSlots];
  uint32_t entry[kSlots];
  uint32_t used;
};
static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

// The index's memory: this header, then the buckets from the first 64-octet
// boundary after it.
struct IndexHeader {
  uint64_t key;          // the hash key the index was built with
  uint64_t moduloMagic;  // ModuloMagic(buckets)
  uint32_t buckets;
};

uint32_t BucketsFor(uint32_t n) {
  const uint32_t slots = TableSizeFor(n);
  uint64_t buckets = (uint64_t{slots} + kSlots - 1) / kSlots;
  // Always a bucket with a free slot, so that every probe ends.
  const uint64_t least = uint64_t{n} / (kSlots - 1) + 1;
  if (buckets < least) buckets = least;
  return static_cast<uint32_t>(buckets);
}

std::size_t BytesFor(uint32_t buckets) { return sizeof(IndexHeader) + alignof(Bucket) + std::size_t{buckets} * sizeof(Bucket); }

IndexHeader *Header(const CRL_NODE *node) { return reinterpret_cast<IndexHeader *>(node->table); }

Bucket *Buckets(const CRL_NODE *node) {
  const auto after = reinterpret_cast<uintptr_t>(node->table) + sizeof(IndexHeader);
  return reinterpret_cast<Bucket *>((after + alignof(Bucket) - 1) & ~(uintptr_t{alignof(Bucket)} - 1));
}

}  // namespace

std::size_t SerialIndexBytes(uint32_t n) { return BytesFor(BucketsFor(n)); }

uint64_t SerialHash64(const unsigned char *serial, std::size_t len) { return HashWithKey(serial, len, ProcessKey()); }

uint64_t ModuloMagic(uint32_t divisor) { return UINT64_MAX / divisor + 1; }

uint32_t FastModulo(uint32_t value, uint64_t magic, uint32_t divisor) {
  const uint64_t low = magic * value;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * divisor) >> 64);
}

int32_t BuildSerialIndex(CX509 &crl, CRL_NODE *node, IndexStats *out_stats) {
  IndexStats stats;
  const uint32_t n = crl.GetNumberOfCRLEntries();
  const uint32_t count_of_buckets = BucketsFor(n);
  if (n != 0 && crl.BuildCRLEntryPositions() != 0) return KRYN_E_NO_MEMORY;
  void *memory = AllocateIndexMemory(BytesFor(count_of_buckets));
  if (memory == nullptr) return KRYN_E_NO_MEMORY;
  node->table = static_cast<CRL_BUCKET *>(memory);
  node->tableSize = TableSizeFor(n);
  IndexHeader *header = Header(node);
  header->key = ProcessKey();
  header->moduloMagic = ModuloMagic(count_of_buckets);
  header->buckets = count_of_buckets;
  Bucket *buckets = Buckets(node);
  // Entries go in from the highest index down, and an entry whose serial is
  // already in the table takes over its slot: the lowest index of equal
  // serials is the one kept, and a CRL that lists one serial a million times
  // uses one slot. The buckets of a batch of entries are computed first and
  // fetched ahead, so that the random writes into a table of many megabytes
  // overlap.
  constexpr uint32_t kBatch = 32;
  struct Pending {
    const unsigned char *serial;
    uint32_t length;
    uint32_t offset;
    uint32_t fingerprint;
    uint32_t bucket;
  };
  Pending batch[kBatch];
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
      const uint64_t h = HashWithKey(p.serial, p.length, header->key);
      p.fingerprint = static_cast<uint32_t>(h);
      p.bucket = FastModulo(static_cast<uint32_t>(h >> 32), header->moduloMagic, count_of_buckets);
      __builtin_prefetch(&buckets[p.bucket], 1);
    }
    for (uint32_t k = 0; k < count; ++k) {
      const Pending &p = batch[k];
      const uint32_t entry = i - k;  // index + 1
      uint32_t b = p.bucket;
      for (uint32_t walked = 0;; ++walked) {
        Bucket &bucket = buckets[b];
        bool placed = false;
        for (uint32_t s = 0; s < bucket.used; ++s) {
          const unsigned char *listed = nullptr;
          uint32_t listed_len = 0;
          if (bucket.fingerprint[s] == p.fingerprint &&
              crl.CRLSerialAtOffset(bucket.offset[s], &listed, &listed_len) == 0 &&
              SameSerial(listed, listed_len, p.serial, p.length)) {
            bucket.offset[s] = p.offset;
            bucket.entry[s] = entry;
            placed = true;
            break;
          }
        }
        if (!placed && bucket.used < kSlots) {
          const uint32_t s = bucket.used++;
          bucket.fingerprint[s] = p.fingerprint;
          bucket.offset[s] = p.offset;
          bucket.entry[s] = entry;
          placed = true;
          if (walked != 0) ++stats.collisions;
          if (walked > stats.maxCollisions) stats.maxCollisions = walked;
        }
        if (placed) break;
        b = b + 1 == count_of_buckets ? 0 : b + 1;
      }
    }
    i -= count;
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
  const IndexHeader *header = Header(node);
  const Bucket *buckets = Buckets(node);
  const unsigned char *entries = crl.CRLEntriesData();
  const std::size_t entries_length = crl.CRLEntriesLength();
  const uint64_t h = HashWithKey(serial, len, header->key);
  const auto fingerprint = static_cast<uint32_t>(h);
  uint32_t b = FastModulo(static_cast<uint32_t>(h >> 32), header->moduloMagic, header->buckets);
  for (uint32_t walked = 0; walked < header->buckets; ++walked) {
    const Bucket &bucket = buckets[b];
    const uint32_t used = bucket.used;
    for (uint32_t s = 0; s < used; ++s) {
      if (bucket.fingerprint[s] != fingerprint) continue;
      const unsigned char *listed = nullptr;
      uint32_t listed_len = 0;
      if (ListedSerial(crl, entries, entries_length, bucket.offset[s], &listed, &listed_len) &&
          SameSerial(listed, listed_len, serial, len) &&
          (out_view == nullptr || crl.CRLEntryAtOffset(bucket.offset[s], out_view) == 0))
        return bucket.entry[s];
    }
    if (used < kSlots) return 0;
    b = b + 1 == header->buckets ? 0 : b + 1;
  }
  return 0;
}

void FreeSerialIndex(CRL_NODE *node) {
  if (node->table != nullptr) FreeIndexMemory(node->table, BytesFor(Header(node)->buckets));
  node->table = nullptr;
  node->tableSize = 0;
}

}  // namespace krynt::crlcache
