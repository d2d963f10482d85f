// The CRLs the library issues, read by the path call's revocation check:
// delta CRLs on their base, partitions by distribution point, reason
// partitions and indirect CRLs naming their certificates' issuers. Every
// case is also checked by `openssl verify -crl_check_all -extended_crl
// -use_deltas` on the same files, and both must give the same verdict but
// where a case lists its disagreement and why.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "fetch/peers.h"
#include "issue/issue_fixture.h"
#include "krynt_path.h"
#include "krynt_verify.h"
#include "path/path_support.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

// cRLDistributionPoints of one point: a full-name URI (empty: none) and the
// Name element of its cRLIssuer (empty: none).
Bytes PointExtension(const std::string &uri, const Bytes &crl_issuer = {}) {
  Bytes fields;
  if (!uri.empty()) {
    const Bytes name = Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Bytes(uri.begin(), uri.end()))));
    fields.insert(fields.end(), name.begin(), name.end());
  }
  if (!crl_issuer.empty()) {
    const Bytes issuer = Tlv(0xA2, Tlv(0xA4, crl_issuer));
    fields.insert(fields.end(), issuer.begin(), issuer.end());
  }
  return TestExtension(Hex("55 1D 1F"), false, Seq({Tlv(0x30, fields)}));
}

Bytes SubjectOf(const Bytes &certificate) {
  CX509 x;
  EXPECT_EQ(x.Decode(certificate.data(), certificate.size()), 0);
  return Span(x.GetASN1SubjectName(), x.GetASN1SubjectNameLen());
}

std::string ReadText(const std::string &path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

class IssuedCrlPath : public IssueTest {
 protected:
  // A CA under `parent`, with its own key in a key cache (`file`: the name
  // of its PEM file, when two certificates share a subject).
  // `key_of`: a CA whose key (and name) the new certificate certifies again,
  // instead of a new key.
  Ca SubCa(const Ca &parent, const std::string &name, uint32_t ku = KRYN_KU_KEY_CERT_SIGN | KRYN_KU_CRL_SIGN,
           std::string file = "", const Ca *key_of = nullptr) {
    const Made req = key_of != nullptr ? key_of->request
                                       : Create((".CN=" + name + ".O=krynt tests").c_str(), KRYN_CREATE_REQUEST);
    EXPECT_EQ(req.rc, 0);
    CERTIFICATE enc;
    EXPECT_EQ(enc.EncodeBasicConstraints(KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL), 0);
    EXPECT_EQ(enc.EncodeKeyUsage(static_cast<uint16_t>(ku), KRYN_EXT_FLAG_CRITICAL), 0);
    ExtensionList ext;
    ext.Add(Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize()));
    ext.Add(Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize()));
    CERTIFICATE c;
    EXPECT_EQ(c.SignCertificate(0, parent.made.wrapped.data(), static_cast<uint32_t>(parent.made.wrapped.size()),
                                parent.made.certificate.data(), static_cast<uint32_t>(parent.made.certificate.size()),
                                req.request.data(), static_cast<uint32_t>(req.request.size()), nullptr, now_ - 3600,
                                now_ + 30 * 86400, ext.Head()),
              0);
    Ca ca;
    ca.request = req;
    ca.made.wrapped = req.wrapped;
    ca.made.certificate = Span(c.Certificate(), c.CertificateSize());
    ca.cache = CacheOf(ca.made.wrapped, ca.made.certificate);
    if (file.empty()) file = name;
    std::replace(file.begin(), file.end(), ' ', '_');
    ca.pem = ToPem(ca.made.certificate, file);
    return ca;
  }

  // The path call's verdict and openssl's on the same files: 0 when valid.
  struct Verdicts {
    int32_t ours = 0;
    bool ours_revoked = false;
    bool ours_signer_path = false;
    int openssl = 0;
    std::string openssl_text;
  };

  Verdicts Judge(const Ca &root, const Ca &sub, const Bytes &leaf, const std::vector<Bytes> &crls,
                 const std::string &name, const std::vector<const Ca *> &others = {},
                 const std::function<void(KRYNT_PATH_REQUEST *)> &adjust = nullptr) {
    Verdicts v;
    Store store;
    EXPECT_EQ(store.Add(root.made.certificate), 0);
    PathInputs in;
    in.leaf = leaf;
    in.pool = {sub.made.certificate};
    std::string untrusted = ReadText(sub.pem);
    for (const Ca *o : others) {
      in.pool.push_back(o->made.certificate);
      untrusted += ReadText(o->pem);
    }
    const std::string untrusted_file = dir_.File(name + "_untrusted.pem");
    std::ofstream(untrusted_file) << untrusted;
    in.crls = crls;
    KRYNT_PATH_REQUEST req{};
    req.validationTime = now_;
    req.revocationMode = KRYNT_REVOCATION_CHAIN;
    if (adjust) adjust(&req);
    const PathVerdict p = Validate(store.handle(), in, req);
    v.ours = p.rc;
    v.ours_revoked = p.HasReason(KRYN_REASON_REVOKED);
    v.ours_signer_path = p.HasReason(KRYN_REASON_CRL_SIGNER_PATH);

    std::string all;
    for (std::size_t i = 0; i < crls.size(); ++i) {
      const Bytes pem = ReadFile(CrlPem(crls[i], name + "_crl" + std::to_string(i)));
      all.append(pem.begin(), pem.end());
    }
    const std::string crl_file = dir_.File(name + "_crls.pem");
    std::ofstream(crl_file) << all;
    v.openssl = Openssl("verify -crl_check_all -extended_crl -use_deltas -CAfile " + root.pem + " -untrusted " +
                            untrusted_file + " -CRLfile " + crl_file + " " + ToPem(leaf, name + "_leaf"),
                        &v.openssl_text);
    return v;
  }

  // The chain call's verdict on leaf, sub, root, the leaf's CRLs handed in
  // its node and the root's CRL in the sub-CA's.
  // The path call's verdict on the leaf, the root's CRL supplied for the
  // sub-CA, the leaf's status from the cache of `context` (and the network
  // with `fetch`, which may be null).
  PathVerdict PathFromCache(const Ca &root, const Ca &sub, const Bytes &leaf, const Bytes &root_crl, uint32_t context,
                            const KRYNT_ENHANCED_VERIFY_OPTIONS *fetch) {
    Store store;
    EXPECT_EQ(store.Add(root.made.certificate), 0);
    PathInputs in;
    in.leaf = leaf;
    in.pool = {sub.made.certificate};
    in.crls = {root_crl};
    KRYNT_PATH_REQUEST req{};
    req.validationTime = now_;
    req.revocationMode = KRYNT_REVOCATION_CHAIN;
    req.useCrlCache = 1;
    req.cacheContext = context;
    req.fetchOptions = fetch;
    return Validate(store.handle(), in, req);
  }

  // `context`: a cache context of the caller's (0: a private one of this
  // verification); `option_flags` added to KRYN_OPT_NO_OCSP.
  Verdict ChainVerdict(const Ca &root, const Ca &sub, const Bytes &leaf, std::vector<Bytes> leaf_crls, Bytes root_crl,
                       const std::string &name, uint32_t context = 0, uint32_t option_flags = 0) {
    TestChain chain({Put(name + "_chain_leaf.der", leaf), Put(name + "_chain_sub.der", sub.made.certificate),
                     Put(name + "_chain_root.der", root.made.certificate)});
    std::vector<KRYN_crl> supplied(leaf_crls.size());
    for (std::size_t i = 0; i < leaf_crls.size(); ++i) {
      supplied[i] = KRYN_crl{leaf_crls[i].data(), static_cast<uint32_t>(leaf_crls[i].size()), 0,
                             i + 1 < leaf_crls.size() ? &supplied[i + 1] : nullptr};
    }
    KRYN_crl root_list{root_crl.data(), static_cast<uint32_t>(root_crl.size()), 0, nullptr};
    chain.head()->crlList = supplied.empty() ? nullptr : supplied.data();
    chain.node(1)->crlList = &root_list;
    PrivateCache cache;
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = KRYN_OPT_NO_OCSP | option_flags;
    return Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY,
                  context != 0 ? context : static_cast<uint32_t>(cache.context()), &options);
  }
};

TEST_F(IssuedCrlPath, OurVerdictIsOpensslsOnOurCrls) {
  const Ca root = MakeCa("Scope Root");
  // The issuer's name, another key, under no anchor (made first: the
  // issuer's own PEM file, of the same name, replaces its file).
  const Ca impostor = MakeCa("Scope Sub");
  const Ca sub = SubCa(root, "Scope Sub");
  const Bytes root_name = SubjectOf(root.made.certificate);
  Bytes root_crl;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  const std::string uri1 = "http://127.0.0.1/part1.crl", uri2 = "http://127.0.0.1/part2.crl";
  const Bytes plain = Leaf(sub, "plain.example.test");
  const Bytes in_part1 = Leaf(sub, "p1.example.test", {PointExtension(uri1)});
  const Bytes via_root = Leaf(sub, "indirect.example.test", {PointExtension(uri1, root_name)});
  const Bytes sub_names = Seq({Tlv(0xA4, SubjectOf(sub.made.certificate))});
  const Bytes root_names = Seq({Tlv(0xA4, root_name)});

  // Makes the CRLs of one case (the root's own CRL is added to every case).
  using Maker = std::function<std::vector<Bytes>(const Bytes &leaf_serial)>;
  const auto complete = [&](const Ca &ca, uint64_t number, std::vector<KRYN_CRLEntry> entries,
                            const std::function<void(KRYN_CRLIssueOptions *)> &adjust = nullptr) {
    KRYN_CRLIssueOptions o = Options(number);
    if (adjust) adjust(&o);
    Bytes crl;
    EXPECT_EQ(Issue(ca, o, entries, &crl), 0);
    return crl;
  };
  const auto delta_of = [&](uint64_t base, uint64_t number, std::vector<KRYN_CRLEntry> entries) {
    return complete(sub, number, std::move(entries), [&](KRYN_CRLIssueOptions *o) {
      o->flags = KRYN_CRL_ISSUE_DELTA;
      o->baseCRLNumber = base;
    });
  };
  const auto base_with_pointer = [&](uint64_t number, std::vector<KRYN_CRLEntry> entries) {
    return complete(sub, number, std::move(entries),
                    [](KRYN_CRLIssueOptions *o) { o->freshestCRL = "http://127.0.0.1/delta.crl"; });
  };
  const int64_t t = now_ - 600;
  constexpr uint32_t kHold = 6, kRemove = 8, kKeyCompromise = 1;
  const uint32_t compromise = (1u << 1) | (1u << 2), others = 0x1FEu & ~compromise;

  struct Case {
    const char *name;
    const Bytes *leaf;
    Maker crls;
    bool valid;    // the verdict both must give
    bool revoked;  // ours: refused because the certificate is revoked
    // Where openssl gives the other verdict, why ours stands.
    const char *disagreement = nullptr;
  };
  const char *const kUnverifiedDelta =
      "openssl sets aside a delta it cannot verify and answers from the complete CRL alone; a delta of the same "
      "issuer name, scope and base that does not verify leaves us without a status we can trust (the delta may "
      "be what revokes the certificate), so the certificate has an unknown status";
  const std::vector<Case> cases = {
      {"a complete CRL without the certificate", &plain, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {})}; }, true, false},
      {"a complete CRL listing it", &plain, [&](const Bytes &s) {
         return std::vector<Bytes>{complete(sub, 5, {Entry(s, t, kKeyCompromise)})}; }, false, true},
      {"a delta put it on hold after its base", &plain, [&](const Bytes &s) {
         return std::vector<Bytes>{base_with_pointer(10, {}), delta_of(10, 11, {Entry(s, t, kHold)})}; }, false, true},
      {"a delta takes it off its base's hold", &plain, [&](const Bytes &s) {
         return std::vector<Bytes>{base_with_pointer(10, {Entry(s, t, kHold)}), delta_of(10, 11, {Entry(s, t, kRemove)})}; },
       true, false},
      {"a delta of a later base is not applied", &plain, [&](const Bytes &s) {
         return std::vector<Bytes>{base_with_pointer(10, {}), delta_of(11, 12, {Entry(s, t, kHold)})}; }, true, false},
      {"a delta signed by another key of the issuer's name", &plain, [&](const Bytes &) {
         KRYN_CRLIssueOptions o = Options(11);
         o.flags = KRYN_CRL_ISSUE_DELTA;
         o.baseCRLNumber = 10;
         Bytes forged;
         EXPECT_EQ(Issue(impostor, o, {}, &forged), 0);
         return std::vector<Bytes>{base_with_pointer(10, {}), forged}; }, false, false, kUnverifiedDelta},
      {"a delta alone is no complete CRL", &plain, [&](const Bytes &s) {
         return std::vector<Bytes>{delta_of(10, 11, {Entry(s, t + 1, kHold)})}; }, false, false},
      {"the partition of another point", &in_part1, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [&](KRYN_CRLIssueOptions *o) { o->distributionPoint = uri2.c_str(); })}; },
       false, false},
      {"the partition of its own point", &in_part1, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [&](KRYN_CRLIssueOptions *o) { o->distributionPoint = uri1.c_str(); })}; },
       true, false},
      {"its own partition lists it", &in_part1, [&](const Bytes &s) {
         return std::vector<Bytes>{complete(sub, 5, {Entry(s, t, kKeyCompromise)},
                                            [&](KRYN_CRLIssueOptions *o) { o->distributionPoint = uri1.c_str(); })}; },
       false, true},
      {"a CA-only CRL for an end entity", &plain, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [](KRYN_CRLIssueOptions *o) { o->flags = KRYN_CRL_ISSUE_ONLY_CA_CERTS; })}; },
       false, false},
      {"a user-only CRL for an end entity", &plain, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [](KRYN_CRLIssueOptions *o) { o->flags = KRYN_CRL_ISSUE_ONLY_USER_CERTS; })}; },
       true, false},
      {"compromise reasons alone do not cover every reason", &plain, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [&](KRYN_CRLIssueOptions *o) { o->onlySomeReasons = compromise; })}; },
       false, false},
      {"two reason partitions cover every reason", &plain, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [&](KRYN_CRLIssueOptions *o) { o->onlySomeReasons = compromise; }),
                                   complete(sub, 6, {}, [&](KRYN_CRLIssueOptions *o) { o->onlySomeReasons = others; })}; },
       true, false},
      {"one reason partition lists it", &plain, [&](const Bytes &s) {
         return std::vector<Bytes>{complete(sub, 5, {Entry(s, t, kKeyCompromise)}, [&](KRYN_CRLIssueOptions *o) { o->onlySomeReasons = compromise; }),
                                   complete(sub, 6, {}, [&](KRYN_CRLIssueOptions *o) { o->onlySomeReasons = others; })}; },
       false, true},
      {"the root's indirect CRL names its issuer", &via_root, [&](const Bytes &s) {
         KRYN_CRLEntry e = Entry(s, t, kKeyCompromise);
         e.certificateIssuer = sub_names.data();
         e.certificateIssuerLength = static_cast<uint32_t>(sub_names.size());
         return std::vector<Bytes>{complete(root, 7, {e}, [&](KRYN_CRLIssueOptions *o) {
           o->flags = KRYN_CRL_ISSUE_INDIRECT;
           o->distributionPoint = uri1.c_str();
         })}; },
       false, true},
      {"the root's indirect CRL lists the serial under another issuer", &via_root, [&](const Bytes &s) {
         KRYN_CRLEntry e = Entry(s, t, kKeyCompromise);
         e.certificateIssuer = root_names.data();
         e.certificateIssuerLength = static_cast<uint32_t>(root_names.size());
         return std::vector<Bytes>{complete(root, 7, {e}, [&](KRYN_CRLIssueOptions *o) {
           o->flags = KRYN_CRL_ISSUE_INDIRECT;
           o->distributionPoint = uri1.c_str();
         })}; },
       true, false},
      {"the issuer's own CRL does not answer for a point with another CRL issuer", &via_root, [&](const Bytes &) {
         return std::vector<Bytes>{complete(sub, 5, {}, [&](KRYN_CRLIssueOptions *o) { o->distributionPoint = uri1.c_str(); })}; },
       false, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::vector<Bytes> crls = c.crls(SerialOf(*c.leaf));
    crls.push_back(root_crl);
    const Verdicts v = Judge(root, sub, *c.leaf, crls, "case" + std::to_string(n++));
    EXPECT_EQ(v.ours == 0, c.valid) << c.name << ": ours " << v.ours;
    EXPECT_EQ(v.ours_revoked, c.revoked) << c.name;
    const bool openssl_valid = c.disagreement != nullptr ? !c.valid : c.valid;
    EXPECT_EQ(v.openssl == 0, openssl_valid) << c.name << ": openssl says\n" << v.openssl_text;
  }
}

// A CRL signed by a separate CRL-signing key of the issuer's name: its
// certificate (issued by the root, cRLSign alone) is found in the pool and
// its own path validated, revocation included; a signer that chains to
// another root, or is revoked, vouches for nothing.
TEST_F(IssuedCrlPath, SeparateCrlSigningKey) {
  const Ca root = MakeCa("Signer Root");
  const Ca other_root = MakeCa("Other Signer Root");
  const Ca sub = SubCa(root, "Signer Sub");
  const Ca signer = SubCa(root, "Signer Sub", KRYN_KU_CRL_SIGN, "signer_by_root");
  const Ca stranger = SubCa(other_root, "Signer Sub", KRYN_KU_CRL_SIGN, "signer_by_other_root");
  const Bytes leaf = Leaf(sub, "signed.example.test");
  const int64_t t = now_ - 600;
  Bytes root_crl, root_crl_revoking_signer;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  ASSERT_EQ(Issue(root, Options(2), {Entry(SerialOf(signer.made.certificate), t, 1)}, &root_crl_revoking_signer), 0);
  const auto crl_by = [&](const Ca &who, bool listing) {
    Bytes crl;
    std::vector<KRYN_CRLEntry> entries;
    const Bytes serial = SerialOf(leaf);
    if (listing) entries.push_back(Entry(serial, t, 1));
    EXPECT_EQ(Issue(who, Options(3), entries, &crl), 0);
    return crl;
  };
  struct Case {
    const char *name;
    const Ca *signer;
    bool listing;
    const Bytes *root_list;
    bool valid, revoked, signer_path;
  };
  const std::vector<Case> cases = {
      {"the separate key's CRL without the certificate", &signer, false, &root_crl, true, false, false},
      {"the separate key's CRL listing it", &signer, true, &root_crl, false, true, false},
      {"a signer of the same name under another root", &stranger, false, &root_crl, false, false, true},
      {"a revoked signer", &signer, false, &root_crl_revoking_signer, false, false, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::vector<Bytes> crls = {crl_by(*c.signer, c.listing), *c.root_list};
    const Verdicts v = Judge(root, sub, leaf, crls, "signer" + std::to_string(n++), {c.signer});
    EXPECT_EQ(v.ours == 0, c.valid) << c.name << ": ours " << v.ours;
    EXPECT_EQ(v.ours_revoked, c.revoked) << c.name;
    EXPECT_EQ(v.ours_signer_path, c.signer_path) << c.name;
    EXPECT_EQ(v.openssl == 0, c.valid) << c.name << ": openssl says\n" << v.openssl_text;
  }
}

// The request's CRL-signer bounds. Depth: the end entity's CRL is signed
// by a separate key of its issuer's name, whose own status needs the root's
// CRL, signed by a separate key of the root's name: two signer paths below
// one another. Paths: the CRL's key is certified twice under the issuer's
// name, first by a root that is no anchor, so the second signer path built
// is the one that validates. Each case holds at the defaults and fails one
// below; openssl, judging the same files, disagrees at the defaults for the
// reason each case gives.
TEST_F(IssuedCrlPath, CrlSignerBoundsAreTheRequests) {
  const Ca root = MakeCa("Bound Root");
  const Ca other_root = MakeCa("Other Bound Root");
  const Ca sub = SubCa(root, "Bound Sub");
  const Ca root_signer = SubCa(root, "Bound Root", KRYN_KU_CRL_SIGN, "bound_root_signer");
  const Ca sub_signer = SubCa(root, "Bound Sub", KRYN_KU_CRL_SIGN, "bound_sub_signer");
  const Ca stray_signer = SubCa(other_root, "Bound Sub", KRYN_KU_CRL_SIGN, "bound_stray_signer", &sub_signer);
  const Bytes leaf = Leaf(sub, "bound.example.test");
  Bytes root_crl_by_signer, root_crl, sub_crl_by_signer;
  ASSERT_EQ(Issue(root_signer, Options(1), {}, &root_crl_by_signer), 0);
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  ASSERT_EQ(Issue(sub_signer, Options(1), {}, &sub_crl_by_signer), 0);
  struct Case {
    const char *name;
    std::vector<const Ca *> signers;  // the pool beside the issuer, in order
    const Bytes *root_list;
    std::function<void(KRYNT_PATH_REQUEST *)> bound;  // the bound that makes the case fail
    const char *disagreement;  // why openssl refuses the case at our defaults
  };
  const std::vector<Case> cases = {
      {"two signers below one another", {&sub_signer, &root_signer}, &root_crl_by_signer,
       [](KRYNT_PATH_REQUEST *r) { r->maxCrlSignerDepth = 1; },
       "openssl validates a CRL signer's path but never one inside it (its CRL path check refuses to recurse): "
       "it is the depth of 1, which the request can ask for; the default of 2 takes the signer of a signer's "
       "CRL, within the bound"},
      {"the second signer path validates", {&stray_signer, &sub_signer}, &root_crl,
       [](KRYNT_PATH_REQUEST *r) { r->maxCrlSignerPaths = 1; },
       "openssl takes the first certificate of the CRL issuer's name and key it finds and does not try "
       "another when that one's path fails; we try each, within the bound on signer paths"},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::vector<Bytes> crls = {sub_crl_by_signer, *c.root_list};
    const std::string name = "bound" + std::to_string(n++);
    const Verdicts at_default = Judge(root, sub, leaf, crls, name, c.signers);
    EXPECT_EQ(at_default.ours, 0) << c.name;
    EXPECT_NE(at_default.openssl, 0) << c.name << " (" << c.disagreement << "): openssl says\n"
                                     << at_default.openssl_text;
    const Verdicts bounded = Judge(root, sub, leaf, crls, name + "b", c.signers, c.bound);
    EXPECT_EQ(bounded.ours, KRYN_E_CERT_INVALID) << c.name;
    EXPECT_TRUE(bounded.ours_signer_path) << c.name;
  }
}

// The chain call applies a delta handed in with its complete CRL as the
// path call does, and as openssl does on the same files: the delta's entries
// first, removeFromCRL lifting a hold, a delta of a later base set aside, a
// delta alone no complete CRL. A delta that does not verify under the
// issuer is never kept by the chain call's cache, so the complete CRL
// answers alone, as openssl answers (the path call, which sees the forged
// delta, leaves the status unknown: see OurVerdictIsOpensslsOnOurCrls).
TEST_F(IssuedCrlPath, ChainCallAppliesDeltas) {
  const Ca root = MakeCa("Delta Root");
  const Ca impostor = MakeCa("Delta Sub");
  const Ca sub = SubCa(root, "Delta Sub");
  Bytes root_crl;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  const Bytes leaf = Leaf(sub, "delta.example.test");
  const Bytes serial = SerialOf(leaf);
  const int64_t t = now_ - 600;
  constexpr uint32_t kHold = 6, kRemove = 8, kKeyCompromise = 1;
  // A complete CRL (base 0) says where its deltas are published, as openssl
  // asks before it applies one.
  const auto issue = [&](const Ca &ca, uint64_t number, std::vector<KRYN_CRLEntry> entries, uint64_t base = 0) {
    KRYN_CRLIssueOptions o = Options(number);
    if (base != 0) {
      o.flags = KRYN_CRL_ISSUE_DELTA;
      o.baseCRLNumber = base;
    } else {
      o.freshestCRL = "http://127.0.0.1/delta.crl";
    }
    Bytes crl;
    EXPECT_EQ(Issue(ca, o, entries, &crl), 0);
    return crl;
  };
  struct Case {
    const char *name;
    std::vector<Bytes> crls;
    bool valid, revoked;
  };
  const std::vector<Case> cases = {
      {"a complete CRL listing it", {issue(sub, 5, {Entry(serial, t, kKeyCompromise)})}, false, true},
      {"a delta put it on hold after its base", {issue(sub, 10, {}), issue(sub, 11, {Entry(serial, t, kHold)}, 10)},
       false, true},
      {"a delta takes it off its base's hold",
       {issue(sub, 10, {Entry(serial, t, kHold)}), issue(sub, 11, {Entry(serial, t, kRemove)}, 10)}, true, false},
      {"a delta of a later base is not applied", {issue(sub, 10, {}), issue(sub, 12, {Entry(serial, t, kHold)}, 11)},
       true, false},
      {"a delta alone is no complete CRL", {issue(sub, 11, {Entry(serial, t, kHold)}, 10)}, false, false},
      {"a delta signed by another key of the issuer's name",
       {issue(sub, 10, {}), issue(impostor, 11, {Entry(serial, t, kHold)}, 10)}, true, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "chain_delta" + std::to_string(n++);
    std::vector<Bytes> all = c.crls;
    all.push_back(root_crl);
    const Verdicts judged = Judge(root, sub, leaf, all, name);
    EXPECT_EQ(judged.openssl == 0, c.valid) << c.name << ": openssl says\n" << judged.openssl_text;
    const Verdict v = ChainVerdict(root, sub, leaf, c.crls, root_crl, name);
    EXPECT_EQ(v.rc == 0, c.valid) << c.name << ": rc " << v.rc << " reason " << v.invalidityReason;
    EXPECT_EQ(v.invalidityReason == KRYN_REASON_REVOKED, c.revoked) << c.name << ": reason " << v.invalidityReason;
    if (c.revoked) EXPECT_EQ(v.crlReason, c.crls.size() == 1 ? kKeyCompromise : kHold) << c.name;
  }
}

// cRLDistributionPoints of full-name URI points, each with its reasons
// field (a DER ReasonFlags BIT STRING's contents: unused bits, then octets).
Bytes ReasonPointsExtension(const std::vector<std::pair<std::string, Bytes>> &points) {
  Bytes dps;
  for (const auto &[uri, reasons] : points) {
    Bytes fields = Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Bytes(uri.begin(), uri.end()))));
    const Bytes flags = Tlv(0x81, reasons);
    fields.insert(fields.end(), flags.begin(), flags.end());
    const Bytes dp = Tlv(0x30, fields);
    dps.insert(dps.end(), dp.begin(), dp.end());
  }
  return TestExtension(Hex("55 1D 1F"), false, Tlv(0x30, dps));
}

// A certificate whose two distribution points split the reasons, each
// served by python's http.server with a CRL of those reasons (its
// onlySomeReasons and its point named): the chain call fetches both and
// accumulates their reasons, as openssl does given the same CRLs, and as
// the path call does.
TEST_F(IssuedCrlPath, ChainCallFetchesReasonPartitions) {
  const std::string www = dir_.File("partitions_www");
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + www + "'"), 0);
  PythonHttpServer server;
  ASSERT_TRUE(server.Start(www, dir_.File("partitions_http.log")));
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string uri1 = base + "/compromise.crl", uri2 = base + "/others.crl";
  const Ca root = MakeCa("Partition Root");
  const Ca sub = SubCa(root, "Partition Sub");
  Bytes root_crl;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  // keyCompromise and cACompromise; every other reason (affiliationChanged
  // to aACompromise).
  const Bytes leaf = Leaf(sub, "partitions.example.test",
                          {ReasonPointsExtension({{uri1, Hex("05 60")}, {uri2, Hex("07 1F 80")}})});
  const Bytes serial = SerialOf(leaf);
  const uint32_t compromise = (1u << 1) | (1u << 2), others = 0x1FEu & ~compromise;
  const auto partition = [&](uint64_t number, uint32_t reasons, const std::string &uri,
                             std::vector<KRYN_CRLEntry> entries) {
    KRYN_CRLIssueOptions o = Options(number);
    o.onlySomeReasons = reasons;
    o.distributionPoint = uri.c_str();
    Bytes crl;
    EXPECT_EQ(Issue(sub, o, entries, &crl), 0);
    return crl;
  };
  const int64_t t = now_ - 600;
  struct Case {
    const char *name;
    std::vector<KRYN_CRLEntry> compromise_entries;
    bool serve_others;
    bool valid, revoked;
  };
  const std::vector<Case> cases = {
      {"both partitions, neither lists it", {}, true, true, false},
      {"the compromise partition lists it", {Entry(serial, t, 1)}, true, false, true},
      {"the other reasons are not served", {}, false, false, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "partitions" + std::to_string(n++);
    std::vector<Bytes> crls = {partition(5, compromise, uri1, c.compromise_entries)};
    ASSERT_TRUE(WriteFile(www + "/compromise.crl", crls[0]));
    if (c.serve_others) {
      crls.push_back(partition(6, others, uri2, {}));
      ASSERT_TRUE(WriteFile(www + "/others.crl", crls[1]));
    } else {
      ASSERT_EQ(krynt::test::Run("rm -f '" + www + "/others.crl'"), 0);
    }
    std::vector<Bytes> all = crls;
    all.push_back(root_crl);
    const Verdicts judged = Judge(root, sub, leaf, all, name);
    EXPECT_EQ(judged.openssl == 0, c.valid) << c.name << ": openssl says\n" << judged.openssl_text;
    EXPECT_EQ(judged.ours == 0, c.valid) << c.name << ": the path call";
    const Verdict v = ChainVerdict(root, sub, leaf, {}, root_crl, name);
    EXPECT_EQ(v.rc == 0, c.valid) << c.name << ": rc " << v.rc << " reason " << v.invalidityReason;
    EXPECT_EQ(v.invalidityReason == KRYN_REASON_REVOKED, c.revoked) << c.name << ": reason " << v.invalidityReason;
  }
}

// Eight verifications of one certificate at once, its reason partitions
// not yet cached: each partition is fetched once, the other threads waiting
// for that fetch; a partition that is not served is asked for once and its
// failure answers the others, never a fetch per thread.
TEST_F(IssuedCrlPath, ThreadsShareEachPartitionFetch) {
  const std::string www = dir_.File("shared_www");
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + www + "'"), 0);
  const std::string log = dir_.File("shared_http.log");
  PythonHttpServer server;
  ASSERT_TRUE(server.Start(www, log));
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const Ca root = MakeCa("Shared Root");
  const Ca sub = SubCa(root, "Shared Sub");
  Bytes root_crl;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  const uint32_t compromise = (1u << 1) | (1u << 2), others = 0x1FEu & ~compromise;
  const auto count = [&](const std::string &file) {
    std::ifstream in(log);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find("GET /" + file + " ") != std::string::npos ? 1 : 0;
    return n;
  };
  for (const bool serve_others : {true, false}) {
    const std::string tag = serve_others ? "a" : "b";
    const std::string uri1 = base + "/" + tag + "1.crl", uri2 = base + "/" + tag + "2.crl";
    const Bytes leaf = Leaf(sub, tag + ".shared.example.test",
                            {ReasonPointsExtension({{uri1, Hex("05 60")}, {uri2, Hex("07 1F 80")}})});
    for (const auto &[reasons, uri, file, served] :
         {std::tuple{compromise, uri1, tag + "1.crl", true}, std::tuple{others, uri2, tag + "2.crl", serve_others}}) {
      if (!served) continue;
      KRYN_CRLIssueOptions o = Options(reasons == compromise ? 5 : 6);
      o.onlySomeReasons = reasons;
      o.distributionPoint = uri.c_str();
      Bytes crl;
      ASSERT_EQ(Issue(sub, o, {}, &crl), 0);
      ASSERT_TRUE(WriteFile(www + "/" + file, crl));
    }
    PrivateCache cache;
    const uint32_t context = static_cast<uint32_t>(cache.context());
    std::vector<std::thread> threads;
    std::vector<int32_t> rcs(8, 1);
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        rcs[i] = ChainVerdict(root, sub, leaf, {}, root_crl, tag + "_shared" + std::to_string(i), context).rc;
      });
    }
    for (std::thread &t : threads) t.join();
    for (const int32_t rc : rcs) EXPECT_EQ(rc == 0, serve_others) << tag << ": rc " << rc;
    EXPECT_EQ(count(tag + "1.crl"), 1) << tag;
    EXPECT_EQ(count(tag + "2.crl"), 1) << tag;
  }
}

// A delta published apart from its complete CRL, at the certificate's
// freshestCRL point, both served by python's http.server: the chain call
// and the path call (no CRL of the end entity supplied, fetching on) fetch
// it when they use the complete CRL and apply it, as openssl does given
// both files; with no delta served the complete CRL answers alone.
TEST_F(IssuedCrlPath, FreshestCrlPointsAreFollowed) {
  const std::string www = dir_.File("freshest_www");
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + www + "'"), 0);
  PythonHttpServer server;
  ASSERT_TRUE(server.Start(www, dir_.File("freshest_http.log")));
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string full_uri = base + "/full.crl", delta_uri = base + "/delta.crl";
  const Ca root = MakeCa("Freshest Root");
  const Ca sub = SubCa(root, "Freshest Sub");
  Bytes root_crl;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  const Bytes point = Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Bytes(delta_uri.begin(), delta_uri.end())))));
  const Bytes leaf = Leaf(sub, "freshest.example.test",
                          {PointExtension(full_uri), TestExtension(Hex("55 1D 2E"), false, Tlv(0x30, point))});
  const Bytes serial = SerialOf(leaf);
  const int64_t t = now_ - 600;
  constexpr uint32_t kHold = 6, kRemove = 8;
  const auto issue = [&](uint64_t number, std::vector<KRYN_CRLEntry> entries, uint64_t delta_base) {
    KRYN_CRLIssueOptions o = Options(number);
    if (delta_base != 0) {
      o.flags = KRYN_CRL_ISSUE_DELTA;
      o.baseCRLNumber = delta_base;
    } else {
      o.freshestCRL = delta_uri.c_str();
    }
    Bytes crl;
    EXPECT_EQ(Issue(sub, o, entries, &crl), 0);
    return crl;
  };
  struct Case {
    const char *name;
    std::vector<KRYN_CRLEntry> complete_entries;
    bool serve_delta;
    std::vector<KRYN_CRLEntry> delta_entries;
    bool valid, revoked;
  };
  const std::vector<Case> cases = {
      {"the delta puts it on hold", {}, true, {Entry(serial, t, kHold)}, false, true},
      {"the delta takes it off hold", {Entry(serial, t, kHold)}, true, {Entry(serial, t, kRemove)}, true, false},
      {"no delta is served", {}, false, {}, true, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "freshest" + std::to_string(n++);
    std::vector<Bytes> crls = {issue(10, c.complete_entries, 0)};
    ASSERT_TRUE(WriteFile(www + "/full.crl", crls[0]));
    if (c.serve_delta) {
      crls.push_back(issue(11, c.delta_entries, 10));
      ASSERT_TRUE(WriteFile(www + "/delta.crl", crls[1]));
    } else {
      ASSERT_EQ(krynt::test::Run("rm -f '" + www + "/delta.crl'"), 0);
    }
    std::vector<Bytes> all = crls;
    all.push_back(root_crl);
    const Verdicts judged = Judge(root, sub, leaf, all, name);
    EXPECT_EQ(judged.openssl == 0, c.valid) << c.name << ": openssl says\n" << judged.openssl_text;
    const Verdict v = ChainVerdict(root, sub, leaf, {}, root_crl, name);
    EXPECT_EQ(v.rc == 0, c.valid) << c.name << ": the chain call, rc " << v.rc << " reason " << v.invalidityReason;
    EXPECT_EQ(v.invalidityReason == KRYN_REASON_REVOKED, c.revoked) << c.name << ": reason " << v.invalidityReason;
    // The path call, the end entity's CRLs fetched.
    PrivateCache cache;
    KRYNT_ENHANCED_VERIFY_OPTIONS fetch{};
    fetch.flags = KRYN_OPT_NO_OCSP;
    const PathVerdict p = PathFromCache(root, sub, leaf, root_crl, static_cast<uint32_t>(cache.context()), &fetch);
    EXPECT_EQ(p.rc == 0, c.valid) << c.name << ": the path call, " << p.Describe();
    EXPECT_EQ(p.HasReason(KRYN_REASON_REVOKED), c.revoked) << c.name << ": the path call, " << p.Describe();
  }
}

// A certificate without distribution points is answered by a CRL already
// in the cache for its issuer, fetched for a sibling's distribution point
// (python's http.server serving it), in the chain call and in the path
// call's cache step; a CRL of another scope (its issuing distribution point
// naming the sibling's point) never answers: no status. A status is
// required (KRYN_OPT_REQUIRE_STATUS), as openssl always requires a CRL:
// both give the same verdict on the same CRL.
TEST_F(IssuedCrlPath, CertificateWithoutPointsUsesItsIssuersCachedCrl) {
  const std::string www = dir_.File("issuer_www");
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + www + "'"), 0);
  PythonHttpServer server;
  ASSERT_TRUE(server.Start(www, dir_.File("issuer_http.log")));
  const std::string uri = "http://127.0.0.1:" + std::to_string(server.port()) + "/sub.crl";
  const Ca root = MakeCa("Issuer Root");
  const Ca sub = SubCa(root, "Issuer Sub");
  Bytes root_crl;
  ASSERT_EQ(Issue(root, Options(1), {}, &root_crl), 0);
  const Bytes sibling = Leaf(sub, "sibling.example.test", {PointExtension(uri)});
  const Bytes plain = Leaf(sub, "no-points.example.test");
  const Bytes plain_serial = SerialOf(plain);
  const int64_t t = now_ - 600;
  struct Case {
    const char *name;
    bool lists_it;
    bool scoped;  // the CRL's issuing distribution point names the sibling's point
    bool valid;
    uint32_t reason;  // ours
  };
  const std::vector<Case> cases = {
      {"the issuer's CRL lists it", true, false, false, KRYN_REASON_REVOKED},
      {"the issuer's CRL does not list it", false, false, true, 0},
      {"a CRL of the sibling's point only", false, true, false, KRYN_REASON_NO_STATUS},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "issuer" + std::to_string(n++);
    KRYN_CRLIssueOptions o = Options(5);
    if (c.scoped) o.distributionPoint = uri.c_str();
    std::vector<KRYN_CRLEntry> entries;
    if (c.lists_it) entries.push_back(Entry(plain_serial, t, 1));
    Bytes crl;
    ASSERT_EQ(Issue(sub, o, entries, &crl), 0);
    ASSERT_TRUE(WriteFile(www + "/sub.crl", crl));
    PrivateCache cache;
    const uint32_t context = static_cast<uint32_t>(cache.context());
    EXPECT_EQ(ChainVerdict(root, sub, sibling, {}, root_crl, name + "_sibling", context).rc, 0) << c.name;
    const Verdict v = ChainVerdict(root, sub, plain, {}, root_crl, name, context, KRYN_OPT_REQUIRE_STATUS);
    EXPECT_EQ(v.rc == 0, c.valid) << c.name << ": rc " << v.rc << " reason " << v.invalidityReason;
    EXPECT_EQ(v.invalidityReason, c.reason) << c.name;
    const Verdicts judged = Judge(root, sub, plain, {crl, root_crl}, name);
    EXPECT_EQ(judged.openssl == 0, c.valid) << c.name << ": openssl says\n" << judged.openssl_text;
    // The path call's cache step (no network).
    const PathVerdict p = PathFromCache(root, sub, plain, root_crl, context, nullptr);
    EXPECT_EQ(p.rc == 0, c.valid) << c.name << ": the path call, " << p.Describe();
    EXPECT_EQ(p.HasReason(KRYN_REASON_REVOKED), c.reason == KRYN_REASON_REVOKED) << c.name << ": " << p.Describe();
  }
}

}  // namespace
}  // namespace krynt::test
