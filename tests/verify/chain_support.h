// Chains for the verification tests: nodes over DER files with room for the
// recorded reasons, and a way to put a CRL into a cache as a fetch would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/crlcache/cache_table.h"
#include "core/crlcache/crl_cache.h"
#include "core/decode/cx509.h"
#include "core/fetch/crl_list.h"
#include "krynt_crlcache.h"
#include "krynt_verify.h"
#include "provider/vxs.h"
#include "fetch/peers.h"
#include "support/test_support.h"

namespace krynt::test {

// A chain of DER certificates, end entity first, each node with eight empty
// error records.
class TestChain {
 public:
  explicit TestChain(const std::vector<std::string> &files) {
    for (const std::string &f : files) {
      ders_.push_back(ReadFile(f));
      EXPECT_FALSE(ders_.back().empty()) << f;
    }
    nodes_.resize(files.size());
    errors_.resize(files.size(), std::vector<KRYN_ERROR>(8));
    for (std::size_t i = 0; i < files.size(); ++i) {
      KRYN_ERROR *records = errors_[i].data();
      for (std::size_t k = 0; k + 1 < errors_[i].size(); ++k) records[k].next = &records[k + 1];
      nodes_[i].cert = ders_[i].data();
      nodes_[i].certLen = static_cast<uint32_t>(ders_[i].size());
      nodes_[i].errors = records;
      nodes_[i].next = i + 1 < files.size() ? &nodes_[i + 1] : nullptr;
    }
  }
  TestChain(const TestChain &) = delete;
  TestChain &operator=(const TestChain &) = delete;

  KRYN_CertChain *head() { return nodes_.empty() ? nullptr : &nodes_[0]; }
  KRYN_CertChain *node(std::size_t i) { return &nodes_[i]; }
  // The reasons recorded on node `i`, in order.
  std::vector<uint32_t> Reasons(std::size_t i) const {
    std::vector<uint32_t> out;
    for (const KRYN_ERROR &e : errors_[i]) {
      if (e.reason != 0) out.push_back(e.reason);
    }
    return out;
  }
  const KRYN_ERROR &Error(std::size_t i, std::size_t k) const { return errors_[i][k]; }

 private:
  std::vector<Bytes> ders_;
  std::vector<KRYN_CertChain> nodes_;
  std::vector<std::vector<KRYN_ERROR>> errors_;
};

// What one verification reported.
struct Verdict {
  int32_t rc = 0;
  uint32_t crlReason = 0;
  uint32_t reserved = 7;
  int32_t revocationTime = 0;
  int32_t invalidityTime = 0;
  KRYN_CertChain *invalidCert = nullptr;
  uint32_t invalidityReason = 0;
};

inline Verdict Verify(KRYN_CertChain *chain, uint32_t flags, uint32_t context,
                      KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr) {
  Verdict v;
  v.rc = KRYNT_VerifyCertChain(chain, flags, &v.crlReason, &v.reserved, &v.revocationTime, &v.invalidityTime,
                               &v.invalidCert, &v.invalidityReason, context, options);
  return v;
}

// Admits `crl_file` into the cache of `context` under the distribution point
// `name`, issued by `issuer_file`, for a subject certificate `subject_file`.
inline int32_t AddCRLToCache(int32_t context, const std::string &name, const std::string &crl_file,
                             const std::string &issuer_file, const std::string &subject_file) {
  VERIFY_CRL_CACHE *cache = crlcache::CRLCacheAt(context);
  if (cache == nullptr || VXS_InitIfClosed() != 0) return -1;
  const Bytes crl = ReadFile(crl_file), issuer = ReadFile(issuer_file), subject_der = ReadFile(subject_file);
  crl_List *entry = fetch::NewCRLList();
  CRL_NODE *tail = nullptr;
  if (entry == nullptr || fetch::AppendCRLCopy(entry, &tail, crl.data(), crl.size()) != 0) return -1;
  const std::vector<unicode> text = Uni(name);
  if (const int32_t rc = crlcache::SetEntryName(entry, text.data()); rc != 0) {
    crlcache::FreeCacheEntry(entry);
    return rc;
  }
  CX509 subject;
  if (subject.Decode(subject_der.data(), subject_der.size()) != 0) {
    crlcache::FreeCacheEntry(entry);
    return -1;
  }
  KRYN_ERROR *errors = nullptr;
  const int32_t rc = cache->addCRL(&errors, entry, issuer.data(), static_cast<uint32_t>(issuer.size()), &subject,
                                   nullptr);
  crlcache::FreePendingErrors(&errors);
  return rc;
}

// A PKI made for the tests' own CRL server: python's http.server on a free
// loopback port serves the www/ folder of a temporary directory, in which
// make_live_pki.sh writes a root, an intermediate and leaves whose
// distribution points name that server. Made once per suite.
class LivePki {
 public:
  // False (with the failure reported) when a step fails.
  bool Start() {
    if (dir_.path().empty() || Run("mkdir -p '" + dir_.path() + "/www'") != 0) return false;
    if (!http_.Start(dir_.path() + "/www", dir_.path() + "/http.log")) return false;
    const std::string script = std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh";
    return Run("sh '" + script + "' '" + dir_.path() + "' " + std::to_string(http_.port())) == 0;
  }
  const std::string &path() const { return dir_.path(); }
  std::string File(const std::string &name) const { return dir_.path() + "/" + name; }
  // leaf -> inter -> root.
  std::vector<std::string> Chain(const std::string &leaf) const {
    return {File(leaf), File("inter.der"), File("root.der")};
  }
  // The number of GETs python's server has logged whose path matches the
  // regular expression `path`.
  int Fetches(const std::string &path) const {
    std::string out;
    Run("grep -c 'GET " + path + " ' '" + File("http.log") + "'", &out);
    return std::atoi(out.c_str());
  }

 private:
  TempDir dir_;
  PythonHttpServer http_;
};

// The responder script as a child process; port() is 0 when it did not start.
class Responder {
 public:
  Responder(const std::string &dir, const std::string &name, const std::vector<std::string> &extra) {
    const std::string port_file = dir + "/" + name + ".port";
    std::remove(port_file.c_str());
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_responder.py",
                                     "--dir", dir, "--port-file", port_file};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!child_.Start(argv, dir + "/" + name + ".log")) return;
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(port_file);
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int port() const { return port_; }
  std::string Url(const char *scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  ChildProcess child_;
  int port_ = 0;
};

// A private CRL cache for one test.
class PrivateCache {
 public:
  PrivateCache() { EXPECT_EQ(KRYNT_CreateCRLCacheContext(&context_), 0); }
  ~PrivateCache() { KRYNT_FreeCRLCacheContext(context_); }
  PrivateCache(const PrivateCache &) = delete;
  PrivateCache &operator=(const PrivateCache &) = delete;
  int32_t context() const { return context_; }

 private:
  int32_t context_ = -1;
};

}  // namespace krynt::test
