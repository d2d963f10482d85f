// Name constraints and policy processing in the path call, beside OpenSSL:
//   KRYNT_ValidatePath vs X509_verify_cert (X509_V_FLAG_POLICY_CHECK)
// A 4-certificate RSA-2048 chain (root, two intermediates, leaf; SHA-256)
// made twice: plain, and with permitted dNSName constraints on both
// intermediates and certificate policies on all three below the root. The
// ratio of our two cases is what the constraints add to the path call. The
// blow-up case: 6 intermediates that assert 8 policies each and map every
// one to all 8 (a plain valid policy tree would reach 8^7 nodes); both
// sides refuse it.
#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

#include "bench/bench_openssl_path.h"
#include "krynt_errors.h"
#include "krynt_path.h"
#include "tests/path/cert_maker.h"

namespace {

using Der = std::vector<unsigned char>;
using krynt::test::CertFields;
using krynt::test::Key;
using krynt::test::MakeCert;
using krynt::test::NewKey;

// Holds one test chain in the forms both sides need. The entries of items point into the byte
// buffers owned by pool, so pool must outlive them. Moving a Case keeps those buffers in place and
// the pointers good, while a copy's items would still point into the source's pool.
struct Case {
  Der root, leaf;
  std::vector<Der> pool;
  std::vector<KRYNT_DER_ITEM> items;
  uint32_t store = 0;
  X509_STORE *openssl_store = nullptr;

  // Call once, after root and pool are filled: a certificate added to pool later would get no
  // entry in items. Both stores receive the same root as their trust anchor, here in the set-up,
  // so filling them is not part of the timed loops.
  void Finish() {
    for (const Der &d : pool) items.push_back({d.data(), static_cast<uint32_t>(d.size())});
    KRYNT_TrustStoreCreate(&store);
    KRYNT_TrustStoreAddAnchors(store, root.data(), static_cast<uint32_t>(root.size()), nullptr);
    openssl_store = X509_STORE_new();
    // d2i_X509 advances the pointer it is given, hence the separate p.
    const unsigned char *p = root.data();
    X509 *x = d2i_X509(nullptr, &p, static_cast<long>(root.size()));
    X509_STORE_add_cert(openssl_store, x);
    // X509_STORE_add_cert took a reference of its own, so this drops only the local one.
    X509_free(x);
  }
};

// Two uppercase digits per byte, high half first: 0x0B becomes "0B".
std::string Hex(const std::vector<unsigned char> &v) {
  static const char *digits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : v) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// certificatePolicies 1.3.6.1.4.1.55555.1 .. count, in the "DER:" form of the openssl configuration.
std::string PoliciesDer(int count) {
  std::vector<unsigned char> list;
  for (int i = 1; i <= count; ++i) {
    // Each entry takes 13 bytes and carries i in its last byte, so the policies differ only there.
    const unsigned char info[] = {0x30, 0x0B, 0x06, 0x09, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xB2, 0x03,
                                  static_cast<unsigned char>(i)};
    list.insert(list.end(), info, info + sizeof info);
  }
  // The list length is written as a single octet, which DER allows only up to 127. Eight policies
  // give 8 * 13 = 104 bytes and nine give 117; ten would give 130 and need the long length form.
  std::vector<unsigned char> value{0x30, static_cast<unsigned char>(list.size())};
  value.insert(value.end(), list.begin(), list.end());
  return "DER:" + Hex(value);
}

Case MakeChain(bool constrained) {
  Case k;
  Key root = NewKey(2048), a = NewKey(2048), b = NewKey(2048), leaf = NewKey(2048);
  CertFields plain, ca1, ca2, ee;
  if (constrained) {
    ca1.extensions = {{NID_name_constraints, "permitted;DNS:example.com"},
                      {NID_certificate_policies, PoliciesDer(1)}};
    ca2.extensions = {{NID_name_constraints, "permitted;DNS:www.example.com"},
                      {NID_certificate_policies, PoliciesDer(1)}};
    ee.extensions = {{NID_certificate_policies, PoliciesDer(1)}};
  }
  // Appended after the branch because the assignment to ee.extensions above replaces the whole
  // list. Both variants therefore carry the same alternative name.
  ee.extensions.emplace_back(NID_subject_alt_name, "DNS:www.example.com");
  k.root = MakeCert("Bench Root", root.get(), "Bench Root", root.get(), 1, true, plain);
  k.pool.push_back(MakeCert("Bench CA 1", a.get(), "Bench Root", root.get(), 2, true, ca1));
  k.pool.push_back(MakeCert("Bench CA 2", b.get(), "Bench CA 1", a.get(), 3, true, ca2));
  k.leaf = MakeCert("Bench Leaf", leaf.get(), "Bench CA 2", b.get(), 4, false, ee);
  k.Finish();
  return k;
}

Case MakeBlowUp() {
  Case k;
  constexpr int kPolicies = 8, kLevels = 6;
  const std::string policies = PoliciesDer(kPolicies);
  std::string mappings;
  // Writes 8 * 8 = 64 comma-separated from:to pairs, from 1:1, 1:2 up to 8:8 in the last arcs. The
  // first pair gets no leading comma.
  for (int i = 1; i <= kPolicies; ++i)
    for (int j = 1; j <= kPolicies; ++j)
      mappings += (mappings.empty() ? "" : ",") + std::string("1.3.6.1.4.1.55555.") + std::to_string(i) +
                  ":1.3.6.1.4.1.55555." + std::to_string(j);
  Key root = NewKey(1024);
  k.root = MakeCert("Blow Root", root.get(), "Blow Root", root.get(), 1, true);
  // Holds the intermediates' keys beyond the loop pass that makes them, since signer only borrows
  // a pointer and the next certificate is signed with it.
  std::vector<Key> keys;
  std::string issuer = "Blow Root";
  EVP_PKEY *signer = root.get();
  for (int l = 0; l < kLevels; ++l) {
    keys.push_back(NewKey(1024));
    CertFields fields;
    fields.extensions = {{NID_certificate_policies, policies}, {NID_policy_mappings, mappings}};
    const std::string name = "Blow CA " + std::to_string(l);
    k.pool.push_back(MakeCert(name, keys.back().get(), issuer, signer, 10 + l, true, fields));
    // Issuer and signer advance only after the certificate is made: CA 0 is issued by the root, CA
    // 1 by CA 0, and the leaf by CA 5.
    issuer = name;
    signer = keys.back().get();
  }
  Key leaf = NewKey(1024);
  CertFields ee;
  ee.extensions = {{NID_certificate_policies, policies}};
  k.leaf = MakeCert("Blow Leaf", leaf.get(), issuer, signer, 99, false, ee);
  k.Finish();
  return k;
}

// Built on the first call and then shared by both sides' benchmarks. The call is evaluated as an
// argument, before the timing loop starts, so key generation and signing are not measured.
Case &Plain() {
  static Case c = MakeChain(false);
  return c;
}
Case &Constrained() {
  static Case c = MakeChain(true);
  return c;
}
Case &BlowUp() {
  static Case c = MakeBlowUp();
  return c;
}

// The request borrows the case's buffers, and fields not set here stay zero. Building the request
// and freeing the result are part of the measured time.
void Ours(benchmark::State &state, Case &c, int32_t expected, uint32_t policy_flags) {
  for (auto _ : state) {
    KRYNT_PATH_REQUEST req{};
    req.size = sizeof req;
    req.endEntity = c.leaf.data();
    req.endEntityLen = static_cast<uint32_t>(c.leaf.size());
    req.untrusted = c.items.data();
    req.untrustedCount = static_cast<uint32_t>(c.items.size());
    req.trustStore = c.store;
    req.policyFlags = policy_flags;
    KRYNT_PATH_RESULT result{};
    result.size = sizeof result;
    const int32_t rc = KRYNT_ValidatePath(&req, &result);
    // Released before the verdict is compared, so a refused chain's result is freed as well.
    KRYNT_FreePathResult(&result);
    if (rc != expected) state.SkipWithError("unexpected verdict");
  }
}

// A negative expected value turns the verdict check off; otherwise it is compared with the
// helper's return value, 1 for a chain that verifies.
void Theirs(benchmark::State &state, Case &c, int expected, unsigned long flags) {
  for (auto _ : state) {
    const int ok = krynt::bench::OpensslVerifyFromDer(c.openssl_store, c.leaf, c.pool, flags);
    if (expected >= 0 && ok != expected) state.SkipWithError("unexpected verdict");
  }
}

// OpenSSL leaves policy processing off unless this flag is set. Passing it for the plain chain too
// keeps the flags equal across its two 4-certificate cases.
constexpr unsigned long kPolicyCheck = X509_V_FLAG_POLICY_CHECK;

// Success is 0 on our side and 1 on OpenSSL's, hence the different expected values in these four
// cases.
void BM_Ours_Path_4Chain_Plain(benchmark::State &s) { Ours(s, Plain(), 0, 0); }
void BM_Ours_Path_4Chain_Constrained(benchmark::State &s) { Ours(s, Constrained(), 0, 0); }
void BM_OpenSSL_Path_4Chain_Plain(benchmark::State &s) { Theirs(s, Plain(), 1, kPolicyCheck); }
void BM_OpenSSL_Path_4Chain_Constrained(benchmark::State &s) { Theirs(s, Constrained(), 1, kPolicyCheck); }
void BM_Ours_Path_PolicyBlowUp(benchmark::State &s) {
  // Here the refusal is the expected result: a chain that was accepted, or refused with another
  // code, would mark the run as an error.
  Ours(s, BlowUp(), KRYN_E_CERT_INVALID, KRYNT_POLICY_REQUIRE_EXPLICIT);
}
void BM_OpenSSL_Path_PolicyBlowUp(benchmark::State &s) {
  // OpenSSL's own tree handles this chain differently (no verdict compared).
  Theirs(s, BlowUp(), -1, kPolicyCheck | X509_V_FLAG_EXPLICIT_POLICY);
}

}  // namespace

BENCHMARK(BM_Ours_Path_4Chain_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Path_4Chain_Constrained)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_Path_4Chain_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_Path_4Chain_Constrained)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Path_PolicyBlowUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_Path_PolicyBlowUp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
