// The provider under many threads at once: chain verification, signing,
// key generation, PKCS#12 import and contexts made and destroyed, mixed, on
// inputs the openssl CLI makes. Every answer must be the one a single
// thread gets (the deterministic PKCS#1 v1.5 signature byte for byte), no
// two live handles may be equal, and closing the provider while others
// verify may make their calls fail as closed but never give a wrong verdict.
// Run under ThreadSanitizer by the TSan suite.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "krynt_errors.h"
#include "krynt_verify.h"
#include "krynt_x509.h"
#include "provider/provider_fixture.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"
#include "provider/vxs_pkcs12.h"

namespace krynt::test {
namespace {

// Made once for the suite by the openssl CLI: an RSA root, an EC leaf under
// it, the leaf with its key as a PFX.
struct Inputs {
  Bytes root, leaf, bad_leaf, pfx;
  bool ok = false;
};

const Inputs &Made() {
  static const Inputs inputs = [] {
    Inputs in;
    TempDir dir;
    const std::string d = dir.path();
    const std::string script = "set -e; cd '" + d + R"(';
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -sha256 -subj '/CN=Threads Root' \
  -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr \
  -subj '/CN=threads.leaf' 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n' > leaf.ext
openssl x509 -req -in leaf.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 -sha256 -extfile leaf.ext \
  -out leaf.pem 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
openssl x509 -in leaf.pem -outform DER -out leaf.der
openssl pkcs12 -export -inkey leaf.key -in leaf.pem -passout 'pass:mt secret' -out leaf.p12
openssl verify -CAfile root.pem leaf.pem > /dev/null
)";
    if (Run(script) != 0) return in;
    in.root = ReadFile(d + "/root.der");
    in.leaf = ReadFile(d + "/leaf.der");
    in.pfx = ReadFile(d + "/leaf.p12");
    in.bad_leaf = in.leaf;
    if (in.bad_leaf.size() > 10) in.bad_leaf[in.bad_leaf.size() - 5] ^= 0x10;  // inside the signature
    in.ok = !in.root.empty() && !in.leaf.empty() && !in.pfx.empty();
    return in;
  }();
  return inputs;
}

// "mt secret" as the provider takes PKCS#12 passwords: BMP with its zero.
Bytes BmpPassword() {
  Bytes out;
  for (const char c : std::string("mt secret")) {
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(c));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// KRYNT_VerifyCertChain on leaf and root; the reason through `out_reason`.
int32_t VerifyChain(const Bytes &leaf, const Bytes &root, uint32_t *out_reason) {
  KRYN_CertChain nodes[2] = {};
  nodes[0].cert = const_cast<unsigned char *>(leaf.data());
  nodes[0].certLen = static_cast<uint32_t>(leaf.size());
  nodes[0].next = &nodes[1];
  nodes[1].cert = const_cast<unsigned char *>(root.data());
  nodes[1].certLen = static_cast<uint32_t>(root.size());
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  uint32_t crl_reason = 0, reserved = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  *out_reason = 0;
  return KRYNT_VerifyCertChain(nodes, KRYN_DONT_CHECK_REVOCATION, &crl_reason, &reserved, &revocation_time,
                               &invalidity_time, &invalid, out_reason, 0, &options);
}

// Live handles of every thread: a handle handed out twice while live is a fault.
class LiveHandles {
 public:
  bool Add(VEXA_HANDLE h) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.insert(h).second;
  }
  void Remove(VEXA_HANDLE h) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.erase(h);
  }

 private:
  std::mutex mutex_;
  std::set<VEXA_HANDLE> live_;
};

class ProviderThreads : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    ASSERT_TRUE(Made().ok) << "the openssl CLI could not make the inputs";
  }
};

constexpr int kThreads = 10;
constexpr int kRounds = 12;

TEST_F(ProviderThreads, MixedWorkGivesEveryThreadTheSingleThreadAnswer) {
  const Inputs &in = Made();
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  const Bytes data = ProviderFixture("data.bin");
  const Bytes expected_sig = ProviderFixture("data.sig.sha256");
  const Bytes password = BmpPassword();
  LiveHandles live;
  std::atomic<int> faults{0};
  auto fault = [&](const char *what, int32_t rc) {
    ADD_FAILURE() << what << ": " << rc;
    faults.fetch_add(1);
  };

  auto verifier = [&] {
    for (int i = 0; i < kRounds * 4; ++i) {
      uint32_t reason = 0;
      if (const int32_t rc = VerifyChain(in.leaf, in.root, &reason); rc != 0) fault("good chain", rc);
      if (VerifyChain(in.bad_leaf, in.root, &reason) == 0 || reason != KRYN_REASON_SIGNATURE)
        fault("altered leaf", static_cast<int32_t>(reason));
    }
  };
  auto signer = [&] {
    VEXA_HANDLE ctx = VEXA_NO_HANDLE;
    if (VXS_CreateContext(0, &ctx) != 0 || !live.Add(ctx)) return fault("signing context", 0);
    VEXA_ATTRIBUTE t[1] = {BytesAttr(VEXA_ATTR_VALUE, p8)};
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    if (VXS_InjectKey(ctx, t, 1, &key) != 0 || !live.Add(key)) return fault("inject", 0);
    for (int i = 0; i < kRounds; ++i) {
      unsigned char sig[512];
      uint32_t len = sizeof sig;
      const int32_t rc = signObject(ctx, KRYN_SIG_ALG_SHA256_RSA, key, data.data(),
                                    static_cast<uint32_t>(data.size()), sig, &len);
      if (rc != 0 || Bytes(sig, sig + len) != expected_sig) fault("signature", rc);
    }
    live.Remove(key);
    live.Remove(ctx);
    VXS_DestroyContext(ctx);
  };
  auto generator = [&] {
    VEXA_HANDLE ctx = VEXA_NO_HANDLE;
    if (VXS_CreateContext(0, &ctx) != 0 || !live.Add(ctx)) return fault("generation context", 0);
    for (int i = 0; i < 2; ++i) {
      VEXA_ATTRIBUTE t[1] = {NumberAttr(VEXA_ATTR_KEY_BITS, 1024)};
      static const unsigned char kRsa[] = VEXA_OID_BYTES_RSA;
      const VEXA_ALGORITHM rsa{kRsa, nullptr, 0};
      VEXA_HANDLE pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
      unsigned char flag = 1;
      if (const int32_t rc = VXS_GenerateKeyPair(ctx, &rsa, t, 1, &flag, &pub, &priv, 0); rc != 0)
        return fault("generate", rc);
      if (!live.Add(pub) || !live.Add(priv)) fault("generated handles", 0);
      unsigned char sig[128];
      uint32_t len = sizeof sig;
      if (const int32_t rc = signObject(ctx, KRYN_SIG_ALG_SHA256_RSA, priv, data.data(),
                                        static_cast<uint32_t>(data.size()), sig, &len);
          rc != 0)
        fault("sign with generated", rc);
      krynt::provider::SignatureDescriptor d;
      krynt::provider::DescribeSignature(*krynt::provider::SignatureIdentifierForType(KRYN_SIG_ALG_SHA256_RSA), &d);
      if (VXS_VerifyInit(ctx, &d.algorithm, pub) != 0 ||
          VXS_Verify(ctx, data.data(), static_cast<uint32_t>(data.size()), sig, len) != 0)
        fault("verify with generated", 0);
      live.Remove(pub);
      live.Remove(priv);
      VXS_DestroyObject(ctx, pub);
      VXS_DestroyObject(ctx, priv);
    }
    live.Remove(ctx);
    VXS_DestroyContext(ctx);
  };
  auto importer = [&] {
    for (int i = 0; i < 3; ++i) {
      VEXA_HANDLE ctx = VEXA_NO_HANDLE;
      if (VXS_CreateContext(0, &ctx) != 0 || !live.Add(ctx)) return fault("import context", 0);
      VEXA_HANDLE key = VEXA_NO_HANDLE, certs[4], pubs[4];
      uint32_t keys = 0, count = 4;
      const int32_t rc = VXS_LoadPFX(ctx, in.pfx.data(), static_cast<uint32_t>(in.pfx.size()), password.data(),
                                     static_cast<uint32_t>(password.size()), VXSX_PFX_DEFAULT_WORK_BUDGET, &key,
                                     &keys, certs, pubs, &count);
      if (rc != 0 || keys != 1 || count != 1) fault("import", rc);
      if (rc == 0 && (!live.Add(key) || !live.Add(certs[0]) || !live.Add(pubs[0]))) fault("imported handles", 0);
      if (rc == 0) {
        // The imported certificate is the leaf.
        if (ReadBytesAttr(ctx, certs[0], VEXA_ATTR_CERTIFICATE) != in.leaf) fault("imported certificate", 0);
        live.Remove(key);
        live.Remove(certs[0]);
        live.Remove(pubs[0]);
      }
      live.Remove(ctx);
      VXS_DestroyContext(ctx);  // takes the context's objects with it
    }
  };
  auto churner = [&] {
    for (int i = 0; i < kRounds * 8; ++i) {
      // One more user of the open connection, and one less: it stays open.
      const int32_t pid = 1;
      if (VXS_Init(&pid) != 0) fault("init", 0);
      VEXA_HANDLE ctx = VEXA_NO_HANDLE;
      if (VXS_CreateContext(0, &ctx) != 0 || !live.Add(ctx)) fault("churn context", 0);
      live.Remove(ctx);
      if (VXS_DestroyContext(ctx) != 0) fault("destroy", 0);
      // A destroyed context is gone for every thread.
      if (VXS_DestroyContext(ctx) != VXSX_E_BAD_CONTEXT) fault("destroyed twice", 0);
      if (VXS_Shutdown() != 0) fault("shutdown", 0);
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    switch (t % 5) {
      case 0: threads.emplace_back(verifier); break;
      case 1: threads.emplace_back(signer); break;
      case 2: threads.emplace_back(generator); break;
      case 3: threads.emplace_back(importer); break;
      default: threads.emplace_back(churner); break;
    }
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_TRUE(VXS_IsOpen());
}

// Closing and reopening while other threads check signatures: a check may
// find the provider closed (or its context gone with the close), but a good
// signature never fails as invalid and a bad one never passes.
TEST_F(ProviderThreads, ClosingWhileOthersVerifyNeverGivesAWrongVerdict) {
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  const Bytes data = ProviderFixture("data.bin");
  const Bytes good = ProviderFixture("data.sig.sha256");
  Bytes bad = good;
  bad[10] ^= 0x01;
  const auto *id = krynt::provider::SignatureIdentifierForType(KRYN_SIG_ALG_SHA256_RSA);
  ASSERT_NE(id, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, passed{0};
  auto check = [&] {
    while (!stop.load()) {
      for (const bool ok : {true, false}) {
        const Bytes &sig = ok ? good : bad;
        const int32_t rc = checkSignatureWithCertificate(cert.data(), static_cast<uint32_t>(cert.size()), id->der,
                                                         data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                                         static_cast<uint32_t>(sig.size()));
        const bool closed = rc == VXS_E_CLOSED || rc == VXSX_E_BAD_CONTEXT || rc == VXSX_E_BAD_OBJECT;
        if (closed) continue;
        if (ok ? rc != 0 : rc != VXSX_E_SIGNATURE_INVALID) wrong.fetch_add(1);
        if (ok) passed.fetch_add(1);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) threads.emplace_back(check);
  const int32_t pid = 1;
  for (int i = 0; i < 40; ++i) {
    VXS_ShutdownAll();
    std::this_thread::yield();
    ASSERT_EQ(VXS_Init(&pid), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop.store(true);
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(passed.load(), 0);
}

// One stored key unwrapped by many threads at once: the provider keeps one
// libcrypto key for the blob and every thread's object shares it, so the
// threads sign with one key concurrently; every signature must be the one
// openssl dgst made.
TEST_F(ProviderThreads, ThreadsSigningWithOneStoredKeyGetItsOneSignature) {
  int32_t rc = 0;
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  const Bytes data = ProviderFixture("data.bin");
  const Bytes expected = ProviderFixture("data.sig.sha256");
  std::atomic<int> wrong{0};
  auto sign = [&] {
    VEXA_HANDLE ctx = VEXA_NO_HANDLE, wrapper = VEXA_NO_HANDLE;
    if (VXS_CreateContext(0, &ctx) != 0) return wrong.fetch_add(1), void();
    VEXA_ATTRIBUTE t[2] = {NumberAttr(VEXA_ATTR_ACTIVE, 1), NumberAttr(VEXA_ATTR_KEY_ROLE, VEXA_ROLE_KEY_STORAGE)};
    uint32_t n = 1;
    if (VXS_FindObjectsInit(ctx, t, 2) != 0 || VXS_FindObjects(ctx, &wrapper, &n) != 0 || n != 1)
      return wrong.fetch_add(1), void();
    for (int i = 0; i < kRounds; ++i) {
      VEXA_HANDLE key = VEXA_NO_HANDLE;
      if (VXS_UnwrapKey(ctx, wrapper, blob.data(), static_cast<uint32_t>(blob.size()), &key) != 0) {
        wrong.fetch_add(1);
        continue;
      }
      unsigned char sig[512];
      uint32_t len = sizeof sig;
      if (signObject(ctx, KRYN_SIG_ALG_SHA256_RSA, key, data.data(), static_cast<uint32_t>(data.size()), sig, &len) !=
              0 ||
          Bytes(sig, sig + len) != expected)
        wrong.fetch_add(1);
      VXS_DestroyObject(ctx, key);
    }
    VXS_DestroyContext(ctx);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(sign);
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(VXSX_UnwrappedKeyCacheCount(), 1u);
}

}  // namespace
}  // namespace krynt::test
