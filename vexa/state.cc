#include "vexa/state.h"

#include <openssl/x509.h>

#include <cstring>

namespace vexa {
namespace {

// Both are trivially destructible (or constant-initialised and never
// destroyed before a late call), so a call during process exit still finds
// them intact.
constinit OpenGate g_gate;
constinit State *g_state = nullptr;
// The next handle to try, for the whole life of the process: closing and
// reopening does not start it again, so a handle kept from an earlier
// opening names nothing in a later one.
constinit std::atomic<uint32_t> g_next_handle{1};

}  // namespace

namespace detail {
void SetCurrentState(State *state) { g_state = state; }
}  // namespace detail

State *CurrentState() { return g_state; }
OpenGate &Gate() { return g_gate; }

State::State(int32_t process_id) : process_id_(process_id) {
  // SHA-256 at once, in the opening thread: every signature check meets it,
  // and the first fetch is the one that starts libcrypto's default provider.
  (void)digest(Digest::kSha256);
}

const EVP_MD *State::digest(Digest d) const {
  const std::size_t i = static_cast<std::size_t>(d);
  if (i >= digests_.size()) return nullptr;
  const Fetched<EVP_MD> &f = digests_[i];
  std::call_once(f.once, [&] { f.algorithm = EVP_MD_fetch(nullptr, DigestName(d), nullptr); });
  return f.algorithm;
}

const EVP_CIPHER *State::aes_gcm() const {
  std::call_once(aes_gcm_.once, [&] { aes_gcm_.algorithm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr); });
  return aes_gcm_.algorithm;
}

State::~State() {
  for (Shard &shard : shards_) shard.entries.clear();
  storage.wrap_key.Wipe();
  OPENSSL_cleanse(storage.key_id.data(), storage.key_id.size());
  // Fetched or not, by now no call is inside the state.
  for (Fetched<EVP_MD> &f : digests_) {
    EVP_MD_free(f.algorithm);
    f.algorithm = nullptr;
  }
  EVP_CIPHER_free(aes_gcm_.algorithm);
  aes_gcm_.algorithm = nullptr;
}

VEXA_HANDLE State::Insert(Entry entry) {
  // The count is raised first, so racing inserts never pass the limit.
  if (live_.fetch_add(1, std::memory_order_relaxed) >= kMaxLiveHandles) {
    live_.fetch_sub(1, std::memory_order_relaxed);
    return VEXA_NO_HANDLE;
  }
  for (;;) {
    const VEXA_HANDLE h = g_next_handle.fetch_add(1, std::memory_order_relaxed);
    if (h == 0 || h == VEXA_NO_HANDLE) continue;
    Shard &shard = ShardOf(h);
    std::lock_guard<std::mutex> lock(shard.mutex);
    // A number still in use after the counter went round is skipped.
    if (shard.entries.count(h) != 0) continue;
    // Named before it can be found.
    if (entry.context) entry.context->handle = h;
    if (entry.object) entry.object->handle = h;
    shard.entries.emplace(h, std::move(entry));
    return h;
  }
}

State::Entry State::Erase(VEXA_HANDLE handle) {
  Shard &shard = ShardOf(handle);
  Entry out;
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.entries.find(handle);
    if (it == shard.entries.end()) return out;
    out = std::move(it->second);
    shard.entries.erase(it);
  }
  live_.fetch_sub(1, std::memory_order_relaxed);
  return out;  // destroyed by the caller, outside the shard's mutex
}

int32_t State::AddContext(VEXA_HANDLE *out_handle) {
  Entry entry;
  entry.context = std::make_shared<Context>();
  const VEXA_HANDLE h = Insert(std::move(entry));
  if (h == VEXA_NO_HANDLE) return VXSX_E_TOO_MANY_HANDLES;
  *out_handle = h;
  return VXSX_OK;
}

std::shared_ptr<Context> State::FindContext(VEXA_HANDLE handle) {
  Shard &shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.entries.find(handle);
  if (it == shard.entries.end()) return nullptr;
  return it->second.context;
}

void State::RemoveContext(Context &context) {
  context.dead = true;
  // The context's objects die with it.
  for (const VEXA_HANDLE h : context.owned) Erase(h);
  context.owned.clear();
  Entry gone = Erase(context.handle);
  (void)gone;  // the last reference may be another thread's, waiting on the mutex
}

Object *State::FindObject(const Context &context, VEXA_HANDLE handle) {
  Shard &shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.entries.find(handle);
  if (it == shard.entries.end() || !it->second.object) return nullptr;
  Object *o = it->second.object.get();
  if (!o->permanent() && o->owner != context.handle) return nullptr;
  return o;
}

int32_t State::AddObject(std::unique_ptr<Object> object, VEXA_HANDLE *out_handle) {
  const VEXA_HANDLE owner = object->owner;
  std::shared_ptr<Context> ctx;
  if (owner != VEXA_NO_HANDLE) {
    ctx = FindContext(owner);
    if (!ctx) return VXSX_E_BAD_CONTEXT;
  }
  Entry entry;
  entry.object = std::move(object);
  // Looked up through its owner's `owned` only under the owner's mutex, which
  // the caller holds; a look-up by handle finds it once Insert returns.
  const VEXA_HANDLE h = Insert(std::move(entry));
  if (h == VEXA_NO_HANDLE) return VXSX_E_TOO_MANY_HANDLES;
  if (ctx) {
    ctx->owned.insert(h);
  } else {
    std::lock_guard<std::mutex> lock(permanent_mutex_);
    permanent_.push_back(h);
  }
  if (out_handle != nullptr) *out_handle = h;
  return VXSX_OK;
}

void State::RemoveObject(VEXA_HANDLE handle) {
  Entry gone = Erase(handle);
  if (gone.object && gone.object->owner != VEXA_NO_HANDLE) {
    if (std::shared_ptr<Context> ctx = FindContext(gone.object->owner)) ctx->owned.erase(handle);
  }
}

std::vector<VEXA_HANDLE> State::PermanentObjects() {
  std::lock_guard<std::mutex> lock(permanent_mutex_);
  return permanent_;
}

std::shared_ptr<X509> State::ParsedCertificate(const unsigned char *der, std::size_t length) {
  if (der == nullptr || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(parsed_mutex_);
    for (const CachedCertificate &c : parsed_) {
      if (c.x509 && c.der.size() == length && std::memcmp(c.der.data(), der, length) == 0) return c.x509;
    }
  }
  const unsigned char *p = der;
  X509Ptr parsed(d2i_X509(nullptr, &p, static_cast<long>(length)));
  if (!parsed || p != der + length) return nullptr;
  // Counted by the shared pointer, not by libcrypto's own count: a release
  // on another thread is then ordered after every read made through it.
  std::shared_ptr<X509> x(std::move(parsed));
  Bytes copy(der, der + length);
  std::shared_ptr<X509> evicted;  // released after the mutex
  std::lock_guard<std::mutex> lock(parsed_mutex_);
  CachedCertificate &slot = parsed_[parsed_next_];
  parsed_next_ = (parsed_next_ + 1) % kCachedCertificates;
  slot.der = std::move(copy);
  evicted = std::move(slot.x509);
  slot.x509 = x;
  return x;
}

}  // namespace vexa
