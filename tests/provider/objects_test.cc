// Contexts, handles, attributes and the attribute search.
#include <sys/mman.h>

#include <set>

#include "provider/provider_fixture.h"

namespace krynt::test {
namespace {

using ProviderObjects = ProviderTest;

TEST_F(ProviderObjects, HandlesAreNeverZeroOrAllOnesAndNeverShared) {
  // Seeded with the fixture's context. The loop adds three handles in each of five rounds and
  // destroys nothing, so 16 live handles must all differ, contexts and objects alike.
  std::set<VEXA_HANDLE> seen{ctx_};
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  for (int i = 0; i < 5; ++i) {
    VEXA_HANDLE ctx = VEXA_NO_HANDLE, c = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
    ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
    ASSERT_EQ(VXS_LoadUnverifiedCertificate(ctx, cert.data(), static_cast<uint32_t>(cert.size()), 0, 0, &c, &pub), 0);
    for (VEXA_HANDLE h : {ctx, c, pub}) {
      EXPECT_NE(h, 0u);
      EXPECT_NE(h, VEXA_NO_HANDLE);
      EXPECT_TRUE(seen.insert(h).second) << h;
    }
  }
  VEXA_HANDLE unused = VEXA_NO_HANDLE;
  // Contexts are created only with a first argument of 0 and a place to put the handle.
  EXPECT_EQ(VXS_CreateContext(1, &unused), VXSX_E_BAD_ARGUMENT);
  EXPECT_EQ(VXS_CreateContext(0, nullptr), VXSX_E_BAD_ARGUMENT);
  EXPECT_EQ(VXS_DestroyContext(VEXA_NO_HANDLE), VXSX_E_BAD_CONTEXT);
  EXPECT_EQ(VXS_DestroyContext(0), VXSX_E_BAD_CONTEXT);
}

TEST_F(ProviderObjects, DestroyingAContextReleasesItsObjects) {
  VEXA_HANDLE other = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &other), 0);
  const VEXA_HANDLE key = FixtureKey();
  // Objects belong to their context: another one cannot reach them.
  EXPECT_EQ(ReadNumberAttr(other, key, VEXA_ATTR_CLASS), 0xDEADBEEFu);
  int32_t rc = 0;
  // Read again for the error code; without rc, a failed read shows only as the helper's
  // 0xDEADBEEF.
  ReadNumberAttr(other, key, VEXA_ATTR_CLASS, &rc);
  EXPECT_EQ(rc, VXSX_E_BAD_OBJECT);
  EXPECT_EQ(VXS_DestroyObject(other, key), VXSX_E_BAD_OBJECT);

  // The refused destroy from the other context must have left the key usable in its own.
  EXPECT_EQ(ReadNumberAttr(ctx_, key, VEXA_ATTR_CLASS), VEXA_CLASS_PRIVATE_KEY);
  ASSERT_EQ(VXS_DestroyContext(ctx_), 0);
  // The context is checked before the object, so the error names the context although the key is
  // gone as well.
  EXPECT_EQ(VXS_DestroyObject(ctx_, key), VXSX_E_BAD_CONTEXT);
  // A new context does not inherit the handle.
  VEXA_HANDLE fresh = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &fresh), 0);
  ReadNumberAttr(fresh, key, VEXA_ATTR_CLASS, &rc);
  EXPECT_EQ(rc, VXSX_E_BAD_OBJECT);
  // Leaves the fixture a live context in place of the destroyed one.
  ctx_ = fresh;
}

TEST_F(ProviderObjects, DestroyedObjectIsGone) {
  const VEXA_HANDLE key = FixtureKey();
  ASSERT_EQ(VXS_DestroyObject(ctx_, key), 0);
  EXPECT_EQ(VXS_DestroyObject(ctx_, key), VXSX_E_BAD_OBJECT);
}

TEST_F(ProviderObjects, CertificateAttributesReadInTwoPasses) {
  const Bytes der = ProviderFixture("rsa2048.cert.der");
  VEXA_HANDLE cert = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_LoadUnverifiedCertificate(ctx_, der.data(), static_cast<uint32_t>(der.size()), 0, 0, &cert, &pub), 0);
  EXPECT_EQ(ReadBytesAttr(ctx_, cert, VEXA_ATTR_CERTIFICATE), der);

  // d2i_X509 advances the pointer it is given, so it gets a copy.
  const unsigned char *p = der.data();
  X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(x, nullptr);
  // Given a null output pointer, i2d_X509_NAME allocates the buffer; the bytes are copied out and
  // the buffer is freed with OPENSSL_free.
  auto name_der = [](const X509_NAME *n) {
    unsigned char *out = nullptr;
    const int len = i2d_X509_NAME(n, &out);
    Bytes b(out, out + len);
    OPENSSL_free(out);
    return b;
  };
  EXPECT_EQ(ReadBytesAttr(ctx_, cert, VEXA_ATTR_SUBJECT), name_der(X509_get_subject_name(x)));
  EXPECT_EQ(ReadBytesAttr(ctx_, cert, VEXA_ATTR_ISSUER), name_der(X509_get_issuer_name(x)));
  // The public key takes its subject from the certificate it was loaded with.
  EXPECT_EQ(ReadBytesAttr(ctx_, pub, VEXA_ATTR_SUBJECT), name_der(X509_get_subject_name(x)));
  unsigned char *spki = nullptr;
  // X509_get0_pubkey lends the key without a reference, so only the encoded buffer and the
  // certificate are freed. The value compared is the whole SubjectPublicKeyInfo, not the bare RSA
  // key.
  const int spki_len = i2d_PUBKEY(X509_get0_pubkey(x), &spki);
  EXPECT_EQ(ReadBytesAttr(ctx_, pub, VEXA_ATTR_VALUE), Bytes(spki, spki + spki_len));
  OPENSSL_free(spki);
  X509_free(x);

  EXPECT_EQ(ReadNumberAttr(ctx_, cert, VEXA_ATTR_CLASS), VEXA_CLASS_CERTIFICATE);
  EXPECT_EQ(ReadNumberAttr(ctx_, pub, VEXA_ATTR_CLASS), VEXA_CLASS_PUBLIC_KEY);
  EXPECT_EQ(ReadNumberAttr(ctx_, pub, VEXA_ATTR_KEY_BITS), 2048u);
  EXPECT_EQ(ReadNumberAttr(ctx_, pub, VEXA_ATTR_KEY_TYPE), VEXA_KEY_TYPE_RSA);
  // The identifier alone, with its tag and length but without the NULL parameters that follow it
  // in the certificate.
  EXPECT_EQ(ReadBytesAttr(ctx_, pub, VEXA_ATTR_ALGORITHM), Hex("06 09 2A 86 48 86 F7 0D 01 01 01"));
  EXPECT_EQ(ReadNumberAttr(ctx_, pub, VEXA_ATTR_KEY_ROLE), VEXA_ROLE_NONE);

  // Too small a buffer: the needed length comes back with the error.
  unsigned char small[4];
  VEXA_ATTRIBUTE a{VEXA_ATTR_CERTIFICATE, small, sizeof small, 0};
  EXPECT_EQ(VXS_GetAttributeValue(ctx_, cert, &a, 1), VXSX_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(a.length, der.size());
  // An attribute the object does not have.
  int32_t rc = 0;
  // The key size belongs to the public key object, which reported 2048 above, and not to the
  // certificate.
  ReadNumberAttr(ctx_, cert, VEXA_ATTR_KEY_BITS, &rc);
  EXPECT_EQ(rc, VXSX_E_BAD_ATTRIBUTE);
}

TEST_F(ProviderObjects, MultiEntryReadProcessesEveryEntryAndReportsTheFirstFailure) {
  const VEXA_HANDLE key = FixtureKey();
  // The private key's value, which may not be read, sits in the middle. The numbers start at 0, so
  // finding 2048 before it and the usage after it shows that both were filled in and that the
  // failure did not stop the loop.
  VEXA_ATTRIBUTE t[3] = {NumberAttr(VEXA_ATTR_KEY_BITS, 0), {VEXA_ATTR_VALUE, nullptr, 0, 0},
                         NumberAttr(VEXA_ATTR_USAGE, 0)};
  EXPECT_EQ(VXS_GetAttributeValue(ctx_, key, t, 3), VXSX_E_SENSITIVE);
  EXPECT_EQ(t[0].value, 2048u);
  EXPECT_EQ(t[2].value, 0x15500D4u);
}

TEST_F(ProviderObjects, WritableAttributesChangeAndOthersAreReadOnly) {
  const VEXA_HANDLE key = FixtureKey();
  const Bytes id = Hex("01 02 03 04");
  VEXA_ATTRIBUTE w[2] = {NumberAttr(VEXA_ATTR_USAGE, 0x10), BytesAttr(VEXA_ATTR_KEY_ID, id)};
  ASSERT_EQ(VXS_SetAttributeValue(ctx_, key, w, 2), 0);
  EXPECT_EQ(ReadNumberAttr(ctx_, key, VEXA_ATTR_USAGE), 0x10u);
  EXPECT_EQ(ReadBytesAttr(ctx_, key, VEXA_ATTR_KEY_ID), id);

  // All entries are checked first: a bad one changes nothing.
  VEXA_ATTRIBUTE bad[2] = {NumberAttr(VEXA_ATTR_USAGE, 0x20), NumberAttr(VEXA_ATTR_KEY_BITS, 4096)};
  EXPECT_EQ(VXS_SetAttributeValue(ctx_, key, bad, 2), VXSX_E_READ_ONLY);
  // The first entry, 0x20, was valid by itself. Had entries been applied as they were checked, the
  // usage would now be 0x20 instead of 0x10.
  EXPECT_EQ(ReadNumberAttr(ctx_, key, VEXA_ATTR_USAGE), 0x10u);
  // Here the value is at fault, not the attribute, hence VXSX_E_BAD_ARGUMENT and not
  // VXSX_E_READ_ONLY.
  VEXA_ATTRIBUTE active = NumberAttr(VEXA_ATTR_ACTIVE, 2);
  EXPECT_EQ(VXS_SetAttributeValue(ctx_, key, &active, 1), VXSX_E_BAD_ARGUMENT);
}

TEST_F(ProviderObjects, SearchFindsTheStorageKeyFirstThenTheContextsObjects) {
  const VEXA_HANDLE key = FixtureKey();
  const VEXA_HANDLE pub = LoadPublicKey(ProviderFixture("rsa2048.cert.der"));
  // An empty template matches every object the context can see.
  ASSERT_EQ(VXS_FindObjectsInit(ctx_, nullptr, 0), 0);
  VEXA_HANDLE found[8];
  // Room in the array going in, handles found coming out, so it is set again before each search
  // call.
  uint32_t n = 8;
  ASSERT_EQ(VXS_FindObjects(ctx_, found, &n), 0);
  // The storage key, the private key, the certificate and its public key.
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(found[0], StorageKey());
  // Handles come in order of creation after the storage key. The certificate is found[2]; it is
  // not compared because LoadPublicKey returns only the public key's handle.
  EXPECT_EQ(found[1], key);
  EXPECT_EQ(found[3], pub);

  VEXA_ATTRIBUTE by_class = NumberAttr(VEXA_ATTR_CLASS, VEXA_CLASS_PUBLIC_KEY);
  // A new Init replaces the earlier search and starts from the beginning.
  ASSERT_EQ(VXS_FindObjectsInit(ctx_, &by_class, 1), 0);
  n = 8;
  ASSERT_EQ(VXS_FindObjects(ctx_, found, &n), 0);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(found[0], pub);
  // Exhausted: success with nothing.
  n = 8;
  EXPECT_EQ(VXS_FindObjects(ctx_, found, &n), 0);
  EXPECT_EQ(n, 0u);

  // Secret values never match, so a search is no oracle.
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  VEXA_ATTRIBUTE by_value = BytesAttr(VEXA_ATTR_VALUE, p8);
  // Init accepts the template, and the search then finds nothing; no error tells the caller that a
  // secret attribute was asked for.
  ASSERT_EQ(VXS_FindObjectsInit(ctx_, &by_value, 1), 0);
  n = 8;
  ASSERT_EQ(VXS_FindObjects(ctx_, found, &n), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(ProviderObjects, SearchNeedsItsInit) {
  VEXA_HANDLE h;
  uint32_t n = 1;
  EXPECT_EQ(VXS_FindObjects(ctx_, &h, &n), VXSX_E_NO_OPERATION);
  n = 1;
  // There is still no search in progress, so the null array must be noticed before the missing
  // operation.
  EXPECT_EQ(VXS_FindObjects(ctx_, nullptr, &n), VXSX_E_BAD_ARGUMENT);
}

TEST_F(ProviderObjects, StorageKeyIsPermanentAndUnchangeable) {
  const VEXA_HANDLE sk = StorageKey();
  EXPECT_EQ(ReadNumberAttr(ctx_, sk, VEXA_ATTR_CLASS), VEXA_CLASS_SECRET_KEY);
  EXPECT_EQ(ReadNumberAttr(ctx_, sk, VEXA_ATTR_KEY_ROLE), 6u);
  EXPECT_EQ(ReadNumberAttr(ctx_, sk, VEXA_ATTR_ACTIVE), 1u);
  EXPECT_EQ(ReadNumberAttr(ctx_, sk, VEXA_ATTR_KEY_TYPE), VEXA_KEY_TYPE_DES3);
  static const unsigned char kDes3[] = VEXA_OID_BYTES_DES_EDE3_CBC_IV8;
  EXPECT_EQ(ReadBytesAttr(ctx_, sk, VEXA_ATTR_ALGORITHM), Bytes(kDes3, kDes3 + sizeof kDes3));
  int32_t rc = 0;
  // The storage key's value is as unreadable as a private key's, while its other attributes stay
  // open.
  ReadBytesAttr(ctx_, sk, VEXA_ATTR_VALUE, &rc);
  EXPECT_EQ(rc, VXSX_E_SENSITIVE);
  VEXA_ATTRIBUTE off = NumberAttr(VEXA_ATTR_ACTIVE, 0);
  // Switching the key off is refused because the object cannot be changed; 0 is not reported as a
  // bad value.
  EXPECT_EQ(VXS_SetAttributeValue(ctx_, sk, &off, 1), VXSX_E_READ_ONLY);
  EXPECT_EQ(VXS_DestroyObject(ctx_, sk), VXSX_E_PERMANENT_OBJECT);
  // Every context sees the same storage key; destroying one keeps it.
  VEXA_HANDLE other = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &other), 0);
  EXPECT_EQ(ReadNumberAttr(other, sk, VEXA_ATTR_KEY_ROLE), 6u);
  ASSERT_EQ(VXS_DestroyContext(other), 0);
  // The handle also stays the same, so one obtained earlier remains valid after another context is
  // destroyed.
  EXPECT_EQ(StorageKey(), sk);
}

TEST_F(ProviderObjects, RandomBytesDiffer) {
  // Both start as zeros, so a call that reported success without writing would leave them equal
  // and fail the test.
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_EQ(VXS_GetRandom(ctx_, a, sizeof a), 0);
  ASSERT_EQ(VXS_GetRandom(ctx_, b, sizeof b), 0);
  EXPECT_NE(ToHex(a, sizeof a), ToHex(b, sizeof b));
  // A null output is fine when nothing is to be written; with a length of 4 it is an error.
  EXPECT_EQ(VXS_GetRandom(ctx_, nullptr, 0), 0);
  EXPECT_EQ(VXS_GetRandom(ctx_, nullptr, 4), VXSX_E_BAD_ARGUMENT);
}

// Lengths from 2 GiB up are more than one request to the generator can
// serve: an argument error, and not one byte is written. The output is
// address space that faults on any write.
TEST_F(ProviderObjects, RandomLengthsOf2GiBAndMoreAreArgumentErrors) {
  // 4 GiB, enough to cover the largest length tried, 0xFFFFFFFF. The shift is done in size_t
  // because a 32-bit int cannot hold the result.
  const std::size_t span = std::size_t{1} << 32;
  // PROT_NONE with MAP_NORESERVE takes address space but no memory, and a single byte written
  // would crash the test.
  void *reserved = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  auto *out = static_cast<unsigned char *>(reserved);
  // 0x80000000 is the first length beyond a signed 32-bit int, and 0xFFFFFFFF would turn into -1
  // if converted to one.
  for (const uint32_t length : {0x80000000u, 0x80000001u, 0xFFFFFFFFu})
    EXPECT_EQ(VXS_GetRandom(ctx_, out, length), VXSX_E_BAD_ARGUMENT) << length;
  munmap(reserved, span);
}

}  // namespace
}  // namespace krynt::test
