// Shared set-up for the provider tests: a private storage-key directory per
// test, fixture keys and certificates, and small helpers around the VXS_
// calls. Header only: every test file includes it.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "krynt_x509.h"
#include "provider/vxs.h"
#include "support/test_support.h"

namespace krynt::test {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The provider reopened over the key directory `keydir` with key creation
// switched off: it holds a storage key only when `keydir` already has one.
// The environment is put back at the end of the scope; the provider stays
// open.
class ProviderOverKeyDir {
 public:
  explicit ProviderOverKeyDir(const std::string &keydir)
      : keydir_("KRYNT_VXS_KEYDIR", keydir.c_str()), no_create_("KRYNT_VXS_KEY_CREATE", "0") {
    VXS_ShutdownAll();
    opened_ = VXS_InitIfClosed();
  }
  // VXS_InitIfClosed's result.
  int32_t opened() const { return opened_; }

 private:
  ScopedEnv keydir_;
  ScopedEnv no_create_;
  int32_t opened_ = 0;
};

inline bool WriteFile(const std::string &path, const Bytes &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// This test binary, to run one of its tests in a second process.
inline std::string SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Runs the test `filter` of this binary in a child process whose provider
// keeps its storage key in `keydir`. The child test finds the directory in
// KRYNT_VXS_TEST_CHILD (and skips itself when that is not set).
inline int RunChildTest(const std::string &filter, const std::string &keydir, std::string *out) {
  return Run("KRYNT_VXS_KEYDIR='" + keydir + "' KRYNT_VXS_TEST_CHILD='" + keydir + "' '" + SelfPath() +
                 "' --gtest_filter=" + filter + " 2>&1",
             out);
}

inline Bytes ProviderFixture(const std::string &name) { return ReadFile(DataPath("provider/" + name)); }

inline VEXA_ATTRIBUTE NumberAttr(uint32_t type, uint32_t value) { return {type, nullptr, 0, value}; }
inline VEXA_ATTRIBUTE BytesAttr(uint32_t type, const Bytes &b) {
  return {type, const_cast<unsigned char *>(b.data()), static_cast<uint32_t>(b.size()), 0};
}

// A byte attribute of an object, read in two passes.
inline Bytes ReadBytesAttr(VEXA_HANDLE ctx, VEXA_HANDLE obj, uint32_t type, int32_t *out_rc = nullptr) {
  VEXA_ATTRIBUTE a{type, nullptr, 0, 0};
  int32_t rc = VXS_GetAttributeValue(ctx, obj, &a, 1);
  Bytes out;
  if (rc == 0) {
    out.resize(a.length);
    a.data = out.data();
    rc = VXS_GetAttributeValue(ctx, obj, &a, 1);
    out.resize(a.length);
  }
  if (out_rc != nullptr) *out_rc = rc;
  return out;
}

inline uint32_t ReadNumberAttr(VEXA_HANDLE ctx, VEXA_HANDLE obj, uint32_t type, int32_t *out_rc = nullptr) {
  VEXA_ATTRIBUTE a{type, nullptr, 0, 0xDEADBEEF};
  const int32_t rc = VXS_GetAttributeValue(ctx, obj, &a, 1);
  if (out_rc != nullptr) *out_rc = rc;
  return a.value;
}

// An OpenSSL key from DER (PKCS#8 private key or SubjectPublicKeyInfo).
inline EVP_PKEY *OpensslPrivateKey(const Bytes &p8) {
  const unsigned char *p = p8.data();
  return d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(p8.size()));
}
inline EVP_PKEY *OpensslPublicKey(const Bytes &spki) {
  const unsigned char *p = spki.data();
  return d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
}

// Every test runs with the provider open and its storage key in a directory
// of its own; the connection is closed afterwards.
class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VXS_ShutdownAll();
    ASSERT_FALSE(dir_.path().empty());
    keydir_.emplace("KRYNT_VXS_KEYDIR", dir_.path().c_str());
    create_.emplace("KRYNT_VXS_KEY_CREATE", nullptr);
    const int32_t pid = static_cast<int32_t>(getpid());
    ASSERT_EQ(VXS_Init(&pid), 0);
    ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  }
  void TearDown() override {
    VXS_ShutdownAll();
    create_.reset();
    keydir_.reset();
  }

  // The fixture key (rsa2048.p8.der) as a private key object.
  VEXA_HANDLE InjectKey(const Bytes &p8, uint32_t usage = 0x15500D4) {
    VEXA_ATTRIBUTE t[2] = {BytesAttr(VEXA_ATTR_VALUE, p8), NumberAttr(VEXA_ATTR_USAGE, usage)};
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    EXPECT_EQ(VXS_InjectKey(ctx_, t, 2, &key), 0);
    return key;
  }
  VEXA_HANDLE FixtureKey() { return InjectKey(ProviderFixture("rsa2048.p8.der")); }

  // The public key of a certificate.
  VEXA_HANDLE LoadPublicKey(const Bytes &cert) {
    VEXA_HANDLE c = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
    EXPECT_EQ(VXS_LoadUnverifiedCertificate(ctx_, cert.data(), static_cast<uint32_t>(cert.size()), 0, 0, &c, &pub),
              0);
    return pub;
  }

  VEXA_HANDLE StorageKey() {
    VEXA_ATTRIBUTE t[2] = {NumberAttr(VEXA_ATTR_ACTIVE, 1), NumberAttr(VEXA_ATTR_KEY_ROLE, VEXA_ROLE_KEY_STORAGE)};
    VEXA_HANDLE h = VEXA_NO_HANDLE;
    uint32_t n = 1;
    EXPECT_EQ(VXS_FindObjectsInit(ctx_, t, 2), 0);
    EXPECT_EQ(VXS_FindObjects(ctx_, &h, &n), 0);
    EXPECT_EQ(n, 1u);
    return h;
  }

  // Wraps a private key under the storage key, as the library does.
  Bytes Wrap(VEXA_HANDLE key, int32_t *out_rc = nullptr) {
    static const unsigned char kIv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const unsigned char kOid[] = VEXA_OID_BYTES_DES_EDE3_CBC_PAD_IV8;
    VEXA_PARAMETER_DATA params{};
    params.count = 1;
    params.entries[0] = {VEXA_PARAM_IV, 8, kIv};
    const VEXA_ALGORITHM alg{kOid, &params, VEXA_PARAMETER_DATA_SIZE(1)};
    const VEXA_HANDLE wrapper = StorageKey();
    uint32_t len = 0;
    int32_t rc = VXS_WrapKey(ctx_, &alg, VEXA_WRAP_MODE_DES3, 0, wrapper, key, nullptr, &len);
    Bytes out;
    if (rc == 0) {
      out.resize(len);
      rc = VXS_WrapKey(ctx_, &alg, VEXA_WRAP_MODE_DES3, 0, wrapper, key, out.data(), &len);
      out.resize(len);
    }
    if (out_rc != nullptr) *out_rc = rc;
    return out;
  }

  TempDir dir_;
  std::optional<ScopedEnv> keydir_;
  std::optional<ScopedEnv> create_;
  VEXA_HANDLE ctx_ = VEXA_NO_HANDLE;
};

}  // namespace krynt::test
