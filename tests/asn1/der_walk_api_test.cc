// The exported BER walk (KRYNT_DerWalk) and header reader
// (KRYNT_DerReadHeader): the order and contents of the reports, the depth
// limit, where a malformed input is refused, and memory that does not grow
// with the nesting below the limit. The tool's dump, which runs on this walk,
// is compared with `openssl asn1parse` by the ctests tool_asn1_dump and
// tool_asn1_json.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krynt_asn1.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Each report as "E<depth>@<offset>:<identifier hex>/<header>+<length>"
// with "i" for indefinite, "d" for descends, "eoc" for end-of-contents, and
// "C<depth>@<offset>" for a close.
struct Trace {
  std::string text;
  int32_t stop_after = -1;  // stop with 7 at this report
  int32_t seen = 0;
  // Runs once per report, with the Trace that Walk handed over as context. It is static so that it
  // can be passed as a plain function pointer.
  static int32_t On(void *context, const KRYN_DerNode *n) {
    auto *t = static_cast<Trace *>(context);
    if (n->size != sizeof(KRYN_DerNode)) ADD_FAILURE() << "node size " << n->size;
    char buf[96];
    // A close is tested for first. Its offset is that of the element being closed, not of the
    // place where it ends, so C0@0 pairs with the E0@0 before it.
    if (n->event == KRYN_DER_CLOSE) {
      std::snprintf(buf, sizeof buf, "C%u@%u ", n->depth, n->offset);
    } else if (n->endOfContents) {
      std::snprintf(buf, sizeof buf, "E%u@%u:eoc ", n->depth, n->offset);
    } else {
      std::snprintf(buf, sizeof buf, "E%u@%u:%02x/%u+%u%s%s ", n->depth, n->offset, n->identifier, n->headerLength,
                    n->contentLength, n->indefinite ? "i" : "", n->descends ? "d" : "");
    }
    t->text += buf;
    // The count is raised before the comparison, so stop_after is counted from 1 and the default
    // -1 matches no report.
    return ++t->seen == t->stop_after ? 7 : 0;
  }
};

int32_t Walk(const Bytes &b, uint32_t max_depth, uint32_t flags, Trace *t, uint32_t *end = nullptr,
             uint32_t *error_at = nullptr) {
  KRYN_DerWalkOptions o{};
  // The size must be filled in, since the walk refuses options that state a smaller size than the
  // structure has.
  o.size = sizeof o;
  o.maxDepth = max_depth;
  o.flags = flags;
  return KRYNT_DerWalk(b.data(), static_cast<uint32_t>(b.size()), &o, Trace::On, t, end, error_at);
}

TEST(DerWalk, ReportsElementsInOrderWithTheirDepthsAndCloses) {
  struct Case {
    const char *what;
    Bytes input;
    uint32_t max_depth;
    int32_t rc;
    std::string trace;
    // Offset expected after a decode error; for rows with another result it is not compared.
    uint32_t error_at = 0;
  };
  // Depth starts at 0 and the limit is the deepest level reported. An element at the limit has no
  // "d" and no close. With limit 1 and three nested indefinite elements, the one at offset 2 is
  // reported without descending; its contents, including its own closing octets at 8, go
  // unreported, and the next report is the outer end at 10.
  const std::vector<Case> cases = {
      {"a sequence of two", {0x30, 0x05, 0x02, 0x01, 0x07, 0x05, 0x00}, 64, 0,
       "E0@0:30/2+5d E1@2:02/2+1 E1@5:05/2+0 C0@0 "},
      {"two top-level elements", {0x05, 0x00, 0x04, 0x01, 0xAA}, 64, 0, "E0@0:05/2+0 E0@2:04/2+1 "},
      {"indefinite lengths nested", {0x30, 0x80, 0xA0, 0x80, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}, 64, 0,
       "E0@0:30/2+0id E1@2:a0/2+0id E2@4:05/2+0 E2@6:eoc C1@2 E1@8:eoc C0@0 "},
      {"the depth limit hides what is deeper", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x01}, 0, 0, "E0@0:30/2+5 "},
      {"an indefinite element at the limit is read to its end",
       {0x30, 0x80, 0x30, 0x80, 0x30, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00}, 1, 0,
       "E0@0:30/2+0id E1@2:30/2+0i E1@10:eoc C0@0 E0@12:05/2+0 "},
      {"a high tag number and a long length", {0x9F, 0x81, 0x00, 0x81, 0x01, 0x05}, 64, 0, "E0@0:9f/5+1 "},
      {"a stray end-of-contents at the top", {0x00, 0x00, 0x05, 0x00}, 64, 0, "E0@0:eoc E0@2:05/2+0 "},
      {"a child running past its parent", {0x30, 0x03, 0x04, 0x05, 0x00}, 64, KRYN_E_DECODE, "E0@0:30/2+3d ", 2},
      {"an indefinite element without its end", {0x30, 0x80, 0x05, 0x00}, 64, KRYN_E_DECODE,
       "E0@0:30/2+0id E1@2:05/2+0 ", 4},
      {"a primitive element of indefinite length", {0x04, 0x80, 0x00, 0x00}, 64, KRYN_E_DECODE, "", 0},
      {"a length of nine octets", {0x04, 0x89, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 64, KRYN_E_DECODE, "", 0},
      {"a header cut short after a good element", {0x05, 0x00, 0x30}, 64, KRYN_E_DECODE, "E0@0:05/2+0 ", 2},
      {"nothing at all", {}, 64, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Trace t;
    uint32_t error_at = 12345;
    EXPECT_EQ(Walk(c.input, c.max_depth, 0, &t, nullptr, &error_at), c.rc);
    EXPECT_EQ(t.text, c.trace);
    // The offset names the element that is at fault, or the place where one was expected: for 30
    // 80 05 00 it is 4, the end of the input, because the closing octets are missing there.
    if (c.rc == KRYN_E_DECODE) {
      EXPECT_EQ(error_at, c.error_at);
    }
    // Without a callback the walk only checks, with the same verdict.
    EXPECT_EQ(KRYNT_DerWalk(c.input.data(), static_cast<uint32_t>(c.input.size()), nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              c.rc);
  }
}

TEST(DerWalk, FirstElementOnlyGivesItsSize) {
  // In the third row the trailing 30 would be a cut header, but it lies behind the first element
  // and is not read. In the second, both levels must be closed before the size of 8 is known.
  const struct {
    Bytes input;
    int32_t rc;
    uint32_t end;
  } cases[] = {
      {{0x30, 0x03, 0x02, 0x01, 0x01, 0xFF, 0xFF}, 0, 5},
      {{0x30, 0x80, 0x30, 0x80, 0x00, 0x00, 0x00, 0x00, 0x12}, 0, 8},
      {{0x00, 0x00, 0x30}, 0, 2},
      {{0x30, 0x80, 0x05, 0x00}, KRYN_E_DECODE, 0},
  };
  for (const auto &c : cases) {
    Trace t;
    uint32_t end = 0;
    // The depth limit of 0 restricts only the reports: the nested indefinite element is still read
    // to find where the outer one ends.
    EXPECT_EQ(Walk(c.input, 0, KRYN_DER_WALK_FIRST_ONLY, &t, &end), c.rc) << ToHex(c.input);
    if (c.rc == 0) {
      EXPECT_EQ(end, c.end) << ToHex(c.input);
    }
  }
}

TEST(DerWalk, TheCallbackStopsTheWalkWithItsValue) {
  const Bytes input{0x30, 0x06, 0x05, 0x00, 0x05, 0x00, 0x05, 0x00};
  Trace t;
  // The second report is the first 05 00 at offset 2. The walk must hand back the callback's 7
  // unchanged and make no report for the two elements after it.
  t.stop_after = 2;
  EXPECT_EQ(Walk(input, 64, 0, &t), 7);
  EXPECT_EQ(t.text, "E0@0:30/2+6d E1@2:05/2+0 ");
}

TEST(DerWalk, ArgumentsAndDefaults) {
  const Bytes input{0x30, 0x02, 0x05, 0x00};
  EXPECT_EQ(KRYNT_DerWalk(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  // A null input is acceptable only with size 0, where there is nothing to walk.
  EXPECT_EQ(KRYNT_DerWalk(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  KRYN_DerWalkOptions small{};
  // One octet less than the structure is enough to be refused.
  small.size = sizeof small - 1;
  EXPECT_EQ(KRYNT_DerWalk(input.data(), 4, &small, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  // Null options: the default depth limit.
  Bytes deep;
  // Ten levels more than the default limit, so that the deepest report is set by the limit and not
  // by the input.
  const uint32_t levels = KRYN_DER_WALK_DEFAULT_MAX_DEPTH + 10;
  for (uint32_t i = 0; i < levels; ++i) deep.insert(deep.end(), {0x30, 0x80});
  for (uint32_t i = 0; i < levels; ++i) deep.insert(deep.end(), {0x00, 0x00});
  uint32_t deepest = 0;
  struct Deepest {
    static int32_t On(void *context, const KRYN_DerNode *n) {
      auto *d = static_cast<uint32_t *>(context);
      if (n->depth > *d) *d = n->depth;
      return 0;
    }
  };
  ASSERT_EQ(KRYNT_DerWalk(deep.data(), static_cast<uint32_t>(deep.size()), nullptr, Deepest::On, &deepest, nullptr,
                          nullptr),
            0);
  // Depths count from 0 and the limit itself is still reported, so the deepest value equals the
  // limit.
  EXPECT_EQ(deepest, KRYN_DER_WALK_DEFAULT_MAX_DEPTH);
}

TEST(DerWalk, NestingBelowTheLimitCostsNoMemoryPerLevel) {
  // A million indefinite levels walked under a depth limit of 2: the levels
  // below the limit are only counted (the walk kept about a hundred octets
  // per level before), and the reports are those of the levels above it.
  const uint32_t levels = 1000000;
  Bytes indefinite;
  // Each level takes two opening and two closing octets, 4 million in all; reserving them up front
  // avoids repeated growth.
  indefinite.reserve(4u * levels);
  for (uint32_t i = 0; i < levels; ++i) indefinite.insert(indefinite.end(), {0x30, 0x80});
  for (uint32_t i = 0; i < levels; ++i) indefinite.insert(indefinite.end(), {0x00, 0x00});
  Trace t;
  ASSERT_EQ(Walk(indefinite, 2, 0, &t), 0);
  // The final end-of-contents sits at 3999998 and closes the outermost element; the one at 3999996
  // closes level 1. Level 2 is reported but not entered, so its own closing octets do not appear
  // in the trace.
  const uint32_t last = 4u * levels - 2;
  EXPECT_EQ(t.text, "E0@0:30/2+0id E1@2:30/2+0id E2@4:30/2+0i E2@" + std::to_string(last - 2) + ":eoc C1@2 E1@" +
                        std::to_string(last) + ":eoc C0@0 ");
}

TEST(DerReadHeader, ReadsOneHeader) {
  const struct {
    // The second row reads the tag from 87 68 as 7 * 128 + 104 = 1000, with class 2 from the top
    // two bits of 9F. An indefinite length is a decode error unless the caller allows it, and is
    // then reported as length 0 with the indefinite mark set.
    Bytes input;
    uint32_t allow_indefinite;
    int32_t rc;
    uint32_t tag = 0, cls = 0, header = 0, length = 0, indefinite = 0;
  } cases[] = {
      {{0x02, 0x01, 0x05}, 0, 0, 2, 0, 2, 1, 0},
      {{0x9F, 0x87, 0x68, 0x00}, 0, 0, 1000, 2, 4, 0, 0},
      {{0x30, 0x82, 0x00, 0x01, 0x05}, 0, 0, 16, 0, 4, 1, 0},
      {{0x30, 0x80, 0x00, 0x00}, 1, 0, 16, 0, 2, 0, 1},
      {{0x30, 0x80, 0x00, 0x00}, 0, KRYN_E_DECODE},
      {{0x04, 0x02, 0x05}, 0, KRYN_E_DECODE},                       // runs past the input
      {{0x1F, 0x90, 0x80, 0x80, 0x80, 0x00, 0x00}, 0, KRYN_E_DECODE},  // tag number past 32 bits
      {{0x02}, 0, KRYN_E_DECODE},
  };
  for (const auto &c : cases) {
    KRYN_DerNode n{};
    EXPECT_EQ(KRYNT_DerReadHeader(c.input.data(), static_cast<uint32_t>(c.input.size()), c.allow_indefinite, &n), c.rc)
        << ToHex(c.input);
    // After a failure the fields of the node are not part of the check.
    if (c.rc != 0) continue;
    EXPECT_EQ(n.tagNumber, c.tag) << ToHex(c.input);
    EXPECT_EQ(n.tagClass, c.cls) << ToHex(c.input);
    EXPECT_EQ(n.headerLength, c.header) << ToHex(c.input);
    EXPECT_EQ(n.contentLength, c.length) << ToHex(c.input);
    EXPECT_EQ(n.indefinite, c.indefinite) << ToHex(c.input);
    // The content pointer refers to the caller's input, directly behind the header, so it is valid
    // only as long as that input is.
    EXPECT_EQ(n.content, c.input.data() + c.header);
  }
  KRYN_DerNode n{};
  EXPECT_EQ(KRYNT_DerReadHeader(nullptr, 2, 0, &n), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DerReadHeader(Bytes{0x05, 0x00}.data(), 2, 0, nullptr), KRYN_E_BAD_PARAMETER);
}

}  // namespace
}  // namespace krynt::test
