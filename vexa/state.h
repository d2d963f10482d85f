// The provider's process-wide state: the open count, the contexts, the
// objects, the storage key and the algorithms fetched from libcrypto. Every
// exported call runs under one mutex through Run().
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "vexa/algorithms.h"
#include "vexa/object.h"
#include "vexa/secure.h"
#include "vexa/vxsx.h"

namespace vexa {

struct Context {
  VEXA_HANDLE handle = VEXA_NO_HANDLE;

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
  int32_t opens = 1;

  // A fresh handle, never 0, all ones or one in use; VEXA_NO_HANDLE when the
  // live handles are at their limit. Handles are counted out for the whole
  // process, across closing and reopening: a number comes back only after
  // the counter has gone through all 2^32 - 2 others, and never while it is
  // in use.
  VEXA_HANDLE NewHandle();

  Context *FindContext(VEXA_HANDLE handle);
  // An object the context may use: its own or a permanent one.
  Object *FindObject(const Context &context, VEXA_HANDLE handle);
  // Takes ownership; sets the object's handle. VXSX_E_TOO_MANY_HANDLES when full.
  int32_t AddObject(std::unique_ptr<Object> object, VEXA_HANDLE *out_handle);
  void RemoveObject(VEXA_HANDLE handle);

  std::map<VEXA_HANDLE, std::unique_ptr<Context>> contexts;
  // Every object, permanent ones included, in creation order of handles.
  std::map<VEXA_HANDLE, std::unique_ptr<Object>> objects;

  // The fetched digest, or null when libcrypto does not offer it (MD2).
  const EVP_MD *digest(Digest d) const { return digests_[static_cast<std::size_t>(d)]; }
  const EVP_CIPHER *aes_gcm() const { return aes_gcm_; }

  // The storage key: looked for on first need in each opening.
  struct StorageKey {
    bool looked = false;
    VEXA_HANDLE handle = VEXA_NO_HANDLE;  // none when absent
    SecretBytes wrap_key;                 // AES-256 key derived for wrapping
    std::array<unsigned char, 8> key_id{};  // tells blobs of this key from others
  } storage;

  // Certificates parsed lately, by their exact DER: verifying chains loads
  // the same issuers again and again, and libcrypto's parse of a certificate
  // costs several times the signature check it is loaded for. The parsed
  // form is shared (reference counted) and only read.
  X509 *ParsedCertificate(const unsigned char *der, std::size_t length);

 private:
  struct CachedCertificate {
    std::vector<unsigned char> der;
    X509Ptr x509;
  };
  // A few entries, replaced in turn: a lookup compares at most this many.
  static constexpr std::size_t kCachedCertificates = 16;
  std::array<CachedCertificate, kCachedCertificates> parsed_{};
  std::size_t parsed_next_ = 0;

  int32_t process_id_;
  std::array<EVP_MD *, static_cast<std::size_t>(Digest::kCount)> digests_{};
  EVP_CIPHER *aes_gcm_ = nullptr;
};

// The state of the open provider, or null. Only valid under the call mutex.
State *CurrentState();

// Runs `body(State &)` under the provider mutex; VXSX_E_NOT_INITIALIZED when
// the provider is not open. No exception leaves.
template <typename Body>
int32_t Run(Body &&body) noexcept;

namespace detail {
void LockCalls();
void UnlockCalls();
// Installs or clears the open state; only the lifecycle calls use it.
void SetCurrentState(State *state);
}  // namespace detail

template <typename Body>
int32_t Run(Body &&body) noexcept {
  try {
    detail::LockCalls();
    struct Unlock {
      ~Unlock() { detail::UnlockCalls(); }
    } unlock;
    State *state = CurrentState();
    if (state == nullptr) return VXSX_E_NOT_INITIALIZED;
    return body(*state);
  } catch (const std::bad_alloc &) {
    return VXSX_E_NO_MEMORY;
  } catch (...) {
    return VXSX_E_INTERNAL;
  }
}

// Runs `body(State &, Context &)` for a live context.
template <typename Body>
int32_t RunInContext(VEXA_HANDLE context, Body &&body) noexcept {
  return Run([&](State &state) -> int32_t {
    Context *ctx = state.FindContext(context);
    if (ctx == nullptr) return VXSX_E_BAD_CONTEXT;
    return body(state, *ctx);
  });
}

}  // namespace vexa
