// The CRL cache beside OpenSSL on the same signed CRLs of 10,000 and
// 1,000,000 entries (libcrypto builds them in the set-up: 16-octet serials,
// a reason code on every other entry, an invalidity date on every tenth,
// signed with SHA-256 by an RSA-2048 CA whose self-signed certificate is
// made with them). The 1,000,000-entry CRL is kept in the temporary
// directory between runs.
//
//   Admit:       addCRL of a fetched entry into an empty private cache:
//                decode, issuer and freshness checks, signature check
//                through the provider, classification, serial index,
//                insertion; against d2i_X509_CRL + X509_CRL_verify + the
//                first X509_CRL_get0_by_serial (which sorts the entries).
//   LookupHit /  the serial index of an admitted CRL (FindSerial), probed
//   LookupMiss:  with 4,096 listed (or unlisted) serials in turn; against
//                X509_CRL_get0_by_serial on a CRL already sorted.
//   LookupHitCold: the same over 262,144 distinct listed serials, a working
//                set far larger than the caches; LookupHitHot over 16, all
//                in the caches (the cost of the look-up's own work).
//   UnorderedMap_ / OpenAddressing_: the look-ups in general-purpose hash
//                maps of the same serials (below), the baseline the index
//                is held to; Krynt_LookupMissCold the unlisted cold case;
//                the ...Chained runs one look-up at a time (latency, not
//                overlapped throughput).
//   CheckCertificate: the cache's whole look-up (lock, entry, choice,
//                freshness, index, revocation details) for a listed serial.
//   FindEntryAmong: the cache's look-up of one entry among N others of
//                distinct names (1 and 20,000): hashed, so the same cost.
//   RefreshUnchanged: the exchange of a refresh of a cached CRL that did not
//                change: the entry's look-up and a conditional GET with its
//                ETag to python's http.server (conditional_http.py), answered
//                304; CPU of this process. Beside it, OpenSSL_Admit of the
//                same CRL is what reading it anew would cost.
//   Soak:        admissions of one CRL of 2,000 entries for 20,000 distinct
//                issuers (make_soak_issuers.py) into a cache bounded to
//                64 MiB; counters: held_MB (the cache's own count) and
//                rss_growth_MB (resident growth of the process since the
//                start of the run).
//
// Counters: peak_MB, the most heap (every malloc, ours and libcrypto's
// alike, plus the pages of an index large enough to be mapped) one admission
// held above what was live before it, the input DER excluded (its buffer is
// released during the admission); held_MB, what the admitted CRL keeps.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_run.h"
#include "bench/bench_serials.h"
#include "core/crlcache/admission.h"
#include "core/crlcache/cache_table.h"
#include "core/crlcache/crl_cache.h"
#include "core/crlcache/serial_index.h"
#include "core/fetch/http_fetch.h"
#include "core/fetch/limits.h"
#include "krynt_fetch.h"
#include "krynt_revocation.h"
#include "core/decode/crl_types.h"
#include "core/decode/cx509.h"
#include "core/status/recording.h"
#include "krynt_crlcache.h"
#include "provider/vxs.h"

// ---- heap accounting: every malloc of the process ---------------------------------

extern "C" {
// Times admission and look-up of signed CRLs and measures the heap that one admission takes. The C
// allocation functions are replaced by versions that forward to glibc's and, while g_counting is
// set, keep a running total and its peak. A CRL and its CA certificate are built or read back once
// per size, then copied into a fetched entry for each admission; the look-up benchmarks share one
// prepared CRL per size for the rest of the process. Both sides draw their probes from the same
// generator. The provider has to open before any benchmark runs.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {
// Set just around a measured admission, so elsewhere, timed loops included, an allocation pays for
// one relaxed load and no counter update.
std::atomic<bool> g_counting{false};
// Net change since the last reset, not the process total. It can go below zero when a block
// allocated before the reset is freed while counting is on.
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

// Adds or subtracts the usable size of the block, which glibc reports alike at allocation and at
// release, so the two cancel. The block must be live at the call: a release is counted before the
// block goes back to glibc.
inline void Count(void *p, bool add) {
  if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
  const int64_t n = static_cast<int64_t>(malloc_usable_size(p));
  const int64_t now = add ? g_live.fetch_add(n) + n : g_live.fetch_sub(n) - n;
  int64_t old = g_peak.load();
  // A failed exchange reloads old, so the loop ends either when this value is stored or when
  // another thread has already stored one at least as high.
  while (now > old && !g_peak.compare_exchange_weak(old, now)) {
  }
}
}  // namespace

extern "C" {
// Forwards to the __libc_ name, as a call to malloc here would come straight back to this
// function.
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  Count(p, true);
  return p;
}
void *calloc(size_t a, size_t b) {
  void *p = __libc_calloc(a, b);
  Count(p, true);
  return p;
}
void *realloc(void *p, size_t n) {
  // The old size is taken off first, because p may no longer be valid after the call.
  Count(p, false);
  void *q = __libc_realloc(p, n);
  // Three outcomes: a new block is added; a null result for n = 0 adds nothing, as glibc has freed
  // p; any other null result means failure, so p is still live and its size is put back.
  Count(q != nullptr ? q : (n == 0 ? nullptr : p), true);
  return q;
}
void free(void *p) {
  Count(p, false);
  __libc_free(p);
}
}

namespace {

// The peak heap `fn` holds above what was live when it started.
template <typename Fn>
int64_t PeakBytes(Fn &&fn) {
  // The counters are cleared before counting starts. After the return g_live still holds what fn
  // left allocated, and BM_OpenSSL_Admit reads it for held_MB.
  g_live.store(0);
  g_peak.store(0);
  g_counting.store(true);
  fn();
  g_counting.store(false);
  return g_peak.load();
}

// ---- the CRLs ----------------------------------------------------------------------

using bench_serials::Serial;
using bench_serials::SplitMix;

std::vector<unsigned char> Der(X509_CRL *crl) {
  unsigned char *p = nullptr;
  const int len = i2d_X509_CRL(crl, &p);
  std::vector<unsigned char> der(p, p + len);
  OPENSSL_free(p);
  return der;
}

// The two DER blobs form a pair: the key that signs der is the one certified in ca, so a CRL from
// one Generate call does not verify against the certificate of another.
struct CrlData {
  std::vector<unsigned char> der;
  std::vector<unsigned char> ca;  // the issuer's self-signed certificate
  std::size_t n = 0;
};

// Fills out->ca and out->der using one key and one name; the key is dropped at the end, so nothing
// more can be signed to match. Dates are set from the current clock because admission checks
// freshness.
void Generate(std::size_t n, CrlData *out) {
  EVP_PKEY *key = EVP_RSA_gen(2048);
  X509_NAME *name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("US"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Bench Cache CA"), -1,
                             -1, 0);
  X509 *ca = X509_new();
  // The encoded version counts from zero, so 2 means v3, which a certificate needs to carry
  // extensions.
  X509_set_version(ca, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(ca), 1);
  X509_set_subject_name(ca, name);
  X509_set_issuer_name(ca, name);
  X509_gmtime_adj(X509_getm_notBefore(ca), -86400);
  X509_gmtime_adj(X509_getm_notAfter(ca), 86400L * 3650);
  X509_set_pubkey(ca, key);
  X509V3_CTX v3;
  // The certificate is both issuer and subject in the context, as it signs itself.
  X509V3_set_ctx(&v3, ca, ca, nullptr, nullptr, 0);
  X509_EXTENSION *bc = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(ca, bc, -1);
  X509_EXTENSION_free(bc);
  // The extension has to be in place by now, since the signature covers it.
  X509_sign(ca, key, EVP_sha256());
  unsigned char *p = nullptr;
  const int len = i2d_X509(ca, &p);
  out->ca.assign(p, p + len);
  OPENSSL_free(p);

  X509_CRL *crl = X509_CRL_new();
  X509_CRL_set_version(crl, X509_CRL_VERSION_2);
  X509_CRL_set_issuer_name(crl, name);
  const time_t now = time(nullptr);
  ASN1_TIME *t = ASN1_TIME_set(nullptr, now - 3600);
  X509_CRL_set1_lastUpdate(crl, t);
  // About ten years ahead, so that a CRL stored on disk still passes the freshness check in later
  // runs.
  ASN1_TIME_set(t, now + 86400L * 3650);
  X509_CRL_set1_nextUpdate(crl, t);
  for (std::size_t i = 0; i < n; ++i) {
    X509_REVOKED *rev = X509_REVOKED_new();
    const std::vector<unsigned char> s = Serial(i);
    BIGNUM *bn = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
    ASN1_INTEGER *serial = BN_to_ASN1_INTEGER(bn, nullptr);
    BN_free(bn);
    X509_REVOKED_set_serialNumber(rev, serial);
    ASN1_INTEGER_free(serial);
    // The remainder keeps the dates in the past for any n: they run from 30 days ago to 99,999
    // seconds (under 28 hours) later, and entry 100,000 has the date of entry 0 again.
    ASN1_TIME_set(t, now - 86400 * 30 + static_cast<time_t>(i % 100000));
    X509_REVOKED_set_revocationDate(rev, t);
    if (i % 2 == 0) {
      ASN1_ENUMERATED *r = ASN1_ENUMERATED_new();
      // Reasons run from 1 to 5: entry 0 gets 1, entry 8 gets 5, entry 10 gets 1 again.
      ASN1_ENUMERATED_set(r, 1 + static_cast<long>((i / 2) % 5));
      X509_REVOKED_add1_ext_i2d(rev, NID_crl_reason, r, 0, 0);
      ASN1_ENUMERATED_free(r);
    }
    if (i % 10 == 0) {
      ASN1_GENERALIZEDTIME *g = ASN1_GENERALIZEDTIME_set(nullptr, now - 86400 * 40);
      X509_REVOKED_add1_ext_i2d(rev, NID_invalidity_date, g, 0, 0);
      ASN1_GENERALIZEDTIME_free(g);
    }
    // Ownership of rev passes to the CRL, which frees it with the rest.
    X509_CRL_add0_revoked(crl, rev);
  }
  ASN1_TIME_free(t);
  X509_CRL_sign(crl, key, EVP_sha256());
  out->der = Der(crl);
  X509_CRL_free(crl);
  X509_free(ca);
  X509_NAME_free(name);
  EVP_PKEY_free(key);
}

// Returns false for a file that is missing, empty or read short. In the last two cases out has
// already been resized, so its contents count only when the result is true.
bool ReadWhole(const std::string &path, std::vector<unsigned char> *out) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  out->resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  const bool ok = size > 0 && std::fread(out->data(), 1, out->size(), f) == out->size();
  std::fclose(f);
  return ok;
}

// A path that cannot be opened is passed over without an error: the bytes are already in memory,
// and this run goes on without a stored copy.
void WriteWhole(const std::string &path, const std::vector<unsigned char> &b) {
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

// Makes the data for n on the first call and returns the same object afterwards. Elements of a
// std::map do not move when others are added, so the references and the pointer kept in Admitted
// stay valid.
const CrlData &Crl(std::size_t n) {
  static std::map<std::size_t, CrlData> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  CrlData data;
  data.n = n;
  const char *tmp = std::getenv("TMPDIR");
  const std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/krynt_bench_crlcache_" + std::to_string(n);
  // Both files must be read, or both blobs are built anew, since a lone one has no partner. The
  // file names hold only the entry count, so after a change to Generate or to the serials the
  // stored files must be deleted for it to take effect.
  if (!(ReadWhole(base + ".der", &data.der) && ReadWhole(base + "_ca.der", &data.ca))) {
    std::fprintf(stderr, "bench_crlcache: building a signed CRL of %zu entries\n", n);
    Generate(n, &data);
    // Smaller CRLs are not written, so the one of 10,000 entries is normally built in each
    // process.
    if (n >= 100000) {
      WriteWhole(base + ".der", data.der);
      WriteWhole(base + "_ca.der", data.ca);
    }
  }
  std::fprintf(stderr, "bench_crlcache: %zu entries, %zu bytes of DER\n", n, data.der.size());
  return cache.emplace(n, std::move(data)).first->second;
}

// A fetched entry, as the fetch module hands it over.
crl_List *Fetched(const std::vector<unsigned char> &der) {
  // calloc leaves the fields not set below at zero. Each call makes its own copy of the DER,
  // because an admission releases the buffer it is given.
  auto *entry = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  const unicode name[] = {'b', 'e', 'n', 'c', 'h', 0};
  krynt::crlcache::SetEntryName(entry, name);
  auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
  node->buffer = static_cast<unsigned char *>(std::malloc(der.size()));
  std::memcpy(node->buffer, der.data(), der.size());
  // The CRL starts at the first byte of the buffer and fills it, so both pointers are equal.
  node->crl = node->buffer;
  node->crlLen = static_cast<uint32_t>(der.size());
  entry->crls = node;
  return entry;
}

// Must spell the same name as the one Fetched gives its entry, as checkCertificate is asked for
// the entry under this name.
const unicode kName[] = {'b', 'e', 'n', 'c', 'h', 0};

// A private cache holding the admitted CRL, for the look-ups.
struct Admitted {
  int32_t context = 0;
  // Obtained from the context, so it is usable only until the destructor frees that context.
  VERIFY_CRL_CACHE *cache = nullptr;
  // A member rather than a local, so the address passed to addCRL stays valid as long as this
  // object.
  CX509 subject;
  const CrlData *data = nullptr;
  explicit Admitted(const CrlData &d) : data(&d) {
    subject.Decode(d.ca.data(), d.ca.size());
    if (KRYNT_CreateCRLCacheContext(&context) != 0) std::abort();
    cache = krynt::crlcache::CRLCacheAt(context);
    KRYN_ERROR *errors = nullptr;
    if (cache->addCRL(&errors, Fetched(d.der), d.ca.data(), static_cast<uint32_t>(d.ca.size()), &subject, nullptr) != 0)
      std::abort();
  }
  ~Admitted() { KRYNT_FreeCRLCacheContext(context); }
};

// Admits the CRL on the first call for n and reuses it after that, so repeated runs of the
// benchmark function do not pay again. The object is deliberately left alive until the process
// exits.
Admitted &AdmittedCrl(std::size_t n) {
  static std::map<std::size_t, Admitted *> made;
  auto it = made.find(n);
  if (it != made.end()) return *it->second;
  return *made.emplace(n, new Admitted(Crl(n))).first->second;
}

// One CRL admitted the cache's way (decode, index) but held outside any
// cache, so the index itself is measured without the cache's locks.
struct IndexView {
  // Both pointers come from the same admission and are passed to FindSerial together; the view
  // does not own what they point to.
  CX509 *crl;
  const CRL_NODE *node;
};
IndexView ViewOf(std::size_t n) {
  static std::map<std::size_t, IndexView> views;
  auto it = views.find(n);
  if (it != views.end()) return it->second;
  const CrlData &d = Crl(n);
  crl_List *entry = Fetched(d.der);
  CX509 *crl = nullptr;
  // The order matters: the node is decoded while its DER is there, the DER is then let go, and the
  // index is built from the decoded object.
  if (krynt::crlcache::DecodeCRLNode(entry->crls, &crl) != 0) std::abort();
  krynt::crlcache::ReleaseFetchedDER(entry->crls);
  if (krynt::crlcache::BuildSerialIndex(*crl, entry->crls, nullptr) != 0) std::abort();
  // The view points into entry, so entry is not freed here and lives as long as the process.
  IndexView v{crl, entry->crls};
  return views.emplace(n, v).first->second;
}

std::vector<std::vector<unsigned char>> Probes(std::size_t n, std::size_t count, bool listed) {
  std::vector<std::vector<unsigned char>> out;
  // A fixed start gives the same sequence on each call, so both sides look up the same serials in
  // the same order.
  uint64_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    const uint64_t k = SplitMix(&state);
    // Listed probes rely on Generate giving entry i the value Serial(i), and need n above zero.
    // Unlisted ones use indices past the last entry: for n = 10,000 they begin at 11,000. Draws
    // are independent, so a serial can come up more than once.
    out.push_back(listed ? Serial(k % n) : Serial(n + 1000 + (k % (1u << 30))));
  }
  return out;
}

// ---- ours ------------------------------------------------------------------------

void BM_Krynt_Admit(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const CrlData &d = Crl(n);
  CX509 subject;
  subject.Decode(d.ca.data(), d.ca.size());
  auto once = [&](crl_List *entry) {
    int32_t ctx = 0;
    if (KRYNT_CreateCRLCacheContext(&ctx) != 0) std::abort();
    KRYN_ERROR *errors = nullptr;
    if (krynt::crlcache::CRLCacheAt(ctx)->addCRL(&errors, entry, d.ca.data(), static_cast<uint32_t>(d.ca.size()),
                                                 &subject, nullptr) != 0)
      std::abort();
    return ctx;
  };
  // Peak and held heap of one admission, the input's own buffer not counted.
  crl_List *entry = Fetched(d.der);
  int32_t ctx = 0;
  const int64_t input = static_cast<int64_t>(malloc_usable_size(entry->crls->buffer));
  g_live.store(0);
  g_peak.store(0);
  g_counting.store(true);
  ctx = once(entry);
  g_counting.store(false);
  // A large index is mapped, not taken from the heap: its pages count in
  // full (the peak is then an upper bound).
  const std::size_t index_bytes = krynt::crlcache::SerialIndexBytes(static_cast<uint32_t>(n));
  const int64_t mapped = index_bytes >= (std::size_t{4} << 20) ? static_cast<int64_t>(index_bytes) : 0;
  const int64_t peak = g_peak.load() + mapped;
  const int64_t held = g_live.load() + input + mapped;  // the input was freed inside
  KRYNT_FreeCRLCacheContext(ctx);
  for (auto _ : state) {
    state.PauseTiming();
    crl_List *e = Fetched(d.der);
    state.ResumeTiming();
    ctx = once(e);
    state.PauseTiming();
    KRYNT_FreeCRLCacheContext(ctx);
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
  state.counters["entries"] = static_cast<double>(n);
}

// With kChained each probe's place depends on the answer before it (the
// answer's top bit, always 0, is added to the index), so look-ups cannot
// overlap and the figure is the latency of one, as a verifier that checks
// one certificate at a time sees it.
template <bool kListed, std::size_t kProbes, bool kChained = false>
void BM_Krynt_Lookup(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const IndexView v = ViewOf(n);
  const auto probes = Probes(n, kProbes, kListed);
  std::size_t i = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const std::vector<unsigned char> &s = probes[i];
    const uint32_t entry = krynt::crlcache::FindSerial(*v.crl, v.node, s.data(), s.size(), nullptr);
    found += entry != 0;
    if (kChained) i += entry >> 31;
    if (++i == probes.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  if (kListed ? found != static_cast<uint64_t>(state.iterations()) : found != 0) state.SkipWithError("wrong look-up result");
}

void BM_Krynt_CheckCertificate(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  Admitted &a = AdmittedCrl(n);
  const auto probes = Probes(n, 4096, true);
  std::size_t i = 0;
  int bad = 0;
  for (auto _ : state) {
    // Outcome and chain node are new in each iteration, so no verdict carries over from the one
    // before; setting them up is part of the time.
    krynt::verify::Outcome outcome;
    KRYN_CertChain node{};
    const std::vector<unsigned char> &s = probes[i];
    const int32_t rc = a.cache->checkCertificate(&outcome, &node, kName, false, a.data->ca.data(),
                                                 static_cast<uint32_t>(a.data->ca.size()), s.data(),
                                                 static_cast<uint32_t>(s.size()), nullptr);
    // A verdict is right only if the reason is revoked and the return code is not zero. A call
    // that fails both tests still adds just 1.
    bad += outcome.invalidityReason != KRYN_REASON_REVOKED || rc == 0;
    if (++i == probes.size()) i = 0;
  }
  if (bad != 0) state.SkipWithError("wrong verdict");
}

// ---- hash-map baselines -------------------------------------------------------------
//
// The same serials in general-purpose hash maps, keyed by views of one
// contiguous copy of every serial (as a garbage-collected runtime's map of
// strings keeps its keys apart from its buckets): std::unordered_map with
// std::hash, and a linear-probing open-addressing table of {hash, view}
// slots at a load of at most one half. They stand in for a Go map[string],
// which this machine has no compiler for.

struct SerialKeys {
  std::vector<unsigned char> bytes;  // every serial, 16 octets each
  std::string_view At(std::size_t i) const {
    return {reinterpret_cast<const char *>(bytes.data()) + 16 * i, 16};
  }
};

const SerialKeys &KeysOf(std::size_t n) {
  static std::map<std::size_t, SerialKeys> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  SerialKeys k;
  k.bytes.reserve(16 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto s = Serial(i);
    k.bytes.insert(k.bytes.end(), s.begin(), s.end());
  }
  return made.emplace(n, std::move(k)).first->second;
}

struct OpenAddressing {
  struct Slot {
    uint64_t hash;
    const char *key;  // null when empty
    uint32_t length;
    uint32_t value;
  };
  std::vector<Slot> slots;
  uint64_t mask = 0;

  explicit OpenAddressing(const SerialKeys &keys, std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size <<= 1;
    slots.assign(size, Slot{0, nullptr, 0, 0});
    mask = size - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view k = keys.At(i);
      const uint64_t h = std::hash<std::string_view>{}(k);
      uint64_t b = h & mask;
      while (slots[b].key != nullptr) b = (b + 1) & mask;
      slots[b] = Slot{h, k.data(), static_cast<uint32_t>(k.size()), static_cast<uint32_t>(i + 1)};
    }
  }
  uint32_t Find(std::string_view k) const {
    const uint64_t h = std::hash<std::string_view>{}(k);
    for (uint64_t b = h & mask;; b = (b + 1) & mask) {
      const Slot &s = slots[b];
      if (s.key == nullptr) return 0;
      if (s.hash == h && s.length == k.size() && std::memcmp(s.key, k.data(), k.size()) == 0) return s.value;
    }
  }
};

template <bool kListed, std::size_t kProbes, bool kChained = false>
void BM_UnorderedMap_Lookup(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const SerialKeys &keys = KeysOf(n);
  static std::map<std::size_t, std::unordered_map<std::string_view, uint32_t>> maps;
  auto &map = maps[n];
  if (map.empty())
    for (std::size_t i = 0; i < n; ++i) map.emplace(keys.At(i), static_cast<uint32_t>(i + 1));
  const auto probes = Probes(n, kProbes, kListed);
  std::size_t i = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const std::vector<unsigned char> &s = probes[i];
    const auto it = map.find(std::string_view(reinterpret_cast<const char *>(s.data()), s.size()));
    const uint32_t value = it == map.end() ? 0 : it->second;
    found += value != 0;
    if (kChained) i += value >> 31;
    if (++i == probes.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  if (kListed ? found != static_cast<uint64_t>(state.iterations()) : found != 0) state.SkipWithError("wrong look-up result");
}

template <bool kListed, std::size_t kProbes, bool kChained = false>
void BM_OpenAddressing_Lookup(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  static std::map<std::size_t, OpenAddressing *> tables;
  OpenAddressing *&table = tables[n];
  if (table == nullptr) table = new OpenAddressing(KeysOf(n), n);
  const auto probes = Probes(n, kProbes, kListed);
  std::size_t i = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const std::vector<unsigned char> &s = probes[i];
    const uint32_t value = table->Find(std::string_view(reinterpret_cast<const char *>(s.data()), s.size()));
    found += value != 0;
    if (kChained) i += value >> 31;
    if (++i == probes.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  if (kListed ? found != static_cast<uint64_t>(state.iterations()) : found != 0) state.SkipWithError("wrong look-up result");
}

// ---- OpenSSL ------------------------------------------------------------------------

void BM_OpenSSL_Admit(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const CrlData &d = Crl(n);
  const unsigned char *cp = d.ca.data();
  X509 *ca = d2i_X509(nullptr, &cp, static_cast<long>(d.ca.size()));
  // Borrowed from ca, which is why ca is freed only at the very end and key not at all.
  EVP_PKEY *key = X509_get0_pubkey(ca);
  BIGNUM *bn = BN_bin2bn(Serial(n / 2).data(), 16, nullptr);
  ASN1_INTEGER *probe = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  auto once = [&] {
    // d2i_X509_CRL moves p forward, so each run starts from a new pointer into the unchanged
    // bytes.
    const unsigned char *p = d.der.data();
    X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(d.der.size()));
    if (c == nullptr || X509_CRL_verify(c, key) != 1) std::abort();
    X509_REVOKED *found = nullptr;
    if (X509_CRL_get0_by_serial(c, &found, probe) == 0) std::abort();
    return c;
  };
  X509_CRL *held_crl = nullptr;
  const int64_t peak = PeakBytes([&] { held_crl = once(); });
  // Counting is off by now, and the one CRL still alive accounts for g_live. The input needs no
  // correction here, as its buffer is not consumed.
  const int64_t held = g_live.load();
  X509_CRL_free(held_crl);
  for (auto _ : state) {
    X509_CRL *c = once();
    state.PauseTiming();
    X509_CRL_free(c);
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
  state.counters["entries"] = static_cast<double>(n);
  ASN1_INTEGER_free(probe);
  X509_free(ca);
}

// Keeps one CRL per size for the process, with its entries already sorted, so that the timed
// look-ups do not include the sort.
X509_CRL *SortedOpenSSLCrl(std::size_t n) {
  static std::map<std::size_t, X509_CRL *> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  const CrlData &d = Crl(n);
  const unsigned char *p = d.der.data();
  X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(d.der.size()));
  X509_REVOKED *found = nullptr;
  BIGNUM *bn = BN_bin2bn(Serial(0).data(), 16, nullptr);
  ASN1_INTEGER *first = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  X509_CRL_get0_by_serial(c, &found, first);  // sorts
  ASN1_INTEGER_free(first);
  return made.emplace(n, c).first->second;
}

template <bool kListed, std::size_t kProbes>
void BM_OpenSSL_Lookup(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  X509_CRL *c = SortedOpenSSLCrl(n);
  std::vector<ASN1_INTEGER *> probes;
  // The same arguments as on our side give the same probes. They are converted to ASN1_INTEGER
  // before the loop, so the conversion is not timed.
  for (const auto &s : Probes(n, kProbes, kListed)) {
    BIGNUM *bn = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
    probes.push_back(BN_to_ASN1_INTEGER(bn, nullptr));
    BN_free(bn);
  }
  std::size_t i = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    X509_REVOKED *r = nullptr;
    // The call returns 0 for no entry, 1 for a revoked one and 2 for one with reason
    // removeFromCRL; the comparison turns each into 0 or 1, so found counts look-ups.
    found += X509_CRL_get0_by_serial(c, &r, probes[i]) != 0;
    if (++i == probes.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  if (kListed ? found != static_cast<uint64_t>(state.iterations()) : found != 0) state.SkipWithError("wrong look-up result");
  for (ASN1_INTEGER *p : probes) ASN1_INTEGER_free(p);
}

// ---- a cache of many names, refreshes, the soak -------------------------------------

std::vector<unicode> Units(const std::string &s) {
  std::vector<unicode> u(s.begin(), s.end());
  u.push_back(0);
  return u;
}

crl_List *FetchedAs(const std::vector<unsigned char> &der, const std::string &name) {
  crl_List *entry = Fetched(der);
  const std::vector<unicode> u = Units(name);
  krynt::crlcache::SetEntryName(entry, u.data());
  return entry;
}

void BM_Krynt_FindEntryAmong(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  static std::map<std::size_t, int32_t> contexts;
  const CrlData &d = Crl(10);
  if (contexts.find(n) == contexts.end()) {
    KRYNT_REVOCATION_LIMITS limits{};
    limits.size = sizeof limits;
    limits.maxCachedCRLs = 100000;
    KRYNT_SetRevocationLimits(&limits);
    int32_t ctx = 0;
    if (KRYNT_CreateCRLCacheContext(&ctx) != 0) std::abort();
    CX509 subject;
    subject.Decode(d.ca.data(), d.ca.size());
    for (std::size_t i = 0; i < n; ++i) {
      KRYN_ERROR *errors = nullptr;
      if (krynt::crlcache::CRLCacheAt(ctx)->addCRL(&errors, FetchedAs(d.der, "http://crl" + std::to_string(i) + ".test/x.crl"),
                                                    d.ca.data(), static_cast<uint32_t>(d.ca.size()), &subject,
                                                    nullptr) != 0)
        std::abort();
    }
    KRYNT_SetRevocationLimits(nullptr);
    contexts[n] = ctx;
  }
  VERIFY_CRL_CACHE *cache = krynt::crlcache::CRLCacheAt(contexts[n]);
  const std::vector<unicode> name = Units("http://crl" + std::to_string(n / 2) + ".test/x.crl");
  for (auto _ : state) {
    krynt::crlcache::EntryRef e = cache->FindEntry(name.data(), d.ca.data(), static_cast<uint32_t>(d.ca.size()));
    if (e == nullptr) state.SkipWithError("entry not found");
    benchmark::DoNotOptimize(e);
  }
}

// python3 running a script of the tests on a free loopback port.
class PythonPeer {
 public:
  PythonPeer(const std::string &script, const std::vector<std::string> &args_after_port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      std::abort();
    port_ = ntohs(a.sin_port);
    close(probe);
    std::vector<std::string> argv{"/usr/bin/python3", script, std::to_string(port_)};
    argv.insert(argv.end(), args_after_port.begin(), args_after_port.end());
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      std::vector<char *> args;
      for (std::string &s : argv) args.push_back(s.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    for (int i = 0; i < 250; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      const bool up = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
      close(fd);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::abort();
  }
  ~PythonPeer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

std::string TestScript(const std::string &relative) { return std::string(KRYNT_TEST_DATA) + "/../" + relative; }

std::string TempFolder() {
  char tmpl[] = "/tmp/krynt-bench-crlcache-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  return tmpl;
}

void BM_Krynt_RefreshUnchanged(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const CrlData &d = Crl(n);
  const std::string dir = TempFolder();
  WriteWhole(dir + "/ca.crl", d.der);
  PythonPeer server(TestScript("verify/conditional_http.py"), {dir, "etag"});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ca.crl";
  // The first fetch, whole, as a verification makes it: its validators are
  // kept with the admitted entry.
  KRYNT_FETCH_LIMITS big{};
  big.maxResponseBytes = 256u << 20;
  KRYNT_SetFetchLimits(&big);
  HttpRevalidation first;
  crl_List *fetched = nullptr;
  {
    const Revalidation recording(&first);
    if (readCRLWithHTTP(url.c_str(), &fetched) != 0 || fetched == nullptr || first.etag.empty()) {
      state.SkipWithError("the first fetch failed");
      return;
    }
  }
  KRYNT_SetFetchLimits(nullptr);
  int32_t ctx = 0;
  if (KRYNT_CreateCRLCacheContext(&ctx) != 0) std::abort();
  VERIFY_CRL_CACHE *cache = krynt::crlcache::CRLCacheAt(ctx);
  krynt::crlcache::SetEntryName(fetched, kName);
  CX509 subject;
  subject.Decode(d.ca.data(), d.ca.size());
  const krynt::crlcache::HttpValidators validators{first.lastModified, first.etag};
  KRYN_ERROR *errors = nullptr;
  if (cache->addCRL(&errors, fetched, d.ca.data(), static_cast<uint32_t>(d.ca.size()), &subject, nullptr, 0, false,
                    nullptr, url.c_str(), &validators) != 0)
    std::abort();
  for (auto _ : state) {
    krynt::crlcache::EntryRef e = cache->FindEntry(kName, d.ca.data(), static_cast<uint32_t>(d.ca.size()));
    HttpRevalidation ask;
    ask.ifModifiedSince = e->validators.lastModified;
    ask.ifNoneMatch = e->validators.etag;
    crl_List *again = nullptr;
    int32_t rc = 0;
    {
      const Revalidation asking(&ask);
      rc = readCRLWithHTTP(e->url.c_str(), &again);
    }
    if (rc != 0 || again != nullptr || !ask.notModified) {
      state.SkipWithError("the server did not answer 304");
      break;
    }
  }
  KRYNT_FreeCRLCacheContext(ctx);
  std::system(("rm -rf '" + dir + "'").c_str());
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void BM_Krynt_Soak(benchmark::State &state) {
  constexpr int kIssuers = 20000;
  constexpr uint64_t kBound = 64ull << 20;
  const std::size_t start_rss = ResidentBytes();
  const std::string dir = TempFolder();
  if (std::system(("python3 '" + TestScript("crlcache/make_soak_issuers.py") + "' '" + dir + "' " +
                   std::to_string(kIssuers) + " 2000")
                      .c_str()) != 0) {
    state.SkipWithError("make_soak_issuers.py failed");
    return;
  }
  std::vector<unsigned char> crl, ee;
  if (!ReadWhole(dir + "/soak.crl", &crl) || !ReadWhole(dir + "/ee.der", &ee)) std::abort();
  std::vector<std::vector<unsigned char>> issuers(kIssuers);
  for (int i = 0; i < kIssuers; ++i)
    if (!ReadWhole(dir + "/issuer_" + std::to_string(i) + ".der", &issuers[static_cast<std::size_t>(i)])) std::abort();
  std::system(("rm -rf '" + dir + "'").c_str());
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.maxCacheBytes = kBound;
  KRYNT_SetRevocationLimits(&limits);
  int32_t ctx = 0;
  if (KRYNT_CreateCRLCacheContext(&ctx) != 0) std::abort();
  VERIFY_CRL_CACHE *cache = krynt::crlcache::CRLCacheAt(ctx);
  CX509 subject;
  subject.Decode(ee.data(), ee.size());
  std::size_t i = 0, peak = 0;
  for (auto _ : state) {
    const std::vector<unsigned char> &issuer = issuers[i % kIssuers];
    KRYN_ERROR *errors = nullptr;
    if (cache->addCRL(&errors, FetchedAs(crl, "http://soak.test/" + std::to_string(i % kIssuers) + ".crl"),
                      issuer.data(), static_cast<uint32_t>(issuer.size()), &subject, nullptr) != 0) {
      state.SkipWithError("admission failed");
      break;
    }
    if (++i % 500 == 0) peak = std::max(peak, ResidentBytes());
  }
  peak = std::max(peak, ResidentBytes());
  state.counters["held_MB"] = static_cast<double>(cache->HeldBytes()) / (1 << 20);
  state.counters["rss_growth_MB"] = static_cast<double>(peak - std::min(peak, start_rss)) / (1 << 20);
  state.counters["admissions"] = static_cast<double>(i);
  KRYNT_FreeCRLCacheContext(ctx);
  KRYNT_SetRevocationLimits(nullptr);
}

void Register() {
  struct Pair {
    bench_run::BesidePair pair;
    benchmark::TimeUnit unit;
  };
  const Pair pairs[] = {
      {{"Krynt_Admit", BM_Krynt_Admit, "OpenSSL_Admit", BM_OpenSSL_Admit}, benchmark::kMillisecond},
      {{"Krynt_LookupHit", BM_Krynt_Lookup<true, 4096>, "OpenSSL_LookupHit", BM_OpenSSL_Lookup<true, 4096>},
       benchmark::kNanosecond},
      {{"Krynt_LookupMiss", BM_Krynt_Lookup<false, 4096>, "OpenSSL_LookupMiss", BM_OpenSSL_Lookup<false, 4096>},
       benchmark::kNanosecond},
      {{"Krynt_LookupHitCold", BM_Krynt_Lookup<true, 262144>, "OpenSSL_LookupHitCold",
       BM_OpenSSL_Lookup<true, 262144>}, benchmark::kNanosecond},
      {{"Krynt_LookupHitHot", BM_Krynt_Lookup<true, 16>, "OpenSSL_LookupHitHot", BM_OpenSSL_Lookup<true, 16>},
       benchmark::kNanosecond},
  };
  for (const Pair &p : pairs) bench_run::RegisterBeside(p.pair, {10000, 1000000}, p.unit);
  // The look-ups once more beside the hash-map baselines.
  const Pair baselines[] = {
      {{"UnorderedMap_LookupHit", BM_UnorderedMap_Lookup<true, 4096>, "OpenAddressing_LookupHit",
        BM_OpenAddressing_Lookup<true, 4096>}, benchmark::kNanosecond},
      {{"UnorderedMap_LookupMiss", BM_UnorderedMap_Lookup<false, 4096>, "OpenAddressing_LookupMiss",
        BM_OpenAddressing_Lookup<false, 4096>}, benchmark::kNanosecond},
      {{"UnorderedMap_LookupHitCold", BM_UnorderedMap_Lookup<true, 262144>, "OpenAddressing_LookupHitCold",
        BM_OpenAddressing_Lookup<true, 262144>}, benchmark::kNanosecond},
      {{"UnorderedMap_LookupMissCold", BM_UnorderedMap_Lookup<false, 262144>, "OpenAddressing_LookupMissCold",
        BM_OpenAddressing_Lookup<false, 262144>}, benchmark::kNanosecond},
  };
  for (const Pair &p : baselines) bench_run::RegisterBeside(p.pair, {10000, 1000000}, p.unit);
  for (int64_t n : {10000, 1000000})
    benchmark::RegisterBenchmark("Krynt_LookupMissCold", BM_Krynt_Lookup<false, 262144>)->Arg(n)->Unit(benchmark::kNanosecond);
  // One look-up at a time (see kChained), all three side by side.
  const std::pair<const char *, bench_run::Function> chained[] = {
      {"Krynt_LookupHitColdChained", BM_Krynt_Lookup<true, 262144, true>},
      {"UnorderedMap_LookupHitColdChained", BM_UnorderedMap_Lookup<true, 262144, true>},
      {"OpenAddressing_LookupHitColdChained", BM_OpenAddressing_Lookup<true, 262144, true>},
      {"Krynt_LookupMissColdChained", BM_Krynt_Lookup<false, 262144, true>},
      {"UnorderedMap_LookupMissColdChained", BM_UnorderedMap_Lookup<false, 262144, true>},
      {"OpenAddressing_LookupMissColdChained", BM_OpenAddressing_Lookup<false, 262144, true>},
  };
  for (const auto &c : chained) benchmark::RegisterBenchmark(c.first, c.second)->Arg(1000000)->Unit(benchmark::kNanosecond);
  for (int64_t n : {10000, 1000000})
    benchmark::RegisterBenchmark("Krynt_CheckCertificate", BM_Krynt_CheckCertificate)->Arg(n)->Unit(benchmark::kNanosecond);
  for (int64_t n : {1, 20000})
    benchmark::RegisterBenchmark("Krynt_FindEntryAmong", BM_Krynt_FindEntryAmong)->Arg(n)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Krynt_RefreshUnchanged", BM_Krynt_RefreshUnchanged)
      ->Arg(1000000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Krynt_Soak", BM_Krynt_Soak)->Iterations(60000)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
  // Admission checks the CRL's signature through the provider, so without it the program stops
  // here instead of aborting inside a benchmark.
  if (VXS_InitIfClosed() != 0) {
    std::fprintf(stderr, "bench_crlcache: the crypto provider does not open\n");
    return 1;
  }
  Register();
  return bench_run::RunBenchmarks(argc, argv);
}
