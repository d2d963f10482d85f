// The exported certificate-list calls through their handles, on the bundles
// of tests/data/certlist, cross-checked with libcrypto's reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "certlist/certlist_data.h"
#include "core/handles/handle_table.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test::certlist {
namespace {

// Drives the certificate-list functions through integer handles: create a context, modify it with
// a bundle or a single certificate, read it back by index and free it. Each read copies the
// certificates out, so whole lists can be compared before and after a change. The tests also check
// that outputs keep their marker value on failure, that handles which are zero, freed or of
// another kind are refused, and that the handle table returns to its earlier size after a free.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

int32_t Modify(uint32_t h, const Bytes &data, uint32_t flags, uint32_t *count) {
  return KRYNT_x509CertListModify(h, data.data(), static_cast<uint32_t>(data.size()), flags, count);
}

// Reads the count first and then each index below it. The bytes are copied, so the result no
// longer depends on the handle or on later changes to the list.
std::vector<Bytes> Read(uint32_t h) {
  std::vector<Bytes> out;
  uint32_t count = 0;
  EXPECT_EQ(KRYNT_x509CertListGetListInfo(h, &count), 0);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *der = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(KRYNT_x509CertListGetCertInfo(h, i, &der, &len), 0);
    out.emplace_back(der, der + len);
  }
  return out;
}

TEST(CertListApi, BundleThroughTheHandle) {
  uint32_t h = 0;
  ASSERT_EQ(KRYNT_x509CertListCreateContext(&h), 0);
  const Bytes bundle = Load("chain.p7b");
  uint32_t count = kUntouched;
  ASSERT_EQ(Modify(h, bundle, KRYN_CERTLIST_ADD, &count), 0);
  EXPECT_EQ(count, 3u);
  std::vector<Bytes> theirs = OpenSSLBundle(bundle);
  // The list holds the certificates in the opposite order to libcrypto's reading of the bundle,
  // which puts the end entity at index 0.
  std::reverse(theirs.begin(), theirs.end());
  EXPECT_EQ(Read(h), theirs);
  EXPECT_EQ(CommonName(Read(h)[0]), "Test End Entity");

  // Past the end, and null outputs.
  const unsigned char *der = nullptr;
  uint32_t len = kUntouched;
  // Three certificates occupy indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(KRYNT_x509CertListGetCertInfo(h, 3, &der, &len), KRYN_E_CERT_NOT_FOUND);
  EXPECT_EQ(len, kUntouched);
  EXPECT_EQ(KRYNT_x509CertListGetCertInfo(h, 0, nullptr, nullptr), 0);
  EXPECT_EQ(KRYNT_x509CertListGetListInfo(h, nullptr), 0);

  // Remove the CA, add it back, sort: the chain again.
  ASSERT_EQ(Modify(h, Load("ca.der"), KRYN_CERTLIST_REMOVE, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Modify(h, Load("other.der"), KRYN_CERTLIST_REMOVE, &count), KRYN_E_CERT_NOT_FOUND);
  EXPECT_EQ(count, 2u);
  // Sorting in the same call must bring the CA back to its place in the chain, since the
  // comparison below is with the full original order.
  ASSERT_EQ(Modify(h, Load("ca.der"), KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Read(h), theirs);

  // Bad combinations leave the count variable alone.
  count = kUntouched;
  EXPECT_EQ(Modify(h, bundle, KRYN_CERTLIST_ADD | KRYN_CERTLIST_REMOVE, &count), KRYN_E_BAD_PARAMETER);
  // Adding without any data is refused as a bad parameter, before the count is touched.
  EXPECT_EQ(KRYNT_x509CertListModify(h, nullptr, 0, KRYN_CERTLIST_ADD, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(count, kUntouched);
  // Clear and add.
  ASSERT_EQ(Modify(h, Load("other.der"), KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_ADD, &count), 0);
  EXPECT_EQ(count, 1u);
  KRYNT_x509CertListFreeContext(h);
  // The old handle value is refused, not treated as an empty list.
  EXPECT_EQ(KRYNT_x509CertListGetListInfo(h, &count), KRYN_E_BAD_HANDLE);
}

TEST(CertListApi, EveryCallRefusesABadHandle) {
  EXPECT_EQ(KRYNT_x509CertListCreateContext(nullptr), KRYN_E_BAD_PARAMETER);
  uint32_t freed = 0, x509 = 0;
  ASSERT_EQ(KRYNT_x509CertListCreateContext(&freed), 0);
  // The list is filled before it is freed, so the stale handle once had contents to find.
  ASSERT_EQ(Modify(freed, Load("chain.p7b"), KRYN_CERTLIST_ADD, nullptr), 0);
  KRYNT_x509CertListFreeContext(freed);
  // A live handle of another kind: the list calls have to check the kind as well as whether the
  // slot is in use.
  ASSERT_EQ(KRYNT_x509CreateContext(&x509), 0);

  const Bytes ee = Load("ee.der");
  // Three calls are each tried on the four bad handles below, which makes twelve checks.
  const std::pair<const char *, std::function<int32_t(uint32_t)>> calls[] = {
      {"GetListInfo", [](uint32_t h) { return KRYNT_x509CertListGetListInfo(h, nullptr); }},
      {"GetCertInfo", [](uint32_t h) { return KRYNT_x509CertListGetCertInfo(h, 0, nullptr, nullptr); }},
      {"Modify", [&](uint32_t h) { return Modify(h, ee, KRYN_CERTLIST_ADD, nullptr); }},
  };
  const std::pair<const char *, uint32_t> bad[] = {
      {"zero", 0u}, {"all ones", 0xFFFFFFFFu}, {"freed", freed}, {"x509 handle", x509}};
  for (const auto &[call, fn] : calls) {
    for (const auto &[what, handle] : bad) {
      SCOPED_TRACE(std::string(call) + " on " + what);
      EXPECT_EQ(fn(handle), KRYN_E_BAD_HANDLE);
    }
  }
  // A list free ignores values that are not live list handles.
  for (const auto &[what, handle] : bad) KRYNT_x509CertListFreeContext(handle);
  // The x509 handle was just passed to the list's free function; this call shows that it survived.
  EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(x509, nullptr), 0);
  KRYNT_x509FreeContext(x509);
}

TEST(CertListApi, FreeReleasesTheCertificates) {
  // The handle table owns the list; freeing it returns the table to where it
  // was (the sanitizer build shows any leak of the entries).
  const uint32_t live = krynt::handles::LiveCount();
  uint32_t h = 0;
  ASSERT_EQ(KRYNT_x509CertListCreateContext(&h), 0);
  ASSERT_EQ(Modify(h, Load("chain.p7b"), KRYN_CERTLIST_ADD, nullptr), 0);
  ASSERT_EQ(Modify(h, Load("withcrl.p7b"), KRYN_CERTLIST_ADD, nullptr), 0);
  // One more than before, although two bundles were added: the certificates in a list do not take
  // handles of their own.
  EXPECT_EQ(krynt::handles::LiveCount(), live + 1);
  KRYNT_x509CertListFreeContext(h);
  EXPECT_EQ(krynt::handles::LiveCount(), live);
}

}  // namespace
}  // namespace krynt::test::certlist
