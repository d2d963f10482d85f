// CX509List on certificates and PKCS#7 bundles written by the openssl CLI
// (tests/data/certlist/make_certlist.sh); bundle order is checked against
// libcrypto's reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "certlist/certlist_data.h"
#include "core/decode/cx509_list.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test::certlist {
namespace {

// Put into an output before a call, so that a test can tell a count that was written, even as 0,
// from one the call left alone. No list built here comes near this size.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

// The flags go through unchanged, so the tests also use this helper to remove and to clear, not
// only to add. The size is passed with the data, and the result is Modify's own code.
int32_t Add(CX509List &list, const Bytes &der, uint32_t flags = KRYN_CERTLIST_ADD, uint32_t *count = nullptr) {
  return list.Modify(der.data(), static_cast<uint32_t>(der.size()), flags, count);
}

// The common names of the list, head first.
std::vector<std::string> Names(const CX509List &list) {
  std::vector<std::string> out;
  // There is no upper bound: the first index that GetCertInfo refuses ends the walk. A refusal for
  // another reason would look like a shorter list, so callers compare the whole result and not
  // just its beginning.
  for (uint32_t i = 0;; ++i) {
    const unsigned char *der = nullptr;
    uint32_t len = 0;
    if (list.GetCertInfo(i, &der, &len) != 0) break;
    // Copies the octets out, since the pointer leads into storage that the list owns.
    out.push_back(CommonName(Bytes(der, der + len)));
  }
  return out;
}

// Copies of the DER of the certificates, head first. Because they are copies, they stay valid
// after a later Modify frees what the list held, and ClearAndAddOfDataTheListHandedOut depends on
// that.
std::vector<Bytes> Encodings(const CX509List &list) {
  std::vector<Bytes> out;
  const unsigned char *der = nullptr;
  uint32_t len = 0;
  for (uint32_t i = 0; list.GetCertInfo(i, &der, &len) == 0; ++i) out.emplace_back(der, der + len);
  return out;
}

// The order a successful sort must give: each certificate is followed by its issuer. A plain add
// of chain.p7b gives the same order.
const std::vector<std::string> kChain = {"Test End Entity", "Test Intermediate CA", "Test Root CA"};

TEST(CX509List, AddingOneAtATimeListsTheLastFirst) {
  CX509List list;
  uint32_t count = kUntouched;
  // Each add puts its certificate at the head: root, then CA before root, then end entity before
  // both. The count is rewritten on each pass, so the check below sees the value of the third
  // call.
  for (const char *name : {"root.der", "ca.der", "ee.der"}) ASSERT_EQ(Add(list, Load(name), KRYN_CERTLIST_ADD, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Names(list), kChain);
  // The stored encodings are the files' own bytes.
  EXPECT_EQ(Encodings(list), (std::vector<Bytes>{Load("ee.der"), Load("ca.der"), Load("root.der")}));
  const CX509 *head = list.GetCert(0);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(Utf8(head->GetSubjectName()), "C=US.O=Krynt Tests.CN=Test End Entity");
  // Valid indices are 0 to 2 here. GetCert reports the end with a null pointer, where GetCertInfo
  // returns an error code.
  EXPECT_EQ(list.GetCert(3), nullptr);
}

TEST(CX509List, SortingAnyOrderGivesEndEntityCARoot) {
  std::vector<std::string> files = {"ee.der", "ca.der", "root.der"};
  // next_permutation stops after the lexicographically last order, so the walk has to start from
  // the first one (ca, ee, root) to reach all six.
  std::sort(files.begin(), files.end());
  do {
    SCOPED_TRACE(files[0] + " " + files[1] + " " + files[2]);
    CX509List list;
    for (const std::string &f : files) ASSERT_EQ(Add(list, Load(f)), 0);
    uint32_t count = kUntouched;
    // Null data of size 0 is accepted because the flags ask for neither an add nor a remove.
    EXPECT_EQ(list.Modify(nullptr, 0, KRYN_CERTLIST_SORT, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Names(list), kChain);
  } while (std::next_permutation(files.begin(), files.end()));
}

// One list to build and sort. As adds go to the head, the list before the sort is `files`
// reversed.
struct SortCase {
  const char *name;
  std::vector<const char *> files;  // added in this order
  // The result of the sort call alone; the adds before it must succeed.
  int32_t rc;
  // Compared on failure too, since a sort that finds no complete chain still leaves a defined
  // order.
  std::vector<std::string> order;   // after the sort
};

TEST(CX509List, SortCases) {
  // The last case shows that a chain may end below a self-signed root: CA, then end entity are
  // added, and the two sort with result 0. In the gap case the same end entity is followed by the
  // root, which did not issue it, so the result is KRYN_E_CHAIN_ORDER although both certificates
  // belong to one hierarchy.
  const SortCase cases[] = {
      {"one certificate", {"ee.der"}, 0, {"Test End Entity"}},
      {"two unrelated", {"root.der", "other.der"}, KRYN_E_CHAIN_ORDER, {"Unrelated Root", "Test Root CA"}},
      // The walk stops at the stray root, keeping the order it reached.
      {"chain and a stray", {"root.der", "ca.der", "ee.der", "other.der"}, KRYN_E_CHAIN_ORDER,
       {"Unrelated Root", "Test End Entity", "Test Intermediate CA", "Test Root CA"}},
      {"gap in the chain", {"root.der", "ee.der"}, KRYN_E_CHAIN_ORDER, {"Test End Entity", "Test Root CA"}},
      {"end entity and CA", {"ca.der", "ee.der"}, 0, {"Test End Entity", "Test Intermediate CA"}},
  };
  for (const SortCase &c : cases) {
    SCOPED_TRACE(c.name);
    CX509List list;
    for (const char *f : c.files) ASSERT_EQ(Add(list, Load(f)), 0);
    uint32_t count = kUntouched;
    EXPECT_EQ(list.Modify(nullptr, 0, KRYN_CERTLIST_SORT, &count), c.rc);
    // The count is written even when the sort reports an error, and it equals the number of files
    // added: a failed sort drops nothing.
    EXPECT_EQ(count, c.files.size());
    EXPECT_EQ(Names(list), c.order);
  }
}

// One bundle file, the result of adding it, and the names expected afterwards.
struct BundleCase {
  const char *file;
  int32_t rc;
  // Left empty, it means that the names are not compared, and only the comparison with libcrypto
  // applies.
  std::vector<std::string> order;  // head first
};

TEST(CX509List, BundlesAgreeWithOpenSSL) {
  const BundleCase cases[] = {
      {"chain.p7b", 0, kChain},
      {"reversed.p7b", 0, {"Test Root CA", "Test Intermediate CA", "Test End Entity"}},
      {"single.p7b", 0, {"Test End Entity"}},
      {"withcrl.p7b", 0, {"Test Intermediate CA", "Test Root CA"}},
      // Indefinite lengths at every level, as streaming BER encoders write them.
      {"indefinite.p7b", 0, {"Test Intermediate CA", "Test Root CA"}},
      {"signed.p7s", 0, {}},  // order: as libcrypto reads it, reversed
      {"empty.p7b", KRYN_E_DECODE, {}},
      {"enveloped.p7m", KRYN_E_DECODE, {}},
  };
  for (const BundleCase &c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes der = Load(c.file);
    // Empty input also gives KRYN_E_DECODE, so without this check the two failing cases could pass
    // on a file that was never read.
    ASSERT_FALSE(der.empty());
    CX509List list;
    uint32_t count = kUntouched;
    EXPECT_EQ(Add(list, der, KRYN_CERTLIST_ADD, &count), c.rc);
    // Skipped for signed.p7s, whose order is not fixed in the table, and for the two bundles that
    // must fail.
    if (!c.order.empty()) {
      EXPECT_EQ(Names(list), c.order);
    }
    // Our list is libcrypto's certificate stack, last certificate first.
    std::vector<Bytes> theirs = OpenSSLBundle(der);
    // Certificates are pushed to the head in the order they are read, so the last one in the
    // bundle becomes index 0. For chain.p7b, libcrypto reads root, CA, end entity, and the list
    // shows end entity, CA, root.
    std::reverse(theirs.begin(), theirs.end());
    EXPECT_EQ(Encodings(list), theirs);
    // For the failing bundles both sides must be 0. That also shows that a decode error still
    // writes the count, unlike a parameter error, which leaves it alone.
    EXPECT_EQ(count, theirs.size());
  }
}

TEST(CX509List, SignedMessageCarriesSignerAndCA) {
  CX509List list;
  // The sort makes the result independent of the order in which the message stores its
  // certificates. It succeeds although no root is included.
  ASSERT_EQ(Add(list, Load("signed.p7s"), KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT), 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Test End Entity", "Test Intermediate CA"}));
}

TEST(CX509List, AddAndSortInOneCall) {
  CX509List list;
  // Added without the sort flag, this bundle lists root, CA, end entity. Getting kChain therefore
  // shows that the sort runs after the add, on the new certificates.
  ASSERT_EQ(Add(list, Load("reversed.p7b"), KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT), 0);
  EXPECT_EQ(Names(list), kChain);
}

TEST(CX509List, ClearAndAddReplacesTheList) {
  CX509List list;
  ASSERT_EQ(Add(list, Load("chain.p7b")), 0);
  uint32_t count = kUntouched;
  // The clear comes before the add: the three certificates of the chain go and the new one stays,
  // giving 1. The other order would leave 0.
  ASSERT_EQ(Add(list, Load("other.der"), KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_ADD, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Unrelated Root"}));
  // Clear alone empties the list.
  EXPECT_EQ(list.Modify(nullptr, 0, KRYN_CERTLIST_CLEAR, &count), 0);
  EXPECT_EQ(count, 0u);
  // On an empty list even index 0 is past the end. Both outputs may be null.
  EXPECT_EQ(list.GetCertInfo(0, nullptr, nullptr), KRYN_E_CERT_NOT_FOUND);
}

// "Keep only this certificate": the data comes from the list itself, and a
// clear frees it, so it must be read before the clear. Every position, and
// through the exported calls as a caller does it.
TEST(CX509List, ClearAndAddOfDataTheListHandedOut) {
  for (uint32_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    CX509List list;
    ASSERT_EQ(Add(list, Load("chain.p7b")), 0);
    // Taken before Modify runs. After the clear, `der` points to freed storage, so the result can
    // only be compared with this copy.
    const Bytes kept = Encodings(list).at(index);
    const unsigned char *der = nullptr;
    uint32_t len = 0;
    // Fetches the list's own pointer, not a copy, because that pointer is what the next call has
    // to cope with.
    ASSERT_EQ(list.GetCertInfo(index, &der, &len), 0);
    uint32_t count = kUntouched;
    EXPECT_EQ(list.Modify(der, len, KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_ADD, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Encodings(list), std::vector<Bytes>{kept});
  }

  uint32_t handle = 0;
  ASSERT_EQ(KRYNT_x509CertListCreateContext(&handle), 0);
  const Bytes bundle = Load("chain.p7b");
  uint32_t count = 0;
  // The sort flag fixes the order, so that index 0 below is the end entity.
  ASSERT_EQ(KRYNT_x509CertListModify(handle, bundle.data(), static_cast<uint32_t>(bundle.size()),
                                     KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT, &count),
            0);
  ASSERT_EQ(count, 3u);
  const unsigned char *der = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(KRYNT_x509CertListGetCertInfo(handle, 0, &der, &len), 0);
  // A copy for the comparison after the clear, when `der` can no longer be read.
  const Bytes end_entity(der, der + len);
  EXPECT_EQ(KRYNT_x509CertListModify(handle, der, len, KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_ADD, &count), 0);
  EXPECT_EQ(count, 1u);
  // Asks for the pointer again: the earlier one belonged to the entry that was cleared, and the
  // clear-and-remove call below needs a live one.
  ASSERT_EQ(KRYNT_x509CertListGetCertInfo(handle, 0, &der, &len), 0);
  EXPECT_EQ(Bytes(der, der + len), end_entity);
  EXPECT_EQ(CommonName(end_entity), "Test End Entity");
  // Clear and remove of the list's own data: nothing is left to remove.
  EXPECT_EQ(KRYNT_x509CertListModify(handle, der, len, KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_REMOVE, &count),
            KRYN_E_CERT_NOT_FOUND);
  // The clear has taken effect although the call as a whole reports an error, so a failing result
  // does not mean that the list is unchanged.
  EXPECT_EQ(count, 0u);
  KRYNT_x509CertListFreeContext(handle);
}

TEST(CX509List, RemoveByEncoding) {
  const Bytes ca = Load("ca.der");
  Bytes ca_trailing = ca;
  // Octets after the certificate. The remove must match on the certificate's own length and not on
  // the size of the buffer passed in.
  ca_trailing.insert(ca_trailing.end(), {0x00, 0x01, 0x02});
  const Bytes ca_short(ca.begin(), ca.end() - 1);
  Bytes ca_changed = ca;
  // Flips the lowest bit of the middle octet. The length stays the same, so only a comparison of
  // the contents can tell the two apart.
  ca_changed[ca.size() / 2] ^= 0x01;

  struct Case {
    const char *name;
    // Points to the buffers above, which therefore have to outlive the table.
    const Bytes *data;
    int32_t rc;
    // Certificates left from the three of chain.p7b: 2 after a match, 3 when nothing matched.
    uint32_t count;
  } cases[] = {
      {"exact encoding", &ca, 0, 2},
      {"encoding with trailing octets", &ca_trailing, 0, 2},
      {"one octet short", &ca_short, KRYN_E_CERT_NOT_FOUND, 3},
      {"one bit changed", &ca_changed, KRYN_E_CERT_NOT_FOUND, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CX509List list;
    ASSERT_EQ(Add(list, Load("chain.p7b")), 0);
    uint32_t count = kUntouched;
    EXPECT_EQ(Add(list, *c.data, KRYN_CERTLIST_REMOVE, &count), c.rc);
    EXPECT_EQ(count, c.count);
    if (c.rc == 0) {
      // The CA is the middle entry, so a remove has to join its two neighbours and keep their
      // order.
      EXPECT_EQ(Names(list), (std::vector<std::string>{"Test End Entity", "Test Root CA"}));
    }
  }

  // Removing every certificate, head first and from the middle.
  CX509List list;
  ASSERT_EQ(Add(list, Load("chain.p7b")), 0);
  uint32_t count = kUntouched;
  // The list starts as end entity, CA, root. Removing the CA takes the middle entry, the end
  // entity is then the head, and the root is last and alone.
  for (const char *f : {"ca.der", "ee.der", "root.der"}) ASSERT_EQ(Add(list, Load(f), KRYN_CERTLIST_REMOVE, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Add(list, ca, KRYN_CERTLIST_REMOVE, &count), KRYN_E_CERT_NOT_FOUND);
}

TEST(CX509List, GetCertInfoPastTheEnd) {
  CX509List list;
  const unsigned char *der = nullptr;
  // Marked so that a write by the failing lookup would show; `der` starts as null for the same
  // check.
  uint32_t len = kUntouched;
  EXPECT_EQ(list.GetCertInfo(0, &der, &len), KRYN_E_CERT_NOT_FOUND);
  EXPECT_EQ(der, nullptr);
  EXPECT_EQ(len, kUntouched);
  uint32_t count = kUntouched;
  EXPECT_EQ(list.GetListInfo(&count), 0);
  EXPECT_EQ(count, 0u);
  // The count output is optional: null is not an error.
  EXPECT_EQ(list.GetListInfo(nullptr), 0);

  ASSERT_EQ(Add(list, Load("chain.p7b")), 0);
  // Index 2 is the last valid one of three. With both outputs null the call only tells whether the
  // entry exists.
  EXPECT_EQ(list.GetCertInfo(2, nullptr, nullptr), 0);
  EXPECT_EQ(list.GetCertInfo(3, &der, &len), KRYN_E_CERT_NOT_FOUND);
  // The largest index: a bounds check that added one to it would wrap to 0 and let it through.
  EXPECT_EQ(list.GetCertInfo(0xFFFFFFFFu, &der, &len), KRYN_E_CERT_NOT_FOUND);
}

TEST(CX509List, BadParametersLeaveCountAlone) {
  const Bytes ee = Load("ee.der");
  struct Case {
    const char *name;
    const unsigned char *data;
    uint32_t flags;
    int32_t rc;
    // kUntouched where the call is refused before it reports anything, 1 where it succeeds and
    // reports the single certificate in the list.
    uint32_t count;
  } cases[] = {
      {"add with remove", ee.data(), KRYN_CERTLIST_ADD | KRYN_CERTLIST_REMOVE, KRYN_E_BAD_PARAMETER, kUntouched},
      {"clear, add and remove", ee.data(), 7, KRYN_E_BAD_PARAMETER, kUntouched},
      {"add without data", nullptr, KRYN_CERTLIST_ADD, KRYN_E_BAD_PARAMETER, kUntouched},
      {"remove without data", nullptr, KRYN_CERTLIST_REMOVE, KRYN_E_BAD_PARAMETER, kUntouched},
      {"no flags", nullptr, 0, 0, 1},
      {"unknown flag bits", nullptr, 0x100, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CX509List list;
    ASSERT_EQ(Add(list, ee), 0);
    uint32_t count = kUntouched;
    // The size is that of ee.der even when the data is null, so those refusals come from the
    // missing pointer and not from a zero length.
    EXPECT_EQ(list.Modify(c.data, static_cast<uint32_t>(ee.size()), c.flags, &count), c.rc);
    EXPECT_EQ(count, c.count);
    // This matters most for the case that includes the clear flag: the combination has to be
    // refused before the clear is carried out.
    EXPECT_EQ(list.Count(), 1u);  // the list itself is unchanged
  }
  CX509List empty;
  uint32_t count = kUntouched;
  // An empty list counts as sorted; there is no chain to break.
  EXPECT_EQ(empty.Modify(nullptr, 0, KRYN_CERTLIST_SORT, &count), 0);
  EXPECT_EQ(count, 0u);
}

// Hand-made bundles: a SignedData around `certificates` (the whole [0]
// field, or nothing), optionally with a CRL field.
Bytes SignedData(const Bytes &certificates, const Bytes &crls = {}) {
  const Bytes signed_data_oid = Hex("06 09 2A 86 48 86 F7 0D 01 07 02");
  const Bytes data_oid = Hex("06 09 2A 86 48 86 F7 0D 01 07 01");
  // The fields stand in the order SignedData prescribes, with empty SETs for the digest algorithms
  // and the signers. An empty `certificates` or `crls` adds no octets at all, so the field is
  // absent, which differs from a field that is present with length 0.
  const Bytes sd = Tlv(0x30, Cat({Hex("02 01 01"), Hex("31 00"), Tlv(0x30, data_oid), certificates, crls,
                                  Hex("31 00")}));
  return Tlv(0x30, Cat({signed_data_oid, Tlv(0xA0, sd)}));
}

TEST(CX509List, MalformedBundles) {
  const Bytes root = Load("root.der");
  const Bytes ca = Load("ca.der");
  // Its tag and length are correct, so the refusal must come from reading it as a certificate and
  // not from the framing around it.
  const Bytes bad_cert = Tlv(0x30, Hex("02 01 05"));  // a SEQUENCE that is no certificate
  // The lengths around a damaged part are computed from the shortened data, so they stay
  // consistent. A failure inside a bundle keeps what was read before it: for root, bad_cert, ca
  // the count is 1, as root was already added and ca is not reached.
  struct Case {
    const char *name;
    Bytes data;
    int32_t rc;
    uint32_t count;  // certificates that stay
  } cases[] = {
      {"good hand-made bundle", SignedData(Tlv(0xA0, Cat({root, ca}))), 0, 2},
      {"empty certificates field", SignedData(Tlv(0xA0, {})), 0, 0},
      {"no certificates, only CRLs", SignedData({}, Tlv(0xA1, {})), KRYN_E_DECODE, 0},
      {"certificates under [1]", SignedData(Tlv(0xA1, root)), KRYN_E_DECODE, 0},
      {"an OCTET STRING after a certificate", SignedData(Tlv(0xA0, Cat({root, Hex("04 01 00"), ca}))),
       KRYN_E_DECODE, 1},
      {"a non-certificate SEQUENCE", SignedData(Tlv(0xA0, Cat({root, bad_cert, ca}))), KRYN_E_DECODE, 1},
      {"truncated certificate inside", SignedData(Tlv(0xA0, Cat({root, Bytes(ca.begin(), ca.end() - 40)}))),
       KRYN_E_DECODE, 1},
      {"data content type", Tlv(0x30, Cat({Hex("06 09 2A 86 48 86 F7 0D 01 07 01"), Tlv(0xA0, Hex("04 00"))})),
       KRYN_E_DECODE, 0},
      {"SignedData without signerInfos",
       Tlv(0x30, Cat({Hex("06 09 2A 86 48 86 F7 0D 01 07 02"),
                      Tlv(0xA0, Tlv(0x30, Cat({Hex("02 01 01 31 00"), Tlv(0x30, Hex("06 01 00"))})))})),
       KRYN_E_DECODE, 0},
      {"not DER at all", Hex("DE AD BE EF"), KRYN_E_DECODE, 0},
      {"empty data", {}, KRYN_E_DECODE, 0},
      {"truncated certificate", Bytes(root.begin(), root.end() - 1), KRYN_E_DECODE, 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    CX509List list;
    uint32_t count = kUntouched;
    // data() of an empty vector may be null, and a null pointer would give KRYN_E_BAD_PARAMETER.
    // The dummy address lets the zero length reach the decoder.
    const unsigned char dummy = 0;
    const unsigned char *data = c.data.empty() ? &dummy : c.data.data();
    EXPECT_EQ(list.Modify(data, static_cast<uint32_t>(c.data.size()), KRYN_CERTLIST_ADD, &count), c.rc);
    EXPECT_EQ(count, c.count);
    // Whatever libcrypto takes from a good bundle, we take too.
    if (c.rc == 0) {
      // Compared for successful cases only, since a failing one may keep part of its certificates.
      std::vector<Bytes> theirs = OpenSSLBundle(c.data);
      std::reverse(theirs.begin(), theirs.end());
      EXPECT_EQ(Encodings(list), theirs);
    }
  }
}

TEST(CX509List, FailedAddSkipsTheSort) {
  CX509List list;
  ASSERT_EQ(Add(list, Load("root.der")), 0);
  ASSERT_EQ(Add(list, Load("ee.der")), 0);
  ASSERT_EQ(Add(list, Load("ca.der")), 0);
  uint32_t count = kUntouched;
  // A well-formed SEQUENCE that is neither a certificate nor a bundle, so the add part fails.
  EXPECT_EQ(Add(list, Hex("30 03 02 01 00"), KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT, &count), KRYN_E_DECODE);
  EXPECT_EQ(count, 3u);
  // This is the order the three adds left, the last one first. A sort would have moved the end
  // entity to the head, so finding it second shows that no sort ran.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Test Intermediate CA", "Test End Entity", "Test Root CA"}));
}

}  // namespace
}  // namespace krynt::test::certlist
