// Shared set-up of the CRL-cache tests: a private cache per test, entries
// built the way the fetching side hands them over, and the certificates and
// CRLs of tests/data/revocation.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crlcache/cache_table.h"
#include "core/crlcache/crl_cache.h"
#include "core/decode/cx509.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "provider/provider_fixture.h"

namespace krynt::test {

inline Bytes RevFile(const std::string &name) { return ReadFile(DataPath("revocation/" + name)); }
inline Bytes RevCert(const std::string &name) { return RevFile(name + ".der"); }

// A fetched entry as the public header describes it: malloc'ed nodes, each
// with `crl` and `buffer` the same malloc'ed copy of the DER.
inline crl_List *MakeEntry(const std::string &name, const std::vector<Bytes> &crls) {
  auto *entry = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  const std::vector<unicode> u = Uni(name);
  EXPECT_EQ(krynt::crlcache::SetEntryName(entry, u.data()), 0);
  CRL_NODE **tail = &entry->crls;
  for (const Bytes &der : crls) {
    auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
    node->buffer = static_cast<unsigned char *>(std::malloc(der.empty() ? 1 : der.size()));
    if (!der.empty()) std::memcpy(node->buffer, der.data(), der.size());
    node->crl = node->buffer;
    node->crlLen = static_cast<uint32_t>(der.size());
    *tail = node;
    tail = &node->next;
  }
  return entry;
}

// A decoded certificate with its DER and serial.
struct Cert {
  explicit Cert(const Bytes &d) : der(d) { EXPECT_EQ(x509.Decode(der.data(), der.size()), 0); }
  const unsigned char *data() const { return der.data(); }
  uint32_t size() const { return static_cast<uint32_t>(der.size()); }
  Bytes der;
  CX509 x509;
};

class CRLCacheTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    ASSERT_EQ(KRYNT_CreateCRLCacheContext(&context_), 0);
    cache_ = krynt::crlcache::CRLCacheAt(context_);
    ASSERT_NE(cache_, nullptr);
  }
  void TearDown() override {
    krynt::crlcache::FreePendingErrors(&errors_);
    KRYNT_FreeCRLCacheContext(context_);
    ProviderTest::TearDown();
  }

  // Admits CRL files under `name` for certificates of `issuer` (the subject
  // gives the issuer name the CRLs must carry).
  int32_t Admit(const std::string &name, const std::vector<Bytes> &crls, const Cert &issuer, Cert &subject,
                const KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr) {
    krynt::crlcache::FreePendingErrors(&errors_);
    return cache_->addCRL(&errors_, MakeEntry(name, crls), issuer.data(), issuer.size(), &subject.x509, options);
  }
  uint32_t FirstError() const { return errors_ != nullptr ? errors_->reason : 0; }

  bool Valid(const std::string &name, const Cert &issuer, bool isCA = false,
             const KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr) {
    const std::vector<unicode> u = Uni(name);
    return cache_->checkForValidCRL(u.data(), isCA, issuer.data(), issuer.size(), options) == 0;
  }

  // checkCertificate on a fresh one-node chain.
  struct Check {
    int32_t rc = 0;
    krynt::verify::Outcome outcome;
    KRYN_ERROR records[3] = {};
    KRYN_CertChain node{};
  };
  void Decide(Check *c, const std::string &name, const Cert &issuer, Cert &subject, bool isCA = false,
              const KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr) {
    c->records[0].next = &c->records[1];
    c->records[1].next = &c->records[2];
    c->node.errors = c->records;
    const std::vector<unicode> u = Uni(name);
    c->rc = cache_->checkCertificate(&c->outcome, &c->node, u.data(), isCA, issuer.data(), issuer.size(),
                                     subject.x509.GetSerialNumber(), subject.x509.GetSerialNumberLen(), options);
  }

  int32_t context_ = 0;
  VERIFY_CRL_CACHE *cache_ = nullptr;
  KRYN_ERROR *errors_ = nullptr;
};

}  // namespace krynt::test
