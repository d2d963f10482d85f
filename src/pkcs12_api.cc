// Exported calls of the PKCS#12 family: one PKCS12 object and its state
// behind a handle of the process-wide table; nothing thrown inside leaves
// the call.
#include <memory>
#include <new>

#include "core/store/pkcs12.h"
#include "core/store/pkcs12_structure.h"
#include "krynt_errors.h"
#include "krynt_pkcs12.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

// The public default is a separate constant from the engine's; a change to only one of them stops
// the build.
static_assert(KRYN_PKCS12_DEFAULT_WORK_BUDGET == krynt::store::kDefaultPkcs12WorkBudget);
using krynt::store::Pkcs12BagType;
using krynt::store::Pkcs12SafeType;
// KRYNT_PKCS12SafeAt casts the engine's safe type straight into the public field, with no mapping
// table. That is right only while both sets of numbers agree, so a new safe type needs its public
// constant and its line here.
static_assert(KRYN_PKCS12_SAFE_OTHER == static_cast<uint32_t>(Pkcs12SafeType::kOther));
static_assert(KRYN_PKCS12_SAFE_DATA == static_cast<uint32_t>(Pkcs12SafeType::kData));
static_assert(KRYN_PKCS12_SAFE_ENCRYPTED_DATA == static_cast<uint32_t>(Pkcs12SafeType::kEncryptedData));
static_assert(KRYN_PKCS12_SAFE_ENVELOPED_DATA == static_cast<uint32_t>(Pkcs12SafeType::kEnvelopedData));
// The same tie for the bag types that KRYNT_PKCS12BagAt casts into its record.
static_assert(KRYN_PKCS12_BAG_OTHER == static_cast<uint32_t>(Pkcs12BagType::kOther));
static_assert(KRYN_PKCS12_BAG_KEY == static_cast<uint32_t>(Pkcs12BagType::kKey));
static_assert(KRYN_PKCS12_BAG_SHROUDED_KEY == static_cast<uint32_t>(Pkcs12BagType::kShroudedKey));
static_assert(KRYN_PKCS12_BAG_CERTIFICATE == static_cast<uint32_t>(Pkcs12BagType::kCertificate));
static_assert(KRYN_PKCS12_BAG_CRL == static_cast<uint32_t>(Pkcs12BagType::kCrl));
static_assert(KRYN_PKCS12_BAG_SECRET == static_cast<uint32_t>(Pkcs12BagType::kSecret));
static_assert(KRYN_PKCS12_BAG_SAFE_CONTENTS == static_cast<uint32_t>(Pkcs12BagType::kSafeContents));

using krynt::handles::Kind;

// A context starts as kNew and moves to kEncoded or kDecoded with each successful call of that
// kind. kFailed is final: WithPkcs12 lets no call through that could leave it.
enum class State { kNew, kEncoded, kDecoded, kFailed };

// What one handle stands for. The strings and key identifiers handed out by the structure calls
// point into `structure`, so they last until the next read on the handle or until it is freed.
struct Pkcs12Context {
  std::unique_ptr<PKCS12> object;
  State state = State::kNew;
  // The last structure read, apart from the encode or decode state.
  std::unique_ptr<krynt::store::Pkcs12Structure> structure;
};

template <typename Body>
int32_t WithPkcs12(uint32_t handle, Body &&body) noexcept {
  return krynt::api::WithContext<Pkcs12Context>(Kind::kPKCS12, handle, [&](Pkcs12Context &c) -> int32_t {
    // A context that failed once is answered like an unknown handle. After a failed encode or
    // decode even the structure calls are refused, and the caller can only free the handle and
    // create another.
    if (c.state == State::kFailed || !c.object) return KRYN_E_BAD_HANDLE;
    return body(c);
  });
}

// Lets callers pass null for each output they do not want.
template <typename T>
void Put(T *out, T value) {
  if (out != nullptr) *out = value;
}

// The pointer is borrowed from `s`, so the argument must be a string that lives on, such as a
// member of the stored structure, never a temporary.
const char *TextOrNull(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

// Without protection the record is all zero, `present` included. With it, an empty scheme or OID
// comes out as an empty string, whereas an empty kdf, cipher or prf comes out as null.
KRYN_PKCS12Protection Protection(bool present, const krynt::store::Pkcs12Protection &p) {
  KRYN_PKCS12Protection out{};
  if (!present) return out;
  out.present = 1;
  out.scheme = p.scheme.c_str();
  out.schemeOID = p.scheme_oid.c_str();
  out.kdf = TextOrNull(p.kdf);
  out.cipher = TextOrNull(p.cipher);
  out.prf = TextOrNull(p.prf);
  out.iterations = p.iterations;
  return out;
}

// The structure read on the context, or null.
const krynt::store::Pkcs12Structure *StructureOf(const Pkcs12Context &c) { return c.structure.get(); }

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_PKCS12CreateContext(uint32_t *handle, uint32_t providerContext, const unicode *password) {
  // This runs before the handle pointer is checked, so a provider that cannot start is reported
  // ahead of a bad parameter.
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  if (handle == nullptr) return KRYN_E_BAD_PARAMETER;
  *handle = krynt::api::kNoHandle;
  try {
    auto context = std::make_unique<Pkcs12Context>();
    context->object = std::make_unique<PKCS12>(providerContext, password);
    // The table gets a raw pointer and the function to delete it with, while the unique_ptr still
    // owns the context. If no handle is given out, the unique_ptr frees it.
    const uint32_t h = krynt::handles::Register(Kind::kPKCS12, context.get(),
                                                [](void *p) { delete static_cast<Pkcs12Context *>(p); });
    if (h == 0) return KRYN_E_NO_MEMORY;
    // Ownership passes to the table only now that registration has succeeded. Without this release
    // the context would be deleted on return with its handle still registered.
    context.release();
    *handle = h;
    return 0;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API void KRYNT_PKCS12FreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kPKCS12, handle); }

KRYNT_API int32_t KRYNT_PKCS12Encode(uint32_t handle, const unicode *friendlyName, uint32_t privateKey,
                                     const unsigned char *extraCertificate, const unsigned char *keyCertificate,
                                     const unsigned char *chain, uint32_t chainCount, const unsigned char **pfx,
                                     uint32_t *pfxLength) {
  return WithPkcs12(handle, [&](Pkcs12Context &c) -> int32_t {
    int32_t rc = c.object->AddKey(friendlyName, privateKey, extraCertificate, keyCertificate, chain, chainCount);
    // The PFX is built only if the key and certificates were accepted; the first error is the one
    // returned.
    if (rc == 0) rc = c.object->MakePFX();
    if (rc != 0) {
      // The object may be half filled at this point, so the context is closed for good. `pfx` and
      // `pfxLength` are left unwritten.
      c.state = State::kFailed;
      return rc;
    }
    // The password is dropped only after the PFX has been made, and the results are read
    // afterwards.
    c.object->DropPassword();
    c.state = State::kEncoded;
    Put(pfx, c.object->ReadPFX());
    Put(pfxLength, c.object->PFXSize());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_PKCS12Decode(uint32_t handle, const unsigned char *pfx, uint32_t length, uint32_t *privateKey,
                                     const unsigned char **selfSigned, uint32_t *selfSignedLength,
                                     uint32_t *certificate, const unsigned char **certificateDer,
                                     uint32_t *certificateLength, uint32_t *chainCount) {
  return WithPkcs12(handle, [&](Pkcs12Context &c) -> int32_t {
    const int32_t rc = c.object->DecodePFX(pfx, length);
    if (rc != 0) {
      c.state = State::kFailed;
      return rc;
    }
    // This state is what opens KRYNT_PKCS12ChainElement, and the chain count stored below is the
    // bound for its index.
    c.state = State::kDecoded;
    Put(privateKey, c.object->GetPrivateKeyHandle());
    Put(selfSigned, c.object->GetssCertificate());
    Put(selfSignedLength, c.object->GetssCertificateLength());
    Put(certificate, *c.object->GetCertificateHandle());
    Put(certificateDer, c.object->GetCertificate());
    Put(certificateLength, c.object->GetCertificateLength());
    Put(chainCount, c.object->GetCertificateChainCount());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_PKCS12ChainElement(uint32_t handle, uint32_t index, uint32_t *certificate,
                                           const unsigned char **der, uint32_t *length) {
  return WithPkcs12(handle, [&](Pkcs12Context &c) -> int32_t {
    // The last successful operation must have been a decode: an encode on the same handle moves
    // the state on and closes the chain again.
    if (c.state != State::kDecoded) return KRYN_E_BAD_HANDLE;
    // With a count of 3 the valid indexes are 0 to 2. The check guards the array accesses below.
    if (index >= c.object->GetCertificateChainCount()) return KRYN_E_BAD_PARAMETER;
    Put(certificate, c.object->GetCertificateChainHandles()[index]);
    Put(der, c.object->GetIndexedChain(index));
    Put(length, c.object->GetIndexedChainLengths()[index]);
    return 0;
  });
}

KRYNT_API int32_t KRYNT_PKCS12ReadStructure(uint32_t handle, const unsigned char *pfx, uint32_t length,
                                            KRYN_PKCS12Structure *info) {
  // Checked before the context is touched, so a record that is too small does not cost the caller
  // the structure read earlier.
  if (info != nullptr && info->size < sizeof(KRYN_PKCS12Structure)) return KRYN_E_BAD_PARAMETER;
  return WithPkcs12(handle, [&](Pkcs12Context &c) -> int32_t {
    // The old structure goes first, which ends the pointers taken from it. If this read then
    // fails, or `pfx` is null, the safe and bag calls find nothing instead of stale data. The
    // encode or decode state is not changed by either outcome.
    c.structure.reset();
    if (pfx == nullptr) return KRYN_E_NO_DATA;
    auto read = std::make_unique<krynt::store::Pkcs12Structure>();
    if (const int32_t rc = krynt::store::ReadPkcs12Structure(pfx, length, read.get()); rc != 0) return rc;
    c.structure = std::move(read);
    if (info != nullptr) {
      const krynt::store::Pkcs12Structure &s = *c.structure;
      // Clearing the record also wipes its size, so the caller's value is saved and put back. A
      // caller with a longer record keeps its own figure, and the bytes beyond the known part are
      // not written.
      const uint32_t size = info->size;
      *info = KRYN_PKCS12Structure{};
      info->size = size;
      // Without a MAC these fields keep the zeros and nulls just written.
      if (s.has_mac) {
        info->macPresent = 1;
        info->macDigest = s.mac_digest.c_str();
        info->macDigestOID = s.mac_digest_oid.c_str();
        // Parts of a PFX of at most 2^32 - 1 octets.
        info->macLength = static_cast<uint32_t>(s.mac_length);
        info->macSaltLength = static_cast<uint32_t>(s.mac_salt_length);
        info->macIterations = s.mac_iterations;
      }
      info->safeCount = static_cast<uint32_t>(s.safes.size());
    }
    return 0;
  });
}

KRYNT_API int32_t KRYNT_PKCS12SafeAt(uint32_t handle, uint32_t index, KRYN_PKCS12Safe *info) {
  if (info == nullptr || info->size < sizeof(KRYN_PKCS12Safe)) return KRYN_E_BAD_PARAMETER;
  return WithPkcs12(handle, [&](Pkcs12Context &c) -> int32_t {
    const krynt::store::Pkcs12Structure *s = StructureOf(c);
    // No structure and an index past the end get the same answer, so a caller can also walk the
    // safes until this code comes back.
    if (s == nullptr || index >= s->safes.size()) return KRYN_E_NOT_PRESENT;
    const krynt::store::Pkcs12SafeView &safe = s->safes[index];
    const uint32_t size = info->size;
    *info = KRYN_PKCS12Safe{};
    info->size = size;
    info->type = static_cast<uint32_t>(safe.type);
    info->typeOID = safe.type_oid.c_str();
    info->protection = Protection(safe.has_protection, safe.protection);
    // Needed to interpret bagCount: a count of 0 alone does not tell an empty safe from one whose
    // bags were not readable.
    info->bagsReadable = safe.bags_readable ? 1 : 0;
    info->bagCount = static_cast<uint32_t>(safe.bags.size());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_PKCS12BagAt(uint32_t handle, uint32_t safe, uint32_t bag, KRYN_PKCS12Bag *info) {
  if (info == nullptr || info->size < sizeof(KRYN_PKCS12Bag)) return KRYN_E_BAD_PARAMETER;
  return WithPkcs12(handle, [&](Pkcs12Context &c) -> int32_t {
    const krynt::store::Pkcs12Structure *s = StructureOf(c);
    // The order matters: the safe index is proved good before it is used to reach the bag list.
    if (s == nullptr || safe >= s->safes.size() || bag >= s->safes[safe].bags.size()) return KRYN_E_NOT_PRESENT;
    const krynt::store::Pkcs12BagView &b = s->safes[safe].bags[bag];
    const uint32_t size = info->size;
    *info = KRYN_PKCS12Bag{};
    info->size = size;
    info->type = static_cast<uint32_t>(b.type);
    info->typeOID = b.type_oid.c_str();
    info->protection = Protection(b.has_protection, b.protection);
    // Presence follows the flag and not the length of the text, and no length is passed along with
    // the pointer.
    info->friendlyName = b.has_friendly_name ? b.friendly_name.data() : nullptr;
    // An empty identifier is reported like a missing one, as null with length 0.
    if (!b.local_key_id.empty()) {
      info->localKeyId = b.local_key_id.data();
      info->localKeyIdLength = static_cast<uint32_t>(b.local_key_id.size());
    }
    return 0;
  });
}

KRYNT_API int32_t KRYNT_SetPKCS12WorkBudget(uint32_t iterations) {
  // The budget belongs to no handle, so the value set here is not confined to one context.
  krynt::store::SetPkcs12WorkBudget(iterations);
  return 0;
}

KRYNT_API uint32_t KRYNT_PKCS12WorkBudget(void) { return krynt::store::Pkcs12WorkBudget(); }

}  // extern "C"
