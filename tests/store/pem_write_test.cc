// KRYNT_PemWriteBlock: the block it writes is the one openssl writes for
// the same object, octet for octet, reads back through openssl and through
// the library's own PEM reader, and labels or lengths it cannot write are
// refused with nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Asks for the size with a null buffer first, then writes into a buffer of exactly that size. The
// size covers the text alone, with no room for a terminating zero.
std::string Block(const char *label, const Bytes &der) {
  uint32_t size = 0;
  EXPECT_EQ(KRYNT_PemWriteBlock(label, der.data(), static_cast<uint32_t>(der.size()), nullptr, &size),
            KRYN_E_BUFFER_TOO_SMALL);
  std::string text(size, '\0');
  EXPECT_EQ(KRYNT_PemWriteBlock(label, der.data(), static_cast<uint32_t>(der.size()), text.data(), &size), 0);
  EXPECT_EQ(size, text.size());
  return text;
}

TEST(PemWriteBlock, WritesWhatOpensslWrites) {
  TempDir dir;
  struct Case {
    const char *label, *file, *openssl;  // the openssl command that writes the same object as PEM
  } cases[] = {
      {"CERTIFICATE", "certs/generated/all_extensions.der", "x509 -inform DER"},
      {"X509 CRL", "crls/full.der", "crl -inform DER"},
      {"CERTIFICATE REQUEST", "requests/ec_p256_sha256.der", "req -inform DER"},
      {"PRIVATE KEY", "keys/rsa16384.p8.der", "pkey -inform DER"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = DataPath(c.file);
    std::string theirs;
    // The expected text is openssl's standard output, so line lengths and the final line feed are
    // compared as well.
    ASSERT_EQ(krynt::test::Run(std::string("openssl ") + c.openssl + " -in " + path + " -outform PEM", &theirs), 0) << theirs;
    const Bytes der = ReadFile(path);
    const std::string ours = Block(c.label, der);
    EXPECT_EQ(ours, theirs);
    // The library's reader gives the bytes back.
    uint32_t cache = 0, type = 0, n = 0;
    const unsigned char *back = nullptr;
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
    EXPECT_EQ(KRYNT_CachePemBlock(cache, reinterpret_cast<const unsigned char *>(ours.data()),
                                  static_cast<uint32_t>(ours.size()), 0, &type, &back, &n),
              0);
    // The comparison comes before the context is freed, as back was handed out by a call on that
    // context and the test holds no copy.
    EXPECT_EQ(Bytes(back, back + n), der);
    KRYNT_CacheFreeContext(cache);
  }
}

// Bodies that end a line exactly, one short of it and past it; no body at all.
TEST(PemWriteBlock, EndsEveryLine) {
  struct Case {
    std::size_t bytes;
    // A full line is 64 characters and holds 48 bytes, so 48 bytes fill one line and must not be
    // followed by an empty one, while 49 need a second.
    std::size_t lines;  // of Base64
  } cases[] = {{0, 0}, {1, 1}, {47, 1}, {48, 1}, {49, 2}, {96, 2}, {97, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    Bytes data(c.bytes);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::string text = Block("WRAPPED KEY", data);
    const std::string begin = "-----BEGIN WRAPPED KEY-----\n", end = "-----END WRAPPED KEY-----\n";
    ASSERT_EQ(text.substr(0, begin.size()), begin);
    // Guards the subtractions below: the sizes are unsigned, so a text shorter than its two marker
    // lines would wrap round to a huge position.
    ASSERT_GE(text.size(), begin.size() + end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    const std::string body = text.substr(begin.size(), text.size() - begin.size() - end.size());
    std::size_t lines = 0;
    for (std::size_t at = 0; at < body.size(); ++lines) {
      const std::size_t lf = body.find('\n', at);
      // The last line needs its line feed too, even when it is short. For an empty body the loop
      // does not run and lines stays 0.
      ASSERT_NE(lf, std::string::npos);
      EXPECT_LE(lf - at, 64u);
      at = lf + 1;
    }
    EXPECT_EQ(lines, c.lines);
    // Without the line feeds the body has 4 characters for every 3 bytes begun: 49 bytes give 51 /
    // 3 = 17 groups, or 68 characters.
    EXPECT_EQ(body.size() - c.lines, (c.bytes + 2) / 3 * 4);
  }
}

TEST(PemWriteBlock, RefusesWhatItCannotWrite) {
  const unsigned char der[] = {0x30, 0x00};
  // This label and the next stand on either side of the limit: KRYN_PEM_MAX_LABEL characters are
  // accepted, one more is refused.
  const std::string longest(KRYN_PEM_MAX_LABEL, 'A');
  const std::string too_long(KRYN_PEM_MAX_LABEL + 1, 'A');
  struct Case {
    const char *name;
    const char *label;
    int32_t rc;
  } cases[] = {
      {"null label", nullptr, KRYN_E_BAD_PARAMETER},
      {"empty label", "", KRYN_E_BAD_PARAMETER},
      {"dash", "X-509", KRYN_E_BAD_PARAMETER},
      {"leading blank", " KEY", KRYN_E_BAD_PARAMETER},
      {"trailing blank", "KEY ", KRYN_E_BAD_PARAMETER},
      {"two blanks", "RSA  KEY", KRYN_E_BAD_PARAMETER},
      {"line break", "KEY\n", KRYN_E_BAD_PARAMETER},
      {"beyond ASCII", "KEY\xC3\xA9", KRYN_E_BAD_PARAMETER},
      {"too long", too_long.c_str(), KRYN_E_BAD_PARAMETER},
      {"longest", longest.c_str(), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char out[512];
    // The filler shows whether a refused call wrote anything, since a block would begin with a
    // dash.
    std::memset(out, '?', sizeof out);
    // Set anew for each case because the call uses size both for the room given and for its
    // answer.
    uint32_t size = sizeof out;
    EXPECT_EQ(KRYNT_PemWriteBlock(c.label, der, sizeof der, out, &size), c.rc);
    if (c.rc != 0) EXPECT_EQ(out[0], '?');
  }
  // Too little room: the size it needs, nothing written.
  char out[64];
  std::memset(out, '?', sizeof out);
  uint32_t size = 10;
  EXPECT_EQ(KRYNT_PemWriteBlock("KEY", der, sizeof der, out, &size), KRYN_E_BUFFER_TOO_SMALL);
  // The needed size is 20 + 5 + 18 = 43 characters, line feeds included; it replaces the 10 passed
  // in.
  EXPECT_EQ(size, std::string("-----BEGIN KEY-----\nMAA=\n-----END KEY-----\n").size());
  EXPECT_EQ(out[0], '?');
  EXPECT_EQ(KRYNT_PemWriteBlock("KEY", der, sizeof der, out, nullptr), KRYN_E_BAD_PARAMETER);
  // The call that was too short of room left 43 in size, so the real capacity is put back.
  size = sizeof out;
  EXPECT_EQ(KRYNT_PemWriteBlock("KEY", nullptr, 2, out, &size), KRYN_E_NO_DATA);
  // Null data is accepted when the length is 0 and gives a block with no body; with a length of 2
  // it was refused. This call reuses size, so the refusal must not have left it too small.
  EXPECT_EQ(KRYNT_PemWriteBlock("KEY", nullptr, 0, out, &size), 0);
  // The string is built from size, which now holds the 38 characters written, and so does not rely
  // on a terminating zero.
  EXPECT_EQ(std::string(out, size), "-----BEGIN KEY-----\n-----END KEY-----\n");
}

}  // namespace
}  // namespace krynt::test
