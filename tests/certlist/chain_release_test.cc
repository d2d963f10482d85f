// The helpers that release chain nodes' working data and library-built
// chains. Leaks and double frees show in the sanitizer build.
#include <gtest/gtest.h>

#include <vector>

#include "certlist/certlist_data.h"
#include "core/decode/cx509.h"
#include "core/status/internal_data.h"
#include "core/status/ocsp_status.h"

namespace krynt::test::certlist {
namespace {

// Working data as a verification would attach it: a decoded certificate, the
// node it issued and, when `with_ocsp`, an OCSP status record.
InternalData *Working(const Bytes &der, KRYN_CertChain *subject, bool with_ocsp) {
  auto *data = new InternalData;
  data->x509 = new CX509;
  EXPECT_EQ(data->x509->Decode(der.data(), der.size()), 0);
  data->subjectNode = subject;
  if (with_ocsp) {
    data->ocspStatus = new ocspStatusStruct;
    data->ocspStatus->status = KRYN_REASON_OCSP_REVOKED;
  }
  return data;
}

TEST(ChainRelease, FreeInternalDataClearsTheNode) {
  const Bytes ee = Load("ee.der");
  KRYN_CertChain node{};
  free_InternalData(&node);  // no working data: nothing happens
  EXPECT_EQ(node.internal, nullptr);
  free_InternalData(nullptr);

  for (bool with_ocsp : {false, true}) {
    node.internal = Working(ee, nullptr, with_ocsp);
    free_InternalData(&node);
    EXPECT_EQ(node.internal, nullptr);
    free_InternalData(&node);  // a second release finds nothing
  }
}

TEST(ChainRelease, FromChainReleasesEveryNodesDataAndKeepsTheNodes) {
  const std::vector<Bytes> certs = {Load("ee.der"), Load("ca.der"), Load("root.der")};
  KRYN_CertChain nodes[3] = {};
  for (int i = 0; i < 3; ++i) {
    nodes[i].cert = const_cast<unsigned char *>(certs[i].data());
    nodes[i].certLen = static_cast<uint32_t>(certs[i].size());
    nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
    // The middle node has no working data.
    if (i != 1) nodes[i].internal = Working(certs[i], i > 0 ? &nodes[i - 1] : nullptr, i == 0);
  }
  free_InternalDataFromKRYN_CertChain(&nodes[0]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[i].internal, nullptr);
    EXPECT_EQ(nodes[i].cert, certs[i].data());
  }
  EXPECT_EQ(nodes[0].next, &nodes[1]);
  free_InternalDataFromKRYN_CertChain(nullptr);
}

TEST(ChainRelease, FreeChainReleasesEveryNode) {
  const std::vector<Bytes> certs = {Load("ee.der"), Load("ca.der"), Load("root.der")};
  KRYN_ERROR errors[2] = {};  // not the chain's: left alone
  KRYN_CertChain *head = nullptr;
  for (int i = 2; i >= 0; --i) {
    auto *node = new KRYN_CertChain{};
    node->cert = const_cast<unsigned char *>(certs[i].data());
    node->certLen = static_cast<uint32_t>(certs[i].size());
    node->errors = errors;
    node->next = head;
    if (i != 1) node->internal = Working(certs[i], nullptr, true);
    head = node;
  }
  free_KRYN_CertChain(&head);
  EXPECT_EQ(head, nullptr);
  free_KRYN_CertChain(&head);  // an empty list
  free_KRYN_CertChain(nullptr);
  EXPECT_EQ(errors[0].reason, 0u);
}

}  // namespace
}  // namespace krynt::test::certlist
