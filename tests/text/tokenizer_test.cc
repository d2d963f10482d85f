#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "core/text/unicode.h"
#include "support/test_support.h"

namespace {

using krynt::test::Uni;
using krynt::test::Utf8;

// All tokens of `text`, split at any unit of `delimiters`.
std::vector<std::string> Tokens(const char *text, const char *delimiters) {
  auto s = Uni(text);
  auto d = Uni(delimiters);
  std::vector<std::string> out;
  for (unicode *t = SEC_unitok(s.data(), d.data()); t != nullptr; t = SEC_unitok(nullptr, d.data()))
    out.push_back(Utf8(t));
  return out;
}

TEST(SecUnitok, Splits) {
  struct Case {
    const char *text;
    const char *delimiters;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {",,a,b", ",", {"a", "b"}},
      {"a", ",", {"a"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"cn=x, o=y;c=z,", ",; ", {"cn=x", "o=y", "c=z"}},
      {"\xC3\xA9t\xC3\xA9\xE2\x82\xAC" "a", "\xE2\x82\xAC", {"\xC3\xA9t\xC3\xA9", "a"}},
      {"a,b", "", {"a,b"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Tokens(c.text, c.delimiters), c.want) << c.text;
}

TEST(SecUnitok, OverwritesDelimiterAndStaysAtEnd) {
  auto s = Uni("a,b");
  auto d = Uni(",");
  EXPECT_EQ(SEC_unitok(s.data(), d.data()), s.data());
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(SEC_unitok(nullptr, d.data()), s.data() + 2);
  EXPECT_EQ(SEC_unitok(nullptr, d.data()), nullptr);
  EXPECT_EQ(SEC_unitok(nullptr, d.data()), nullptr);  // still at the terminator
}

TEST(SecUnitok, NullOnAFreshThreadIsRefused) {
  unicode *got = reinterpret_cast<unicode *>(1);
  std::thread([&] {
    auto d = Uni(",");
    got = SEC_unitok(nullptr, d.data());
  }).join();
  EXPECT_EQ(got, nullptr);
}

// Two threads tokenize their own strings with their calls interleaved; each
// keeps its own position.
TEST(SecUnitok, TwoThreadsAtOnce) {
  constexpr int kRounds = 200;
  std::barrier step(2);
  auto worker = [&](const char *text, std::vector<std::string> *out) {
    auto d = Uni(",");
    for (int r = 0; r < kRounds; ++r) {
      auto s = Uni(text);
      unicode *t = SEC_unitok(s.data(), d.data());
      step.arrive_and_wait();
      std::string joined;
      while (t != nullptr) {
        joined += Utf8(t) + "|";
        step.arrive_and_wait();
        t = SEC_unitok(nullptr, d.data());
      }
      out->push_back(joined);
      // Both texts have three tokens, so the threads stay in step.
      step.arrive_and_wait();
    }
  };
  std::vector<std::string> first, second;
  std::thread a(worker, "one,two,three", &first);
  std::thread b(worker, ",x,,y,z,", &second);
  a.join();
  b.join();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kRounds));
  ASSERT_EQ(second.size(), static_cast<std::size_t>(kRounds));
  for (int r = 0; r < kRounds; ++r) {
    EXPECT_EQ(first[r], "one|two|three|");
    EXPECT_EQ(second[r], "x|y|z|");
  }
}

// Many threads make their first call at the same moment; the one storage key
// serves them all and each thread's slot is released when it ends.
TEST(SecUnitok, ManyFirstCallsAtOnce) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      const std::string text = std::to_string(i) + ";" + std::to_string(i * 10);
      start.arrive_and_wait();
      for (const std::string &t : Tokens(text.c_str(), ";")) got[i] += t + "|";
    });
  for (auto &t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[i], std::to_string(i) + "|" + std::to_string(i * 10) + "|");
}

}  // namespace
