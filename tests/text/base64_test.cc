#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace {

using krynt::test::Bytes;

constexpr unsigned char kGuard = 0xA5;

// enc64 into a buffer of `capacity` bytes followed by guard bytes; fails the
// test if a guard byte changed.
std::string Encode(const Bytes &in, std::size_t capacity, int line = 64, int indent = 0, int cr = 0) {
  std::vector<unsigned char> out(capacity + 16, kGuard);
  std::size_t len = 12345;
  enc64(out.data(), capacity, &len, in.data(), in.size(), line, indent, cr);
  EXPECT_LE(len, capacity);
  for (std::size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "byte " << i;
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(len, capacity)));
}

Bytes Decode(const std::string &text, std::size_t capacity) {
  std::vector<unsigned char> out(capacity + 16, kGuard);
  std::size_t len = 12345;
  dec64(out.data(), capacity, &len, text.c_str());
  EXPECT_LE(len, capacity);
  for (std::size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "byte " << i;
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(len, capacity)));
}

Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The text OpenSSL's EVP encoder writes for `in` (lines of 64 symbols, each
// ended by "\n") into *out; a fatal failure when the encoder fails.
void OpenSslText(const Bytes &in, std::string *out) {
  EVP_ENCODE_CTX *ctx = EVP_ENCODE_CTX_new();
  ASSERT_NE(ctx, nullptr);
  std::vector<unsigned char> text(2 * in.size() + 80);
  int n = 0, total = 0;
  EVP_EncodeInit(ctx);
  if (!in.empty()) {
    const int rc = EVP_EncodeUpdate(ctx, text.data(), &n, in.data(), static_cast<int>(in.size()));
    if (rc != 1) EVP_ENCODE_CTX_free(ctx);
    ASSERT_EQ(rc, 1);
    total = n;
  }
  EVP_EncodeFinal(ctx, text.data() + total, &n);
  total += n;
  EVP_ENCODE_CTX_free(ctx);
  out->assign(text.begin(), text.begin() + total);
}

TEST(Enc64, Groups) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"M", "TQ==\n"},
      {"Ma", "TWE=\n"},
      {"Man", "TWFu\n"},
      {"Many", "TWFueQ==\n"},
      {"foobar", "Zm9vYmFy\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Encode(B(c.in), 256), c.out) << c.in;
  // 48 bytes make exactly one line of 64 characters and a break; 49 start a second line.
  const std::string line48 = Encode(Bytes(48, 0xFF), 256);
  EXPECT_EQ(line48, std::string(64, '/') + "\n");
  EXPECT_EQ(Encode(Bytes(49, 0xFF), 256), std::string(64, '/') + "\n/w==\n");
  EXPECT_EQ(Encode(Bytes(3, 0), 256).size(), 5u);
}

TEST(Enc64, LineOptions) {
  const Bytes in = B("abcdefghijklmnopq");  // 17 bytes: 5 groups and a partial
  EXPECT_EQ(Encode(in, 256, 8), "YWJjZGVm\nZ2hpamts\nbW5vcHE=\n");
  EXPECT_EQ(Encode(in, 256, 8, 0, 1), "YWJjZGVm\r\nZ2hpamts\r\nbW5vcHE=\r\n");
  EXPECT_EQ(Encode(in, 256, 8, 2), "YWJjZGVm\n  Z2hpamts\n  bW5vcHE=\n");
  EXPECT_EQ(Encode(B("abcdef"), 256, 8, 2), "YWJjZGVm\n");  // ends with the break, no blanks
  EXPECT_EQ(Encode(in, 256, 6), "YWJjZGVm\nZ2hpamts\nbW5vcHE=\n");  // lines are whole groups
}

TEST(Enc64, Capacity) {
  const Bytes in = B("abcdefghijklmnopq");
  const std::string full = "YWJjZGVm\nZ2hpamts\nbW5vcHE=\n";
  EXPECT_EQ(Encode(in, full.size(), 8), full);  // the exact length is enough
  EXPECT_EQ(Encode(in, full.size() - 1, 8), "YWJjZGVm\nZ2hpamts\nbW5v");
  EXPECT_EQ(Encode(in, 5, 8), "YWJj");
  EXPECT_EQ(Encode(in, 4, 8), "");
  EXPECT_EQ(Encode(in, 0, 8), "");
  EXPECT_EQ(Encode(in, 5, 8, 0, 1), "");  // CR LF breaks need more than 5
  EXPECT_EQ(Encode(in, 6, 8, 0, 1), "YWJj");
  // Indent blanks stop at the capacity.
  EXPECT_EQ(Encode(in, 10, 8, 4), "YWJjZGVm\n ");
  EXPECT_EQ(Encode(in, 9, 8, 100), "YWJjZGVm\n");
  std::size_t len = 7;
  enc64(nullptr, 100, &len, in.data(), in.size(), 64, 0, 0);
  EXPECT_EQ(len, 0u);
}

// PEM-style text, byte for byte as OpenSSL's EVP encoder writes it, and read
// back by OpenSSL's block decoder.
TEST(Enc64, MatchesOpenSsl) {
  std::mt19937 rng(20050815);
  for (int round = 0; round < 300; ++round) {
    Bytes in(rng() % 700);
    for (auto &b : in) b = static_cast<unsigned char>(rng());
    const std::string ours = Encode(in, 4 * in.size() / 3 + in.size() / 48 + 8);
    std::string theirs;
    ASSERT_NO_FATAL_FAILURE(OpenSslText(in, &theirs));
    ASSERT_EQ(ours, theirs) << "length " << in.size();

    std::string flat;
    for (char c : ours)
      if (c != '\n') flat += c;
    std::vector<unsigned char> block(flat.size() + 4);
    const int decoded = EVP_DecodeBlock(block.data(), reinterpret_cast<const unsigned char *>(flat.data()),
                                        static_cast<int>(flat.size()));
    const int pads = (flat.size() > 0 && flat.back() == '=') + (flat.size() > 1 && flat[flat.size() - 2] == '=');
    ASSERT_EQ(decoded - pads, static_cast<int>(in.size()));
    EXPECT_EQ(Bytes(block.begin(), block.begin() + decoded - pads), in);
  }
}

TEST(Dec64, Rules) {
  EXPECT_EQ(Decode("TWFu", 8), B("Man"));
  EXPECT_EQ(Decode("TWFu", 3), B(""));
  EXPECT_EQ(Decode("TWFu", 4), B("Man"));
  EXPECT_EQ(Decode("TWE=", 8), B("Ma"));
  EXPECT_EQ(Decode("TQ==", 8), B("M"));
  EXPECT_EQ(Decode("TW\nFu\r\nZm9v\n", 16), B("Manfoo"));
  EXPECT_EQ(Decode("--TWFu--\n", 16), B("Man"));  // dashes skipped
  EXPECT_EQ(Decode("T W F u", 16), B("Man"));
  EXPECT_EQ(Decode("TWFuZm9", 16), B("Man"));  // an incomplete group is ignored
  EXPECT_EQ(Decode("", 16), B(""));
  // A group is decoded only while the output is more than 3 bytes short of
  // the capacity: more than three bytes per group always suffices, and with
  // a padded end the capacity must cover the whole last group.
  EXPECT_EQ(Decode("Zm9vYmFy", 6), B("foo"));
  EXPECT_EQ(Decode("Zm9vYmFy", 7), B("foobar"));
  EXPECT_EQ(Decode("Zm9vYmE=", 6), B("foo"));
  EXPECT_EQ(Decode("Zm9vYmE=", 7), B("fooba"));
  EXPECT_EQ(Decode("Zm9vYg==", 6), B("foo"));
  EXPECT_EQ(Decode("Zm9vYg==", 7), B("foob"));
  std::size_t len = 9;
  dec64(nullptr, 100, &len, "TWFu");
  EXPECT_EQ(len, 0u);
}

// What OpenSSL's EVP encoder writes, with its line breaks, dec64 reads back.
TEST(Dec64, ReadsOpenSslText) {
  std::mt19937 rng(1222);
  for (int round = 0; round < 300; ++round) {
    Bytes in(rng() % 700);
    for (auto &b : in) b = static_cast<unsigned char>(rng());
    std::string s;
    ASSERT_NO_FATAL_FAILURE(OpenSslText(in, &s));
    // More than three bytes per group of four symbols always holds it all.
    EXPECT_EQ(Decode(s, (in.size() + 2) / 3 * 3 + 1), in) << "length " << in.size();
  }
}

// ---- the strict reading of PEM bodies --------------------------------------

struct Strict {
  int32_t rc;
  Bytes out;
};

Strict DecodeStrict(const std::string &text, std::size_t capacity = 4096) {
  std::vector<unsigned char> out(capacity + 16, kGuard);
  std::size_t len = 12345;
  Strict s{dec64Strict(out.data(), capacity, &len, text.data(), text.size()), {}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (s.rc != 0 || i >= len) {
      EXPECT_EQ(out[i], kGuard) << "byte " << i << " written";
    }
  }
  if (s.rc == 0) s.out.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len));
  return s;
}

TEST(Dec64Strict, Rules) {
  struct Case {
    const char *what;
    std::string text;
    int32_t rc;
    std::string bytes;
  };
  const Case cases[] = {
      {"one group", "TWFu", 0, "Man"},
      {"one pad", "TWE=", 0, "Ma"},
      {"two pads", "TQ==", 0, "M"},
      {"line breaks and blanks", " TW\n\tFu\r\nZm9v\n\n", 0, "Manfoo"},
      {"CR LF lines", "TWFu\r\nTQ==\r\n", 0, "ManM"},
      {"empty", "", 0, ""},
      {"only layout", "\n \r\n", 0, ""},
      {"layout after the padding", "TQ==\n \n", 0, "M"},
      {"a pad inside the text", "TW=uZm9v", KRYN_E_DECODE, ""},
      {"a padded group before more", "TQ==TWFu", KRYN_E_DECODE, ""},
      {"a padded group before more, across lines", "TQ==\nTWFu\n", KRYN_E_DECODE, ""},
      {"a pad in the first place", "=WFu", KRYN_E_DECODE, ""},
      {"a pad in the second place", "T===", KRYN_E_DECODE, ""},
      {"a symbol after a third-place pad", "TQ=A", KRYN_E_DECODE, ""},
      {"a dash", "TW-Fu", KRYN_E_DECODE, ""},
      {"a star", "TWF*", KRYN_E_DECODE, ""},
      {"URL-safe symbols", "TW_u", KRYN_E_DECODE, ""},
      {"a 0 byte", std::string("TW\0Fu", 5), KRYN_E_DECODE, ""},
      {"a byte above 0x7F", "TWFu\xC3\xA9", KRYN_E_DECODE, ""},
      {"a form feed", "TWFu\f", KRYN_E_DECODE, ""},
      {"an incomplete group", "TWFuZm9", KRYN_E_DECODE, ""},
      {"an unpadded short group", "TQ", KRYN_E_DECODE, ""},
      {"bits after one byte", "TR==", KRYN_E_DECODE, ""},
      {"bits after two bytes", "TWF=", KRYN_E_DECODE, ""},
      {"three pads", "TQ===", KRYN_E_DECODE, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Strict s = DecodeStrict(c.text);
    EXPECT_EQ(s.rc, c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(s.out, B(c.bytes));
    }
    // The one-pass reading into a buffer of the bound gives the same
    // answer, and a refused text leaves the buffer as zero as it was.
    Bytes room(dec64StrictBound(c.text.size()), 0);
    std::size_t len = 0;
    EXPECT_EQ(dec64StrictInto(room.data(), room.size(), &len, c.text.data(), c.text.size()), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(len)), B(c.bytes));
    } else {
      EXPECT_EQ(room, Bytes(room.size(), 0));
    }
  }
  std::size_t len = 0;
  unsigned char two[2];
  EXPECT_EQ(dec64StrictInto(two, sizeof two, &len, "TWFu", 4), KRYN_E_BUFFER_TOO_SMALL);
  unsigned char three[3];
  EXPECT_EQ(dec64StrictInto(three, sizeof three, &len, "TQ==", 4), 0);
  EXPECT_EQ(len, 1u);
}

TEST(Dec64Strict, CapacityAndArguments) {
  std::size_t len = 0;
  // A null output measures.
  EXPECT_EQ(dec64Strict(nullptr, 0, &len, "Zm9vYmE=", 8), 0);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(DecodeStrict("Zm9vYmE=", 5).out, B("fooba"));  // the exact length is enough
  const Strict small = DecodeStrict("Zm9vYmE=", 4);
  EXPECT_EQ(small.rc, KRYN_E_BUFFER_TOO_SMALL);
  len = 0;
  unsigned char four[4];
  EXPECT_EQ(dec64Strict(four, sizeof four, &len, "Zm9vYmE=", 8), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 5u);
  // A corrupt text is refused before anything is measured or written.
  len = 7;
  EXPECT_EQ(dec64Strict(nullptr, 0, &len, "Zm9v*", 5), KRYN_E_DECODE);
  EXPECT_EQ(dec64Strict(four, sizeof four, nullptr, "Zm9v", 4), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(dec64Strict(four, sizeof four, &len, nullptr, 4), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(dec64Strict(four, sizeof four, &len, nullptr, 0), 0);
  EXPECT_EQ(len, 0u);
  // The text ends at its length, not at a terminator.
  EXPECT_EQ(DecodeStrict(std::string("TWFu", 4)).out, B("Man"));
}

// Every text OpenSSL's encoder writes reads back, and a symbol replaced by
// "=" or by a character outside the alphabet is refused (the lenient reading
// would skip it or take it as zero bits and give other bytes).
TEST(Dec64Strict, ReadsOpenSslTextAndRefusesCorruptions) {
  std::mt19937 rng(815);
  for (int round = 0; round < 200; ++round) {
    Bytes in(1 + rng() % 400);
    for (auto &b : in) b = static_cast<unsigned char>(rng());
    std::string s;
    ASSERT_NO_FATAL_FAILURE(OpenSslText(in, &s));
    const Strict ok = DecodeStrict(s);
    ASSERT_EQ(ok.rc, 0) << "length " << in.size();
    EXPECT_EQ(ok.out, in);
    // "=" or a character outside the alphabet put in place of a symbol.
    std::size_t at = rng() % s.size();
    while (s[at] == '\n' || s[at] == '=') at = (at + 1) % s.size();
    for (char bad : {'=', '-', '.', '*'}) {
      std::string corrupt = s;
      corrupt[at] = bad;
      const bool last_group_pad = bad == '=' && corrupt.find_first_not_of("=\n", at) == std::string::npos;
      if (last_group_pad) continue;  // a pad that only shortens the last group may be sound
      EXPECT_EQ(DecodeStrict(corrupt).rc, KRYN_E_DECODE) << "'" << bad << "' at " << at << " of " << s.size();
    }
  }
}

}  // namespace
