// rynt_WrapVexaKey, rynt_UnwrapVexaKey, getKeyPair and the choice of wrap
// algorithm, with their trace lines, on the real provider.
#include "core/keys/wrap_algorithm.h"
#include "keys/keys_fixture.h"
#include "provider/vexa_oids.h"

namespace krynt::test {
namespace {

// Adds nothing to the base fixture; it gives these tests their own suite name, while ctx_, now_
// and the key helpers come from KeysTest.
class WrapKeys : public KeysTest {};

TEST_F(WrapKeys, WrapSizesThenWrapsAndUnwrapsToTheSameKey) {
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  const VEXA_HANDLE key = InjectKey(p8);
  uint32_t len = 0;
  // A null output buffer makes this a sizing call: nothing is written except the needed length.
  ASSERT_EQ(rynt_WrapVexaKey(ctx_, key, &len, nullptr), 0);
  ASSERT_GT(len, 0u);
  Bytes wrapped(len);
  // The length argument works both ways, capacity in and bytes written out, so a copy is passed
  // and len stays available for the comparisons below.
  uint32_t got = len;
  ASSERT_EQ(rynt_WrapVexaKey(ctx_, key, &got, wrapped.data()), 0);
  EXPECT_EQ(got, len);
  // The wrap itself traces nothing (getWrappingKey is not used by it).
  EXPECT_TRUE(TraceLines::Take().empty());
  // A capacity one short is refused, with the needed length reported.
  uint32_t short_len = len - 1;
  // The buffer still holds the good wrapped key and is unwrapped next, so the refused call must
  // not spoil its contents.
  EXPECT_EQ(rynt_WrapVexaKey(ctx_, key, &short_len, wrapped.data()), VXSX_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(short_len, len);

  VEXA_HANDLE back = VEXA_NO_HANDLE;
  ASSERT_EQ(rynt_UnwrapVexaKey(ctx_, got, wrapped.data(), &back), 0);
  // Traces are compared as whole strings, so the trailing spaces count. Take also empties the
  // record, which is why each check sees just the lines since the previous Take.
  EXPECT_EQ(TraceLines::Take(),
            (std::vector<std::string>{"rynt_UnwrapVexaKey: passed VXS_FindObjectInit  ",
                                      "rynt_UnwrapVexaKey: passed VXS_FindObjects  ",
                                      "rynt_UnwrapVexaKey: returning success "}));
  // With null data the first extract reports only the length; the second copies the value into a
  // buffer of that size.
  VEXA_ATTRIBUTE a{VEXA_ATTR_VALUE, nullptr, 0, 0};
  ASSERT_EQ(VXS_ExtractKey(ctx_, back, &a, 1), 0);
  Bytes clear(a.length);
  a.data = clear.data();
  ASSERT_EQ(VXS_ExtractKey(ctx_, back, &a, 1), 0);
  // Comparing the extracted bytes with the injected ones proves the round trip by content; a valid
  // handle alone would not.
  EXPECT_EQ(clear, p8);
}

TEST_F(WrapKeys, UnwrapOfAlteredOrCutBytesFailsAndTraces) {
  const Bytes wrapped = Wrap(FixtureKey());
  ASSERT_FALSE(wrapped.empty());
  struct Case {
    const char *name;
    Bytes bytes;
  };
  Bytes flipped = wrapped;
  // One bit changes in the middle and the length stays the same, so this case differs from the cut
  // one, which loses its last byte. Both must give the same error code.
  flipped[flipped.size() / 2] ^= 1;
  const Case cases[] = {{"cut", Bytes(wrapped.begin(), wrapped.end() - 1)}, {"flipped", flipped}};
  for (const Case &c : cases) {
    // Drops lines left by the wrap or the previous case, so that the count of three below belongs
    // to this unwrap alone.
    TraceLines::Take();
    VEXA_HANDLE h = VEXA_NO_HANDLE;
    const int32_t rc = rynt_UnwrapVexaKey(ctx_, static_cast<uint32_t>(c.bytes.size()), c.bytes.data(), &h);
    EXPECT_EQ(rc, VXSX_E_WRAPPED_KEY_INVALID) << c.name;
    const auto lines = TraceLines::Take();
    // Two lines come from the successful key search and the third from the failed unwrap. The
    // assertion also guards the lines[2] access.
    ASSERT_EQ(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[2], "rynt_UnwrapVexaKey:VXS_UnwrapKey Failed!!  " + std::to_string(rc) + " ");
  }
}

TEST_F(WrapKeys, SearchFailureIsTracedAndReturned) {
  VEXA_HANDLE h = VEXA_NO_HANDLE;
  const unsigned char byte = 0;
  // The search for the storage key comes before the unwrap, so a bad context fails there and the
  // single dummy byte is never judged as a wrapped key.
  EXPECT_EQ(rynt_UnwrapVexaKey(VEXA_NO_HANDLE, 1, &byte, &h), VXSX_E_BAD_CONTEXT);
  EXPECT_EQ(TraceLines::Take(), (std::vector<std::string>{"rynt_UnwrapVexaKey:VXS_FindObjectInit Failed!!  -1411  "}));
}

TEST_F(WrapKeys, NoStorageKey) {
  // Must be wrapped before the provider is replaced below: the bytes are then good, and the
  // missing storage key is the sole reason for the unwrap to fail.
  const Bytes wrapped = Wrap(FixtureKey());
  TempDir empty;
  const ProviderOverKeyDir provider(empty.path());
  ASSERT_EQ(provider.opened(), 0);
  // Replaces the fixture's context with one from the provider over the empty directory; the key is
  // then obtained anew.
  ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  const VEXA_HANDLE key = FixtureKey();
  TraceLines::Take();

  VEXA_HANDLE h = VEXA_NO_HANDLE;
  EXPECT_EQ(rynt_UnwrapVexaKey(ctx_, static_cast<uint32_t>(wrapped.size()), wrapped.data(), &h),
            KRYN_E_KEY_NOT_FOUND);
  uint32_t len = 0;
  // Even the sizing call needs the storage key, so it fails too instead of reporting a length.
  EXPECT_EQ(rynt_WrapVexaKey(ctx_, key, &len, nullptr), KRYN_E_KEY_NOT_FOUND);

  TraceLines::Take();
  // Non-null starting values, never dereferenced, show that getKeyPair itself clears both pointers
  // on failure. Starting from null, the checks below would pass even if it left them untouched.
  unsigned char *pub = reinterpret_cast<unsigned char *>(1), *wrap = reinterpret_cast<unsigned char *>(1);
  uint32_t pub_len = 1, wrap_len = 1;
  EXPECT_EQ(getKeyPair(ctx_, key, key, &pub, &pub_len, &wrap, &wrap_len), KRYN_E_WRAPPING_KEY_NOT_FOUND);
  EXPECT_EQ(pub, nullptr);
  EXPECT_EQ(wrap, nullptr);
  // The trace ends with getWrappingKey: on this path getKeyPair returns without its closing ccode
  // line, unlike when reading the public key fails.
  EXPECT_EQ(TraceLines::Take(), (std::vector<std::string>{"Entering getKeyPair... ", "Entering getWrappingKey... ",
                                                          "getWrappingKey: ccode = -1447 "}));

  // Creation still refuses cleanly, with no wrapped key left behind.
  CERTIFICATE c;
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Uni(".CN=x").data(), KRYN_SIG_ALG_SHA256_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            KRYN_E_WRAPPING_KEY_NOT_FOUND);
  EXPECT_EQ(c.WrappedPrivateKey(), nullptr);
  EXPECT_EQ(c.Certificate(), nullptr);
}

TEST_F(WrapKeys, GetKeyPairGivesBothBuffersAndTraces) {
  // The fixture certificate's public key stands for the pair's public half.
  const VEXA_HANDLE pub = LoadPublicKey(ProviderFixture("rsa2048.cert.der"));
  const VEXA_HANDLE priv = FixtureKey();
  TraceLines::Take();
  unsigned char *spki = nullptr, *wrapped = nullptr;
  uint32_t spki_len = 0, wrapped_len = 0;
  ASSERT_EQ(getKeyPair(ctx_, pub, priv, &spki, &spki_len, &wrapped, &wrapped_len), 0);
  EXPECT_EQ(Span(spki, spki_len), ReadBytesAttr(ctx_, pub, VEXA_ATTR_VALUE));
  VEXA_HANDLE back = VEXA_NO_HANDLE;
  // The wrapped half is checked by unwrapping it, since two wraps of one key give different bytes.
  EXPECT_EQ(rynt_UnwrapVexaKey(ctx_, wrapped_len, wrapped, &back), 0);
  // The caller owns both buffers after success and releases them with free.
  std::free(spki);
  std::free(wrapped);
  const auto lines = TraceLines::Take();
  // The unwrap above adds its own lines after these six, so only the first six are compared.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ((std::vector<std::string>(lines.begin(), lines.begin() + 6)),
            (std::vector<std::string>{"Entering getKeyPair... ", "Entering getWrappingKey... ",
                                      "getWrappingKey: ccode = 0 ",
                                      "getKeyPair: wrappedPrivKeyLen = " + std::to_string(wrapped_len) + " ",
                                      "getKeyPair: rawPubKeyLen = " + std::to_string(spki_len) + " ",
                                      "getKeyPair: ccode = 0 "}));
}

TEST_F(WrapKeys, GetKeyPairRefusesANullWrappedKeyPointer) {
  unsigned char *spki = nullptr;
  uint32_t spki_len = 0, wrapped_len = 0;
  // Handles 1 and 2 are arbitrary: the null pointer is refused before getWrappingKey is entered,
  // as the lone trace line shows.
  EXPECT_EQ(getKeyPair(ctx_, 1, 2, &spki, &spki_len, nullptr, &wrapped_len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(TraceLines::Take(), (std::vector<std::string>{"Entering getKeyPair... "}));
}

TEST_F(WrapKeys, GetKeyPairFailureLeavesNothingAllocated) {
  // A certificate object has no public key value: the wrap succeeds first,
  // then the public key read fails and the wrapped key is released.
  VEXA_HANDLE cert = VEXA_NO_HANDLE;
  const Bytes der = ProviderFixture("rsa2048.cert.der");
  ASSERT_EQ(VXS_LoadUnverifiedCertificate(ctx_, der.data(), static_cast<uint32_t>(der.size()), 0, 0, &cert, nullptr),
            0);
  unsigned char *spki = nullptr, *wrapped = nullptr;
  uint32_t spki_len = 0, wrapped_len = 0;
  const int32_t rc = getKeyPair(ctx_, cert, FixtureKey(), &spki, &spki_len, &wrapped, &wrapped_len);
  // The exact code is left open, but the same value must appear in both trace lines checked below.
  EXPECT_LT(rc, 0);
  EXPECT_EQ(spki, nullptr);
  EXPECT_EQ(wrapped, nullptr);
  EXPECT_EQ(wrapped_len, 0u);
  const auto lines = TraceLines::Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "getKeyPair: Unable to get the public key (" + std::to_string(rc) + ") "),
            lines.end());
  EXPECT_EQ(lines.back(), "getKeyPair: ccode = " + std::to_string(rc) + " ");
}

TEST(WrapAlgorithm, ChosenFromTheStorageKeyAlgorithm) {
  struct Case {
    const char *name;
    Bytes algorithm;
    int32_t rc;
    const unsigned char *wrap_oid;
    uint32_t mode;
  };
  // The bounds rely on the identifiers being arrays, where sizeof gives the byte count. The cut
  // and lengthened rows built from this one require a match over the full length, not a prefix.
  const Bytes des3(VEXA_OID_DES_EDE3_CBC_IV8, VEXA_OID_DES_EDE3_CBC_IV8 + sizeof VEXA_OID_DES_EDE3_CBC_IV8);
  const Bytes des(VEXA_OID_DES_CBC_IV8, VEXA_OID_DES_CBC_IV8 + sizeof VEXA_OID_DES_CBC_IV8);
  const Case cases[] = {
      {"triple DES", des3, 0, VEXA_OID_DES_EDE3_CBC_PAD_IV8, VEXA_WRAP_MODE_DES3},
      {"DES", des, 0, VEXA_OID_DES_CBC_PAD_IV8, VEXA_WRAP_MODE_DES},
      {"AES-128-CBC", Hex("06 09 60 86 48 01 65 03 04 01 02"), KRYN_E_WRAP_ALGORITHM, nullptr, 0},
      {"triple DES cut short", Bytes(des3.begin(), des3.end() - 1), KRYN_E_WRAP_ALGORITHM, nullptr, 0},
      {"triple DES with a byte more", Cat({des3, Hex("00")}), KRYN_E_WRAP_ALGORITHM, nullptr, 0},
      {"empty", Bytes(), KRYN_E_WRAPPING_KEY_NOT_FOUND, nullptr, 0},
  };
  for (const Case &c : cases) {
    krynt::keys::WrapChoice choice;
    EXPECT_EQ(krynt::keys::ChooseWrapAlgorithm(c.algorithm.data(), c.algorithm.size(), &choice), c.rc) << c.name;
    if (c.rc == 0) {
      // This compares addresses, not bytes: the choice must point at the shared identifier array
      // itself, so a copy would fail.
      EXPECT_EQ(choice.wrap_oid, c.wrap_oid) << c.name;
      EXPECT_EQ(choice.mode, c.mode) << c.name;
    }
  }
}

TEST(WrapAlgorithm, DescriptorCarriesTheFixedVector) {
  const krynt::keys::WrapDescriptor a(VEXA_OID_DES_EDE3_CBC_PAD_IV8, VEXA_WRAP_MODE_DES3);
  const krynt::keys::WrapDescriptor b(VEXA_OID_DES_EDE3_CBC_PAD_IV8, VEXA_WRAP_MODE_DES3);
  ASSERT_EQ(a.algorithm()->parameters->count, 1u);
  const VEXA_PARAMETER &iv = a.algorithm()->parameters->entries[0];
  EXPECT_EQ(iv.type, VEXA_PARAM_IV);
  EXPECT_EQ(iv.length, 8u);
  // Two separately built descriptors must hold the same 8 bytes, because CBC decryption needs the
  // vector that was used to encrypt.
  EXPECT_EQ(std::memcmp(iv.value, b.algorithm()->parameters->entries[0].value, 8), 0);
  EXPECT_EQ(a.algorithm()->parametersLength, VEXA_PARAMETER_DATA_SIZE(1));
}

TEST_F(WrapKeys, TwoWrapsOfOneKeyDifferDespiteTheFixedVector) {
  const VEXA_HANDLE key = FixtureKey();
  Bytes first(4096), second(4096);
  uint32_t a = 4096, b = 4096;
  ASSERT_EQ(rynt_WrapVexaKey(ctx_, key, &a, first.data()), 0);
  ASSERT_EQ(rynt_WrapVexaKey(ctx_, key, &b, second.data()), 0);
  // Trims each buffer from its 4096-byte capacity to the length reported, so only wrapped bytes
  // are compared.
  first.resize(a);
  second.resize(b);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace krynt::test
