// Name constraints on libcrypto-made chains (anchor, a CA with a
// nameConstraints extension, an end entity), each checked by
// `openssl verify` on the same files and by both verification calls: the
// path call and the chain check must agree with OpenSSL, except where a row
// lists the justified disagreement.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_verify.h"
#include "path/cert_maker.h"
#include "path/path_support.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

std::string Pem(const Bytes &der) {
  std::string b64 = Base64(der), out = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END CERTIFICATE-----\n";
}

struct Row {
  const char *name;
  std::string constraints;       // the CA's nameConstraints, openssl config form
  std::vector<std::pair<int, std::string>> leaf_extensions;
  std::vector<std::pair<std::string, std::string>> leaf_subject_extra;
  const char *leaf_cn = "NC Leaf";
  bool valid;                    // openssl verify's verdict, and ours
  bool self_issued_between = false;  // a self-issued CA between the constrained CA and the leaf
  // Where we differ from openssl verify on purpose (empty: no difference).
  const char *disagreement = "";
  uint32_t reason = KRYN_REASON_NAME_CONSTRAINTS;  // ours, for an invalid row
};

class NameConstraintsTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_key_ = new Key(NewKey(2048));
    mid_key_ = new Key(NewKey(2048));
    self_key_ = new Key(NewKey(2048));
    leaf_key_ = new Key(NewKey(2048));
    root_ = new Bytes(MakeCert("NC Root", root_key_->get(), "NC Root", root_key_->get(), 1, true));
  }
  static void TearDownTestSuite() {
    delete root_;
    delete root_key_;
    delete mid_key_;
    delete self_key_;
    delete leaf_key_;
  }

  // openssl verify, the path call and the chain check on one row.
  void Check(const Row &r) {
    CertFields mid_spec;
    mid_spec.extensions = {{NID_name_constraints, r.constraints}};
    const Bytes mid = MakeCert("NC Mid", mid_key_->get(), "NC Root", root_key_->get(), 2, true, mid_spec);
    const Bytes nc_oid = Hex("06 03 55 1D 1E");
    ASSERT_NE(std::search(mid.begin(), mid.end(), nc_oid.begin(), nc_oid.end()), mid.end())
        << r.name << ": the CA was made without its constraints";
    std::vector<Bytes> between{mid};
    EVP_PKEY *leaf_signer = mid_key_->get();
    if (r.self_issued_between) {
      // Key identifiers, so that OpenSSL does not take it for self-signed.
      CertFields self_spec;
      self_spec.extensions = {{NID_subject_key_identifier, "hash"}, {NID_authority_key_identifier, "keyid:always"}};
      between.insert(between.begin(),
                     MakeCert("NC Mid", self_key_->get(), "NC Mid", mid_key_->get(), 3, true, self_spec));
      leaf_signer = self_key_->get();
    }
    CertFields leaf_spec;
    leaf_spec.extensions = r.leaf_extensions;
    leaf_spec.subject_extra = r.leaf_subject_extra;
    const Bytes leaf = MakeCert(r.leaf_cn, leaf_key_->get(), "NC Mid", leaf_signer, 4, false, leaf_spec);

    std::ofstream(dir_.File("root.pem")) << Pem(*root_);
    std::string untrusted;
    for (const Bytes &b : between) untrusted += Pem(b);
    std::ofstream(dir_.File("untrusted.pem")) << untrusted;
    std::ofstream(dir_.File("leaf.pem")) << Pem(leaf);
    std::string said;
    const bool openssl_valid = krynt::test::Run("openssl verify -CAfile " + dir_.File("root.pem") + " -untrusted " +
                                                    dir_.File("untrusted.pem") + " " + dir_.File("leaf.pem") + " 2>&1",
                                                &said) == 0;
    const bool expect_openssl = *r.disagreement == 0 ? r.valid : !r.valid;
    EXPECT_EQ(openssl_valid, expect_openssl) << r.name << " (openssl verify): " << said;

    // The path call.
    Store store;
    ASSERT_EQ(store.Add(*root_), 0);
    PathInputs in;
    in.leaf = leaf;
    in.pool = between;
    KRYNT_PATH_REQUEST req{};
    const PathVerdict v = Validate(store.handle(), in, req);
    EXPECT_EQ(v.rc, r.valid ? 0 : KRYN_E_CERT_INVALID) << r.name << ": " << v.Describe();
    if (!r.valid) {
      EXPECT_TRUE(v.HasReason(r.reason)) << r.name << ": " << v.Describe();
    }

    // The chain check.
    std::vector<Bytes> der{leaf};
    der.insert(der.end(), between.begin(), between.end());
    der.push_back(*root_);
    std::vector<KRYN_CertChain> nodes(der.size());
    for (std::size_t i = 0; i < der.size(); ++i) {
      nodes[i] = KRYN_CertChain{};
      nodes[i].cert = der[i].data();
      nodes[i].certLen = static_cast<uint32_t>(der[i].size());
      nodes[i].next = i + 1 < der.size() ? &nodes[i + 1] : nullptr;
    }
    uint32_t crl = 0, reserved = 0, reason = 0;
    int32_t revoked = 0, since = 0;
    KRYN_CertChain *invalid = nullptr;
    const int32_t rc = KRYNT_VerifyCertChain(&nodes[0], KRYN_DONT_CHECK_REVOCATION, &crl, &reserved, &revoked,
                                             &since, &invalid, &reason, 0, nullptr);
    EXPECT_EQ(rc, r.valid ? 0 : KRYN_E_CERT_INVALID) << r.name << " (chain check), reason " << reason;
    if (!r.valid) {
      EXPECT_EQ(reason, r.reason) << r.name << " (chain check)";
    }
  }

  static Key *root_key_, *mid_key_, *self_key_, *leaf_key_;
  static Bytes *root_;
  TempDir dir_;
};

Key *NameConstraintsTable::root_key_ = nullptr;
Key *NameConstraintsTable::mid_key_ = nullptr;
Key *NameConstraintsTable::self_key_ = nullptr;
Key *NameConstraintsTable::leaf_key_ = nullptr;
Bytes *NameConstraintsTable::root_ = nullptr;

// A nameConstraints value with one directoryName subtree, CN=`cn` as a
// UTF8String (the certificates' names are PrintableStrings: the comparison
// crosses the types), in the "DER:" form of the openssl configuration.
std::string DirNameConstraint(bool permitted, const std::string &cn) {
  const Bytes name = Seq({Tlv(0x31, Seq({Tlv(0x06, Hex("55 04 03")), Tlv(0x0C, Bytes(cn.begin(), cn.end()))}))});
  const Bytes value = Seq({Tlv(permitted ? 0xA0 : 0xA1, Seq({Tlv(0xA4, name)}))});
  std::string hex;
  for (unsigned char b : value) {
    static const char *digits = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
    hex += ':';
  }
  hex.pop_back();
  return "DER:" + hex;
}

TEST_F(NameConstraintsTable, EveryFormPermittedAndExcludedBesideOpenssl) {
  const int san = NID_subject_alt_name;
  const std::string dir_ok = DirNameConstraint(true, "NC Leaf");
  const std::string dir_bad = DirNameConstraint(false, "NC  leaf");  // case and spaces differ
  const Row rows[] = {
      // dNSName, the constraint not critical: enforced all the same.
      {"dns permitted, name under it", "permitted;DNS:example.com", {{san, "DNS:www.example.com"}}, {}, "NC Leaf", true},
      {"dns permitted, the name itself", "permitted;DNS:example.com", {{san, "DNS:example.com"}}, {}, "NC Leaf", true},
      {"dns permitted, non-critical, evil.test", "permitted;DNS:example.com", {{san, "DNS:evil.test"}}, {}, "NC Leaf",
       false},
      {"dns permitted critical, evil.test", "critical,permitted;DNS:example.com", {{san, "DNS:evil.test"}}, {},
       "NC Leaf", false},
      {"dns permitted, a label that only ends alike", "permitted;DNS:example.com", {{san, "DNS:badexample.com"}}, {},
       "NC Leaf", false},
      {"dns excluded", "excluded;DNS:bad.example.com", {{san, "DNS:a.bad.example.com"}}, {}, "NC Leaf", false},
      {"dns excluded, another name", "excluded;DNS:bad.example.com", {{san, "DNS:good.example.com"}}, {}, "NC Leaf",
       true},
      // rfc822Name: a domain, a host, a mailbox; the subject's emailAddress too.
      {"email domain", "permitted;email:.example.com", {{san, "email:a@mail.example.com"}}, {}, "NC Leaf", true},
      {"email domain, other", "permitted;email:.example.com", {{san, "email:a@example.org"}}, {}, "NC Leaf", false},
      {"email host", "permitted;email:example.com", {{san, "email:a@example.com"}}, {}, "NC Leaf", true},
      {"email mailbox excluded", "excluded;email:boss@example.com", {{san, "email:boss@example.com"}}, {}, "NC Leaf",
       false},
      {"subject emailAddress outside", "permitted;email:example.com", {}, {{"emailAddress", "x@other.test"}},
       "NC Leaf", false},
      {"subject emailAddress inside", "permitted;email:example.com", {}, {{"emailAddress", "x@example.com"}},
       "NC Leaf", true},
      // URI hosts.
      {"uri domain", "permitted;URI:.example.com", {{san, "URI:http://host.example.com/x"}}, {}, "NC Leaf", true},
      {"uri other host", "permitted;URI:.example.com", {{san, "URI:http://evil.test/"}}, {}, "NC Leaf", false},
      // iPAddress with masks, IPv4 and IPv6.
      {"ipv4 inside", "permitted;IP:10.0.0.0/255.0.0.0", {{san, "IP:10.1.2.3"}}, {}, "NC Leaf", true},
      {"ipv4 outside", "permitted;IP:10.0.0.0/255.0.0.0", {{san, "IP:11.0.0.1"}}, {}, "NC Leaf", false},
      {"ipv6 inside", "permitted;IP:2001:db8::/ffff:ffff::", {{san, "IP:2001:db8::1"}}, {}, "NC Leaf", true},
      {"ipv6 outside", "permitted;IP:2001:db8::/ffff:ffff::", {{san, "IP:2001:db9::1"}}, {}, "NC Leaf", false},
      {"ipv6 excluded /64", "excluded;IP:2001:db8:1:2::/ffff:ffff:ffff:ffff::", {{san, "IP:2001:db8:1:2::9"}}, {},
       "NC Leaf", false},
      {"ipv4 constraint, ipv6 name", "permitted;IP:10.0.0.0/255.0.0.0", {{san, "IP:2001:db8::1"}}, {}, "NC Leaf",
       false},
      // A mask that is not a prefix: a malformed extension here; OpenSSL
      // applies the mask bits as they are.
      {"ipv4 mask not a prefix", "permitted;IP:10.0.0.0/255.0.255.0", {{san, "IP:10.1.0.3"}}, {}, "NC Leaf", false,
       false, "a mask that is not a run of leading ones is a malformed extension here",
       KRYN_REASON_NAME_CONSTRAINTS_MALFORMED},
      // directoryName: the subject name.
      {"dirName permitted", dir_ok, {}, {}, "NC Leaf", true},
      {"dirName permitted, other subject", dir_ok, {}, {}, "Someone Else", false},
      {"dirName excluded, case and spaces folded", dir_bad, {}, {}, "NC Leaf", false},
      // A self-issued CA (subject outside the permitted names) between: exempt.
      {"self-issued intermediate exempt", dir_ok, {}, {}, "NC Leaf", true, true},
      // A form that cannot be checked fails only a certificate holding such a name.
      {"otherName constrained, leaf without one", "permitted;otherName:1.2.3.4;UTF8:x", {{san, "DNS:a.example"}}, {},
       "NC Leaf", true},
      {"otherName constrained, leaf with one", "permitted;otherName:1.2.3.4;UTF8:x",
       {{san, "otherName:1.2.3.4;UTF8:y"}}, {}, "NC Leaf", false, false, "", KRYN_REASON_NAME_FORM_UNCHECKABLE},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Check(r);
  }
}

TEST_F(NameConstraintsTable, HostNameCommonNamesUnderWebpki) {
  // The end entity has no dNSName, and a common name that reads as a host
  // name outside the CA's permitted dNSNames: openssl verify refuses it
  // (it checks such common names), the path call refuses it under webpki
  // and, as RFC 5280 asks no such check, accepts it under rfc5280.
  CertFields mid_spec;
  mid_spec.extensions = {{NID_name_constraints, "permitted;DNS:example.com"}};
  const Bytes mid = MakeCert("NC Mid", mid_key_->get(), "NC Root", root_key_->get(), 2, true, mid_spec);
  CertFields leaf_spec;
  leaf_spec.extensions = {{NID_subject_alt_name, "email:a@example.com"}};
  const Bytes leaf = MakeCert("www.evil.test", leaf_key_->get(), "NC Mid", mid_key_->get(), 4, false, leaf_spec);
  std::ofstream(dir_.File("root.pem")) << Pem(*root_);
  std::ofstream(dir_.File("untrusted.pem")) << Pem(mid);
  std::ofstream(dir_.File("leaf.pem")) << Pem(leaf);
  EXPECT_NE(krynt::test::Run("openssl verify -CAfile " + dir_.File("root.pem") + " -untrusted " +
                             dir_.File("untrusted.pem") + " " + dir_.File("leaf.pem") + " >/dev/null 2>&1"),
            0);
  Store store;
  ASSERT_EQ(store.Add(*root_), 0);
  PathInputs in;
  in.leaf = leaf;
  in.pool = {mid};
  KRYNT_PATH_REQUEST req{};
  EXPECT_EQ(Validate(store.handle(), in, req).rc, 0);
  req.profile = KRYNT_PROFILE_WEBPKI;
  const PathVerdict web = Validate(store.handle(), in, req);
  EXPECT_EQ(web.rc, KRYN_E_CERT_INVALID);
  EXPECT_TRUE(web.HasReason(KRYN_REASON_NAME_CONSTRAINTS)) << web.Describe();
}

}  // namespace
}  // namespace krynt::test
