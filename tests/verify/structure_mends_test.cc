// Certificates whose structure the chain check, the single check and the
// path call must refuse, each made by re-signing an openssl-made
// certificate with one field changed, and each compared with a peer's
// answer on the same bytes: python cryptography (load, read the
// extensions, check the signature under the issuer) or `openssl verify`.
// Also the version 1 rule (a CA only as the last node) beside
// `openssl verify`, and an empty chain.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_verify.h"
#include "fetch/peers.h"
#include "path/cert_maker.h"
#include "path/path_support.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// The TBS of `cert` changed by `edit`, signed again by `signer` (SHA-256).
Bytes Resign(const Bytes &cert, EVP_PKEY *signer, const std::function<void(std::vector<Bytes> &)> &edit,
             const Bytes &outer_alg = {}) {
  std::vector<Bytes> parts = Children(cert);
  std::vector<Bytes> tbs = Children(parts[0]);
  edit(tbs);
  const Bytes tbs_der = Join(0x30, tbs);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  std::size_t len = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, signer);
  EVP_DigestSign(ctx, nullptr, &len, tbs_der.data(), tbs_der.size());
  Bytes sig(len + 1, 0);
  EVP_DigestSign(ctx, sig.data() + 1, &len, tbs_der.data(), tbs_der.size());
  sig.resize(len + 1);
  EVP_MD_CTX_free(ctx);
  // The raw octets: a changed TBS may hold a length Join would not write.
  Bytes body = tbs_der;
  const Bytes alg = outer_alg.empty() ? parts[1] : outer_alg;
  body.insert(body.end(), alg.begin(), alg.end());
  const Bytes bits = Tlv(0x03, sig);
  body.insert(body.end(), bits.begin(), bits.end());
  return Tlv(0x30, body);
}

// Index of the [3] extensions field in the TBS children.
std::size_t ExtensionsAt(const std::vector<Bytes> &tbs) {
  for (std::size_t i = 0; i < tbs.size(); ++i)
    if (tbs[i][0] == 0xA3) return i;
  return tbs.size();
}

// The Extension elements of the TBS.
std::vector<Bytes> Extensions(const std::vector<Bytes> &tbs) {
  return Children(Children(tbs[ExtensionsAt(tbs)])[0]);
}

void SetExtensions(std::vector<Bytes> &tbs, const std::vector<Bytes> &exts) {
  tbs[ExtensionsAt(tbs)] = Tlv(0xA3, Join(0x30, exts));
}

std::string Pem(const Bytes &der) {
  std::string b64 = Base64(der), out = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END CERTIFICATE-----\n";
}

void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// python cryptography's answer: 0 when it loads `leaf`, reads its
// extensions and finds its signature made by `issuer`.
int PycaAccepts(const TempDir &dir, const Bytes &issuer, const Bytes &leaf) {
  Write(dir.File("i.pem"), Pem(issuer));
  Write(dir.File("l.pem"), Pem(leaf));
  const std::string script =
      "import sys\n"
      "from cryptography import x509\n"
      "try:\n"
      "    i = x509.load_pem_x509_certificate(open(sys.argv[1],'rb').read())\n"
      "    l = x509.load_pem_x509_certificate(open(sys.argv[2],'rb').read())\n"
      "    l.extensions\n"
      "    l.verify_directly_issued_by(i)\n"
      "except Exception as e:\n"
      "    print(e); sys.exit(1)\n";
  Write(dir.File("peer.py"), script);
  return Run("python3 " + dir.File("peer.py") + " " + dir.File("i.pem") + " " + dir.File("l.pem") + " >/dev/null 2>&1");
}

// `openssl verify`'s answer on leaf, intermediates and the root as the only trusted one.
int OpensslAccepts(const TempDir &dir, const Bytes &root, const std::vector<Bytes> &untrusted, const Bytes &leaf,
                   bool strict = false) {
  Write(dir.File("root.pem"), Pem(root));
  std::string u;
  for (const Bytes &b : untrusted) u += Pem(b);
  Write(dir.File("untrusted.pem"), u);
  Write(dir.File("leaf.pem"), Pem(leaf));
  std::string cmd = std::string("openssl verify ") + (strict ? "-x509_strict " : "") + "-CAfile " + dir.File("root.pem");
  if (!untrusted.empty()) cmd += " -untrusted " + dir.File("untrusted.pem");
  return Run(cmd + " " + dir.File("leaf.pem") + " >/dev/null 2>&1");
}

// A chain of the given certificates, end entity first, as the chain check takes it.
struct Chain {
  explicit Chain(std::vector<Bytes> certs) : der(std::move(certs)), nodes(der.size()) {
    for (std::size_t i = 0; i < der.size(); ++i) {
      nodes[i] = KRYN_CertChain{};
      nodes[i].cert = der[i].data();
      nodes[i].certLen = static_cast<uint32_t>(der[i].size());
      nodes[i].next = i + 1 < der.size() ? &nodes[i + 1] : nullptr;
    }
  }
  int32_t Verify(uint32_t *reason, uint32_t flags = KRYN_DONT_CHECK_REVOCATION) {
    uint32_t crl = 0, reserved = 0;
    int32_t revoked = 0, invalid_since = 0;
    KRYN_CertChain *invalid = nullptr;
    return KRYNT_VerifyCertChain(&nodes[0], flags, &crl, &reserved, &revoked, &invalid_since, &invalid, reason, 0,
                                 nullptr);
  }
  std::vector<Bytes> der;
  std::vector<KRYN_CertChain> nodes;
};

PathVerdict ThroughPath(const Bytes &root, const std::vector<Bytes> &pool, const Bytes &leaf) {
  Store store;
  EXPECT_EQ(store.Add(root), 0);
  PathInputs in;
  in.leaf = leaf;
  in.pool = pool;
  KRYNT_PATH_REQUEST req{};
  return Validate(store.handle(), in, req);
}

class StructureMends : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_key_ = new Key(NewKey(2048));
    leaf_key_ = new Key(NewKey(2048));
    root_ = new Bytes(MakeCert("Mend Root", root_key_->get(), "Mend Root", root_key_->get(), 1, true));
    CertFields fields;
    fields.extensions = {{NID_subject_alt_name, "DNS:leaf.example"}};
    leaf_ = new Bytes(MakeCert("Mend Leaf", leaf_key_->get(), "Mend Root", root_key_->get(), 2, false, fields));
  }
  static void TearDownTestSuite() {
    delete root_;
    delete leaf_;
    delete root_key_;
    delete leaf_key_;
  }
  static Key *root_key_, *leaf_key_;
  static Bytes *root_, *leaf_;
  TempDir dir_;
};

Key *StructureMends::root_key_ = nullptr;
Key *StructureMends::leaf_key_ = nullptr;
Bytes *StructureMends::root_ = nullptr;
Bytes *StructureMends::leaf_ = nullptr;

TEST_F(StructureMends, EachStructuralFaultIsRefusedAsThePeerRefusesIt) {
  enum Peer { kPyca, kOpenssl, kOpensslStrict };
  struct Case {
    const char *name;
    std::function<void(std::vector<Bytes> &)> edit;
    Bytes outer_alg;      // empty: the certificate's own
    int32_t single_rc;    // KRYNT_VerifyCertificate
    uint32_t reason;      // its reason (KRYN_REASON_DECODE for a decode error)
    Peer peer;            // the peer whose refusal the row is compared with
  };
  const Bytes sha1_rsa = Seq({Tlv(0x06, Hex("2A864886F70D010105")), Tlv(0x05, {})});
  const Case cases[] = {
      // A second SAN (a reader could take either): decodes, never verifies.
      {"the same extension twice",
       [](std::vector<Bytes> &tbs) {
         std::vector<Bytes> e = Extensions(tbs);
         e.push_back(e.front());
         SetExtensions(tbs, e);
       },
       {}, KRYN_E_CERT_INVALID, KRYN_REASON_DUPLICATE_EXTENSION, kPyca},
      // Extensions in a version 1 certificate: a decode error.
      // (python cryptography loads it; openssl verify -x509_strict refuses it.)
      {"extensions in a v1 certificate", [](std::vector<Bytes> &tbs) { tbs.erase(tbs.begin()); }, {},
       KRYN_E_DECODE, KRYN_REASON_DECODE, kOpensslStrict},
      // critical FALSE written out: DER leaves a DEFAULT out; a decode error.
      {"critical FALSE encoded",
       [](std::vector<Bytes> &tbs) {
         std::vector<Bytes> e = Extensions(tbs);
         std::vector<Bytes> f = Children(e.front());
         e.front() = Seq({f[0], Hex("01 01 00"), f.back()});
         SetExtensions(tbs, e);
       },
       {}, KRYN_E_DECODE, KRYN_REASON_DECODE, kPyca},
      // The issuer Name with a long-form length the short form could hold.
      {"a non-minimal length",
       [](std::vector<Bytes> &tbs) {
         const std::vector<Bytes> rdns = Children(tbs[3]);
         Bytes contents;
         for (const Bytes &r : rdns) contents.insert(contents.end(), r.begin(), r.end());
         tbs[3] = Tlv(0x30, contents, true);
       },
       {}, KRYN_E_DECODE, KRYN_REASON_DECODE, kPyca},
      // 55 80 1D 11: the SAN's OID with a padded subidentifier.
      {"a non-minimal OID subidentifier",
       [](std::vector<Bytes> &tbs) {
         std::vector<Bytes> e = Extensions(tbs);
         for (Bytes &ext : e) {
           std::vector<Bytes> f = Children(ext);
           if (f[0] == Hex("06 03 55 1D 11")) f[0] = Hex("06 04 55 80 1D 11");
           ext = Join(0x30, f);
         }
         SetExtensions(tbs, e);
       },
       {}, KRYN_E_DECODE, KRYN_REASON_DECODE, kPyca},
      // TBS says sha1WithRSA, the outer field sha256WithRSA (the signature is SHA-256).
      {"inner and outer algorithms differ",
       [&](std::vector<Bytes> &tbs) { tbs[2] = sha1_rsa; }, Children(*leaf_)[1], KRYN_E_CERT_INVALID,
       KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH, kOpenssl},
  };
  // The harness itself: the certificate re-signed unchanged passes everywhere.
  const Bytes same = Resign(*leaf_, root_key_->get(), [](std::vector<Bytes> &) {});
  uint32_t reason = 99;
  ASSERT_EQ(KRYNT_VerifyCertificate(root_->data(), root_->size(), same.data(), same.size(), nullptr, 0, &reason,
                                    nullptr), 0);
  ASSERT_EQ(PycaAccepts(dir_, *root_, same), 0);
  ASSERT_EQ(OpensslAccepts(dir_, *root_, {}, same), 0);
  ASSERT_EQ(ThroughPath(*root_, {}, same).rc, 0);

  for (const Case &c : cases) {
    const Bytes bad = Resign(*leaf_, root_key_->get(), c.edit, c.outer_alg);
    // The peer refuses the same bytes.
    if (c.peer == kPyca) {
      EXPECT_NE(PycaAccepts(dir_, *root_, bad), 0) << c.name << ": python cryptography accepts it";
    } else {
      EXPECT_NE(OpensslAccepts(dir_, *root_, {}, bad, c.peer == kOpensslStrict), 0)
          << c.name << ": openssl verify accepts it";
    }
    // The single check.
    reason = 0;
    EXPECT_EQ(KRYNT_VerifyCertificate(root_->data(), root_->size(), bad.data(), bad.size(), nullptr, 0, &reason,
                                      nullptr),
              c.single_rc)
        << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    // The chain check.
    Chain chain({bad, *root_});
    reason = 0;
    EXPECT_EQ(chain.Verify(&reason), KRYN_E_CERT_INVALID) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    // The path call.
    const PathVerdict v = ThroughPath(*root_, {}, bad);
    if (c.single_rc == KRYN_E_DECODE) {
      EXPECT_EQ(v.rc, KRYN_E_DECODE) << c.name;
    } else {
      EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID) << c.name;
      EXPECT_TRUE(v.HasReason(c.reason)) << c.name << ": " << v.Describe();
    }
  }
}

// A version 1 certificate without extensions: the original with its
// version field and extensions taken out, signed again by `signer`.
Bytes AsVersion1(const Bytes &cert, EVP_PKEY *signer) {
  return Resign(cert, signer, [](std::vector<Bytes> &tbs) {
    tbs.erase(tbs.begin() + static_cast<std::ptrdiff_t>(ExtensionsAt(tbs)));
    tbs.erase(tbs.begin());
  });
}

TEST_F(StructureMends, Version1IsACAOnlyAsTheLastNode) {
  Key mid_key = NewKey(2048);
  const Bytes mid3 = MakeCert("Mend V1 CA", mid_key.get(), "Mend Root", root_key_->get(), 3, true);
  const Bytes mid = AsVersion1(mid3, root_key_->get());
  const Bytes leaf = MakeCert("Mend V1 Leaf", leaf_key_->get(), "Mend V1 CA", mid_key.get(), 4, false);
  // In the middle: refused by openssl verify ("invalid CA certificate"), by
  // the chain check on the intermediate, and by the path call.
  EXPECT_NE(OpensslAccepts(dir_, *root_, {mid}, leaf), 0);
  Chain middle({leaf, mid, *root_});
  uint32_t reason = 0;
  EXPECT_EQ(middle.Verify(&reason), KRYN_E_CERT_INVALID);
  EXPECT_EQ(reason, KRYN_REASON_ISSUER_NOT_CA);
  EXPECT_EQ(middle.nodes[1].numErrors, 1u);
  const PathVerdict v = ThroughPath(*root_, {mid}, leaf);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_TRUE(v.HasReason(KRYN_REASON_ISSUER_NOT_CA)) << v.Describe();

  // As the last node (an old root): accepted by all three.
  const Bytes v1_root = AsVersion1(*root_, root_key_->get());
  EXPECT_EQ(OpensslAccepts(dir_, v1_root, {}, *leaf_), 0);
  Chain last({*leaf_, v1_root});
  EXPECT_EQ(last.Verify(&reason), 0);
  reason = 99;
  EXPECT_EQ(KRYNT_VerifyCertificate(v1_root.data(), v1_root.size(), leaf_->data(), leaf_->size(), nullptr, 0,
                                    &reason, nullptr),
            0);
  EXPECT_EQ(ThroughPath(v1_root, {}, *leaf_).rc, 0);
}

TEST_F(StructureMends, NoHostNamedUnderAFailedSignatureIsContacted) {
  // The intermediate is signed by a key that is not the root's; the leaf's
  // own signature verifies under the intermediate, and its CRL and OCSP
  // locations name a server that counts requests.
  TestHttpServer server;
  server.Set(Behaviour::kNotFound);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  Key mid_key = NewKey(2048), stranger = NewKey(2048);
  CertFields mid_spec;
  mid_spec.extensions = {{NID_crl_distribution_points, "URI:" + base + "/mid.crl"},
                         {NID_info_access, "OCSP;URI:" + base + "/mid-ocsp"}};
  const Bytes mid = MakeCert("Mend Mid", mid_key.get(), "Mend Root", stranger.get(), 5, true, mid_spec);
  CertFields leaf_spec;
  leaf_spec.extensions = {{NID_crl_distribution_points, "URI:" + base + "/leaf.crl"},
                          {NID_info_access, "OCSP;URI:" + base + "/leaf-ocsp"}};
  const Bytes leaf = MakeCert("Mend Fetch Leaf", leaf_key_->get(), "Mend Mid", mid_key.get(), 6, false, leaf_spec);
  Chain chain({leaf, mid, *root_});
  uint32_t reason = 0;
  EXPECT_EQ(chain.Verify(&reason, 0), KRYN_E_CERT_INVALID);
  EXPECT_EQ(server.requests(), 0) << server.last_request();

  // The harness: with the intermediate signed by the root, the same
  // locations are asked.
  const Bytes good_mid = MakeCert("Mend Mid", mid_key.get(), "Mend Root", root_key_->get(), 7, true, mid_spec);
  Chain good({leaf, good_mid, *root_});
  chain.Verify(&reason, 0);
  good.Verify(&reason, 0);
  EXPECT_GT(server.requests(), 0);
}

TEST(ChainArguments, AnEmptyChainIsAnArgumentError) {
  uint32_t crl = 1, reserved = 1, reason = 1;
  int32_t revoked = 1, invalid_since = 1;
  KRYN_CertChain *invalid = reinterpret_cast<KRYN_CertChain *>(&crl);
  EXPECT_EQ(KRYNT_VerifyCertChain(nullptr, 0, &crl, &reserved, &revoked, &invalid_since, &invalid, &reason, 0, nullptr),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(invalid, nullptr);
  EXPECT_EQ(reason, 0u);
  KRYN_VerifyCallBackStruct request{};
  request.callback = [](KRYN_VerifyCallBackStruct *) {};
  EXPECT_EQ(KRYNT_VerifyCertChainWithCallback(&request), KRYN_E_BAD_PARAMETER);
}

}  // namespace
}  // namespace krynt::test
