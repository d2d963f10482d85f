// PKCS12: writes and reads PKCS#12 (PFX, version 3) files for one private
// key held in the provider, its certificate and a chain.
//
// Writing builds the DER here; the provider supplies the salts, the
// password-based encryption of the certificate safes (RC2-40, or triple-DES
// when this build has no RC2), the shrouding of the key (always triple-DES:
// a key is never protected with 40-bit RC2 unless AllowWeakKeyProtection
// was called) and the HMAC-SHA-1 integrity MAC. Every encryption gets a
// fresh salt; the MAC uses 2,048 iterations with the iteration field
// written. Reading is done by the provider; the key is then paired with its
// certificate by a signature test and the others are put into a chain by
// their names.
//
// The password is kept as BMPString contents (units high byte first, the
// zero terminator included), wiped when the object goes or DropPassword is
// called, and never traced. One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "krynt_base.h"
#include "vexa/vxsx.h"

namespace KRYNT_PKCS12 {
inline constexpr uint32_t PFX_VERSION = 3;
inline constexpr uint32_t ENC_ITERCOUNT = 2000;
inline constexpr uint32_t SHA_SIZE = 20;
inline constexpr uint32_t MAC_ITERCOUNT = 2048;
inline constexpr uint32_t DES_3X_SIZE = 168;
// Indexes into the algorithm table.
enum { DIGEST = 0, SIGN = 1, ENCRYPT = 2, SHROUD = 3 };
}  // namespace KRYNT_PKCS12

class PKCS12 {
 public:
  using Bytes = std::vector<unsigned char>;
  PKCS12(VEXA_HANDLE providerContext, const unicode *password);
  ~PKCS12();
  PKCS12(const PKCS12 &) = delete;
  PKCS12 &operator=(const PKCS12 &) = delete;

  int32_t Status() const { return mStatus; }

  // Adds the safes of one key: its shrouded key bag, an encrypted safe with
  // `extraCertificate` (when given) and one with the key's certificate and
  // the `chainCount` DER certificates stored one after another at `chain`.
  int32_t AddKey(const unicode *friendlyName, VEXA_HANDLE privateKey, const unsigned char *extraCertificate,
                 const unsigned char *keyCertificate, const unsigned char *chain, uint32_t chainCount);
  int32_t AddKey(const unicode *friendlyName, VEXA_HANDLE privateKey, const unsigned char *keyCertificate) {
    return AddKey(friendlyName, privateKey, nullptr, keyCertificate, nullptr, 0);
  }
  int32_t AddKey(VEXA_HANDLE context, const unicode *friendlyName, VEXA_HANDLE privateKey,
                 const unsigned char *keyCertificate) {
    mContext = context;
    return AddKey(friendlyName, privateKey, keyCertificate);
  }
  int32_t AddKey(const unicode *friendlyName, VEXA_HANDLE privateKey, const unsigned char *keyCertificate,
                 const unsigned char *chain, uint32_t chainCount) {
    return AddKey(friendlyName, privateKey, nullptr, keyCertificate, chain, chainCount);
  }
  int32_t AddKey(VEXA_HANDLE context, const unicode *friendlyName, VEXA_HANDLE privateKey,
                 const unsigned char *keyCertificate, const unsigned char *chain, uint32_t chainCount) {
    mContext = context;
    return AddKey(friendlyName, privateKey, keyCertificate, chain, chainCount);
  }
  int32_t AddKey(VEXA_HANDLE context, const unicode *friendlyName, VEXA_HANDLE privateKey,
                 const unsigned char *extraCertificate, const unsigned char *keyCertificate,
                 const unsigned char *chain, uint32_t chainCount) {
    mContext = context;
    return AddKey(friendlyName, privateKey, extraCertificate, keyCertificate, chain, chainCount);
  }

  // Encodes the safes added so far into a PFX (again with a new MAC salt
  // each time). KRYN_E_NOT_PRESENT (-1251) when nothing was added.
  int32_t MakePFX();
  int32_t MakePFX(VEXA_HANDLE context) {
    mContext = context;
    return MakePFX();
  }
  // Loads a PFX through the provider: the key, its certificate (or, when
  // its only certificate is self-signed, that one) and the chain above it;
  // a PFX without a key gives its certificates as unpaired ones. The file is
  // read once and priced first (Pkcs12WorkBudget): KRYN_E_PKCS12_WORK_BUDGET
  // before any key derivation when its iteration counts pass the budget.
  int32_t DecodePFX(const unsigned char *pfx, uint32_t length);
  int32_t DecodePFX(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length) {
    mContext = context;
    return DecodePFX(pfx, length);
  }
  // The indexes (up to `capacity`) of the public keys that verify a test
  // signature of the private key.
  int32_t FindMatchingCertificate(VEXA_HANDLE privateKey, const VEXA_HANDLE *publicKeys, uint32_t keyCount,
                                  uint32_t *matchCount, uint32_t *matchIndexes, uint32_t capacity);

  // Whether the private key belongs to the DER certificate, by the
  // signature test of DecodePFX: KRYN_E_NO_MATCHING_KEY when it does not.
  int32_t CheckKeyMatchesCertificate(VEXA_HANDLE privateKey, const unsigned char *certificate, uint32_t length);

  // Wipes the password; later encryptions and decodes fail.
  void DropPassword();
  // Lets the key be shrouded with the certificate safes' weaker cipher when
  // the provider offers no triple-DES.
  void AllowWeakKeyProtection() { mAllowWeakShroud = true; }

  const unsigned char *ReadPFX() const { return mPFX.data(); }
  uint32_t PFXSize() const { return static_cast<uint32_t>(mPFX.size()); }
  VEXA_HANDLE GetPrivateKeyHandle() const { return mPrivateKey; }
  VEXA_HANDLE *GetCertificateHandle() { return &mCertificate; }
  VEXA_HANDLE GetssCertificateHandle() const { return mSelfSigned; }
  const VEXA_HANDLE *GetCertificateChainHandles() const { return mChainHandles.data(); }
  const uint32_t *GetIndexedChainLengths() const { return mChainLengths.data(); }
  const unsigned char *GetIndexedChain(uint32_t index) const {
    return index < mChainDer.size() ? mChainDer[index].data() : nullptr;
  }
  uint32_t GetCertificateChainCount() const { return static_cast<uint32_t>(mChainDer.size()); }
  uint32_t GetCertificateLength() const { return static_cast<uint32_t>(mCertificateDer.size()); }
  const unsigned char *GetCertificate() const { return mCertificateDer.empty() ? nullptr : mCertificateDer.data(); }
  const unsigned char *GetssCertificate() const { return mSelfSignedDer.empty() ? nullptr : mSelfSignedDer.data(); }
  uint32_t GetssCertificateLength() const { return static_cast<uint32_t>(mSelfSignedDer.size()); }
  // The certificates of a PFX that holds no key, in file order.
  const std::vector<Bytes> &UnpairedCertificates() const { return mUnpairedDer; }
  // The safes' DER ContentInfos, in order (for tests of the structure).
  const std::vector<std::vector<unsigned char>> &Safes() const { return mSafes; }

 private:
  void ReleaseDecoded();
  int32_t LocalKeyId(const unsigned char *certificate, Bytes *out);
  int32_t EncryptSafe(const std::vector<Bytes> &bags, Bytes *out);
  int32_t Salt(std::size_t n, Bytes *out);
  int32_t CertificateDer(VEXA_HANDLE certificate, Bytes *out);

  int32_t mStatus = 0;
  VEXA_HANDLE mContext = VEXA_NO_HANDLE;
  Bytes mPassword;
  bool mAllowWeakShroud = false;
  std::vector<Bytes> mSafes;
  Bytes mPFX;
  VEXA_HANDLE mPrivateKey = VEXA_NO_HANDLE;
  VEXA_HANDLE mCertificate = VEXA_NO_HANDLE;
  VEXA_HANDLE mSelfSigned = VEXA_NO_HANDLE;
  std::vector<VEXA_HANDLE> mChainHandles;
  std::vector<uint32_t> mChainLengths;
  std::vector<Bytes> mChainDer;
  Bytes mCertificateDer;
  Bytes mSelfSignedDer;
  std::vector<Bytes> mUnpairedDer;
};

namespace krynt::store {
// The work one PFX may cost on reading: the iteration counts of its MAC
// and of every password-based encryption in it, summed. The default is
// about a second of derivations here; a process-wide setting, 0 restores it.
inline constexpr uint32_t kDefaultPkcs12WorkBudget = 4000000;
uint32_t Pkcs12WorkBudget();
void SetPkcs12WorkBudget(uint32_t iterations);
}  // namespace krynt::store

// The algorithm identifiers PKCS12 uses, chosen once per process from what
// the provider can run. Complete DER OIDs; null where none can be used.
struct Pkcs12Algorithms {
  int32_t status = 0;
  const unsigned char *id[4] = {};
};
Pkcs12Algorithms Pkcs12AlgorithmTable();
