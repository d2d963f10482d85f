// Writing a PFX: the safes of each key, then the AuthenticatedSafe and its MAC.
#include <cstring>
#include <new>

#include "asn1/element.h"
#include "core/decode/cx509.h"
#include "core/keys/secret.h"
#include "core/store/pkcs12.h"
#include "core/store/pkcs12_der.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "provider/vxs_pkcs12.h"

namespace der = krynt::store::der;
using Bytes = std::vector<unsigned char>;

namespace {

// These OIDs are complete DER elements, tag and length included, so they go straight into Sequence
// without another wrapper.
constexpr unsigned char kOidData[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
constexpr unsigned char kOidEncryptedData[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x06};
constexpr unsigned char kOidKeyId[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x15};
constexpr unsigned char kOidNickname[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x14};
constexpr unsigned char kOidX509Cert[] = {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x01};
constexpr unsigned char kOidSha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr unsigned char kBagShroudedKey = 2;
constexpr unsigned char kBagCertificate = 3;
constexpr std::size_t kSaltLength = 8;

Bytes BagOid(unsigned char bag_type) {
  return {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01, bag_type};
}

// AlgorithmIdentifier { oid, pbeParams { salt, iterations } }.
Bytes PbeAlgorithm(const unsigned char *oid, const Bytes &salt, uint32_t iterations) {
  const std::span<const unsigned char> oid_der(oid, DASN1_computeLengthBER(oid));
  return der::Sequence({oid_der, der::Sequence({der::Element(0x04, salt), der::Integer(iterations)})});
}

// SafeBag { bagId, [0] value, attributes when any }.
Bytes SafeBag(unsigned char bag_type, const Bytes &value, const Bytes &key_id, const Bytes &friendly_name) {
  // Each attribute is a SEQUENCE of its OID and a SET holding one value. An empty id or name
  // leaves its attribute out, and with neither the whole set is omitted rather than written empty.
  Bytes attributes;
  if (!key_id.empty()) {
    const Bytes a = der::Sequence({kOidKeyId, der::Element(0x31, der::Element(0x04, key_id))});
    attributes.insert(attributes.end(), a.begin(), a.end());
  }
  if (!friendly_name.empty()) {
    const Bytes a = der::Sequence({kOidNickname, der::Element(0x31, der::Element(0x1E, friendly_name))});
    attributes.insert(attributes.end(), a.begin(), a.end());
  }
  if (attributes.empty()) return der::Sequence({BagOid(bag_type), der::Element(0xA0, value)});
  return der::Sequence({BagOid(bag_type), der::Element(0xA0, value), der::Element(0x31, attributes)});
}

Bytes CertBag(std::span<const unsigned char> certificate) {
  return der::Sequence({kOidX509Cert, der::Element(0xA0, der::Element(0x04, certificate))});
}

Bytes DataContentInfo(const Bytes &content) {
  return der::Sequence({kOidData, der::Element(0xA0, der::Element(0x04, content))});
}

// The extent comes from the DER header alone, so the pointer must lead to a whole encoded
// certificate.
std::span<const unsigned char> Certificate(const unsigned char *der) {
  return {der, DASN1_computeLengthBER(der)};
}

// The descriptor of one PBE operation; keeps the salt it points at alive.
struct PbeDescriptor {
  // The entry points at the caller's salt bytes and copies nothing, so the salt must outlive the
  // descriptor and must not be resized while it is in use.
  PbeDescriptor(const unsigned char *oid, const Bytes &salt, uint32_t iterations) {
    parameters.count = 2;
    parameters.entries[0] = {VEXA_PARAM_SALT, static_cast<uint32_t>(salt.size()), salt.data()};
    parameters.entries[1] = {VEXA_PARAM_ITERATIONS, iterations, nullptr};
    // The algorithm points into this same object, so a copied descriptor would still refer to the
    // original's parameters; build each one in place.
    algorithm = {oid, &parameters, VEXA_PARAMETER_DATA_SIZE(2)};
  }
  VEXA_PARAMETER_DATA parameters{};
  VEXA_ALGORITHM algorithm{};
};

}  // namespace

PKCS12::PKCS12(VEXA_HANDLE providerContext, const unicode *password) : mContext(providerContext) {
  try {
    // Sized once, so no regrowth leaves a copy of the password behind.
    const std::size_t units = password != nullptr ? SEC_unilen(password) : 0;
    // A null password is treated as an empty one and still gives the two terminator bytes, so an
    // empty mPassword later means it was dropped. For "ab" the bytes are 00 61 00 62 00 00.
    mPassword.assign((units + 1) * 2, 0);
    for (std::size_t i = 0; i < units; ++i) {
      mPassword[2 * i] = static_cast<unsigned char>(password[i] >> 8);
      mPassword[2 * i + 1] = static_cast<unsigned char>(password[i] & 0xFF);
    }
  } catch (const std::bad_alloc &) {
    mStatus = KRYN_E_NO_MEMORY;
    return;
  }
  // The table's status is taken once: AddKey, MakePFX and DecodePFX return it before doing
  // anything, and the object stays failed even if the provider becomes ready later.
  mStatus = Pkcs12AlgorithmTable().status;
}

PKCS12::~PKCS12() {
  DropPassword();
  ReleaseDecoded();
}

void PKCS12::DropPassword() {
  // The bytes must be wiped before clear and shrink_to_fit, which could give the memory back with
  // the password still in it. The empty vector is then what makes AddKey, MakePFX and DecodePFX
  // return KRYN_E_BAD_HANDLE.
  krynt::keys::Wipe(mPassword.data(), mPassword.size());
  mPassword.clear();
  mPassword.shrink_to_fit();
}

int32_t PKCS12::Salt(std::size_t n, Bytes *out) {
  out->assign(n, 0);
  return VXS_GetRandom(mContext, out->data(), static_cast<uint32_t>(n));
}

// Gives the identifier that ties a key bag to its certificate bag: the certificate's subject key
// identifier when the decoder finds a non-empty one, otherwise the SHA-1 of the whole DER
// certificate. A certificate that does not decode is refused.
int32_t PKCS12::LocalKeyId(const unsigned char *certificate, Bytes *out) {
  out->clear();
  const std::span<const unsigned char> der = Certificate(certificate);
  CX509 decoded;
  if (const int32_t rc = decoded.Decode(der.data(), der.size()); rc != 0) return rc;
  uint32_t length = 0;
  const unsigned char *encoding = nullptr;
  for (CX509::ExtensionType t = decoded.GetFirstExtension(nullptr, nullptr, &length, &encoding);
       t != CX509::kExtNone; t = decoded.GetNextExtension(nullptr, nullptr, &length, &encoding)) {
    if (t == CX509::kExtSubjectKeyId && encoding != nullptr && length != 0) {
      out->assign(encoding, encoding + length);
      return 0;
    }
  }
  const VEXA_ALGORITHM sha1{Pkcs12AlgorithmTable().id[KRYNT_PKCS12::DIGEST], nullptr, 0};
  if (const int32_t rc = VXS_DigestInit(mContext, &sha1); rc != 0) return rc;
  out->assign(KRYNT_PKCS12::SHA_SIZE, 0);
  uint32_t digest_length = KRYNT_PKCS12::SHA_SIZE;
  if (const int32_t rc = VXS_Digest(mContext, der.data(), static_cast<uint32_t>(der.size()), out->data(),
                                    &digest_length);
      rc != 0)
    return rc;
  out->resize(digest_length);
  return 0;
}

// Joins the bags into one SEQUENCE, encrypts it under a fresh salt and wraps the ciphertext as an
// EncryptedData ContentInfo. `out` is written only on success.
int32_t PKCS12::EncryptSafe(const std::vector<Bytes> &bags, Bytes *out) {
  Bytes contents;
  for (const Bytes &b : bags) contents.insert(contents.end(), b.begin(), b.end());
  const Bytes safe = der::Element(0x30, contents);
  Bytes salt;
  if (const int32_t rc = Salt(kSaltLength, &salt); rc != 0) return rc;
  const unsigned char *oid = Pkcs12AlgorithmTable().id[KRYNT_PKCS12::ENCRYPT];
  // The same OID, salt and count go in clear into the AlgorithmIdentifier below. A reader derives
  // its key from them, so they must be the ones used to encrypt.
  const PbeDescriptor pbe(oid, salt, KRYNT_PKCS12::ENC_ITERCOUNT);
  uint32_t length = 0;
  const uint32_t safe_length = static_cast<uint32_t>(safe.size());
  if (const int32_t rc = VXS_pbeEncrypt(mContext, &pbe.algorithm, mPassword.data(),
                                        static_cast<uint32_t>(mPassword.size()), safe.data(), safe_length, nullptr,
                                        &length);
      rc != 0)
    return rc;
  // The first call passes no buffer and gives only the size; the second encrypts, and the resize
  // keeps what it reports as written.
  Bytes ciphertext(length);
  if (const int32_t rc = VXS_pbeEncrypt(mContext, &pbe.algorithm, mPassword.data(),
                                        static_cast<uint32_t>(mPassword.size()), safe.data(), safe_length,
                                        ciphertext.data(), &length);
      rc != 0)
    return rc;
  ciphertext.resize(length);
  // EncryptedData { version 0, EncryptedContentInfo { data, algorithm, [0] ciphertext } }
  const Bytes encrypted = der::Sequence(
      {der::Integer(0),
       der::Sequence({kOidData, PbeAlgorithm(oid, salt, KRYNT_PKCS12::ENC_ITERCOUNT), der::Element(0x80, ciphertext)})});
  *out = der::Sequence({kOidEncryptedData, der::Element(0xA0, encrypted)});
  return 0;
}

// Makes one key's safes in local variables and appends them to mSafes at the end, so an error
// return leaves the earlier safes as they were. The key is named by its handle, and the provider
// hands back its encrypted form.
int32_t PKCS12::AddKey(const unicode *friendlyName, VEXA_HANDLE privateKey, const unsigned char *extraCertificate,
                       const unsigned char *keyCertificate, const unsigned char *chain, uint32_t chainCount) {
  if (mStatus != 0) return mStatus;
  if (mPassword.empty()) return KRYN_E_BAD_HANDLE;
  if (friendlyName == nullptr || friendlyName[0] == 0) return KRYN_E_EMPTY_FRIENDLY_NAME;
  if (chainCount != 0 && chain == nullptr) return KRYN_E_BAD_PARAMETER;
  const Pkcs12Algorithms table = Pkcs12AlgorithmTable();
  const unsigned char *shroud = table.id[KRYNT_PKCS12::SHROUD];
  if (shroud == nullptr && mAllowWeakShroud) shroud = table.id[KRYNT_PKCS12::ENCRYPT];
  // Without triple-DES the key would get 40-bit protection: not silently.
  if (shroud == nullptr) return KRYN_E_UNSUPPORTED_ALGORITHM;

  const Bytes name = der::BmpText(friendlyName);
  Bytes key_id, extra_id;
  if (keyCertificate != nullptr) {
    if (const int32_t rc = LocalKeyId(keyCertificate, &key_id); rc != 0) return rc;
  }
  if (extraCertificate != nullptr) {
    if (const int32_t rc = LocalKeyId(extraCertificate, &extra_id); rc != 0) return rc;
  }

  Bytes e1, e2;
  if (extraCertificate != nullptr) {
    if (const int32_t rc = EncryptSafe({SafeBag(kBagCertificate, CertBag(Certificate(extraCertificate)), extra_id,
                                                name)},
                                       &e1);
        rc != 0)
      return rc;
  }
  std::vector<Bytes> bags;
  if (keyCertificate != nullptr) {
    bags.push_back(SafeBag(kBagCertificate, CertBag(Certificate(keyCertificate)), key_id, name));
  }
  const unsigned char *next = chain;
  // The chain has no separators: each certificate's own length leads to the next, so lengths of
  // 900 and 1100 put the second at offset 900 and the end at 2000. The buffer must hold chainCount
  // whole certificates.
  for (uint32_t i = 0; i < chainCount; ++i) {
    const std::span<const unsigned char> c = Certificate(next);
    if (c.empty()) return KRYN_E_DECODE;
    CX509 decoded;
    if (const int32_t rc = decoded.Decode(c.data(), c.size()); rc != 0) return rc;
    const unicode *subject = decoded.GetSubjectName();
    // Chain certificates carry no id, so nothing links them to the key bag; their friendly name is
    // the subject, left out when it is empty.
    bags.push_back(SafeBag(kBagCertificate, CertBag(c), {},
                           subject != nullptr && subject[0] != 0 ? der::BmpText(subject) : Bytes()));
    next += c.size();
  }
  if (!bags.empty()) {
    if (const int32_t rc = EncryptSafe(bags, &e2); rc != 0) return rc;
  }

  Bytes salt;
  if (const int32_t rc = Salt(kSaltLength, &salt); rc != 0) return rc;
  const PbeDescriptor pbe(shroud, salt, KRYNT_PKCS12::ENC_ITERCOUNT);
  uint32_t length = 0;
  if (const int32_t rc = VXS_pbeShroudPrivateKey(mContext, &pbe.algorithm, mPassword.data(),
                                                 static_cast<uint32_t>(mPassword.size()), privateKey, nullptr,
                                                 &length);
      rc != 0)
    return rc;
  Bytes shrouded(length);
  if (const int32_t rc = VXS_pbeShroudPrivateKey(mContext, &pbe.algorithm, mPassword.data(),
                                                 static_cast<uint32_t>(mPassword.size()), privateKey,
                                                 shrouded.data(), &length);
      rc != 0)
    return rc;
  shrouded.resize(length);
  const Bytes epki =
      der::Sequence({PbeAlgorithm(shroud, salt, KRYNT_PKCS12::ENC_ITERCOUNT), der::Element(0x04, shrouded)});
  // With no key certificate the key takes the id of the extra one; with neither, its bag has only
  // the name.
  const Bytes &bag_id = keyCertificate != nullptr ? key_id : extra_id;
  // The key's safe is plain Data, since the key inside is already encrypted; its name and id can
  // be read without the password.
  const Bytes key_safe = DataContentInfo(der::Element(0x30, SafeBag(kBagShroudedKey, epki, bag_id, name)));

  // Nothing is appended unless every piece was made.
  std::vector<Bytes> added;
  // The file order is key, extra certificate, then key certificate with chain: a key with its
  // certificate adds two safes, and an extra certificate makes three.
  added.push_back(key_safe);
  if (!e1.empty()) added.push_back(std::move(e1));
  if (!e2.empty()) added.push_back(std::move(e2));
  // The reserve may throw while mSafes is still unchanged; after it the moves need no allocation,
  // so the safes go in together or not at all.
  mSafes.reserve(mSafes.size() + added.size());
  for (Bytes &b : added) mSafes.push_back(std::move(b));
  return 0;
}

// Leaves mSafes in place, so more keys can be added and the PFX made again. mPFX is replaced only
// at the end, so an error return keeps the earlier one.
int32_t PKCS12::MakePFX() {
  if (mStatus != 0) return mStatus;
  if (mSafes.empty()) return KRYN_E_NOT_PRESENT;
  if (mPassword.empty()) return KRYN_E_BAD_HANDLE;
  Bytes contents;
  for (const Bytes &s : mSafes) contents.insert(contents.end(), s.begin(), s.end());
  // The MAC covers exactly these bytes, the SEQUENCE of ContentInfos without the OCTET STRING
  // header that DataContentInfo puts around it.
  const Bytes authenticated_safe = der::Element(0x30, contents);

  Bytes salt;
  if (const int32_t rc = Salt(KRYNT_PKCS12::SHA_SIZE, &salt); rc != 0) return rc;
  const PbeDescriptor mac(Pkcs12AlgorithmTable().id[KRYNT_PKCS12::SIGN], salt, KRYNT_PKCS12::MAC_ITERCOUNT);
  uint32_t length = 0;
  const uint32_t data_length = static_cast<uint32_t>(authenticated_safe.size());
  if (const int32_t rc = VXS_pbeSign(mContext, &mac.algorithm, mPassword.data(),
                                     static_cast<uint32_t>(mPassword.size()), authenticated_safe.data(), data_length,
                                     nullptr, &length);
      rc != 0)
    return rc;
  Bytes value(length);
  if (const int32_t rc = VXS_pbeSign(mContext, &mac.algorithm, mPassword.data(),
                                     static_cast<uint32_t>(mPassword.size()), authenticated_safe.data(), data_length,
                                     value.data(), &length);
      rc != 0)
    return rc;
  value.resize(length);
  // MacData { DigestInfo { { sha1 }, mac }, macSalt, iterations }
  const Bytes mac_data = der::Sequence({der::Sequence({der::Sequence({kOidSha1}), der::Element(0x04, value)}),
                                       der::Element(0x04, salt), der::Integer(KRYNT_PKCS12::MAC_ITERCOUNT)});
  mPFX = der::Sequence({der::Integer(KRYNT_PKCS12::PFX_VERSION), DataContentInfo(authenticated_safe), mac_data});
  return 0;
}
