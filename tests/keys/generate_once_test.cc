// GenerateOnce: one provider call when the first buffer is large enough,
// one repeat at the reported length when it is not, and the provider's code
// with the failing attempt otherwise.
#include <gtest/gtest.h>

#include <cstring>

#include "core/keys/generate_once.h"

namespace krynt::test {
namespace {

TEST(GenerateOnce, OneCallOrOneRepeat) {
  struct Case {
    const char *name;
    uint64_t estimate;
    uint32_t needed;
    int32_t fail_with;  // 0: succeeds once the buffer is large enough
    int32_t rc;
    int calls, attempt;
  };
  const Case cases[] = {
      {"fits", 100, 40, 0, 0, 1, 0},
      {"exactly", 40, 40, 0, 0, 1, 0},
      {"too small, then fits", 10, 40, 0, 0, 2, 0},
      {"provider failure on the first call", 100, 40, VXSX_E_TEMPLATE, VXSX_E_TEMPLATE, 1, 1},
  };
  for (const Case &c : cases) {
    int calls = 0;
    CERTIFICATE::Result r;
    int attempt = -1;
    const int32_t rc = krynt::keys::GenerateOnce(
        c.estimate,
        [&](unsigned char *out, uint32_t *length) -> int32_t {
          ++calls;
          if (c.fail_with != 0) return c.fail_with;
          if (*length < c.needed) {
            *length = c.needed;
            return VXSX_E_BUFFER_TOO_SMALL;
          }
          std::memset(out, 0xAB, c.needed);
          *length = c.needed;
          return 0;
        },
        &r, &attempt);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(attempt, c.attempt) << c.name;
    if (rc == 0) {
      EXPECT_EQ(r.length, c.needed) << c.name;
      EXPECT_EQ(r.data[c.needed - 1], 0xAB) << c.name;
    } else {
      EXPECT_EQ(r.data, nullptr) << c.name;
    }
    std::free(r.data);
  }
}

TEST(GenerateOnce, ARepeatThatIsStillTooSmallStops) {
  int calls = 0;
  CERTIFICATE::Result r;
  int attempt = 0;
  // Each call asks for more than the last: the second failure is final.
  const int32_t rc = krynt::keys::GenerateOnce(
      8,
      [&](unsigned char *, uint32_t *length) -> int32_t {
        ++calls;
        *length = *length * 2;
        return VXSX_E_BUFFER_TOO_SMALL;
      },
      &r, &attempt);
  EXPECT_EQ(rc, VXSX_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(attempt, 2);
  EXPECT_EQ(r.data, nullptr);
}

}  // namespace
}  // namespace krynt::test
