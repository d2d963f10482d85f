// Reading a PFX: the provider loads its key and certificates; the key is
// paired with its certificate by a signature test and the others are
// ordered into the chain above it by their names.
#include <atomic>
#include <cstring>
#include <vector>

#include "core/decode/cx509.h"
#include "core/store/pkcs12.h"
#include "krynt_errors.h"
#include "provider/vxs_pkcs12.h"
#include "vexa/vxsx_pkcs12.h"

using Bytes = std::vector<unsigned char>;

namespace {

// At most this many certificates are loaded from one PFX.
constexpr uint32_t kMaxCertificates = 50;
// The text signed by the pairing test: 32 characters and three zero bytes.
constexpr unsigned char kTestMessage[35] = "This is some random data to sign";

Bytes ReadBytes(VEXA_HANDLE context, VEXA_HANDLE object, uint32_t type, int32_t *rc) {
  VEXA_ATTRIBUTE a{type, nullptr, 0, 0};
  Bytes out;
  if ((*rc = VXS_GetAttributeValue(context, object, &a, 1)) != 0 || a.length == 0) return out;
  out.resize(a.length);
  a.data = out.data();
  if ((*rc = VXS_GetAttributeValue(context, object, &a, 1)) != 0) out.clear();
  out.resize(a.length);
  return out;
}

int32_t SetActive(VEXA_HANDLE context, VEXA_HANDLE object) {
  const VEXA_ATTRIBUTE a{VEXA_ATTR_ACTIVE, nullptr, 0, 1};
  return VXS_SetAttributeValue(context, object, &a, 1);
}

}  // namespace

void PKCS12::ReleaseDecoded() {
  if (mContext != VEXA_NO_HANDLE && VXS_IsOpen()) {
    for (VEXA_HANDLE h : {mPrivateKey, mCertificate, mSelfSigned}) {
      if (h != VEXA_NO_HANDLE) VXS_DestroyObject(mContext, h);
    }
    for (VEXA_HANDLE h : mChainHandles) VXS_DestroyObject(mContext, h);
  }
  mPrivateKey = mCertificate = mSelfSigned = VEXA_NO_HANDLE;
  mChainHandles.clear();
  mChainLengths.clear();
  mChainDer.clear();
  mCertificateDer.clear();
  mSelfSignedDer.clear();
  mUnpairedDer.clear();
}

int32_t PKCS12::CertificateDer(VEXA_HANDLE certificate, Bytes *out) {
  int32_t rc = 0;
  *out = ReadBytes(mContext, certificate, VEXA_ATTR_CERTIFICATE, &rc);
  if (rc != 0) return rc;
  return out->empty() ? KRYN_E_BAD_ARGUMENT : 0;
}

int32_t PKCS12::FindMatchingCertificate(VEXA_HANDLE privateKey, const VEXA_HANDLE *publicKeys, uint32_t keyCount,
                                        uint32_t *matchCount, uint32_t *matchIndexes, uint32_t capacity) {
  *matchCount = 0;
  for (uint32_t i = 0; i < capacity; ++i) matchIndexes[i] = 0xFFFFFFFFu;
  int32_t rc = 0;
  const Bytes key_id = ReadBytes(mContext, privateKey, VEXA_ATTR_KEY_ID, &rc);
  if (rc != 0) return rc;

  const VEXA_ALGORITHM any{nullptr, nullptr, 0};
  if ((rc = VXS_SignInit(mContext, &any, privateKey)) != 0) return rc;
  uint32_t length = 0;
  if ((rc = VXS_Sign(mContext, kTestMessage, sizeof kTestMessage, nullptr, &length)) != 0) return rc;
  if (length == 0) return KRYN_E_BAD_ARGUMENT;
  Bytes signature(length);
  if ((rc = VXS_Sign(mContext, kTestMessage, sizeof kTestMessage, signature.data(), &length)) != 0) return rc;
  signature.resize(length);

  uint32_t found = 0;
  for (uint32_t i = 0; i < keyCount && found < capacity; ++i) {
    if (!key_id.empty()) {
      // Keys that name the same identifier must be the key's own.
      const Bytes id = ReadBytes(mContext, publicKeys[i], VEXA_ATTR_KEY_ID, &rc);
      if (rc != 0) return rc;
      if (id != key_id) continue;
    }
    VEXA_ATTRIBUTE usage{VEXA_ATTR_USAGE, nullptr, 0, 0};
    if ((rc = VXS_GetAttributeValue(mContext, publicKeys[i], &usage, 1)) != 0) return rc;
    const uint32_t old_usage = usage.value;
    if ((old_usage & VEXA_USAGE_VERIFY) == 0) {
      usage.value = old_usage | VEXA_USAGE_VERIFY;
      if ((rc = VXS_SetAttributeValue(mContext, publicKeys[i], &usage, 1)) != 0) return rc;
    }
    int32_t verified = VXS_VerifyInit(mContext, &any, publicKeys[i]);
    if (verified == 0) {
      verified = VXS_Verify(mContext, kTestMessage, sizeof kTestMessage, signature.data(),
                            static_cast<uint32_t>(signature.size()));
    }
    if ((old_usage & VEXA_USAGE_VERIFY) == 0) {
      usage.value = old_usage;
      if ((rc = VXS_SetAttributeValue(mContext, publicKeys[i], &usage, 1)) != 0) return rc;
    }
    if (verified != 0) {
      if (!key_id.empty()) return KRYN_E_NO_MATCHING_KEY;
      continue;
    }
    matchIndexes[found++] = i;
  }
  if (found == 0) return KRYN_E_BAD_FORMAT;
  *matchCount = found;
  return 0;
}

int32_t PKCS12::CheckKeyMatchesCertificate(VEXA_HANDLE privateKey, const unsigned char *certificate,
                                           uint32_t length) {
  VEXA_HANDLE cert = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_LoadUnverifiedCertificate(mContext, certificate, length, 0, 0, &cert, &pub); rc != 0)
    return rc;
  struct Drop {
    VEXA_HANDLE context, cert, pub;
    ~Drop() {
      VXS_DestroyObject(context, pub);
      VXS_DestroyObject(context, cert);
    }
  } drop{mContext, cert, pub};
  if (const int32_t rc = SetActive(mContext, pub); rc != 0) return rc;
  uint32_t matches = 0, index = 0;
  const int32_t rc = FindMatchingCertificate(privateKey, &pub, 1, &matches, &index, 1);
  if (rc == KRYN_E_BAD_FORMAT || rc == KRYN_E_NO_MATCHING_KEY || (rc == 0 && matches != 1))
    return KRYN_E_NO_MATCHING_KEY;
  return rc;
}

int32_t PKCS12::DecodePFX(const unsigned char *pfx, uint32_t length) {
  if (mStatus != 0) return mStatus;
  if (pfx == nullptr || length == 0) return KRYN_E_BAD_PARAMETER;
  if (mPassword.empty()) return KRYN_E_BAD_HANDLE;
  ReleaseDecoded();

  std::vector<VEXA_HANDLE> certificates(kMaxCertificates, VEXA_NO_HANDLE), keys(kMaxCertificates, VEXA_NO_HANDLE);
  uint32_t count = kMaxCertificates, key_count = 0;
  // One reading of the file: its MAC computed once, the whole file priced
  // against the budget before the first derivation.
  if (const int32_t rc = VXS_LoadPFX(mContext, pfx, length, mPassword.data(), static_cast<uint32_t>(mPassword.size()),
                                     krynt::store::Pkcs12WorkBudget(), &mPrivateKey, &key_count,
                                     certificates.data(), keys.data(), &count);
      rc != 0)
    return rc == VXSX_E_PFX_WORK_BUDGET ? KRYN_E_PKCS12_WORK_BUDGET : rc;
  if (key_count > 1) {
    for (uint32_t i = 0; i < count; ++i) {
      VXS_DestroyObject(mContext, certificates[i]);
      VXS_DestroyObject(mContext, keys[i]);
    }
    ReleaseDecoded();
    return KRYN_E_NOT_SUPPORTED;
  }
  if (mPrivateKey != VEXA_NO_HANDLE) {
    if (const int32_t rc = SetActive(mContext, mPrivateKey); rc != 0) {
      for (uint32_t i = 0; i < count; ++i) {
        VXS_DestroyObject(mContext, certificates[i]);
        VXS_DestroyObject(mContext, keys[i]);
      }
      return rc;
    }
  }
  certificates.resize(count);
  keys.resize(count);
  // Every loaded object that is not kept is destroyed on the way out.
  struct Pool {
    VEXA_HANDLE context;
    std::vector<VEXA_HANDLE> &certificates, &keys;
    ~Pool() {
      for (VEXA_HANDLE h : certificates)
        if (h != VEXA_NO_HANDLE) VXS_DestroyObject(context, h);
      for (VEXA_HANDLE h : keys)
        if (h != VEXA_NO_HANDLE) VXS_DestroyObject(context, h);
    }
  } pool{mContext, certificates, keys};

  // The readable form of what is handed out: the provider's parser takes
  // encodings the decoder refuses (a PFX without a MAC can carry any
  // bytes), and a caller would store or verify them.
  const auto readable = [](const Bytes &der) {
    CX509 decoded;
    return der.empty() || decoded.Decode(der.data(), der.size()) == 0;
  };
  if (count == 0) return 0;
  if (mPrivateKey == VEXA_NO_HANDLE) {
    // A PFX of certificates alone: each is handed out, in file order.
    for (VEXA_HANDLE h : certificates) {
      Bytes der;
      if (const int32_t rc = CertificateDer(h, &der); rc != 0) return rc;
      if (!readable(der)) {
        ReleaseDecoded();
        return KRYN_E_DECODE;
      }
      mUnpairedDer.push_back(std::move(der));
    }
    return 0;
  }
  for (VEXA_HANDLE k : keys) {
    if (const int32_t rc = SetActive(mContext, k); rc != 0) return rc;
  }
  uint32_t matches = 0, indexes[2];
  if (const int32_t rc = FindMatchingCertificate(mPrivateKey, keys.data(), count, &matches, indexes, 2); rc != 0)
    return rc;
  if (matches > count) return KRYN_E_BAD_ARGUMENT;

  std::vector<Bytes> subjects(count), issuers(count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t rc = 0;
    subjects[i] = ReadBytes(mContext, certificates[i], VEXA_ATTR_SUBJECT, &rc);
    if (rc != 0) return rc;
    issuers[i] = ReadBytes(mContext, certificates[i], VEXA_ATTR_ISSUER, &rc);
    if (rc != 0) return rc;
    if (subjects[i].empty() || issuers[i].empty()) return KRYN_E_NOT_SUPPORTED;
  }
  uint32_t own = 0xFFFFFFFFu;
  for (uint32_t m = 0; m < matches; ++m) {
    const uint32_t i = indexes[m];
    // Names are compared as encoded: two names are the same only when
    // their DER is (a case-blind comparison of DER bytes could join two
    // different names).
    if (subjects[i] == issuers[i]) {
      if (mSelfSigned == VEXA_NO_HANDLE) mSelfSigned = certificates[i];
      else continue;
    } else {
      if (mCertificate == VEXA_NO_HANDLE) {
        mCertificate = certificates[i];
        own = i;
      } else {
        continue;
      }
    }
    certificates[i] = VEXA_NO_HANDLE;
  }

  if (own != 0xFFFFFFFFu) {
    // The chain above the key's certificate, one issuer at a time; each
    // certificate is taken at most once, so the walk ends.
    const Bytes *name = &issuers[own];
    for (;;) {
      uint32_t next = 0xFFFFFFFFu;
      for (uint32_t i = 0; i < count; ++i) {
        if (certificates[i] != VEXA_NO_HANDLE && subjects[i] == *name) {
          next = i;
          break;
        }
      }
      if (next == 0xFFFFFFFFu) break;
      mChainHandles.push_back(certificates[next]);
      certificates[next] = VEXA_NO_HANDLE;
      if (subjects[next] == issuers[next]) break;  // a root ends the chain
      name = &issuers[next];
    }
  }

  if (mSelfSigned != VEXA_NO_HANDLE) {
    if (const int32_t rc = CertificateDer(mSelfSigned, &mSelfSignedDer); rc != 0) return rc;
  }
  if (mCertificate != VEXA_NO_HANDLE) {
    if (const int32_t rc = CertificateDer(mCertificate, &mCertificateDer); rc != 0) return rc;
  }
  for (VEXA_HANDLE h : mChainHandles) {
    Bytes der;
    if (const int32_t rc = CertificateDer(h, &der); rc != 0) return rc;
    mChainLengths.push_back(static_cast<uint32_t>(der.size()));
    mChainDer.push_back(std::move(der));
  }
  bool all_readable = readable(mCertificateDer) && readable(mSelfSignedDer);
  for (const Bytes &der : mChainDer) all_readable = all_readable && readable(der);
  if (!all_readable) {
    ReleaseDecoded();
    return KRYN_E_DECODE;
  }
  // A self-signed certificate that is also the chain's top stays in the chain.
  return 0;
}

namespace krynt::store {
namespace {
std::atomic<uint32_t> g_work_budget{kDefaultPkcs12WorkBudget};
}  // namespace

uint32_t Pkcs12WorkBudget() { return g_work_budget.load(std::memory_order_relaxed); }
void SetPkcs12WorkBudget(uint32_t iterations) {
  g_work_budget.store(iterations == 0 ? kDefaultPkcs12WorkBudget : iterations, std::memory_order_relaxed);
}
}  // namespace krynt::store
