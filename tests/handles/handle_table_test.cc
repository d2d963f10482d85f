#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/handles/handle_table.h"

namespace {

using krynt::handles::Kind;
namespace h = krynt::handles;

std::atomic<int> g_destroyed{0};
void CountingDestroy(void *p) {
  ++g_destroyed;
  delete static_cast<int *>(p);
}

TEST(HandleTable, LiveStaleAndWrongKindHandles) {
  g_destroyed = 0;
  const uint32_t base = h::LiveCount();
  uint32_t a = h::Register(Kind::kTest, new int(1), CountingDestroy);
  ASSERT_NE(a, 0u);
  EXPECT_NE(a, 0xFFFFFFFFu);
  EXPECT_EQ(*h::Get<int>(a, Kind::kTest), 1);
  EXPECT_EQ(h::Lookup(a, Kind::kX509), nullptr);  // another kind
  EXPECT_EQ(h::LiveCount(), base + 1);

  EXPECT_TRUE(h::Release(a, Kind::kTest));
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(h::Lookup(a, Kind::kTest), nullptr);  // freed
  EXPECT_FALSE(h::Release(a, Kind::kTest));       // double free
  EXPECT_EQ(g_destroyed, 1);

  // The slot is reused under a new generation: the old value stays dead.
  uint32_t b = h::Register(Kind::kTest, new int(2), CountingDestroy);
  EXPECT_NE(b, a);
  EXPECT_EQ(h::Lookup(a, Kind::kTest), nullptr);
  EXPECT_EQ(*h::Get<int>(b, Kind::kTest), 2);
  EXPECT_FALSE(h::Release(b, Kind::kCRL));
  EXPECT_TRUE(h::Release(b, Kind::kTest));
  EXPECT_EQ(h::LiveCount(), base);
}

TEST(HandleTable, ReservedAndForgedValuesAreNeverFound) {
  for (uint32_t v : {0u, 0xFFFFFFFFu, 0x00FFFFFFu, 0x12345678u, 1u})
    EXPECT_EQ(h::Lookup(v, Kind::kTest), nullptr) << v;
  EXPECT_EQ(h::Register(Kind::kTest, nullptr, nullptr), 0u);
}

TEST(HandleTable, ConcurrentRegisterAndReleaseGiveDistinctHandles) {
  g_destroyed = 0;
  const uint32_t base = h::LiveCount();
  std::vector<std::thread> threads;
  std::vector<std::vector<uint32_t>> seen(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 2000; ++i) {
        uint32_t x = h::Register(Kind::kTest, new int(i), CountingDestroy);
        seen[t].push_back(x);
        if (i % 2 == 0) h::Release(x, Kind::kTest);
      }
    });
  for (auto &t : threads) t.join();
  std::set<uint32_t> live;
  for (auto &v : seen)
    for (std::size_t i = 1; i < v.size(); i += 2) EXPECT_TRUE(live.insert(v[i]).second);
  EXPECT_EQ(h::LiveCount(), base + 4000);
  for (uint32_t x : live) EXPECT_TRUE(h::Release(x, Kind::kTest));
  EXPECT_EQ(g_destroyed, 8000);
  EXPECT_EQ(h::LiveCount(), base);
}

}  // namespace
