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

// A table with two generations per slot: each slot issues two handles, then
// retires instead of wrapping back to a value already handed out.
TEST(HandleTable, SlotWhoseGenerationWouldWrapIsRetired) {
  h::Table table(/*generation_bits=*/1, /*max_slots=*/3);
  static int object;
  std::set<uint32_t> issued;
  for (int i = 0; i < 6; ++i) {
    const uint32_t x = table.Register(Kind::kTest, &object, nullptr);
    ASSERT_NE(x, 0u) << i;
    EXPECT_TRUE(issued.insert(x).second) << "reissued " << x;
    EXPECT_EQ(table.Lookup(x, Kind::kTest), &object);
    ASSERT_TRUE(table.Release(x, Kind::kTest));
    for (uint32_t old : issued) EXPECT_EQ(table.Lookup(old, Kind::kTest), nullptr) << old;
  }
  EXPECT_EQ(table.RetiredCount(), 3u);
  // Every slot has used up its generations: nothing is left to issue.
  EXPECT_EQ(table.Register(Kind::kTest, &object, nullptr), 0u);
  EXPECT_EQ(table.SlotCount(), 3u);
}

// The real layout leaves room for many generations per slot: one slot cycled
// ten thousand times never gives a value twice.
TEST(HandleTable, WideGenerationsOnTheRealLayout) {
  static_assert(h::kGenerationBits >= 14);
  h::Table table(h::kGenerationBits, /*max_slots=*/1);
  static int object;
  std::set<uint32_t> issued;
  for (int i = 0; i < 10000; ++i) {
    const uint32_t x = table.Register(Kind::kTest, &object, nullptr);
    ASSERT_NE(x, 0u);
    ASSERT_TRUE(issued.insert(x).second);
    ASSERT_TRUE(table.Release(x, Kind::kTest));
  }
  EXPECT_EQ(table.RetiredCount(), 0u);
}

// A full table refuses new handles without taking the object; a freed slot
// makes room again.
TEST(HandleTable, CapacityExhaustion) {
  g_destroyed = 0;
  h::Table table(h::kGenerationBits, /*max_slots=*/4);
  std::vector<uint32_t> held;
  for (int i = 0; i < 4; ++i) held.push_back(table.Register(Kind::kTest, new int(i), CountingDestroy));
  for (uint32_t x : held) ASSERT_NE(x, 0u);
  int *extra = new int(9);
  EXPECT_EQ(table.Register(Kind::kTest, extra, CountingDestroy), 0u);
  EXPECT_EQ(g_destroyed, 0);  // refused, not taken
  EXPECT_TRUE(table.Release(held[1], Kind::kTest));
  const uint32_t again = table.Register(Kind::kTest, extra, CountingDestroy);
  EXPECT_NE(again, 0u);
  EXPECT_EQ(table.Lookup(again, Kind::kTest), extra);
  EXPECT_EQ(table.LiveCount(), 4u);
  EXPECT_EQ(table.SlotCount(), 4u);
}

// Freed slots are reused before new ones are made, whatever the order of
// frees: slots in use never exceed the most handles held at once.
TEST(HandleTable, FreedSlotsAreReusedBeforeNewOnes) {
  h::Table table;
  static int object;
  std::vector<uint32_t> held;
  for (int round = 0; round < 2000; ++round) {
    while (held.size() < 5) held.push_back(table.Register(Kind::kTest, &object, nullptr));
    // Free from the middle, then the front, so the queue keeps several slots.
    ASSERT_TRUE(table.Release(held[2], Kind::kTest));
    ASSERT_TRUE(table.Release(held[0], Kind::kTest));
    held.erase(held.begin() + 2);
    held.erase(held.begin());
  }
  EXPECT_EQ(table.SlotCount(), 5u);
  for (uint32_t x : held) EXPECT_TRUE(table.Release(x, Kind::kTest));
}

// Look-ups racing with registers and releases on other slots: a live handle
// always finds its own object, a released one never finds anything.
TEST(HandleTable, LookupsRaceWithReuseOfOtherSlots) {
  h::Table table;
  constexpr int kThreads = 4, kRounds = 5000;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      int values[2] = {t, t};
      for (int i = 0; i < kRounds; ++i) {
        const uint32_t x = table.Register(Kind::kTest, &values[i % 2], nullptr);
        if (x == 0) {
          ++wrong[t];
          continue;
        }
        if (table.Lookup(x, Kind::kTest) != &values[i % 2]) ++wrong[t];
        if (!table.Release(x, Kind::kTest)) ++wrong[t];
        if (table.Lookup(x, Kind::kTest) != nullptr) ++wrong[t];
      }
    });
  for (auto &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
  EXPECT_EQ(table.LiveCount(), 0u);
}

}  // namespace
