// The iPAddress text parser of the Java binding: the shapes it accepts, the
// bytes it makes, and the texts it refuses, including texts longer than any
// address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "src/java/ip_address.h"

namespace {

struct Parsed {
  int32_t rc;
  std::vector<unsigned char> bytes;
  uint16_t length;
};

Parsed Parse(const std::string &text) {
  uint16_t length = 99;
  unsigned char *address = reinterpret_cast<unsigned char *>(&length);  // must be replaced
  Parsed p{krynt::jni::ParseIPAddress(reinterpret_cast<const unsigned char *>(text.data()), text.size(), &length,
                                      &address),
           {},
           length};
  if (address != nullptr) p.bytes.assign(address, address + length);
  std::free(address);
  return p;
}

TEST(ParseIPAddressTest, AddressesBecomeTheirBytes) {
  const struct {
    std::string text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"10.0.0.1", {0x0A, 0, 0, 1}},
      {"255.255.255.255", {255, 255, 255, 255}},
      {"0.0.0.0", {0, 0, 0, 0}},
      {"fe80:0:0:0:0:0:0:1", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}},
      {"FFFF:abcd:0:1:22:333:4444:0",
       {0xFF, 0xFF, 0xAB, 0xCD, 0, 0, 0, 1, 0, 0x22, 0x03, 0x33, 0x44, 0x44, 0, 0}},
      {"0000:0000:0000:0000:0000:0000:0000:0001", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      // Zero bytes are skipped: a UTF-16 text of an address reads the same.
      {std::string("1\0" "0.\0" "0.0.2", 10), {0x0A, 0, 0, 2}},
  };
  for (const auto &c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.rc, 0) << c.text;
    EXPECT_EQ(p.length, c.bytes.size()) << c.text;
    EXPECT_EQ(p.bytes, c.bytes) << c.text;
  }
}

TEST(ParseIPAddressTest, MalformedTextsAreRefusedWithNoAddress) {
  const std::string cases[] = {
      "10.0.0.256", "256.0.0.1", "10.0.0", "10.0.0.1.", "10.0.0.1.5", "10..0.1", "10.0.0.1000", " 10.0.0.1",
      "10.0.0.1 ", "+10.0.0.1", "10.0.0.-1", "fe80::1", "fe80:0:0:0:0:0:0", "fe80:0:0:0:0:0:0:1:2",
      "fe80:0:0:0:0:0:0:10000", "g:0:0:0:0:0:0:1", "", "abc",
      // One character past the longest address text, and far past it.
      "0000:0000:0000:0000:0000:0000:0000:00001", std::string(300, '1'), std::string(4096, '.'),
  };
  for (const std::string &text : cases) {
    const Parsed p = Parse(text);
    EXPECT_EQ(p.rc, KRYN_E_BAD_IP_ADDRESS) << text;
    EXPECT_EQ(p.length, 0) << text;
    EXPECT_TRUE(p.bytes.empty()) << text;
  }
  uint16_t length = 5;
  unsigned char *address = nullptr;
  EXPECT_EQ(krynt::jni::ParseIPAddress(nullptr, 4, &length, &address), KRYN_E_BAD_IP_ADDRESS);
  EXPECT_EQ(length, 0);
}

TEST(ParseIPAddressTest, OnlyTheGivenLengthIsRead) {
  const std::string text = "10.0.0.1" "9999";
  uint16_t length = 0;
  unsigned char *address = nullptr;
  ASSERT_EQ(krynt::jni::ParseIPAddress(reinterpret_cast<const unsigned char *>(text.data()), 8, &length, &address), 0);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(address[3], 1);
  std::free(address);
}

}  // namespace
