// Exported calls of the PKCS#12 family: one PKCS12 object and its state
// behind a handle of the process-wide table; nothing thrown inside leaves
// the call.
#include <memory>
#include <new>

#include "core/store/pkcs12.h"
#include "krynt_errors.h"
#include "krynt_pkcs12.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

static_assert(KRYN_PKCS12_DEFAULT_WORK_BUDGET == krynt::store::kDefaultPkcs12WorkBudget);

using krynt::handles::Kind;

enum class State { kNew, kEncoded, kDecoded, kFailed };

struct Pkcs12Context {
  std::unique_ptr<PKCS12> object;
  State state = State::kNew;
};

template <typename Body>
int32_t WithPkcs12(uint32_t handle, Body &&body) noexcept {
  return krynt::api::WithContext<Pkcs12Context>(Kind::kPKCS12, handle, [&](Pkcs12Context &c) -> int32_t {
    if (c.state == State::kFailed || !c.object) return KRYN_E_BAD_HANDLE;
    return body(c);
  });
}

template <typename T>
void Put(T *out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_PKCS12CreateContext(uint32_t *handle, uint32_t providerContext, const unicode *password) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  if (handle == nullptr) return KRYN_E_BAD_PARAMETER;
  *handle = krynt::api::kNoHandle;
  try {
    auto context = std::make_unique<Pkcs12Context>();
    context->object = std::make_unique<PKCS12>(providerContext, password);
    const uint32_t h = krynt::handles::Register(Kind::kPKCS12, context.get(),
                                                [](void *p) { delete static_cast<Pkcs12Context *>(p); });
    if (h == 0) return KRYN_E_NO_MEMORY;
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
    if (rc == 0) rc = c.object->MakePFX();
    if (rc != 0) {
      c.state = State::kFailed;
      return rc;
    }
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
    if (c.state != State::kDecoded) return KRYN_E_BAD_HANDLE;
    if (index >= c.object->GetCertificateChainCount()) return KRYN_E_BAD_PARAMETER;
    Put(certificate, c.object->GetCertificateChainHandles()[index]);
    Put(der, c.object->GetIndexedChain(index));
    Put(length, c.object->GetIndexedChainLengths()[index]);
    return 0;
  });
}

KRYNT_API int32_t KRYNT_SetPKCS12WorkBudget(uint32_t iterations) {
  krynt::store::SetPkcs12WorkBudget(iterations);
  return 0;
}

KRYNT_API uint32_t KRYNT_PKCS12WorkBudget(void) { return krynt::store::Pkcs12WorkBudget(); }

}  // extern "C"
