// The key-cache calls: elements, files, export to and import from PKCS#12,
// through the exported functions only.
#include <gtest/gtest.h>

#include <string>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "store/pkcs12_fixture.h"

namespace krynt::test::store {
namespace {

// The openssl commands below spell the same password out as pass:cache pw, so the two have to
// change together.
const std::vector<unicode> kPassword = Uni("cache pw");

// Counts occurrences of a piece of text. Each search starts one character after the previous hit,
// so overlapping occurrences would count separately.
std::size_t Count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Adds a fresh cache to the PKCS#12 fixture. The base is set up first and torn down last, as the
// cache's files live in its directory.
class CacheApi : public Pkcs12Test {
 protected:
  void SetUp() override {
    Pkcs12Test::SetUp();
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache_), 0);
  }
  void TearDown() override {
    KRYNT_CacheFreeContext(cache_);
    Pkcs12Test::TearDown();
  }
  // A cache file of the given elements.
  std::string File(const std::string &name, std::initializer_list<std::pair<uint32_t, Bytes>> elements) {
    DPEM pem;
    for (const auto &[type, bytes] : elements) Add(pem, type, bytes);
    const std::string path = dir_.File(name);
    // An EXPECT and not an ASSERT: the fatal form returns without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(pem.write(KRYN_PEM_PLAIN_NAME | 0x8, nullptr, path.c_str()), 0);
    return path;
  }
  // Names the file by its plain path, leaving the wide name null. Tests that need only the result
  // code can omit the two outputs.
  int32_t Export(const std::string &path, const unsigned char **pfx = nullptr, uint32_t *length = nullptr) {
    return KRYNT_CacheExportToPKCS12(cache_, KRYN_PEM_PLAIN_NAME, nullptr, path.c_str(), kPassword.data(), pfx,
                                     length);
  }
  uint32_t cache_ = 0;
};

TEST_F(CacheApi, HandlesAndElements) {
  EXPECT_EQ(KRYNT_CacheCreateContext(nullptr), KRYN_E_BAD_PARAMETER);
  // Neither 0 nor all ones may be issued as a handle, since the loop below uses both as values
  // that stand for no cache. The third bad value, the live handle plus one, looks plausible but
  // was not issued here.
  EXPECT_NE(cache_, 0u);
  EXPECT_NE(cache_, 0xFFFFFFFFu);
  const Bytes &der = H().ee.certificate;
  for (uint32_t bad : {0u, 0xFFFFFFFFu, cache_ + 1}) {
    EXPECT_EQ(KRYNT_CacheAddElement(bad, 1, der.data(), static_cast<uint32_t>(der.size())), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CacheElementInfo(bad, 0, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CacheClearAllElements(bad), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CacheWrite(bad, 1, Uni("x").data(), nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CacheRead(bad, 1, Uni("x").data(), nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CacheExportToPKCS12(bad, 1, Uni("x").data(), nullptr, kPassword.data(), nullptr, nullptr),
              KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CacheAddPKCS12Elements(bad, kPassword.data(), der.data(), 4, nullptr), KRYN_E_BAD_HANDLE);
    KRYNT_CacheFreeContext(bad);  // does nothing
  }
  ASSERT_EQ(KRYNT_CacheAddElement(cache_, 1, der.data(), static_cast<uint32_t>(der.size())), 0);
  uint32_t type = 0, length = 0;
  const unsigned char *data = nullptr;
  // Without flags an element comes back as its binary content; with KRYN_PEM_RAW below, the same
  // element comes back as PEM text that must equal openssl's own file.
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 0, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(Span(data, length), der);
  const uint32_t raw = KRYN_PEM_RAW;
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 0, &type, &data, &length, &raw), 0);
  EXPECT_EQ(Text(data, length), Text(ReadFile(H().ee.pem).data(), static_cast<uint32_t>(ReadFile(H().ee.pem).size())));
  EXPECT_EQ(KRYNT_CacheAddElement(cache_, 9, Hex("0102").data(), 2), KRYN_E_ELEMENT_TYPE);
  ASSERT_EQ(KRYNT_CacheClearAllElements(cache_), 0);
  // Clearing removes the elements but keeps the handle usable: a lookup answers not found rather
  // than bad handle, and the read that follows fills the same cache.
  EXPECT_EQ(KRYNT_CacheElementInfo(cache_, 0, &type, &data, &length, nullptr), KRYN_E_NOT_FOUND);

  // Files from openssl load into a cache.
  uint32_t count = 0;
  ASSERT_EQ(KRYNT_CacheRead(cache_, KRYN_PEM_PLAIN_NAME, nullptr, H().inter.pem.c_str(), &count), 0);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 0, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(Span(data, length), H().inter.certificate);
}

TEST_F(CacheApi, ExportPutsTheRootInItsOwnSafeAndOpensslReadsIt) {
  // The intermediate stands before the user's certificate on purpose. The export has to put the
  // user's certificate first, which the order checks below confirm, so file order alone would not
  // pass.
  const std::string path = File("user.pem", {{KRYN_PEM_WRAPPED_KEY, Wrapped(H().ee)},
                                             {KRYN_PEM_CERTIFICATE, H().inter.certificate},
                                             {KRYN_PEM_CERTIFICATE, H().ee.certificate},
                                             {KRYN_PEM_TRUSTED_CERTIFICATE, H().root.certificate}});
  const unsigned char *pfx = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(Export(path, &pfx, &length), 0);
  ASSERT_GT(length, 0u);
  // Copied because the output points at memory this test does not own or free, and the octets are
  // needed again for the import at the end.
  const Bytes copy(pfx, pfx + length);
  std::string info;
  ASSERT_EQ(Openssl("pkcs12 -legacy -info -nodes -passin 'pass:cache pw' -in " + Put("user.p12", copy), &info), 0)
      << info;
  // The second safe is searched for one character past the first. If there were none at all, npos
  // + 1 wraps to 0 and the outer search finds nothing either, so the assert below catches both
  // cases before any substring is taken.
  const std::size_t key = info.find("Shrouded Keybag"), root = info.find("subject=CN = PFX Test Root"),
                    ee = info.find("subject=CN = PFX Test User"),
                    inter = info.find("subject=CN = PFX Test Intermediate"),
                    second_safe = info.find("PKCS7 Encrypted data", info.find("PKCS7 Encrypted data") + 1);
  ASSERT_NE(second_safe, std::string::npos) << info;
  // openssl lists the safes' structure first, then the bags' contents in order.
  const std::size_t first_safe = info.find("PKCS7 Encrypted data");
  EXPECT_LT(key, first_safe);
  EXPECT_EQ(Count(info.substr(first_safe, second_safe - first_safe), "Certificate bag"), 1u)
      << "the root alone in the first encrypted safe";
  EXPECT_EQ(Count(info.substr(second_safe, info.find("Bag Attributes") - second_safe), "Certificate bag"), 2u);
  EXPECT_LT(root, ee);
  EXPECT_LT(ee, inter);
  EXPECT_NE(info.find("friendlyName: CN=PFX Test User"), std::string::npos) << info;
  EXPECT_NE(info.find("friendlyName: CN=PFX Test Intermediate"), std::string::npos) << info;
  std::string out;
  // Pulls the key out with openssl and normalises it to unencrypted PKCS#8 DER, so it can be
  // compared octet for octet with the fixture's key.
  ASSERT_EQ(Openssl("pkcs12 -legacy -nocerts -nodes -passin 'pass:cache pw' -in " + dir_.File("user.p12") +
                        " | openssl pkcs8 -topk8 -nocrypt -outform DER -out " + dir_.File("k.der"),
                    &out),
            0)
      << out;
  EXPECT_EQ(ReadFile(dir_.File("k.der")), H().ee.p8);
  // The export replaced the cache's elements by the file's.
  uint32_t type = 0;
  // The cache was empty before the export, so a fourth element of the trusted type shows that the
  // file's elements were loaded, in file order.
  EXPECT_EQ(KRYNT_CacheElementInfo(cache_, 3, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, KRYN_PEM_TRUSTED_CERTIFICATE);

  // And back: the PFX adds key, certificate, chain (the last one trusted).
  uint32_t other = 0, count = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&other), 0);
  ASSERT_EQ(KRYNT_CacheAddPKCS12Elements(other, kPassword.data(), copy.data(), length, &count), 0);
  EXPECT_EQ(count, 4u);
  // One key, the user's certificate, the intermediate and the root marked as trusted, matching the
  // count of 4 above.
  const uint32_t types[] = {6, 1, 1, 3};
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(KRYNT_CacheElementInfo(other, i, &type, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(type, types[i]) << i;
  }
  KRYNT_CacheFreeContext(other);
}

// Every case runs on the same cache. That works because an export replaces the elements: were they
// added up, the file without a certificate would still see the two keys of the case before it and
// report KRYN_E_MULTIPLE_KEYS.
TEST_F(CacheApi, ExportRefusals) {
  const Bytes key = Wrapped(H().ee);
  struct Case {
    const char *what;
    std::string path;
    int32_t rc;
  } cases[] = {
      {"two keys", File("two.pem", {{6, key}, {6, key}, {1, H().ee.certificate}}), KRYN_E_MULTIPLE_KEYS},
      {"no certificate", File("nocert.pem", {{6, key}}), KRYN_E_CERT_NOT_FOUND},
      {"no key", File("nokey.pem", {{1, H().ee.certificate}}), KRYN_E_KEY_NOT_FOUND},
      {"no chain", File("gap.pem", {{6, key}, {1, H().ee.certificate}, {3, Cert("root.der")}}), KRYN_E_CHAIN_ORDER},
      {"missing file", dir_.File("missing.pem"), KRYN_E_FILE_OPEN},
      // Import's code for a key without its certificate.
      {"the key with the issuer's certificate",
       File("wrong.pem", {{6, key}, {1, H().inter.certificate}, {3, H().root.certificate}}), KRYN_E_NO_MATCHING_KEY},
      {"the key with another user's certificate alone", File("other.pem", {{6, key}, {1, H().root.certificate}}),
       KRYN_E_NO_MATCHING_KEY},
  };
  for (const Case &c : cases) {
    const unsigned char *pfx = reinterpret_cast<const unsigned char *>(1);
    EXPECT_EQ(Export(c.path, &pfx), c.rc) << c.what;
  }
  // With both forms of the file name null there is nothing to open, which has a code of its own,
  // apart from the one for a missing file.
  EXPECT_EQ(KRYNT_CacheExportToPKCS12(cache_, 0, nullptr, nullptr, kPassword.data(), nullptr, nullptr),
            KRYN_E_EMPTY_VALUE);
  // A key certificate alone exports too.
  EXPECT_EQ(Export(File("alone.pem", {{6, key}, {1, H().ee.certificate}})), 0);
}

}  // namespace
}  // namespace krynt::test::store
