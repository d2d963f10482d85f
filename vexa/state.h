// The provider's state while it is open: the open count, the contexts, the
// objects, the storage key and the algorithms fetched from libcrypto.
//
// Algorithms are fetched on first use, once per opening: a process that only
// verifies never pays for the cipher or the digests it does not meet. SHA-256
// alone is fetched at opening, in the opening thread (every check meets it,
// and its fetch is the one that starts libcrypto's default provider).
//
// Threads: every exported call runs through Run(), which enters the open
// state through a gate (vexa/open_gate.h) that costs a thread no shared
// write; only opening and closing shut it. Contexts and objects live in a
// handle map split into shards, each with a mutex held for the look-up or
// change of one entry, never across work. A context's own mutex serialises
// the calls on that context (its operations and its objects), so threads
// with contexts of their own never wait on each other; libcrypto's keys and
// digests are only read and may be used by many threads at once.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

#include "vexa/algorithms.h"
#include "vexa/object.h"
#include "vexa/open_gate.h"
#include "vexa/public_key_cache.h"
#include "vexa/secure.h"
#include "vexa/vxsx.h"

namespace vexa {

struct Context {
  VEXA_HANDLE handle = VEXA_NO_HANDLE;

  // Held for each call on the context; everything below is read and
  // changed under it.
  std::mutex mutex;
  // Set when the context is destroyed, for a call that found it just before.
  bool dead = false;
  // The context's objects, by handle (the order searches hand them out).
  std::set<VEXA_HANDLE> owned;

  bool digest_active = false;
  Digest digest = Digest::kSha1;

  struct KeyOperation {
    bool active = false;
    Digest digest = Digest::kSha256;
    SignatureSetup setup;  // the scheme; `digest` is its digest
    VEXA_HANDLE key = VEXA_NO_HANDLE;
  };
  KeyOperation sign;
  KeyOperation verify;

  bool find_active = false;
  std::vector<VEXA_HANDLE> found;
  std::size_t found_next = 0;
};

// Live handles are limited so that the 32-bit space never runs out.
inline constexpr std::size_t kMaxLiveHandles = 1u << 20;

class State {
 public:
  explicit State(int32_t process_id);
  ~State();
  State(const State &) = delete;
  State &operator=(const State &) = delete;

  int32_t process_id() const { return process_id_; }
  // Changed only with the gate shut (opening and closing).
  int32_t opens = 1;

  // Handles are fresh numbers, never 0, all ones or one in use; none is
  // given when the live handles are at their limit. Handles are counted out
  // for the whole process, across closing and reopening: a number comes back
  // only after the counter has gone through all 2^32 - 2 others, and never
  // while it is in use.

  // Registers a new context; VXSX_E_TOO_MANY_HANDLES when full.
  int32_t AddContext(VEXA_HANDLE *out_handle);
  // The live context, kept alive for the caller however other threads
  // destroy it; null when there is none. Lock its mutex and check `dead`.
  std::shared_ptr<Context> FindContext(VEXA_HANDLE handle);
  // Destroys the context and its objects; called under its mutex.
  void RemoveContext(Context &context);
  // An object the context may use: its own or a permanent one. Called under
  // the context's mutex, which keeps the context's objects alive; permanent
  // objects live as long as the state.
  Object *FindObject(const Context &context, VEXA_HANDLE handle);
  // Takes ownership; sets the object's handle. An object of a context is
  // added under that context's mutex. VXSX_E_TOO_MANY_HANDLES when full.
  int32_t AddObject(std::unique_ptr<Object> object, VEXA_HANDLE *out_handle);
  // Destroys an object of a context, under the context's mutex.
  void RemoveObject(VEXA_HANDLE handle);
  // The permanent objects (the storage key once looked for), by handle.
  std::vector<VEXA_HANDLE> PermanentObjects();

  // The fetched digest, or null when libcrypto does not offer it (MD2).
  // The first call for each digest fetches it; later calls are one load.
  const EVP_MD *digest(Digest d) const;
  // AES-256-GCM (wrapping keys), fetched on first use; null when missing.
  const EVP_CIPHER *aes_gcm() const;

  // The storage key: looked for on first need in each opening, under
  // `mutex`; once `ready` is set (release) the fields below never change
  // until the state is destroyed.
  struct StorageKey {
    std::mutex mutex;
    std::atomic<bool> ready{false};
    bool looked = false;
    VEXA_HANDLE handle = VEXA_NO_HANDLE;  // none when absent
    SecretBytes wrap_key;                 // AES-256 key derived for wrapping
    std::array<unsigned char, 8> key_id{};  // tells blobs of this key from others
  } storage;

  // Certificates parsed lately, by their exact DER: verifying chains loads
  // the same issuers again and again, and libcrypto's parse of a certificate
  // costs several times the signature check it is loaded for. The parsed
  // form is shared (reference counted) and only read; the parse itself runs
  // outside the cache's mutex.
  std::shared_ptr<X509> ParsedCertificate(const unsigned char *der, std::size_t length);

  // Issuer keys built from their decoded parts (VXSX_VerifyWithPublicKey).
  PublicKeyCache public_keys;

  // Private keys unwrapped lately, by the exact bytes of their wrapped blob:
  // signing with a stored key unwraps the same blob again and again, and
  // reading the clear PrivateKeyInfo costs several times the signature
  // (and loses the key's precomputation). A blob is only kept once it was
  // authenticated under this opening's storage key, so the same bytes are
  // the same key. The keys never leave the provider; libcrypto wipes their
  // secret parts when the last reference goes (evicted, the objects made
  // from them destroyed, or the state closed).
  struct UnwrappedKey {
    PkeyPtr pkey;
  };
  LruCache<std::shared_ptr<const UnwrappedKey>, 4> unwrapped_keys;

  // Key generation contexts made ready for one kind (EC on each curve,
  // EdDSA), lent to one generation at a time: fetching and preparing a
  // context costs about as much as generating the key. The mutex covers
  // taking and giving back, never a generation.
  class Generators {
   public:
    static constexpr std::size_t kKinds = 5;
    static constexpr std::size_t kKeptPerKind = 8;
    // A ready context of `kind`, or null when none is free.
    PkeyCtxPtr Take(std::size_t kind) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kind >= kKinds || free_[kind].empty()) return nullptr;
      PkeyCtxPtr ctx = std::move(free_[kind].back());
      free_[kind].pop_back();
      return ctx;
    }
    void Give(std::size_t kind, PkeyCtxPtr ctx) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kind < kKinds && free_[kind].size() < kKeptPerKind) free_[kind].push_back(std::move(ctx));
      // else freed here: a few are enough for the threads that generate at once
    }

   private:
    std::mutex mutex_;
    std::array<std::vector<PkeyCtxPtr>, kKinds> free_;
  } generators;

 private:
  // One entry of the handle map: a context or an object.
  struct Entry {
    std::shared_ptr<Context> context;
    std::unique_ptr<Object> object;
  };
  struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<VEXA_HANDLE, Entry> entries;
  };
  static constexpr std::size_t kShards = 64;
  Shard &ShardOf(VEXA_HANDLE h) { return shards_[h % kShards]; }
  // Enters `entry` under a fresh handle.
  VEXA_HANDLE Insert(Entry entry);
  Entry Erase(VEXA_HANDLE handle);

  std::array<Shard, kShards> shards_;
  std::atomic<std::size_t> live_{0};
  std::mutex permanent_mutex_;
  std::vector<VEXA_HANDLE> permanent_;
  std::mutex parsed_mutex_;

  struct CachedCertificate {
    std::vector<unsigned char> der;
    std::shared_ptr<X509> x509;
  };
  // A few entries, replaced in turn: a lookup compares at most this many.
  static constexpr std::size_t kCachedCertificates = 16;
  std::array<CachedCertificate, kCachedCertificates> parsed_{};
  std::size_t parsed_next_ = 0;

  int32_t process_id_;

  // One algorithm fetched from libcrypto on first use. `once` orders the
  // fetch before every read of the pointer, so readers take no lock.
  template <typename T>
  struct Fetched {
    mutable std::once_flag once;
    mutable T *algorithm = nullptr;
  };
  std::array<Fetched<EVP_MD>, static_cast<std::size_t>(Digest::kCount)> digests_{};
  Fetched<EVP_CIPHER> aes_gcm_;
};

// The state of the open provider, or null. Only valid inside the gate
// (Run) or with it shut.
State *CurrentState();

// The gate of the open state: calls pass, opening and closing shut it.
OpenGate &Gate();

namespace detail {
// Installs or clears the open state; only with the gate shut.
void SetCurrentState(State *state);
}  // namespace detail

// Runs `body(State &)` inside the gate; VXSX_E_NOT_INITIALIZED when the
// provider is not open. No exception leaves.
template <typename Body>
int32_t Run(Body &&body) noexcept {
  try {
    OpenGate::Pass pass(Gate());
    State *state = CurrentState();
    if (state == nullptr) return VXSX_E_NOT_INITIALIZED;
    return body(*state);
  } catch (const std::bad_alloc &) {
    return VXSX_E_NO_MEMORY;
  } catch (...) {
    return VXSX_E_INTERNAL;
  }
}

// Runs `body(State &, Context &)` for a live context, under its mutex.
template <typename Body>
int32_t RunInContext(VEXA_HANDLE context, Body &&body) noexcept {
  return Run([&](State &state) -> int32_t {
    const std::shared_ptr<Context> ctx = state.FindContext(context);
    if (!ctx) return VXSX_E_BAD_CONTEXT;
    std::lock_guard<std::mutex> lock(ctx->mutex);
    if (ctx->dead) return VXSX_E_BAD_CONTEXT;
    return body(state, *ctx);
  });
}

}  // namespace vexa
