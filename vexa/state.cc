#include "vexa/state.h"

#include <openssl/x509.h>

#include <cstring>
#include <mutex>

namespace vexa {
namespace {

// Both are trivially destructible, so a late call during process exit still
// finds them intact.
constinit std::mutex g_calls;
constinit State *g_state = nullptr;
// The next handle to try, for the whole life of the process: closing and
// reopening does not start it again, so a handle kept from an earlier
// opening names nothing in a later one. Read and changed under g_calls.
constinit uint32_t g_next_handle = 1;

}  // namespace

namespace detail {
void LockCalls() { g_calls.lock(); }
void UnlockCalls() { g_calls.unlock(); }
void SetCurrentState(State *state) { g_state = state; }
}  // namespace detail

State *CurrentState() { return g_state; }

State::State(int32_t process_id) : process_id_(process_id) {
  for (std::size_t i = 0; i < digests_.size(); ++i)
    digests_[i] = EVP_MD_fetch(nullptr, DigestName(static_cast<Digest>(i)), nullptr);
  aes_gcm_ = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
}

State::~State() {
  contexts.clear();
  objects.clear();
  storage.wrap_key.Wipe();
  OPENSSL_cleanse(storage.key_id.data(), storage.key_id.size());
  for (EVP_MD *&md : digests_) {
    EVP_MD_free(md);
    md = nullptr;
  }
  EVP_CIPHER_free(aes_gcm_);
}

VEXA_HANDLE State::NewHandle() {
  if (contexts.size() + objects.size() >= kMaxLiveHandles) return VEXA_NO_HANDLE;
  for (;;) {
    const VEXA_HANDLE h = g_next_handle++;
    if (h == 0 || h == VEXA_NO_HANDLE) continue;
    if (contexts.count(h) != 0 || objects.count(h) != 0) continue;
    return h;
  }
}

Context *State::FindContext(VEXA_HANDLE handle) {
  auto it = contexts.find(handle);
  return it == contexts.end() ? nullptr : it->second.get();
}

Object *State::FindObject(const Context &context, VEXA_HANDLE handle) {
  auto it = objects.find(handle);
  if (it == objects.end()) return nullptr;
  Object *o = it->second.get();
  if (!o->permanent() && o->owner != context.handle) return nullptr;
  return o;
}

int32_t State::AddObject(std::unique_ptr<Object> object, VEXA_HANDLE *out_handle) {
  const VEXA_HANDLE h = NewHandle();
  if (h == VEXA_NO_HANDLE) return VXSX_E_TOO_MANY_HANDLES;
  object->handle = h;
  objects.emplace(h, std::move(object));
  if (out_handle != nullptr) *out_handle = h;
  return VXSX_OK;
}

void State::RemoveObject(VEXA_HANDLE handle) { objects.erase(handle); }

X509 *State::ParsedCertificate(const unsigned char *der, std::size_t length) {
  if (der == nullptr || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  X509 *found = nullptr;
  for (const CachedCertificate &c : parsed_) {
    if (c.x509 && c.der.size() == length && std::memcmp(c.der.data(), der, length) == 0) {
      found = c.x509.get();
      break;
    }
  }
  if (found == nullptr) {
    const unsigned char *p = der;
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(length)));
    if (!x || p != der + length) return nullptr;
    CachedCertificate &slot = parsed_[parsed_next_];
    parsed_next_ = (parsed_next_ + 1) % kCachedCertificates;
    slot.der.assign(der, der + length);
    slot.x509 = std::move(x);
    found = slot.x509.get();
  }
  // The caller's own reference.
  return X509_up_ref(found) == 1 ? found : nullptr;
}

}  // namespace vexa
