// The bounds of path building: a pool built to explode a naive builder (2,000
// certificates in 20 layers, every certificate of a layer issued by every
// key of the layer above, no anchor at the top) ends within the work bound
// with its reason; mutual cross-signs end by loop detection; the depth bound
// holds. The pools are made with libcrypto (2,000 certificates are too many
// for the CLI in a unit test's time).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krynt_verify.h"
#include "path/cert_maker.h"
#include "path/path_support.h"

namespace krynt::test {
namespace {

TEST(PathBounds, ExplodingPoolEndsWithinTheWorkBound) {
  constexpr int kLayers = 20, kKeys = 10;
  std::vector<Key> keys;
  for (int k = 0; k < kKeys; ++k) keys.push_back(NewKey());
  Key anchor_key = NewKey();
  PathInputs in;
  long serial = 1;
  for (int layer = 0; layer < kLayers; ++layer) {
    for (int k = 0; k < kKeys; ++k) {
      for (int above = 0; above < kKeys; ++above) {
        in.pool.push_back(MakeCert("Layer " + std::to_string(layer), keys[k].get(),
                                   "Layer " + std::to_string(layer + 1), keys[above].get(), serial++, true));
      }
    }
  }
  ASSERT_EQ(in.pool.size(), 2000u);
  in.leaf = MakeCert("leaf", keys[0].get(), "Layer 0", keys[0].get(), serial++, false);
  Store store;
  ASSERT_EQ(store.Add(MakeCert("Anchor", anchor_key.get(), "Anchor", anchor_key.get(), serial++, true)), 0);

  for (uint32_t bound : {0u, 500u}) {
    KRYNT_PATH_REQUEST req{};
    req.maxWork = bound;
    const PathVerdict v = Validate(store.handle(), in, req);
    const uint32_t limit = bound != 0 ? bound : KRYNT_PATH_DEFAULT_MAX_WORK;
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidity_reason, KRYN_REASON_WORK_LIMIT) << v.Describe();
    EXPECT_TRUE(v.HasReason(KRYN_REASON_WORK_LIMIT));
    EXPECT_LE(v.work, limit + 1) << bound;
    EXPECT_GE(v.work, limit) << bound;
  }
}

TEST(PathBounds, MutualCrossSignsEndByLoopDetection) {
  Key a = NewKey(), b = NewKey(), anchor = NewKey();
  PathInputs in;
  in.pool.push_back(MakeCert("A", a.get(), "B", b.get(), 1, true));
  in.pool.push_back(MakeCert("B", b.get(), "A", a.get(), 2, true));
  in.leaf = MakeCert("leaf", a.get(), "A", a.get(), 3, false);
  Store store;
  ASSERT_EQ(store.Add(MakeCert("Anchor", anchor.get(), "Anchor", anchor.get(), 4, true)), 0);
  const PathVerdict v = Validate(store.handle(), in, KRYNT_PATH_REQUEST{});
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidity_reason, KRYN_REASON_NO_ISSUER) << v.Describe();
  EXPECT_EQ(v.path.size(), 3u);  // leaf, A, B: A again would close the loop
}

TEST(PathBounds, DepthBoundHolds) {
  // anchor -> C3 -> C2 -> C1 -> leaf: three intermediates.
  Key k[5] = {NewKey(), NewKey(), NewKey(), NewKey(), NewKey()};
  PathInputs in;
  for (int i = 1; i <= 3; ++i) {
    const std::string above = i == 3 ? "Anchor" : "C" + std::to_string(i + 1);
    in.pool.push_back(MakeCert("C" + std::to_string(i), k[i].get(), above, k[i + 1].get(), i, true));
  }
  in.leaf = MakeCert("leaf", k[0].get(), "C1", k[1].get(), 10, false);
  Store store;
  ASSERT_EQ(store.Add(MakeCert("Anchor", k[4].get(), "Anchor", k[4].get(), 11, true)), 0);
  for (auto [max, valid] : {std::pair{3u, true}, std::pair{2u, false}, std::pair{0u, true}}) {
    KRYNT_PATH_REQUEST req{};
    req.maxIntermediates = max;
    const PathVerdict v = Validate(store.handle(), in, req);
    EXPECT_EQ(v.rc == 0, valid) << max << ": " << v.Describe();
    if (valid) {
      EXPECT_EQ(v.path.size(), 5u);
    } else {
      EXPECT_TRUE(v.HasReason(KRYN_REASON_DEPTH_LIMIT)) << v.Describe();
    }
  }
}

}  // namespace
}  // namespace krynt::test
