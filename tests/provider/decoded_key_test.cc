// VXS_VerifyWithPublicKey: signatures made by OpenSSL, checked under keys
// handed over as their decoded parts; the key cache keyed by every byte of
// the key and bounded.
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "provider/provider_fixture.h"
#include "provider/signature_identifiers.h"
#include "krynt_frame.h"
#include "krynt_x509.h"

namespace krynt::test {
namespace {

// Checks signature verification under public keys handed over as raw parts, and the provider's
// cache of keys built from those parts. Generate and Sign make a key and a signature with OpenSSL,
// Decode copies the key's public values into a DecodedKey, and Verify passes that record to the
// provider and returns its status code. The cache and its bounds belong to the provider, not to a
// test object. Tests that change a bound therefore put the default back, and the order of the
// Verify calls decides what a later count means.
struct PkeyFree {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A fresh OpenSSL key: "RSA" (2048 bits), "P-256", "P-384", "P-521", "ED25519", "ED448".
Pkey Generate(const std::string &kind) {
  // The keygen call is variadic and reads the RSA size as a size_t, so the cast is needed: a plain
  // 2048 would be passed as an int.
  if (kind == "RSA") return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
  if (kind.rfind("P-", 0) == 0) return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kind.c_str()));
  return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, kind.c_str()));
}

// OpenSSL's signature of `data`: SHA-256 for RSA and ECDSA, none for EdDSA.
Bytes Sign(EVP_PKEY *key, const Bytes &data, bool whole) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  std::size_t len = 0;
  Bytes sig;
  // EdDSA hashes internally and takes no separate digest, hence the null when `whole` is set. The
  // first EVP_DigestSign has no output buffer and only reports the largest size a signature can
  // take.
  if (EVP_DigestSignInit(ctx, nullptr, whole ? nullptr : EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &len, data.data(), data.size()) == 1) {
    sig.resize(len);
    // Here len goes in as the buffer size and comes out as the real length. An ECDSA signature is
    // DER and may be shorter than the reported maximum, so the second resize cuts the unused tail.
    // A failure gives an empty result, which callers can test for.
    if (EVP_DigestSign(ctx, sig.data(), &len, data.data(), data.size()) == 1) sig.resize(len);
    else sig.clear();
  }
  EVP_MD_CTX_free(ctx);
  return sig;
}

Bytes BigNumParam(EVP_PKEY *key, const char *name) {
  BIGNUM *bn = nullptr;
  Bytes out;
  // With bn null on entry OpenSSL allocates the number, so it is freed below; BN_free accepts null
  // if the lookup failed. The bytes come out big-endian with no leading zeros: an exponent of
  // 65537 becomes 01 00 01.
  if (EVP_PKEY_get_bn_param(key, name, &bn) == 1) {
    out.resize(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
  }
  BN_free(bn);
  return out;
}

Bytes OctetParam(EVP_PKEY *key, const char *name) {
  // The longest value read here is an uncompressed P-521 point, 1 + 2 * 66 = 133 bytes, so 256 is
  // enough.
  unsigned char buf[256];
  std::size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key, name, buf, sizeof buf, &len) != 1) return {};
  return Bytes(buf, buf + len);
}

// The parts of a key as a decoder reads them, kept alive with the record.
struct DecodedKey {
  std::vector<Bytes> parts;
  // Holds pointers into `parts`, not copies, so the record is usable only while this object lives
  // and its vectors keep their buffers.
  VEXA_PUBLIC_KEY_DATA data{};

  DecodedKey(uint32_t type, uint32_t curve, std::vector<Bytes> p) : parts(std::move(p)) {
    // The provider checks this size: RecordsThatMakeNoKey sets it one byte short and expects
    // VXSX_E_BAD_ARGUMENT.
    data.size = sizeof data;
    data.keyType = type;
    data.curve = curve;
    data.count = static_cast<uint32_t>(parts.size());
    Point();
  }
  // A copy points at its own parts.
  DecodedKey(const DecodedKey &other) : parts(other.parts), data(other.data) { Point(); }
  // A default assignment would copy the pointers of the other object's buffers. Declaring the copy
  // constructor also suppresses the implicit move, so a growing std::vector<DecodedKey> copies its
  // elements and each copy points at itself.
  DecodedKey &operator=(const DecodedKey &) = delete;

 private:
  void Point() {
    for (std::size_t i = 0; i < parts.size() && i < VEXA_MAX_KEY_PARTS; ++i)
      data.parts[i] = {parts[i].data(), static_cast<uint32_t>(parts[i].size())};
  }
};

DecodedKey Decode(EVP_PKEY *key, const std::string &kind) {
  // The order of the parts is part of the record's meaning: modulus first, then exponent. The EC
  // and EdDSA kinds have a single part, and only EC names a curve.
  if (kind == "RSA")
    return DecodedKey(VEXA_KEY_TYPE_RSA, 0,
                      {BigNumParam(key, OSSL_PKEY_PARAM_RSA_N), BigNumParam(key, OSSL_PKEY_PARAM_RSA_E)});
  const Bytes pub = OctetParam(key, OSSL_PKEY_PARAM_PUB_KEY);
  if (kind == "P-256") return DecodedKey(VEXA_KEY_TYPE_EC, VEXA_CURVE_P256, {pub});
  if (kind == "P-384") return DecodedKey(VEXA_KEY_TYPE_EC, VEXA_CURVE_P384, {pub});
  if (kind == "P-521") return DecodedKey(VEXA_KEY_TYPE_EC, VEXA_CURVE_P521, {pub});
  return DecodedKey(kind == "ED25519" ? VEXA_KEY_TYPE_ED25519 : VEXA_KEY_TYPE_ED448, 0, {pub});
}

// The descriptor of a signature type, as the verifier makes it.
const VEXA_ALGORITHM &Algorithm(uint32_t type) {
  // Map nodes do not move when others are inserted, so a returned reference stays valid for the
  // whole run and each descriptor is filled in its final place.
  static std::map<uint32_t, krynt::provider::SignatureDescriptor> descriptors;
  auto [it, fresh] = descriptors.try_emplace(type);
  if (fresh) {
    const auto *id = krynt::provider::SignatureIdentifierForType(type);
    EXPECT_NE(id, nullptr);
    // EXPECT_NE records the failure but does not stop, so the null test is still needed; the
    // descriptor then stays value-initialised.
    if (id != nullptr) krynt::provider::DescribeSignature(*id, &it->second);
  }
  return it->second.algorithm;
}

int32_t Verify(const DecodedKey &key, uint32_t type, const Bytes &data, const Bytes &sig) {
  return VXS_VerifyWithPublicKey(&key.data, &Algorithm(type), data.data(), static_cast<uint32_t>(data.size()),
                                 sig.data(), static_cast<uint32_t>(sig.size()));
}

struct KindCase {
  const char *kind;
  uint32_t type;        // the signature type OpenSSL's signature has
  uint32_t other_type;  // a type of another key kind
};

// The signature type names the scheme and hash, not the curve. All three EC rows share the SHA-256
// type because Sign uses SHA-256 whatever the curve.
const KindCase kKinds[] = {
    {"RSA", KRYN_SIG_ALG_SHA256_RSA, KRYN_SIG_ALG_ECDSA_SHA256},
    {"P-256", KRYN_SIG_ALG_ECDSA_SHA256, KRYN_SIG_ALG_SHA256_RSA},
    {"P-384", KRYN_SIG_ALG_ECDSA_SHA256, KRYN_SIG_ALG_ED25519},
    {"P-521", KRYN_SIG_ALG_ECDSA_SHA256, KRYN_SIG_ALG_SHA256_RSA},
    {"ED25519", KRYN_SIG_ALG_ED25519, KRYN_SIG_ALG_ED448},
    {"ED448", KRYN_SIG_ALG_ED448, KRYN_SIG_ALG_ECDSA_SHA256},
};

class DecodedKeyVerify : public ProviderTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DecodedKeyVerify, OpensslSignatureVerifiesAndAlteredOnesDoNot) {
  const KindCase &c = GetParam();
  Pkey key = Generate(c.kind);
  ASSERT_TRUE(key);
  const std::string kind = c.kind;
  const Bytes data = ProviderFixture("data.bin");
  const bool whole = kind.rfind("ED", 0) == 0;
  const Bytes sig = Sign(key.get(), data, whole);
  ASSERT_FALSE(sig.empty());
  const DecodedKey decoded = Decode(key.get(), kind);
  // Twice: the second check finds the key the first one built.
  EXPECT_EQ(Verify(decoded, c.type, data, sig), 0);
  EXPECT_EQ(Verify(decoded, c.type, data, sig), 0);

  Bytes altered_data = data;
  altered_data[3] ^= 0x01;
  EXPECT_EQ(Verify(decoded, c.type, altered_data, sig), VXSX_E_SIGNATURE_INVALID);
  Bytes altered_sig = sig;
  altered_sig[altered_sig.size() / 2] ^= 0x40;
  EXPECT_EQ(Verify(decoded, c.type, data, altered_sig), VXSX_E_SIGNATURE_INVALID);
  // A signature type of another key kind: the wrong key, as VXS_VerifyInit says it.
  EXPECT_EQ(Verify(decoded, c.other_type, data, sig), VXSX_E_WRONG_KEY);

  // Another key of the same kind does not verify the signature.
  Pkey other = Generate(c.kind);
  // The temporary record from Decode lives until the end of the full expression, so its pointers
  // hold for the call.
  EXPECT_EQ(Verify(Decode(other.get(), kind), c.type, data, sig), VXSX_E_SIGNATURE_INVALID);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodedKeyVerify, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase> &i) {
                           std::string n = i.param.kind;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "P-256" becomes "P_256".
                           for (char &ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

using DecodedKeyCache = ProviderTest;

// The cache is keyed by every byte of the key: a key that shares the
// modulus but not the exponent, or the bytes but not the kind or curve, is
// never the key found.
TEST_F(DecodedKeyCache, KeysSharingPartsAreNotConfused) {
  Pkey rsa = Generate("RSA");
  const Bytes data = ProviderFixture("data.bin");
  const Bytes sig = Sign(rsa.get(), data, false);
  const DecodedKey right = Decode(rsa.get(), "RSA");
  // Must succeed first: it gives the cache the chance to hold the right key before the lookalikes
  // below are tried.
  ASSERT_EQ(Verify(right, KRYN_SIG_ALG_SHA256_RSA, data, sig), 0);
  const DecodedKey other_exponent(VEXA_KEY_TYPE_RSA, 0, {right.parts[0], Bytes{0x03}});
  EXPECT_EQ(Verify(other_exponent, KRYN_SIG_ALG_SHA256_RSA, data, sig), VXSX_E_SIGNATURE_INVALID);
  // A leading zero octet is the same number.
  Bytes padded = right.parts[0];
  // A 256-byte modulus becomes 257 bytes with the same value. Only the verdict is checked, not
  // whether both spellings share a cache entry.
  padded.insert(padded.begin(), 0x00);
  EXPECT_EQ(Verify(DecodedKey(VEXA_KEY_TYPE_RSA, 0, {padded, right.parts[1]}), KRYN_SIG_ALG_SHA256_RSA, data, sig),
            0);

  Pkey p256 = Generate("P-256");
  const Bytes ec_sig = Sign(p256.get(), data, false);
  const DecodedKey point = Decode(p256.get(), "P-256");
  ASSERT_EQ(Verify(point, KRYN_SIG_ALG_ECDSA_SHA256, data, ec_sig), 0);
  // The same point named on P-384 is not a point of that curve.
  EXPECT_EQ(Verify(DecodedKey(VEXA_KEY_TYPE_EC, VEXA_CURVE_P384, {point.parts[0]}), KRYN_SIG_ALG_ECDSA_SHA256, data,
                   ec_sig),
            VXSX_E_BAD_PUBLIC_KEY);
}

TEST_F(DecodedKeyCache, HoldsNoMoreThanItsBoundAndStillVerifiesAfterEviction) {
  constexpr uint32_t kBound = 16;
  ASSERT_EQ(VXSX_SetPublicKeyCacheLimit(kBound), 0);
  const Bytes data = ProviderFixture("data.bin");
  std::vector<DecodedKey> keys;
  std::vector<Bytes> sigs;
  // Forty keys against a bound of 16 leave at least 24 out of the cache, so the second round has
  // to rebuild keys as well as find them. The OpenSSL key is freed after each pass; the record
  // keeps its own bytes.
  for (int i = 0; i < 40; ++i) {
    Pkey k = Generate("ED25519");
    sigs.push_back(Sign(k.get(), data, true));
    keys.push_back(Decode(k.get(), "ED25519"));
  }
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(Verify(keys[i], KRYN_SIG_ALG_ED25519, data, sigs[i]), 0) << i;
      // Never another key's signature, whichever keys the cache holds.
      EXPECT_EQ(Verify(keys[i], KRYN_SIG_ALG_ED25519, data, sigs[(i + 1) % keys.size()]), VXSX_E_SIGNATURE_INVALID);
    }
    EXPECT_LE(VXSX_PublicKeyCacheCount(), kBound);
    EXPECT_GT(VXSX_PublicKeyCacheCount(), 0u);
  }
  // With a bound of zero, verification must still work, as the cache is only a shortcut.
  ASSERT_EQ(VXSX_SetPublicKeyCacheLimit(0), 0);
  Pkey k = Generate("ED25519");
  EXPECT_EQ(Verify(Decode(k.get(), "ED25519"), KRYN_SIG_ALG_ED25519, data, Sign(k.get(), data, true)), 0);
  ASSERT_EQ(VXSX_SetPublicKeyCacheLimit(VXSX_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES), 0);

  // Closing the provider frees the keys; a closed provider verifies nothing.
  VXS_ShutdownAll();
  EXPECT_EQ(Verify(keys[0], KRYN_SIG_ALG_ED25519, data, sigs[0]), VXS_E_CLOSED);
  EXPECT_EQ(VXSX_PublicKeyCacheCount(), 0u);
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  EXPECT_EQ(VXSX_PublicKeyCacheCount(), 0u);
  // The record is plain caller memory and refers to nothing inside the provider, so it still works
  // after a close and reopen.
  EXPECT_EQ(Verify(keys[0], KRYN_SIG_ALG_ED25519, data, sigs[0]), 0);
}

// A DSA key handed over as its value and domain parameters.
TEST_F(DecodedKeyCache, DsaKeyOfItsParts) {
  EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
  ASSERT_NE(pctx, nullptr);
  EVP_PKEY *params = nullptr;
  ASSERT_EQ(EVP_PKEY_paramgen_init(pctx), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 2048), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx, 256), 1);
  ASSERT_EQ(EVP_PKEY_paramgen(pctx, &params), 1);
  EVP_PKEY_CTX_free(pctx);
  // Key generation takes its domain parameters from `params`, so the paramgen step has to come
  // first.
  EVP_PKEY_CTX *kctx = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
  EVP_PKEY *raw = nullptr;
  ASSERT_EQ(EVP_PKEY_keygen_init(kctx), 1);
  ASSERT_EQ(EVP_PKEY_keygen(kctx, &raw), 1);
  EVP_PKEY_CTX_free(kctx);
  EVP_PKEY_free(params);
  Pkey key(raw);
  const Bytes data = ProviderFixture("data.bin");
  const Bytes sig = Sign(key.get(), data, false);
  ASSERT_FALSE(sig.empty());
  // DSA parts go in as the public value, then p, q and g, which makes index 3 below the generator.
  const DecodedKey decoded(VEXA_KEY_TYPE_DSA, 0,
                           {BigNumParam(key.get(), OSSL_PKEY_PARAM_PUB_KEY), BigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_P),
                            BigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_Q), BigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_G)});
  EXPECT_EQ(Verify(decoded, KRYN_SIG_ALG_DSA_SHA256, data, sig), 0);
  Bytes altered = data;
  altered[1] ^= 0x02;
  EXPECT_EQ(Verify(decoded, KRYN_SIG_ALG_DSA_SHA256, altered, sig), VXSX_E_SIGNATURE_INVALID);
  // Another generator is another key.
  DecodedKey other_g = decoded;
  other_g.parts[3].back() ^= 0x01;
  DecodedKey repointed(VEXA_KEY_TYPE_DSA, 0, other_g.parts);
  // Any refusal will do here: the altered generator may be rejected as a key or merely fail the
  // signature.
  EXPECT_NE(Verify(repointed, KRYN_SIG_ALG_DSA_SHA256, data, sig), 0);
  EXPECT_EQ(Verify(decoded, KRYN_SIG_ALG_SHA256_RSA, data, sig), VXSX_E_WRONG_KEY);
}

// The library and the provider each define these defaults; a change to just one stops the build.
static_assert(KRYN_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES == VXSX_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES);
static_assert(KRYN_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES == VXSX_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES);

// The library's call sets both of the provider's bounds.
TEST_F(DecodedKeyCache, TheLibrarySetsBothBounds) {
  // The first number bounds the public keys, the second the unwrapped ones. Both loops go past
  // their bound, 40 against 16 and 12 against 4, and the checks for more than zero show that the
  // unwrapped cache is really in use.
  ASSERT_EQ(KRYNT_SetProviderKeyCacheLimits(16, 4), 0);
  const Bytes data = ProviderFixture("data.bin");
  for (int i = 0; i < 40; ++i) {
    Pkey k = Generate("ED25519");
    EXPECT_EQ(Verify(Decode(k.get(), "ED25519"), KRYN_SIG_ALG_ED25519, data, Sign(k.get(), data, true)), 0);
  }
  EXPECT_LE(VXSX_PublicKeyCacheCount(), 16u);
  const VEXA_HANDLE key = FixtureKey();
  for (int i = 0; i < 12; ++i) {
    int32_t rc = 0;
    const Bytes blob = Wrap(key, &rc);
    ASSERT_EQ(rc, 0);
    VEXA_HANDLE unwrapped = VEXA_NO_HANDLE;
    ASSERT_EQ(VXS_UnwrapKey(ctx_, StorageKey(), blob.data(), static_cast<uint32_t>(blob.size()), &unwrapped), 0);
  }
  EXPECT_LE(VXSX_UnwrappedKeyCacheCount(), 4u);
  EXPECT_GT(VXSX_UnwrappedKeyCacheCount(), 0u);
  ASSERT_EQ(KRYNT_SetProviderKeyCacheLimits(KRYN_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES,
                                            KRYN_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES),
            0);
}

// Records that make no key, each refused with the code that says why.
TEST_F(DecodedKeyCache, RecordsThatMakeNoKey) {
  const Bytes data = ProviderFixture("data.bin");
  // Filler, not a real signature. The expected codes all concern the key or the record, so they
  // must be reported ahead of any signature verdict.
  const Bytes sig(64, 0x11);
  Pkey p256 = Generate("P-256");
  Bytes off_curve = Decode(p256.get(), "P-256").parts[0];
  // For one x only y and p - y lie on the curve, so changing the lowest bit of y moves the point
  // off it.
  off_curve.back() ^= 0x01;
  struct Case {
    const char *name;
    DecodedKey key;
    uint32_t type;
    int32_t expected;
  };
  // Neighbouring rows separate similar errors: curve 9 is unsupported, while curve 0 on an EC key
  // counts as a missing argument. The braces build temporaries that are copied into the vector,
  // and the copy constructor repoints each record.
  std::vector<Case> cases = {
      {"point off its curve", DecodedKey(VEXA_KEY_TYPE_EC, VEXA_CURVE_P256, {off_curve}), KRYN_SIG_ALG_ECDSA_SHA256,
       VXSX_E_BAD_PUBLIC_KEY},
      {"unknown curve", DecodedKey(VEXA_KEY_TYPE_EC, 9, {off_curve}), KRYN_SIG_ALG_ECDSA_SHA256,
       VXSX_E_UNSUPPORTED_CURVE},
      {"short Ed25519 key", DecodedKey(VEXA_KEY_TYPE_ED25519, 0, {Bytes(31, 0x42)}), KRYN_SIG_ALG_ED25519,
       VXSX_E_BAD_PUBLIC_KEY},
      {"zero modulus", DecodedKey(VEXA_KEY_TYPE_RSA, 0, {Bytes(256, 0), Bytes{1, 0, 1}}), KRYN_SIG_ALG_SHA256_RSA,
       VXSX_E_BAD_PUBLIC_KEY},
      {"RSA key of one part", DecodedKey(VEXA_KEY_TYPE_RSA, 0, {Bytes(256, 0xC1)}), KRYN_SIG_ALG_SHA256_RSA,
       VXSX_E_BAD_ARGUMENT},
      {"EC key without a curve", DecodedKey(VEXA_KEY_TYPE_EC, 0, {off_curve}), KRYN_SIG_ALG_ECDSA_SHA256,
       VXSX_E_BAD_ARGUMENT},
      {"unknown kind", DecodedKey(77, 0, {Bytes(32, 1)}), KRYN_SIG_ALG_ED25519, VXSX_E_UNSUPPORTED_KEY},
  };
  for (const Case &c : cases) EXPECT_EQ(Verify(c.key, c.type, data, sig), c.expected) << c.name;

  // This good key reaches Verify only with a wrong record size, so it must not be cached either.
  // The final count of zero also relies on the cache being empty when the test starts.
  DecodedKey old_record = Decode(p256.get(), "P-256");
  old_record.data.size = sizeof(VEXA_PUBLIC_KEY_DATA) - 1;
  EXPECT_EQ(Verify(old_record, KRYN_SIG_ALG_ECDSA_SHA256, data, sig), VXSX_E_BAD_ARGUMENT);
  EXPECT_EQ(VXS_VerifyWithPublicKey(nullptr, &Algorithm(KRYN_SIG_ALG_ED25519), data.data(),
                                    static_cast<uint32_t>(data.size()), sig.data(), static_cast<uint32_t>(sig.size())),
            VXSX_E_BAD_ARGUMENT);
  // None of them was kept.
  EXPECT_EQ(VXSX_PublicKeyCacheCount(), 0u);
}

}  // namespace
}  // namespace krynt::test
