// The path-validation call and the trust store through the exported
// interface: filling a store from every source, the request's checks and
// refusals, soft and hard revocation failure, the webpki profile's rules,
// anchors trusted by presence, smaller result records, and many threads
// validating while anchors are added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "krynt_cache.h"
#include "krynt_verify.h"
#include "path/cert_maker.h"
#include "path/path_support.h"

namespace krynt::test {
namespace {

// 2020-01-01T00:00:00Z, inside the PKITS files' validity.
constexpr int64_t kPkitsTime = 1577836800;

Bytes Pkits(const std::string &name) { return ReadFile(DataPath("certs/vectors/pkits/" + name)); }
Bytes PkitsCrl(const std::string &name) { return ReadFile(DataPath("crls/vectors/pkits/" + name)); }

// Adds no line breaks inside the Base64 text, so the store's PEM reader gets a body that is not
// split into the usual 64-character lines.
std::string Pem(const Bytes &der) {
  return "-----BEGIN CERTIFICATE-----\n" + Base64(der) + "\n-----END CERTIFICATE-----\n";
}

// Binary mode keeps DER bytes unchanged. A failed ASSERT returns from this helper only: the
// calling test records the failure and goes on.
void WriteFile(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The leaf, its issuing CA and the CRLs of both issuers: the root's CRL answers for the CA
// certificate, the CA's CRL for the leaf. The anchor is left out on purpose of the inputs, so a
// test has to put it in the store itself.
PathInputs GoodChain() {
  PathInputs in;
  in.leaf = Pkits("ValidCertificatePathTest1EE.crt");
  in.pool = {Pkits("GoodCACert.crt")};
  in.crls = {PkitsCrl("TrustAnchorRootCRL.crl"), PkitsCrl("GoodCACRL.crl")};
  return in;
}

// A fixed time keeps the results independent of the day the test runs. The other fields stay zero,
// `size` included, so tests that call KRYNT_ValidatePath directly set the size themselves.
KRYNT_PATH_REQUEST AtPkitsTime() {
  KRYNT_PATH_REQUEST r{};
  r.validationTime = kPkitsTime;
  return r;
}

TEST(TrustStore, FillsFromDerPemDirectoriesSystemAndKeyCaches) {
  const Bytes anchor = Pkits("TrustAnchorRootCertificate.crt");
  const Bytes ca = Pkits("GoodCACert.crt");
  const Bytes other = Pkits("DSACACert.crt");
  Store store;
  uint32_t added = 0, count = 0;
  // DER, then the same again: no duplicate.
  EXPECT_EQ(KRYNT_TrustStoreAddAnchors(store.handle(), anchor.data(), static_cast<uint32_t>(anchor.size()), &added), 0);
  EXPECT_EQ(added, 1u);
  EXPECT_EQ(KRYNT_TrustStoreAddAnchors(store.handle(), anchor.data(), static_cast<uint32_t>(anchor.size()), &added), 0);
  // A duplicate is no error: the call succeeds and reports that nothing new went in. `added`
  // counts the anchors new to the store in that one call, not the store's total.
  EXPECT_EQ(added, 0u);
  // A PEM bundle with other blocks between the certificates.
  const std::string bundle = Pem(ca) + "-----BEGIN X509 CRL-----\n" + Base64(PkitsCrl("GoodCACRL.crl")) +
                             "\n-----END X509 CRL-----\n" + Pem(other) + Pem(anchor);
  EXPECT_EQ(KRYNT_TrustStoreAddAnchors(store.handle(), reinterpret_cast<const unsigned char *>(bundle.data()),
                                       static_cast<uint32_t>(bundle.size()), &added),
            0);
  // The bundle holds three certificates, but the anchor is already in the store, so two are new
  // and the total becomes 1 + 2 = 3. The CRL block is passed over without ending the read.
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(KRYNT_TrustStoreCount(store.handle(), &count), 0);
  EXPECT_EQ(count, 3u);
  // Bytes that are not a certificate add nothing.
  const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
  // Input that starts like DER but is no certificate gives a decode error, while the text below,
  // which has no PEM block at all, gives the separate "no data" code.
  EXPECT_EQ(KRYNT_TrustStoreAddAnchors(store.handle(), junk.data(), static_cast<uint32_t>(junk.size()), &added),
            KRYN_E_DECODE);
  const std::string text = "no certificate here\n";
  EXPECT_EQ(KRYNT_TrustStoreAddAnchors(store.handle(), reinterpret_cast<const unsigned char *>(text.data()),
                                       static_cast<uint32_t>(text.size()), &added),
            KRYN_E_NO_DATA);

  // A directory: PEM and DER files count; links, subdirectories and other
  // files are skipped.
  TempDir dir;
  WriteFile(dir.File("a.pem"), Pem(anchor));
  WriteFile(dir.File("b.der"), std::string(ca.begin(), ca.end()));
  WriteFile(dir.File("notes.txt"), "nothing\n");
  // The link leads to a real certificate, and so does the file in the subdirectory below. Had
  // either been followed, the count would be more than 2.
  ASSERT_EQ(symlink(DataPath("certs/vectors/pkits/DSACACert.crt").c_str(), dir.File("link.crt").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  WriteFile(dir.File("sub/c.pem"), Pem(other));
  // A fresh store, because the certificates already in `store` would count as duplicates and hide
  // what the directory contributed.
  Store from_dir;
  EXPECT_EQ(KRYNT_TrustStoreAddPath(from_dir.handle(), dir.path().c_str(), &added), 0);
  EXPECT_EQ(added, 2u);
  // A link given as the path itself is not followed.
  EXPECT_EQ(KRYNT_TrustStoreAddPath(from_dir.handle(), dir.File("link.crt").c_str(), &added), KRYN_E_FILE_OPEN);
  EXPECT_EQ(KRYNT_TrustStoreAddPath(from_dir.handle(), dir.File("missing").c_str(), &added), KRYN_E_FILE_OPEN);

  // The system bundle.
  if (access(KRYNT_SYSTEM_TRUST_BUNDLE, R_OK) == 0) {
    // Runs only where the host has a readable bundle. Its contents differ between systems, so the
    // check is a lower bound and not an exact number.
    Store system;
    EXPECT_EQ(KRYNT_TrustStoreAddSystem(system.handle(), &added), 0);
    EXPECT_GE(added, 100u);
  }

  // A key cache's trusted certificates, not its other elements.
  uint32_t cache = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  // The same certificate context gets one trusted and one ordinary certificate; only the first may
  // become an anchor, hence the single addition expected below.
  EXPECT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_TRUSTED_CERTIFICATE, anchor.data(), static_cast<uint32_t>(anchor.size())), 0);
  EXPECT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, ca.data(), static_cast<uint32_t>(ca.size())), 0);
  Store from_cache;
  EXPECT_EQ(KRYNT_TrustStoreAddKeyCache(from_cache.handle(), cache, &added), 0);
  EXPECT_EQ(added, 1u);
  KRYNT_CacheFreeContext(cache);
  // The number of a freed context must be refused as a bad handle rather than read as an empty
  // cache.
  EXPECT_EQ(KRYNT_TrustStoreAddKeyCache(from_cache.handle(), cache, &added), KRYN_E_BAD_HANDLE);

  // Handles that are not stores.
  uint32_t freed = 0;
  ASSERT_EQ(KRYNT_TrustStoreCreate(&freed), 0);
  // Freed first, so that the next call uses a handle that was once valid; the call after it tries
  // 0.
  KRYNT_TrustStoreFree(freed);
  EXPECT_EQ(KRYNT_TrustStoreCount(freed, &count), KRYN_E_BAD_HANDLE);
  EXPECT_EQ(KRYNT_TrustStoreAddAnchors(0, anchor.data(), static_cast<uint32_t>(anchor.size()), &added),
            KRYN_E_BAD_HANDLE);
}

TEST(PathCall, ValidatesAndReportsThePath) {
  Store store;
  ASSERT_EQ(store.Add(Pkits("TrustAnchorRootCertificate.crt")), 0);
  KRYNT_PATH_REQUEST r = AtPkitsTime();
  // Asks for the status of the whole chain below the anchor, which is why GoodChain supplies a CRL
  // from each of the two issuers.
  r.revocationMode = KRYNT_REVOCATION_CHAIN;
  const PathVerdict v = Validate(store.handle(), GoodChain(), r);
  ASSERT_EQ(v.rc, 0) << v.Describe();
  // An ASSERT, since the lines below index into the vector. The path runs from the end entity at 0
  // to the anchor at 2, and `sources` follows the same order.
  ASSERT_EQ(v.path.size(), 3u);
  EXPECT_EQ(v.path[0], Pkits("ValidCertificatePathTest1EE.crt"));
  EXPECT_EQ(v.path[2], Pkits("TrustAnchorRootCertificate.crt"));
  EXPECT_EQ(v.sources, (std::vector<uint32_t>{KRYNT_PATH_FROM_END_ENTITY, KRYNT_PATH_FROM_POOL, KRYNT_PATH_FROM_STORE}));
  EXPECT_EQ(v.user_policies, (std::vector<std::string>{"2.16.840.1.101.3.2.1.48.1"}));
  // One CA in the pool and one anchor in the store leave a single path to try.
  EXPECT_EQ(v.candidates, 1u);
  EXPECT_EQ(v.unknown_status, 0u);
}

// Each row changes an otherwise good request in one respect, so the code it returns belongs to
// that change. Most rows expect a refused parameter; the cache context rows expect a bad handle,
// and the last row a verdict on the certificate.
TEST(PathCall, RefusesMalformedRequestsAndSettingsNotProcessedYet) {
  Store store;
  ASSERT_EQ(store.Add(Pkits("TrustAnchorRootCertificate.crt")), 0);
  const PathInputs in = GoodChain();
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(KRYNT_PATH_REQUEST *);
    int32_t rc;
  };
  // Static storage lets lambdas without captures name these arrays, and keeps the pointers they
  // store in the request valid through the call.
  static const char *const kOcspPurpose[] = {"1.3.6.1.5.5.7.3.9"};
  static const char *const kNotAnOid[] = {"server auth"};
  static const KRYNT_DER_ITEM kStapled[] = {{reinterpret_cast<const unsigned char *>("x"), 1}};
  static const KRYNT_ENHANCED_VERIFY_OPTIONS kFetch{};
  // The two time rows lie one second outside the years 1950 to 9999: -631152001 is the second
  // before 1950-01-01T00:00:00Z, and 253402300800 is the first second of the year 10000.
  const Case cases[] = {
      {"a time before 1950", [](KRYNT_PATH_REQUEST *r) { r->validationTime = -631152001; }, KRYN_E_BAD_PARAMETER},
      {"a time after 9999", [](KRYNT_PATH_REQUEST *r) { r->validationTime = 253402300800; }, KRYN_E_BAD_PARAMETER},
      {"an unknown profile", [](KRYNT_PATH_REQUEST *r) { r->profile = 7; }, KRYN_E_BAD_PARAMETER},
      {"an unknown peer type", [](KRYNT_PATH_REQUEST *r) { r->peerNameType = 9; }, KRYN_E_BAD_PARAMETER},
      {"a malformed IP text",
       [](KRYNT_PATH_REQUEST *r) {
         // The type says IP, so the text has to parse as an address; 999 is beyond the 255 an
         // octet can hold.
         r->peerNameType = KRYNT_PEER_IP;
         r->peerName = "1.2.3.999";
       },
       KRYN_E_BAD_PARAMETER},
      {"a peer name missing", [](KRYNT_PATH_REQUEST *r) { r->peerNameType = KRYNT_PEER_DNS; }, KRYN_E_BAD_PARAMETER},
      {"an unknown revocation mode", [](KRYNT_PATH_REQUEST *r) { r->revocationMode = 3; }, KRYN_E_BAD_PARAMETER},
      {"an unknown revocation flag", [](KRYNT_PATH_REQUEST *r) { r->revocationFlags = 2; }, KRYN_E_BAD_PARAMETER},
      {"an unknown policy flag", [](KRYNT_PATH_REQUEST *r) { r->policyFlags = 8; }, KRYN_E_BAD_PARAMETER},
      {"an unknown request flag", [](KRYNT_PATH_REQUEST *r) { r->flags = 1; }, KRYN_E_BAD_PARAMETER},
      {"a purpose that is not an OID",
       [](KRYNT_PATH_REQUEST *r) {
         r->purposes = kNotAnOid;
         r->purposeCount = 1;
       },
       KRYN_E_BAD_PARAMETER},
      {"too many intermediates allowed", [](KRYNT_PATH_REQUEST *r) { r->maxIntermediates = 65; }, KRYN_E_BAD_PARAMETER},
      {"a record too small", [](KRYNT_PATH_REQUEST *r) { r->size = 40; }, KRYN_E_BAD_PARAMETER},
      {"CRL signers deeper than the limit",
       [](KRYNT_PATH_REQUEST *r) { r->maxCrlSignerDepth = KRYNT_PATH_MAX_CRL_SIGNER_DEPTH_LIMIT + 1; },
       KRYN_E_BAD_PARAMETER},
      {"more CRL-signer paths than the limit",
       [](KRYNT_PATH_REQUEST *r) { r->maxCrlSignerPaths = KRYNT_PATH_MAX_CRL_SIGNER_PATHS_LIMIT + 1; },
       KRYN_E_BAD_PARAMETER},
      // One item given and a count past the limit: refused before any item is read.
      {"too many CRLs",
       [](KRYNT_PATH_REQUEST *r) {
         r->crls = kStapled;
         r->crlCount = KRYNT_PATH_MAX_CRLS + 1;
       },
       KRYN_E_BAD_PARAMETER},
      {"too many pool certificates", [](KRYNT_PATH_REQUEST *r) { r->untrustedCount = KRYNT_PATH_MAX_POOL + 1; },
       KRYN_E_BAD_PARAMETER},
      {"too many stapled OCSP answers",
       [](KRYNT_PATH_REQUEST *r) {
         r->ocspResponses = kStapled;
         r->ocspResponseCount = KRYNT_PATH_MAX_OCSP_RESPONSES + 1;
       },
       KRYN_E_BAD_PARAMETER},
      {"stapled answers counted but not given", [](KRYNT_PATH_REQUEST *r) { r->ocspResponseCount = 1; },
       KRYN_E_BAD_PARAMETER},
      {"a cache switch other than 0 or 1", [](KRYNT_PATH_REQUEST *r) { r->useCrlCache = 2; }, KRYN_E_BAD_PARAMETER},
      {"a cache context that names no cache",
       [](KRYNT_PATH_REQUEST *r) {
         // The switch has a permitted value here, so what is refused is the context number, with
         // the handle error and not the parameter error.
         r->useCrlCache = 1;
         r->cacheContext = 2047;
       },
       KRYN_E_BAD_HANDLE},
      {"a cache context past the table",
       [](KRYNT_PATH_REQUEST *r) {
         // The largest 32-bit number, this time with fetch options present as well: it has to be
         // refused as a handle and never used as an index.
         r->useCrlCache = 1;
         r->cacheContext = 0xFFFFFFFFu;
         r->fetchOptions = &kFetch;
       },
       KRYN_E_BAD_HANDLE},
      {"a purpose the leaf lacks under webpki",
       [](KRYNT_PATH_REQUEST *r) {
         // A well-formed OID, unlike the "server auth" row, so the request itself is accepted and
         // the refusal comes from judging the leaf under webpki.
         r->purposes = kOcspPurpose;
         r->purposeCount = 1;
         r->profile = KRYNT_PROFILE_WEBPKI;
       },
       KRYN_E_CERT_INVALID},
  };
  for (const Case &c : cases) {
    std::vector<KRYNT_DER_ITEM> pool, crls;
    // The items only point at the bytes in `in`, which outlives the loop; copying a certificate
    // into a temporary here would leave them dangling.
    for (const Bytes &b : in.pool) pool.push_back({b.data(), static_cast<uint32_t>(b.size())});
    KRYNT_PATH_REQUEST r = AtPkitsTime();
    r.size = sizeof r;
    r.endEntity = in.leaf.data();
    r.endEntityLen = static_cast<uint32_t>(in.leaf.size());
    r.untrusted = pool.data();
    r.untrustedCount = 1;
    r.trustStore = store.handle();
    // Applied after the good values are filled in, so that a row can overwrite them, as the rows
    // that set `size` to 40 or raise `untrustedCount` do.
    c.change(&r);
    KRYNT_PATH_RESULT result{};
    result.size = sizeof result;
    EXPECT_EQ(KRYNT_ValidatePath(&r, &result), c.rc) << c.what;
    // Called after every outcome, refusals included, so the free call has to cope with a result
    // that never received a path.
    KRYNT_FreePathResult(&result);
  }
  // Null records, a result too small, a store that is not one.
  KRYNT_PATH_REQUEST r = AtPkitsTime();
  r.size = sizeof r;
  KRYNT_PATH_RESULT small{};
  // Four bytes cover the size field alone, with no room for the verdict, which ends at byte 8.
  small.size = 4;
  EXPECT_EQ(KRYNT_ValidatePath(nullptr, &small), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_ValidatePath(&r, &small), KRYN_E_BAD_PARAMETER);
  KRYNT_PATH_RESULT result{};
  result.size = sizeof result;
  r.endEntity = in.leaf.data();
  r.endEntityLen = static_cast<uint32_t>(in.leaf.size());
  // The leaf and the result record are in order by now, which leaves the store handle as the thing
  // to refuse. The code changes from a bad parameter to a bad handle.
  r.trustStore = 0;
  EXPECT_EQ(KRYNT_ValidatePath(&r, &result), KRYN_E_BAD_HANDLE);
}

// A caller built with a shorter record says so in `size`, and neither the validation nor the free
// call may touch memory past it.
TEST(PathCall, ResultRecordsOfAnOlderSizeGetWhatFits) {
  Store store;
  ASSERT_EQ(store.Add(Pkits("TrustAnchorRootCertificate.crt")), 0);
  const PathInputs in = GoodChain();
  std::vector<KRYNT_DER_ITEM> pool;
  for (const Bytes &b : in.pool) pool.push_back({b.data(), static_cast<uint32_t>(b.size())});
  KRYNT_PATH_REQUEST r = AtPkitsTime();
  r.size = sizeof r;
  r.endEntity = in.leaf.data();
  r.endEntityLen = static_cast<uint32_t>(in.leaf.size());
  r.untrusted = pool.data();
  r.untrustedCount = 1;
  r.trustStore = store.handle();
  // Only size and verdict: the rest of the room stays untouched.
  unsigned char room[sizeof(KRYNT_PATH_RESULT)];
  // The pattern makes a write past the stated size visible; a zeroed buffer would not show a stray
  // zero.
  std::memset(room, 0xAB, sizeof room);
  auto *result = reinterpret_cast<KRYNT_PATH_RESULT *>(room);
  // Room for the four-byte size and the four-byte verdict. Byte 8 is thus the first that belongs
  // to the caller, and the one checked after each call.
  result->size = 8;
  EXPECT_EQ(KRYNT_ValidatePath(&r, result), 0);
  EXPECT_EQ(result->verdict, 0);
  EXPECT_EQ(room[8], 0xAB);
  // The free call must respect `size` too. Past byte 8 there are only 0xAB bytes, and reading them
  // as a path to release would free a pointer that was never allocated.
  KRYNT_FreePathResult(result);
  EXPECT_EQ(room[8], 0xAB);
}

TEST(PathCall, ResultIsClearedBeforeAnyRefusal) {
  // A result full of stale bytes, refused before any work: freeing it is safe.
  unsigned char room[sizeof(KRYNT_PATH_RESULT)];
  std::memset(room, 0xAB, sizeof room);
  auto *result = reinterpret_cast<KRYNT_PATH_RESULT *>(room);
  // The one field the caller has to set: it tells the call how much of the record it may clear.
  result->size = sizeof(KRYNT_PATH_RESULT);
  KRYNT_PATH_REQUEST r{};
  r.size = sizeof r;
  const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
  r.endEntity = junk.data();
  r.endEntityLen = static_cast<uint32_t>(junk.size());
  Store store;
  r.trustStore = store.handle();
  EXPECT_EQ(KRYNT_ValidatePath(&r, result), KRYN_E_DECODE);
  // A null pointer and a zero length, where there were 0xAB bytes before, show that the clearing
  // came ahead of the decode error.
  EXPECT_EQ(result->path, nullptr);
  EXPECT_EQ(result->pathLength, 0u);
  KRYNT_FreePathResult(result);
  // Without a request there is nothing to validate, yet the result must still be fit to hand to
  // the free call afterwards.
  EXPECT_EQ(KRYNT_ValidatePath(nullptr, result), KRYN_E_BAD_PARAMETER);
  KRYNT_FreePathResult(result);
}

TEST(PathCall, RevocationWithoutAStatusFailsHardOrIsReported) {
  Store store;
  ASSERT_EQ(store.Add(Pkits("TrustAnchorRootCertificate.crt")), 0);
  PathInputs in = GoodChain();
  // Without CRLs there is no status for the leaf or for the CA. The anchor's status is not asked
  // for, so the unknown count is 2 on a path of three certificates.
  in.crls.clear();
  KRYNT_PATH_REQUEST r = AtPkitsTime();
  r.revocationMode = KRYNT_REVOCATION_CHAIN;
  PathVerdict v = Validate(store.handle(), in, r);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidity_reason, KRYN_REASON_STATUS_UNKNOWN) << v.Describe();
  EXPECT_EQ(v.unknown_status, 2u);
  // The same inputs with soft failure: the verdict turns valid, but the count of unknown
  // certificates stays at 2, so a caller can still see what was not checked.
  r.revocationFlags = KRYNT_REVOCATION_SOFT_FAIL;
  v = Validate(store.handle(), in, r);
  EXPECT_EQ(v.rc, 0) << v.Describe();
  EXPECT_EQ(v.unknown_status, 2u);
  // Reported on each certificate whose status was not found, though the
  // path is valid and has no invalidity reason.
  EXPECT_EQ(v.invalidity_reason, 0u) << v.Describe();
  // One list for each certificate, in path order: index 0 is the leaf, 1 the CA and 2 the anchor,
  // whose list stays empty. The ASSERT guards the indexing.
  ASSERT_EQ(v.reasons.size(), 3u) << v.Describe();
  EXPECT_EQ(v.reasons[0], std::vector<uint32_t>{KRYN_REASON_STATUS_UNKNOWN}) << v.Describe();
  EXPECT_EQ(v.reasons[1], std::vector<uint32_t>{KRYN_REASON_STATUS_UNKNOWN}) << v.Describe();
  EXPECT_TRUE(v.reasons[2].empty()) << v.Describe();
  // Only the end entity's status is asked for: one certificate unknown.
  r.revocationMode = KRYNT_REVOCATION_LEAF;
  v = Validate(store.handle(), in, r);
  EXPECT_EQ(v.unknown_status, 1u);
  // A revoked end entity, with its CRL supplied.
  PathInputs revoked;
  revoked.leaf = Pkits("InvalidRevokedEETest3EE.crt");
  revoked.pool = {Pkits("GoodCACert.crt")};
  revoked.crls = {PkitsCrl("TrustAnchorRootCRL.crl"), PkitsCrl("GoodCACRL.crl")};
  // Soft failure excuses a status that could not be found, not one that was found and says
  // revoked. The mode is still the leaf-only one set above, which is enough because the leaf is
  // the revoked certificate.
  r.revocationFlags = KRYNT_REVOCATION_SOFT_FAIL;
  v = Validate(store.handle(), revoked, r);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidity_reason, KRYN_REASON_REVOKED) << v.Describe();
}

TEST(PathCall, AnchorsAreTrustedByPresenceUnderRfc5280AndCheckedUnderWebpki) {
  Key root = NewKey(2048), inter = NewKey(2048), leaf = NewKey(2048);
  CertFields expired;
  // Offsets in seconds from now: valid from 30 days ago until yesterday. The root is therefore
  // expired on whatever day the test runs.
  expired.not_before = -86400L * 30;
  expired.not_after = -86400L;
  CertFields web_ca, web_leaf;
  // Key identifiers, and for the leaf a host name and a purpose, meet the webpki rules that would
  // otherwise add reasons of their own. The closing checks need this: the expired anchor must be
  // the only complaint.
  web_ca.extensions = {{NID_subject_key_identifier, "hash"}, {NID_authority_key_identifier, "keyid"}};
  web_leaf.extensions = {{NID_subject_key_identifier, "hash"},
                         {NID_authority_key_identifier, "keyid"},
                         {NID_subject_alt_name, "DNS:www.example.com"},
                         {NID_ext_key_usage, "serverAuth"}};
  PathInputs in;
  in.pool = {MakeCert("Inter", inter.get(), "Old Root", root.get(), 2, true, web_ca)};
  in.leaf = MakeCert("leaf", leaf.get(), "Inter", inter.get(), 3, false, web_leaf);
  in.purposes = {"serverAuth"};
  Store store;
  // The store takes the expired root without an error; its dates matter only once a path is
  // judged.
  ASSERT_EQ(store.Add(MakeCert("Old Root", root.get(), "Old Root", root.get(), 1, true, expired)), 0);
  KRYNT_PATH_REQUEST r{};
  EXPECT_EQ(Validate(store.handle(), in, r).rc, 0);
  // Nothing but the profile differs from the run above, so the changed verdict is due to webpki
  // checking the anchor's dates.
  r.profile = KRYNT_PROFILE_WEBPKI;
  const PathVerdict v = Validate(store.handle(), in, r);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  ASSERT_EQ(v.reasons.size(), 3u);
  // Compares the whole list, so a second reason on the anchor would fail the test as well.
  EXPECT_EQ(v.reasons[2], (std::vector<uint32_t>{KRYN_REASON_EXPIRED})) << v.Describe();
  EXPECT_TRUE(v.reasons[0].empty() && v.reasons[1].empty()) << v.Describe();
}

TEST(PathCall, WebpkiRulesEachHaveTheirReason) {
  // A chain that passes rfc5280 but breaks the public-web rules: 1024-bit
  // keys, no key identifiers, no SAN and no EKU on the end entity, anyEKU.
  Key root = NewKey(1024), inter = NewKey(1024), leaf = NewKey(1024);
  // This one goes on the leaf and `ca_eku` on the intermediate. The CA is limited to clientAuth
  // while serverAuth is asked for, which is what the EKU chaining reason below is about.
  CertFields any_eku;
  any_eku.extensions = {{NID_ext_key_usage, "anyExtendedKeyUsage"}};
  CertFields ca_eku;
  ca_eku.extensions = {{NID_ext_key_usage, "clientAuth"}};
  PathInputs in;
  in.pool = {MakeCert("Inter", inter.get(), "Root", root.get(), 2, true, ca_eku)};
  in.leaf = MakeCert("leaf", leaf.get(), "Inter", inter.get(), 3, false, any_eku);
  in.purposes = {"serverAuth"};
  Store store;
  ASSERT_EQ(store.Add(MakeCert("Root", root.get(), "Root", root.get(), 1, true)), 0);
  KRYNT_PATH_REQUEST r{};
  // The control run: the same chain and purpose pass under rfc5280, so each reason below comes
  // from the webpki profile.
  const PathVerdict rfc = Validate(store.handle(), in, r);
  EXPECT_EQ(rfc.rc, 0) << rfc.Describe();
  r.profile = KRYNT_PROFILE_WEBPKI;
  const PathVerdict web = Validate(store.handle(), in, r);
  ASSERT_EQ(web.reasons.size(), 3u) << web.Describe();
  // Looks in the list of one certificate, which ties a reason to the certificate that has to carry
  // it.
  const auto has = [](const std::vector<uint32_t> &v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  // Each listed reason must be present, but others may be too. The checks do not stop at the first
  // broken rule: one leaf has to report all five.
  for (uint32_t reason : {KRYN_REASON_PURPOSE, KRYN_REASON_NO_SUBJECT_ALT_NAME, KRYN_REASON_ANY_EKU_END_ENTITY,
                          KRYN_REASON_WEAK_RSA_KEY, KRYN_REASON_NO_AUTHORITY_KEY_ID}) {
    EXPECT_TRUE(has(web.reasons[0], reason)) << reason << ": " << web.Describe();
  }
  for (uint32_t reason : {KRYN_REASON_EKU_CHAINING, KRYN_REASON_WEAK_RSA_KEY, KRYN_REASON_NO_AUTHORITY_KEY_ID}) {
    EXPECT_TRUE(has(web.reasons[1], reason)) << reason << ": " << web.Describe();
  }
  // A CA certificate as the end entity.
  PathInputs ca_leaf;
  // The intermediate is now the leaf, with an empty pool and no purpose; its issuer is the root
  // already in the store. `r` still selects webpki.
  ca_leaf.leaf = in.pool[0];
  const PathVerdict v = Validate(store.handle(), ca_leaf, r);
  ASSERT_FALSE(v.reasons.empty());
  EXPECT_TRUE(has(v.reasons[0], KRYN_REASON_CA_AS_END_ENTITY)) << v.Describe();
}

TEST(PathCall, KeyUsageMustFitThePurpose) {
  Key root = NewKey(1024), leaf = NewKey(1024);
  Store store;
  ASSERT_EQ(store.Add(MakeCert("Root", root.get(), "Root", root.get(), 1, true)), 0);
  // The `eku` column always names the purpose asked for, so a refusal can only come from the key
  // usage.
  struct Case {
    const char *key_usage;  // empty: no key usage extension
    const char *eku;
    const char *purpose;
    bool valid;
  };
  // One fitting bit is enough: serverAuth takes digitalSignature, keyEncipherment or keyAgreement,
  // each alone. The fit depends on the purpose, as keyEncipherment passes for serverAuth and fails
  // for clientAuth.
  const Case cases[] = {
      {"critical,digitalSignature", "serverAuth", "serverAuth", true},
      {"critical,keyEncipherment", "serverAuth", "serverAuth", true},
      {"critical,keyAgreement", "serverAuth", "serverAuth", true},
      {"critical,nonRepudiation", "serverAuth", "serverAuth", false},
      {"critical,keyEncipherment", "clientAuth", "clientAuth", false},
      {"critical,keyAgreement", "clientAuth", "clientAuth", true},
      {"critical,keyEncipherment", "codeSigning", "codeSigning", false},
      {"critical,nonRepudiation", "emailProtection", "emailProtection", true},
      {"critical,nonRepudiation", "timeStamping", "timeStamping", true},
      {"critical,keyEncipherment", "OCSPSigning", "ocspSigning", false},
      {"", "serverAuth", "serverAuth", true},
      {"critical,nonRepudiation", "serverAuth", "", true},  // no purpose asked
  };
  // Counts up for each row, so that no two leaves from the same issuer share a serial number; the
  // root has 1.
  long serial = 10;
  for (const Case &c : cases) {
    CertFields fields;
    // Naming the key usage replaces the digitalSignature that MakeCert would add by itself, and an
    // empty value leaves the extension out altogether.
    fields.extensions = {{NID_key_usage, c.key_usage}, {NID_ext_key_usage, c.eku}};
    PathInputs in;
    in.leaf = MakeCert("leaf", leaf.get(), "Root", root.get(), serial++, false, fields);
    // With no purpose in the inputs the key usage is not held against anything, so nonRepudiation
    // with serverAuth passes in the last row.
    if (*c.purpose != 0) in.purposes = {c.purpose};
    const PathVerdict v = Validate(store.handle(), in, KRYNT_PATH_REQUEST{});
    EXPECT_EQ(v.rc == 0, c.valid) << c.key_usage << " for " << c.purpose << ": " << v.Describe();
    if (!c.valid) {
      // The exact reason matters: a refusal for any other cause would also make the row invalid.
      EXPECT_EQ(v.invalidity_reason, KRYN_REASON_PURPOSE_KEY_USAGE) << c.key_usage;
    }
  }
}

TEST(PathCall, AMalformedExtensionIsNeverReadAsAbsent) {
  // An extended key usage that is an INTEGER, not a list of purposes: not
  // "any purpose", and refused even with no purpose asked.
  Key root = NewKey(1024), leaf = NewKey(1024);
  Store store;
  ASSERT_EQ(store.Add(MakeCert("Root", root.get(), "Root", root.get(), 1, true)), 0);
  CertFields fields;
  fields.extensions = {{NID_ext_key_usage, "DER:02:01:01"}};
  PathInputs in;
  in.leaf = MakeCert("leaf", leaf.get(), "Root", root.get(), 2, false, fields);
  for (bool with_purpose : {true, false}) {
    // `in` is shared by both rounds, so the purpose of the first has to be removed before the
    // second.
    in.purposes.clear();
    if (with_purpose) in.purposes = {"serverAuth"};
    const PathVerdict v = Validate(store.handle(), in, KRYNT_PATH_REQUEST{});
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID) << with_purpose;
    EXPECT_TRUE(v.HasReason(KRYN_REASON_DECODE)) << v.Describe();
  }
}

TEST(PathCall, ManyThreadsValidateWhileAnchorsAreAdded) {
  Store store;
  ASSERT_EQ(store.Add(Pkits("TrustAnchorRootCertificate.crt")), 0);
  const PathInputs in = GoodChain();
  // The threads only count failures here; the one expectation on the total is made on the main
  // thread after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    // Captures by reference, so the store, the inputs and the counter must outlive the threads;
    // the joins at the end ensure it. Six threads with 20 rounds each make 120 validations.
    threads.emplace_back([&] {
      KRYNT_PATH_REQUEST r = AtPkitsTime();
      r.revocationMode = KRYNT_REVOCATION_CHAIN;
      for (int i = 0; i < 20; ++i) {
        if (Validate(store.handle(), in, r).rc != 0) ++failures;
      }
    });
  }
  // GoodCACert.crt is also the chain's intermediate. Once it is an anchor, a path could end there
  // and be shorter, which is why the threads look at the return code and not at the path.
  const char *const others[] = {"GoodCACert.crt", "DSACACert.crt", "BadSignedCACert.crt", "WrongCRLCACert.crt"};
  // Only the first round brings new anchors. The other nine add duplicates, which must succeed
  // too, and keep calls into the store going while the threads validate.
  for (int round = 0; round < 10; ++round) {
    for (const char *f : others) EXPECT_EQ(store.Add(Pkits(f)), 0);
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace krynt::test
