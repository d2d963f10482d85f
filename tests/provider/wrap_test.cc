// The storage key and wrapped keys: the key file, blobs that refuse every
// alteration, and a key wrapped in one process and unwrapped in another.
#include <sys/stat.h>

#include <functional>

#include "krynt_errors.h"
#include "provider/provider_fixture.h"
#include "provider/signing.h"
#include "provider/vexa_oids.h"
#include "provider/wrapping_key.h"

namespace krynt::test {
namespace {

using ProviderWrap = ProviderTest;

// A private key goes through Wrap into a blob and through Unwrap back into a key object, while
// each test changes one thing on the way: the blob, the descriptor, the key file, its directory or
// the process. To change directories a test sets KRYNT_VXS_KEYDIR, shuts the provider down, opens
// it again and makes a new context; blobs are plain bytes and outlive that, handles do not. ModeOf
// returns 0 when stat fails, which the tests read as "no such file".
mode_t ModeOf(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The handle starts as a made-up number, so a caller that finds VEXA_NO_HANDLE after a failure
// knows that the provider cleared it.
VEXA_HANDLE Unwrap(VEXA_HANDLE ctx, VEXA_HANDLE wrapper, const Bytes &blob, int32_t *out_rc) {
  VEXA_HANDLE key = 0x12345678;
  *out_rc = VXS_UnwrapKey(ctx, wrapper, blob.data(), static_cast<uint32_t>(blob.size()), &key);
  return key;
}

TEST_F(ProviderWrap, UnwrappedKeySignsLikeTheOriginal) {
  // This is InjectKey's default 0x15500D4 without the bit 0x1000000, so the usage read back after
  // unwrapping has to be this key's own.
  const VEXA_HANDLE key = InjectKey(ProviderFixture("rsa2048.p8.der"), 0x5500D4);
  int32_t rc = 0;
  const Bytes blob = Wrap(key, &rc);
  ASSERT_EQ(rc, 0);
  // A fresh initialisation vector every time.
  const Bytes again = Wrap(key, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(blob.size(), again.size());
  // Wrap passes the same kIv both times, so blobs that differ show that the caller's vector does
  // not settle the outcome.
  EXPECT_NE(blob, again);

  for (const Bytes *b : {&blob, &again}) {
    const VEXA_HANDLE k = Unwrap(ctx_, StorageKey(), *b, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ReadNumberAttr(ctx_, k, VEXA_ATTR_USAGE), 0x5500D4u);
    EXPECT_EQ(ReadNumberAttr(ctx_, k, VEXA_ATTR_CLASS), VEXA_CLASS_PRIVATE_KEY);
    const Bytes data = ProviderFixture("data.bin");
    unsigned char sig[256];
    uint32_t len = sizeof sig;
    ASSERT_EQ(signObject(ctx_, KRYN_SIG_ALG_SHA256_RSA, k, data.data(), static_cast<uint32_t>(data.size()), sig,
                         &len),
              0);
    // The handle is new but the key is the old one: the signature is deterministic and must equal
    // the fixture octet for octet.
    EXPECT_EQ(ToHex(sig, len), ToHex(ProviderFixture("data.sig.sha256")));
  }
}

TEST_F(ProviderWrap, EveryAlteredOrCutBlobIsRefused) {
  const VEXA_HANDLE key = FixtureKey();
  int32_t rc = 0;
  const Bytes blob = Wrap(key, &rc);
  ASSERT_EQ(rc, 0);
  const VEXA_HANDLE wrapper = StorageKey();
  // One bit is flipped in each octet in turn, so header, key name and encrypted part are all
  // covered.
  for (std::size_t i = 0; i < blob.size(); ++i) {
    Bytes bad = blob;
    bad[i] ^= 0x01;
    const VEXA_HANDLE k = Unwrap(ctx_, wrapper, bad, &rc);
    // Octets 12..19 name the storage key: changed, the blob is another key's.
    const int32_t expected = (i >= 12 && i < 20) ? VXSX_E_WRAPPED_KEY_FOREIGN : VXSX_E_WRAPPED_KEY_INVALID;
    // ASSERT stops at the first wrong octet; the blob has over a thousand, and each could
    // otherwise print a failure.
    ASSERT_EQ(rc, expected) << "octet " << i;
    ASSERT_EQ(k, VEXA_NO_HANDLE);
  }
  // The loop starts at 1 because length 0 is an argument error, checked last. Cuts from 20 octets
  // on still carry the whole key name and are invalid, not foreign.
  for (std::size_t n = 1; n < blob.size(); ++n) {
    const Bytes cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(n));
    Unwrap(ctx_, wrapper, cut, &rc);
    ASSERT_EQ(rc, VXSX_E_WRAPPED_KEY_INVALID) << "length " << n;
  }
  // Octets after the end are not ignored, although everything before them is intact.
  Bytes longer = blob;
  longer.push_back(0);
  Unwrap(ctx_, wrapper, longer, &rc);
  EXPECT_EQ(rc, VXSX_E_WRAPPED_KEY_INVALID);
  VEXA_HANDLE k = VEXA_NO_HANDLE;
  EXPECT_EQ(VXS_UnwrapKey(ctx_, wrapper, blob.data(), 0, &k), VXSX_E_BAD_ARGUMENT);
}

TEST_F(ProviderWrap, BlobOfAnotherStorageKeyIsForeign) {
  int32_t rc = 0;
  // The blob must be made before the switch, while the first directory's key is in use.
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  TempDir other;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", other.path().c_str());
  VXS_ShutdownAll();
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
  VEXA_HANDLE wrapper = VEXA_NO_HANDLE;
  // Creation is still allowed, so this call makes a new storage key in the empty directory.
  ASSERT_EQ(getWrappingKey(ctx, &wrapper), 0);
  EXPECT_EQ(Unwrap(ctx, wrapper, blob, &rc), VEXA_NO_HANDLE);
  // The blob itself is whole. Only its key name differs from the new key's, which is why it is
  // foreign and not invalid.
  EXPECT_EQ(rc, VXSX_E_WRAPPED_KEY_FOREIGN);
}

TEST_F(ProviderWrap, WrapNeedsTheStorageKeyAndItsDescriptor) {
  const VEXA_HANDLE key = FixtureKey();
  const VEXA_HANDLE wrapper = StorageKey();
  static const unsigned char kIv[8] = {};
  uint32_t len = 0;
  // Each call only asks for the size, yet the provider checks descriptor, mode and both keys
  // before it answers. len is reset so that no earlier result is passed in.
  auto wrap = [&](const VEXA_ALGORITHM *alg, uint32_t mode, VEXA_HANDLE w, VEXA_HANDLE k) {
    len = 0;
    return VXS_WrapKey(ctx_, alg, mode, 0, w, k, nullptr, &len);
  };
  VEXA_PARAMETER_DATA params{};
  params.count = 1;
  params.entries[0] = {VEXA_PARAM_IV, 8, kIv};
  const VEXA_ALGORITHM des3{VEXA_OID_DES_EDE3_CBC_PAD_IV8, &params, VEXA_PARAMETER_DATA_SIZE(1)};
  EXPECT_EQ(wrap(&des3, VEXA_WRAP_MODE_DES3, wrapper, key), 0);
  // The DER of a 2048-bit RSA private key alone takes more than 1000 octets.
  EXPECT_GT(len, 1000u);
  // With no descriptor the mechanism follows from the storage key.
  EXPECT_EQ(wrap(nullptr, VEXA_WRAP_MODE_DES3, wrapper, key), 0);
  // A DES mechanism or mode does not fit a triple-DES storage key.
  const VEXA_ALGORITHM des{VEXA_OID_DES_CBC_PAD_IV8, &params, VEXA_PARAMETER_DATA_SIZE(1)};
  // Mechanism and mode are wrong one at a time, so neither check can hide behind the other.
  EXPECT_EQ(wrap(&des, VEXA_WRAP_MODE_DES3, wrapper, key), VXSX_E_WRONG_KEY);
  EXPECT_EQ(wrap(&des3, VEXA_WRAP_MODE_DES, wrapper, key), VXSX_E_WRONG_KEY);
  const VEXA_ALGORITHM rsa{VEXA_OID_RSA, nullptr, 0};
  EXPECT_EQ(wrap(&rsa, VEXA_WRAP_MODE_DES3, wrapper, key), VXSX_E_UNKNOWN_ALGORITHM);
  // Parameter blocks are read within their stated length only.
  const VEXA_ALGORITHM short_block{VEXA_OID_DES_EDE3_CBC_PAD_IV8, &params, VEXA_PARAMETER_DATA_SIZE(0)};
  // params.count says 1 while the stated length covers 0 entries, so the entry lies outside the
  // block.
  EXPECT_EQ(wrap(&short_block, VEXA_WRAP_MODE_DES3, wrapper, key), VXSX_E_BAD_ARGUMENT);
  // des3 points at params, so this changes the descriptor already built. It has to go back to 8,
  // or the later cases would fail for the wrong reason.
  params.entries[0].length = 16;
  EXPECT_EQ(wrap(&des3, VEXA_WRAP_MODE_DES3, wrapper, key), VXSX_E_BAD_ARGUMENT);
  params.entries[0].length = 8;
  // Only the storage key wraps, and only private keys are wrapped.
  EXPECT_EQ(wrap(&des3, VEXA_WRAP_MODE_DES3, key, key), VXSX_E_WRONG_KEY);
  const VEXA_HANDLE pub = LoadPublicKey(ProviderFixture("rsa2048.cert.der"));
  EXPECT_EQ(wrap(&des3, VEXA_WRAP_MODE_DES3, wrapper, pub), VXSX_E_WRONG_KEY);
  // The storage key may wrap but may not be wrapped, not even by itself.
  EXPECT_EQ(wrap(&des3, VEXA_WRAP_MODE_DES3, wrapper, wrapper), VXSX_E_WRONG_KEY);
  // Too small an output.
  unsigned char small[64];
  len = sizeof small;
  EXPECT_EQ(VXS_WrapKey(ctx_, &des3, VEXA_WRAP_MODE_DES3, 0, wrapper, key, small, &len), VXSX_E_BUFFER_TOO_SMALL);
  // The refusal still reports the size needed, so a caller can allocate and try again.
  EXPECT_GT(len, sizeof small);
}

TEST_F(ProviderWrap, KeyFileIsMadeOnFirstUseAndKeptPrivate) {
  // None of the three levels a, b and vxs exists yet.
  const std::string nested = dir_.File("a/b/vxs");
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", nested.c_str());
  VXS_ShutdownAll();
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  // The helpers work on ctx_, and the context from SetUp went with the shutdown.
  ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  // Opening alone makes nothing.
  EXPECT_EQ(ModeOf(nested), 0u);
  int32_t rc = 0;
  // Wrap looks for the storage key through StorageKey, and that first search makes the directories
  // and the file.
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ModeOf(dir_.File("a")), 0700u);
  EXPECT_EQ(ModeOf(nested), 0700u);
  EXPECT_EQ(ModeOf(nested + "/storage.key"), 0600u);
  const Bytes file = ReadFile(nested + "/storage.key");
  EXPECT_EQ(file.size(), 40u);

  // The next opening reads the same key: the blob still unwraps.
  VXS_ShutdownAll();
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  Unwrap(ctx_, StorageKey(), blob, &rc);
  EXPECT_EQ(rc, 0);
  // Opening and using an existing key must not rewrite its file.
  EXPECT_EQ(ReadFile(nested + "/storage.key"), file);
}

TEST_F(ProviderWrap, UnusableKeyFilesAreErrorsNotNewKeys) {
  ASSERT_NE(StorageKey(), VEXA_NO_HANDLE);  // makes the file
  const std::string path = dir_.File("storage.key");
  const Bytes good = ReadFile(path);
  struct Case {
    const char *what;
    std::function<void()> spoil;
  };
  // The cases capture path and good by reference and run in the loop below, where both still
  // exist.
  const Case cases[] = {
      {"garbage", [&] { WriteFile(path, Bytes(40, 0x41)); }},
      {"short", [&] { WriteFile(path, Bytes(good.begin(), good.begin() + 39)); }},
      {"one bit changed",
       [&] {
         Bytes b = good;
         // Length and mode stay right, so only a check of the content can catch this.
         b[20] ^= 0x10;
         WriteFile(path, b);
       }},
      {"readable by the group", [&] { chmod(path.c_str(), 0640); }},
      {"a symbolic link",
       [&] {
         WriteFile(dir_.File("real.key"), good);
         chmod(dir_.File("real.key").c_str(), 0600);
         // symlink fails when the name is taken, so the file has to go first. The target is a good
         // key with mode 0600, which leaves the link as the only fault.
         unlink(path.c_str());
         symlink(dir_.File("real.key").c_str(), path.c_str());
       }},
  };
  for (const Case &c : cases) {
    // If a case left a link behind, writing without this would go through it and change the target
    // instead.
    unlink(path.c_str());
    ASSERT_TRUE(WriteFile(path, good));
    // A new file's mode depends on the umask, often giving 0644, and that alone would be refused
    // and hide what the case is about.
    chmod(path.c_str(), 0600);
    c.spoil();
    VXS_ShutdownAll();
    // Opening succeeds even over a bad file; the error appears when the storage key is asked for.
    ASSERT_EQ(VXS_InitIfClosed(), 0);
    VEXA_HANDLE ctx = VEXA_NO_HANDLE, wrapper = VEXA_NO_HANDLE;
    ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
    EXPECT_EQ(getWrappingKey(ctx, &wrapper), VXSX_E_STORAGE_KEY) << c.what;
    EXPECT_EQ(wrapper, VEXA_NO_HANDLE);
  }
}

// With no key file and creation switched off the provider holds no storage
// key: the search finds nothing (-1447 from getWrappingKey; the wrapping
// layer's -1261), and nothing is created.
TEST_F(ProviderWrap, NoStorageKeyAtAll) {
  TempDir empty;
  // The object must live to the end of the test, because its destructor puts the environment back.
  const ProviderOverKeyDir provider(empty.path());
  ASSERT_EQ(provider.opened(), 0);
  ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  VEXA_HANDLE wrapper = 0x1234;
  EXPECT_EQ(getWrappingKey(ctx_, &wrapper), KRYN_E_WRAPPING_KEY_NOT_FOUND);
  EXPECT_EQ(wrapper, VEXA_NO_HANDLE);
  VEXA_ATTRIBUTE t[2] = {NumberAttr(VEXA_ATTR_ACTIVE, 1), NumberAttr(VEXA_ATTR_KEY_ROLE, VEXA_ROLE_KEY_STORAGE)};
  ASSERT_EQ(VXS_FindObjectsInit(ctx_, t, 2), 0);
  // n goes in as the room for one handle and comes back as 0: finding nothing is a success for the
  // search itself.
  uint32_t n = 1;
  ASSERT_EQ(VXS_FindObjects(ctx_, &wrapper, &n), 0);
  EXPECT_EQ(n, 0u);
  uint32_t len = 0;
  const VEXA_HANDLE key = FixtureKey();
  // The private key stands in as wrapper because there is no real one. The missing storage key is
  // reported before the wrong handle is.
  EXPECT_EQ(VXS_WrapKey(ctx_, nullptr, VEXA_WRAP_MODE_DES3, 0, key, key, nullptr, &len), VXSX_E_NO_STORAGE_KEY);
  // 64 zero octets are no wrapped key, but here too the missing storage key comes first.
  const Bytes blob(64, 0);
  int32_t rc = 0;
  Unwrap(ctx_, key, blob, &rc);
  EXPECT_EQ(rc, VXSX_E_NO_STORAGE_KEY);
  EXPECT_EQ(ModeOf(empty.File("storage.key")), 0u);
}

TEST_F(ProviderWrap, KeyIsNotMadeInADirectoryOthersMayWrite) {
  TempDir open_dir;
  chmod(open_dir.path().c_str(), 0777);
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", open_dir.path().c_str());
  VXS_ShutdownAll();
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  VEXA_HANDLE wrapper = VEXA_NO_HANDLE;
  // Creation is allowed here, so the result is a storage key error and not the "not found" of
  // NoStorageKeyAtAll.
  EXPECT_EQ(getWrappingKey(ctx_, &wrapper), VXSX_E_STORAGE_KEY);
  EXPECT_EQ(ModeOf(open_dir.File("storage.key")), 0u);
}

// The parent wraps; a second process (this binary again, running only the
// child test) unwraps with the same key file and signs; the parent checks
// the signature with the public key.
TEST_F(ProviderWrap, KeyWrappedHereUnwrapsInAnotherProcess) {
  int32_t rc = 0;
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(WriteFile(dir_.File("blob.bin"), blob));
  // Read after Wrap, which made the file, so that it can be compared once the child is done.
  const Bytes key_file = ReadFile(dir_.File("storage.key"));
  std::string out;
  const int status = RunChildTest("ProviderWrapChild.UnwrapAndSign", dir_.path(), &out);
  ASSERT_EQ(status, 0) << out;
  // GoogleTest also exits with 0 when the filter matches nothing or the test skips itself, so the
  // status alone proves nothing.
  ASSERT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  ASSERT_EQ(out.find("SKIPPED"), std::string::npos) << out;

  const Bytes sig = ReadFile(dir_.File("child.sig"));
  const Bytes data = ProviderFixture("data.bin");
  const VEXA_HANDLE pub = LoadPublicKey(ProviderFixture("rsa2048.cert.der"));
  const unsigned char sha256[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
  const VEXA_ALGORITHM alg{sha256, nullptr, 0};
  ASSERT_EQ(VXS_VerifyInit(ctx_, &alg, pub), 0);
  EXPECT_EQ(VXS_Verify(ctx_, data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                       static_cast<uint32_t>(sig.size())),
            0);
  // The child used the key file; it did not make a new one.
  EXPECT_EQ(ReadFile(dir_.File("storage.key")), key_file);
}

// A plain TEST, because ProviderTest's SetUp would point the provider at a fresh directory instead
// of the parent's.
TEST(ProviderWrapChild, UnwrapAndSign) {
  const char *dir = getenv("KRYNT_VXS_TEST_CHILD");
  if (dir == nullptr) GTEST_SKIP() << "runs only as the child of KeyWrappedHereUnwrapsInAnotherProcess";
  VXS_ShutdownAll();
  // This opens over KRYNT_VXS_KEYDIR, which RunChildTest set to the parent's directory.
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE, wrapper = VEXA_NO_HANDLE, key = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
  ASSERT_EQ(getWrappingKey(ctx, &wrapper), 0);
  const Bytes blob = ReadFile(std::string(dir) + "/blob.bin");
  ASSERT_FALSE(blob.empty());
  ASSERT_EQ(VXS_UnwrapKey(ctx, wrapper, blob.data(), static_cast<uint32_t>(blob.size()), &key), 0);
  const Bytes data = ProviderFixture("data.bin");
  unsigned char sig[512];
  uint32_t len = sizeof sig;
  ASSERT_EQ(signObject(ctx, KRYN_SIG_ALG_SHA256_RSA, key, data.data(), static_cast<uint32_t>(data.size()), sig, &len),
            0);
  // The signature goes back through a file in the shared directory, where the parent reads it.
  ASSERT_TRUE(WriteFile(std::string(dir) + "/child.sig", Bytes(sig, sig + len)));
  VXS_ShutdownAll();
}

}  // namespace
}  // namespace krynt::test
