// Wrapping private keys under the storage key, and unwrapping them.
//
// A wrapped key is a blob of this provider:
//   0   "VXW1"
//   4   key type (7, RSA)      5  object class (4, private key)   6  0, 0
//   8   usage word, big-endian
//   12  identifier of the storage key (8 octets, derived from it)
//   20  initialisation vector (12 random octets, new for every blob)
//   32  AES-256-GCM ciphertext of the key's DER PrivateKeyInfo
//   end 16-octet GCM tag over octets 0..31 and the ciphertext
// The AES key is derived from the storage key. The initialisation vector of
// the caller's descriptor is checked for form only; secrecy never rests on it.
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <string>

#include "vexa/keys.h"
#include "vexa/state.h"
#include "vexa/storage_key.h"

using vexa::Context;
using vexa::State;

namespace {

constexpr unsigned char kMagic[4] = {'V', 'X', 'W', '1'};
// The initialisation vector fills octets 20 to 31, so the header ends where it ends, at 20 + 12 =
// 32. The smallest blob holding anything is therefore 32 + 1 + 16 = 49 octets.
constexpr std::size_t kHeaderLength = 32;
constexpr std::size_t kIvOffset = 20;
constexpr std::size_t kIvLength = 12;
constexpr std::size_t kTagLength = 16;

// The storage key object the caller named, when there is one.
int32_t FindWrappingKey(State &state, Context &ctx, VEXA_HANDLE handle) {
  // Comes before any read of state.storage. Both callers also rely on this step, since they use
  // the key_id and wrap_key found there afterwards.
  if (const int32_t rc = vexa::EnsureStorageKey(state); rc != VXSX_OK) return rc;
  if (state.storage.handle == VEXA_NO_HANDLE) return VXSX_E_NO_STORAGE_KEY;
  const vexa::Object *o = state.FindObject(ctx, handle);
  if (o == nullptr) return VXSX_E_BAD_OBJECT;
  // A handle that names some other existing object is a wrong key, while one that names nothing
  // was a bad object above.
  return handle == state.storage.handle ? VXSX_OK : VXSX_E_WRONG_KEY;
}

int32_t CheckWrapDescriptor(const VEXA_ALGORITHM *algorithm, uint32_t mode) {
  // Single DES is a recognised mode but still refused, so it reports a wrong key; an unknown mode
  // is a bad argument.
  if (mode != VEXA_WRAP_MODE_DES3) return mode == VEXA_WRAP_MODE_DES ? VXSX_E_WRONG_KEY : VXSX_E_BAD_ARGUMENT;
  if (algorithm == nullptr) return VXSX_OK;
  if (algorithm->oid != nullptr) {
    const vexa::KnownOid *k = vexa::FindOid(algorithm->oid, vexa::OidRole::kWrap);
    if (k == nullptr) return VXSX_E_UNKNOWN_ALGORITHM;
    if (k->key_type != VEXA_KEY_TYPE_DES3) return VXSX_E_WRONG_KEY;
  }
  std::span<const VEXA_PARAMETER> params;
  if (const int32_t rc = vexa::ReadParameters(*algorithm, &params); rc != VXSX_OK) return rc;
  // Each parameter present must be an 8-octet IV. An empty list passes, and the IV's value is not
  // read.
  for (const VEXA_PARAMETER &p : params) {
    if (p.type != VEXA_PARAM_IV || p.length != 8) return VXSX_E_BAD_ARGUMENT;
  }
  return VXSX_OK;
}

void PutBigEndian(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

uint32_t GetBigEndian(const unsigned char *p) {
  // The octets are widened before shifting: a plain unsigned char promotes to int, and 0x80 << 24
  // would run into its sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The header must be complete, IV included, before this runs: all 32 octets go in as associated
// data (the update with a null output), so changing any of them later makes Open fail. No IV
// length is set because 12 octets is the GCM default. The tag can be fetched only after the final
// call, which adds no ciphertext in GCM.
bool Seal(const State &state, const unsigned char *header, const vexa::SecretBytes &clear, unsigned char *ciphertext,
          unsigned char *tag) {
  vexa::CipherCtxPtr c(EVP_CIPHER_CTX_new());
  int n = 0;
  return c && EVP_EncryptInit_ex2(c.get(), state.aes_gcm(), state.storage.wrap_key.data(), header + kIvOffset,
                                  nullptr) == 1 &&
         EVP_EncryptUpdate(c.get(), nullptr, &n, header, static_cast<int>(kHeaderLength)) == 1 &&
         EVP_EncryptUpdate(c.get(), ciphertext, &n, clear.data(), static_cast<int>(clear.size())) == 1 &&
         static_cast<std::size_t>(n) == clear.size() && EVP_EncryptFinal_ex(c.get(), ciphertext + n, &n) == 1 &&
         n == 0 && EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_GET_TAG, kTagLength, tag) == 1;
}

bool Open(const State &state, const unsigned char *blob, std::size_t len, vexa::SecretBytes *out) {
  // Needs len above 48, which VXSX_UnwrapKey checks first; a shorter blob would wrap this unsigned
  // subtraction round to a huge size.
  const std::size_t ct_len = len - kHeaderLength - kTagLength;
  vexa::SecretBytes clear(ct_len);
  unsigned char tag[kTagLength];
  std::memcpy(tag, blob + len - kTagLength, kTagLength);
  vexa::CipherCtxPtr c(EVP_CIPHER_CTX_new());
  int n = 0, m = 0;
  const bool ok =
      c && EVP_DecryptInit_ex2(c.get(), state.aes_gcm(), state.storage.wrap_key.data(), blob + kIvOffset, nullptr) == 1 &&
      EVP_DecryptUpdate(c.get(), nullptr, &n, blob, static_cast<int>(kHeaderLength)) == 1 &&
      EVP_DecryptUpdate(c.get(), clear.data(), &n, blob + kHeaderLength, static_cast<int>(ct_len)) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, kTagLength, tag) == 1 &&
      EVP_DecryptFinal_ex(c.get(), clear.data() + n, &m) == 1 && static_cast<std::size_t>(n + m) == ct_len;
  // GCM writes plaintext before the tag is verified, so `clear` reaches the caller only once the
  // final call has accepted the tag.
  if (!ok) return false;
  *out = std::move(clear);
  return true;
}

// The kinds of private key a blob may hold.
bool Wrappable(uint32_t key_type) {
  return key_type == VEXA_KEY_TYPE_RSA || key_type == VEXA_KEY_TYPE_EC || key_type == VEXA_KEY_TYPE_ED25519 ||
         key_type == VEXA_KEY_TYPE_ED448;
}

}  // namespace

namespace vexa {
namespace {
constinit std::atomic<uint32_t> g_unwrapped_limit{VXSX_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES};
// Relaxed order is enough: the limit is a lone number and publishes no other data.
uint32_t UnwrappedKeyCacheLimit() { return g_unwrapped_limit.load(std::memory_order_relaxed); }
}  // namespace
}  // namespace vexa

extern "C" {

VXSX_API int32_t VXSX_WrapKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, uint32_t mode,
                              uint32_t reserved, VEXA_HANDLE wrappingKey, VEXA_HANDLE key, unsigned char *out,
                              uint32_t *inoutLength) {
  if (inoutLength == nullptr || reserved != 0) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (const int32_t rc = FindWrappingKey(state, ctx, wrappingKey); rc != VXSX_OK) return rc;
    if (const int32_t rc = CheckWrapDescriptor(algorithm, mode); rc != VXSX_OK) return rc;
    if (state.aes_gcm() == nullptr) return VXSX_E_CRYPTO;
    const vexa::Object *k = state.FindObject(ctx, key);
    if (k == nullptr) return VXSX_E_BAD_OBJECT;
    if (k->klass != VEXA_CLASS_PRIVATE_KEY || !Wrappable(k->key_type) || !k->pkey) return VXSX_E_WRONG_KEY;

    vexa::SecretBytes clear;
    if (!vexa::EncodePrivateKeyInfo(k->pkey.get(), &clear)) return VXSX_E_CRYPTO;
    // A PrivateKeyInfo of 1,200 octets, for example, needs 32 + 1200 + 16 = 1248.
    const std::size_t needed = kHeaderLength + clear.size() + kTagLength;
    if (needed > UINT32_MAX) return VXSX_E_CRYPTO;
    // A size query still encodes the key, because the length is known only from its DER. It draws
    // no random octets and writes no blob.
    if (out == nullptr) {
      *inoutLength = static_cast<uint32_t>(needed);
      return VXSX_OK;
    }
    if (*inoutLength < needed) {
      *inoutLength = static_cast<uint32_t>(needed);
      return VXSX_E_BUFFER_TOO_SMALL;
    }
    // The header is built in the caller's buffer, so the octets authenticated by Seal are the very
    // ones delivered.
    unsigned char *header = out;
    std::memcpy(header, kMagic, 4);
    header[4] = static_cast<unsigned char>(k->key_type);
    header[5] = VEXA_CLASS_PRIVATE_KEY;
    header[6] = header[7] = 0;
    PutBigEndian(header + 8, k->usage);
    // Must be 8 octets long, to fill 12 to 19 and stop where the initialisation vector begins.
    std::memcpy(header + 12, state.storage.key_id.data(), state.storage.key_id.size());
    // GCM loses its protection if a vector repeats under one key, so a failed random draw stops
    // the wrap. Wrapping the same key twice gives different blobs.
    if (RAND_bytes(header + kIvOffset, kIvLength) != 1 ||
        !Seal(state, header, clear, out + kHeaderLength, out + kHeaderLength + clear.size())) {
      // A failure part way can leave header or ciphertext behind, so the whole span of the blob is
      // cleared.
      OPENSSL_cleanse(out, needed);
      return VXSX_E_CRYPTO;
    }
    *inoutLength = static_cast<uint32_t>(needed);
    return VXSX_OK;
  });
}

VXSX_API int32_t VXSX_UnwrapKey(VEXA_HANDLE context, VEXA_HANDLE wrappingKey, const unsigned char *wrapped,
                                uint32_t length, VEXA_HANDLE *outKey) {
  if (outKey == nullptr || wrapped == nullptr || length == 0) return VXSX_E_BAD_ARGUMENT;
  *outKey = VEXA_NO_HANDLE;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (const int32_t rc = FindWrappingKey(state, ctx, wrappingKey); rc != VXSX_OK) return rc;
    // The length test comes first because the later ones read octets 0 to 7 and Open subtracts 48.
    // The upper bound keeps Open's casts to int in range.
    if (length <= kHeaderLength + kTagLength || length > INT32_MAX / 2 || std::memcmp(wrapped, kMagic, 4) != 0 ||
        !Wrappable(wrapped[4]) || wrapped[5] != VEXA_CLASS_PRIVATE_KEY || wrapped[6] != 0 || wrapped[7] != 0)
      return VXSX_E_WRAPPED_KEY_INVALID;
    // Checked before decrypting, so a blob made under another storage key is reported as foreign
    // and not as damaged.
    if (CRYPTO_memcmp(wrapped + 12, state.storage.key_id.data(), state.storage.key_id.size()) != 0)
      return VXSX_E_WRAPPED_KEY_FOREIGN;
    // The same blob unwrapped before in this opening: the key read then.
    const std::string name(reinterpret_cast<const char *>(wrapped), length);
    std::shared_ptr<const State::UnwrappedKey> kept;
    // The lookup name is the entire blob, tag included. A hit thus means these exact octets
    // already passed Open, and one changed octet is a miss that goes through decryption.
    if (!state.unwrapped_keys.Find(name, &kept)) {
      if (state.aes_gcm() == nullptr) return VXSX_E_CRYPTO;
      vexa::SecretBytes clear;
      if (!Open(state, wrapped, length, &clear)) return VXSX_E_WRAPPED_KEY_INVALID;
      // RSA keys as always; the other kinds through the general reader,
      // whose kind must be the one the header names.
      auto read = std::make_shared<State::UnwrappedKey>();
      read->pkey = wrapped[4] == VEXA_KEY_TYPE_RSA ? vexa::DecodeRsaPrivateKeyInfo(clear.data(), clear.size())
                                                   : vexa::DecodePrivateKeyInfo(clear.data(), clear.size());
      // Wiped before the result is looked at, so the failure return below leaves no plaintext
      // either.
      clear.Wipe();
      if (!read->pkey) return VXSX_E_WRAPPED_KEY_INVALID;
      uint32_t type = 0, bits = 0;
      if (vexa::KeyKind(read->pkey.get(), &type, &bits) != VXSX_OK || type != wrapped[4])
        return VXSX_E_WRAPPED_KEY_INVALID;
      kept = std::move(read);
      // Reached only after every check on the decoded key, so a refused blob is never kept. The
      // limit is read afresh at each miss.
      state.unwrapped_keys.Keep(name, &kept, vexa::UnwrappedKeyCacheLimit());
    }
    int32_t made = VXSX_OK;
    // Made anew on every call, hit or miss: only the decoded key is shared through the cache.
    auto obj = vexa::MakeKeyObject(kept->pkey.get(), VEXA_CLASS_PRIVATE_KEY, ctx.handle, nullptr, &made);
    if (!obj) return VXSX_E_CRYPTO;
    if (obj->key_type != wrapped[4]) return VXSX_E_WRAPPED_KEY_INVALID;
    // The usage word can be taken from the header because the tag covers it.
    obj->usage = GetBigEndian(wrapped + 8);
    return state.AddObject(std::move(obj), outKey);
  });
}

VXSX_API int32_t VXSX_SetUnwrappedKeyCacheLimit(uint32_t entries) {
  // Entries already kept are not touched here; the new limit is next used when an unwrap misses.
  vexa::g_unwrapped_limit.store(entries, std::memory_order_relaxed);
  return VXSX_OK;
}

VXSX_API uint32_t VXSX_UnwrappedKeyCacheCount(void) {
  uint32_t n = 0;
  (void)vexa::Run([&](State &state) -> int32_t {
    n = static_cast<uint32_t>(state.unwrapped_keys.Count());
    return VXSX_OK;
  });
  // Stays 0 when Run does not reach the lambda, so 0 does not prove an empty cache.
  return n;
}

}  // extern "C"
