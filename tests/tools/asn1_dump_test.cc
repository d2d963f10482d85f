// `krynt asn1` on inputs made to strain a walker: nesting far past the
// shown depth (definite and indefinite lengths), a large flat file, elements
// that break the encoding inside a file that starts well, and the readable
// forms of the --json values. The files are written by each test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

class Asn1Dump : public ::testing::Test {
 protected:
  std::string Write(const std::string &name, const Bytes &bytes) {
    const std::string path = scratch_.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  int Dump(const std::string &path, bool json, std::string *out, std::string *err = nullptr) {
    std::string ignored;
    return RunTool(scratch_.path(), std::string("asn1 ") + (json ? "--json " : "") + "'" + path + "'", out,
                   err != nullptr ? err : &ignored);
  }

  TempDir scratch_;
};

std::size_t Count(const std::string &s, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A SEQUENCE header for `length` contents octets.
void AppendHeader(Bytes *out, std::size_t length) {
  out->push_back(0x30);
  if (length < 0x80) {
    out->push_back(static_cast<unsigned char>(length));
    return;
  }
  Bytes octets;
  for (; length != 0; length >>= 8) octets.insert(octets.begin(), static_cast<unsigned char>(length));
  out->push_back(static_cast<unsigned char>(0x80 | octets.size()));
  out->insert(out->end(), octets.begin(), octets.end());
}

// `depth` SEQUENCEs one inside the other around a NULL, built in one pass
// from the inside out.
Bytes NestedDefinite(std::size_t depth) {
  std::vector<Bytes> headers(depth);
  std::size_t inner = 2;
  for (std::size_t i = depth; i-- > 0;) {
    AppendHeader(&headers[i], inner);
    inner += headers[i].size();
  }
  Bytes out;
  out.reserve(inner);
  for (const Bytes &h : headers) out.insert(out.end(), h.begin(), h.end());
  out.push_back(0x05);
  out.push_back(0x00);
  return out;
}

Bytes NestedIndefinite(std::size_t depth, bool closed = true) {
  Bytes out;
  for (std::size_t i = 0; i < depth; ++i) out.insert(out.end(), {0x30, 0x80});
  out.insert(out.end(), {0x05, 0x00});
  for (std::size_t i = 0; i < depth - (closed ? 0 : 1); ++i) out.insert(out.end(), {0x00, 0x00});
  return out;
}

// The depth of the first chain of first children and what its last
// element says about its children.
const char kChainDepth[] =
    "(lambda f: f(f, d['blocks'][0]['elements'][0], 0))(lambda f, e, k: f(f, e['children'][0], k + 1) "
    "if e.get('children') else (k, e.get('children_omitted'), e['indefinite']))";

TEST_F(Asn1Dump, DeepNestingIsShownToItsLimit) {
  constexpr std::size_t kDepth = 100000;
  for (const bool indefinite : {false, true}) {
    SCOPED_TRACE(indefinite ? "indefinite" : "definite");
    const std::string path = Write("deep.der", indefinite ? NestedIndefinite(kDepth) : NestedDefinite(kDepth));
    std::string out;
    ASSERT_EQ(Dump(path, false, &out), 0) << out.substr(0, 400);
    // Depths 0 to 64 are shown, and the end-of-contents of the shown ones.
    EXPECT_EQ(Count(out, "cons: "), 65u);
    EXPECT_EQ(Count(out, "prim: EOC"), indefinite ? 64u : 0u);
    EXPECT_EQ(Count(out, "NULL"), 0u);
    EXPECT_NE(out.find(":d=64 "), std::string::npos);
    EXPECT_EQ(out.find(":d=65 "), std::string::npos);
    ASSERT_EQ(Dump(path, true, &out), 0);
    EXPECT_EQ(JsonEval(out, kChainDepth), indefinite ? "(64, True, True)" : "(64, True, False)");
  }
  // The last end-of-contents missing: found, and where, past 100000 levels.
  // The deep element sits in a definite one, so the file still starts with
  // an element that reads.
  Bytes open;
  const Bytes unclosed = NestedIndefinite(kDepth, false);
  AppendHeader(&open, unclosed.size());
  open.insert(open.end(), unclosed.begin(), unclosed.end());
  std::string out, err;
  EXPECT_EQ(Dump(Write("open.der", open), false, &out), 1);
  EXPECT_NE(out.find(std::to_string(open.size()) + ": error: malformed element"), std::string::npos)
      << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  EXPECT_EQ(Dump(Write("open.der", open), true, &out, &err), 1);
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_DECODE");
  EXPECT_NE(err.find("offset " + std::to_string(open.size())), std::string::npos) << err;
}

TEST_F(Asn1Dump, LargeFlatInput) {
  const struct {
    std::size_t count;
    bool json;
  } cases[] = {{500000, false}, {50000, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    Bytes nulls;
    AppendHeader(&nulls, 2 * c.count);
    const std::size_t header = nulls.size();
    for (std::size_t i = 0; i < c.count; ++i) nulls.insert(nulls.end(), {0x05, 0x00});
    std::string out;
    ASSERT_EQ(Dump(Write("flat.der", nulls), c.json, &out), 0);
    if (!c.json) {
      EXPECT_EQ(Count(out, "prim:  NULL"), c.count);
      EXPECT_NE(out.find(std::to_string(nulls.size() - 2) + ":d=1  hl=2 l=   0 prim:  NULL\n"), std::string::npos);
    } else {
      EXPECT_EQ(JsonEval(out, "(len(d['blocks'][0]['elements'][0]['children']), "
                              "d['blocks'][0]['elements'][0]['children'][-1]['offset'])"),
                "(" + std::to_string(c.count) + ", " + std::to_string(header + 2 * c.count - 2) + ")");
    }
  }
}

// Each file starts with an element that reads (so it is taken for DER); the
// fault lies inside or after it.
TEST_F(Asn1Dump, MalformedElementsAreReportedWhereTheyAre) {
  const struct {
    const char *what;
    const char *hex;
    std::size_t offset;
  } cases[] = {
      {"a child running past its parent", "30040205010000", 2},
      {"an indefinite primitive", "300404800000", 2},
      {"an indefinite element closed by its parent's end", "300430800500", 6},
      {"nine length octets", "300b0489010000000000000000", 2},
      {"a tag number past 32 bits", "30071f908080800000", 2},
      {"one octet after the element", "050005", 2},
      {"a second element cut short", "05003005020100", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("bad.der", Hex(c.hex));
    std::string out, err;
    EXPECT_EQ(Dump(path, false, &out), 1) << out;
    char line[64];
    std::snprintf(line, sizeof line, "%5zu: error: malformed element\n", c.offset);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(Dump(path, true, &out, &err), 1);
    EXPECT_EQ(JsonEval(out, "(d['error']['name'], d['error']['code'])"), "('KRYN_E_DECODE', -1240)") << out;
    EXPECT_NE(err.find("offset " + std::to_string(c.offset)), std::string::npos) << err;
  }
}

// The readable forms of primitive values, each checked against what the
// octets mean.
TEST_F(Asn1Dump, JsonValueForms) {
  const struct {
    const char *what;
    const char *hex;  // one element inside a SEQUENCE
    const char *expr;  // over the element `e`
    const char *expected;
  } cases[] = {
      {"a true BOOLEAN", "0101ff", "e['value']", "True"},
      {"a negative INTEGER", "0209ff0000000000000000", "e['value']", "-18446744073709551616"},
      {"the lowest of nine octets", "0209800000000000000000", "e['value']", "-2361183241434822606848"},
      {"a long INTEGER", "02140102030405060708090a0b0c0d0e0f1011121314", "e['value']",
       "5753854965885600108575829560559299546819203860"},
      {"zero", "020100", "e['value']", "0"},
      {"an ENUMERATED", "0a0103", "e['value']", "3"},
      {"an OID under arc 2", "0603883703", "e['value']", "2.999.3"},
      {"an OID with a 64-bit arc", "060b2a81ffffffffffffffff7f", "e['value']", "1.2.18446744073709551615"},
      // As `openssl asn1parse` prints it: arcs are not bounded by 64 bits.
      {"an OID with a 65-bit arc", "060b2a83ffffffffffffffff7f", "e['value']", "1.2.36893488147419103231"},
      {"an OID with a padded arc", "06032a8001", "'value' in e", "False"},
      {"a BMPString", "1e0400e920ac", "e['value']", "\u00e9\u20ac"},
      {"a BMPString with a surrogate pair", "1e04d83dde00", "e['value']", "\U0001F600"},
      {"a UniversalString", "1c040001f600", "e['value']", "\U0001F600"},
      {"a T61String", "1401e9", "e['value']", "\u00e9"},
      {"a GeneralizedTime", "180f32303530303130313132303030305a", "(e['value'], e['time']['utc'], e['time']['seconds'])",
       "('20500101120000Z', '2050-01-01T12:00:00Z', 2524651200)"},
      {"a UTCTime of 2049", "170d3439313233313233353935395a", "(e['time']['utc'], e['time']['seconds'])",
       "('2049-12-31T23:59:59Z', 2524607999)"},
      {"a UTCTime with an offset", "17113439313233313233353935392b30313030", "'time' in e", "False"},
      {"a BIT STRING", "030306ffc0", "(e['unused_bits'], e['bits'], e['hex'])", "(6, 'ffc0', '06ffc0')"},
      {"an APPLICATION tag of two octets", "5f876801aa", "(e['class'], e['tag'], e['name'], e['hex'], e['header_length'])",
       "('application', 1000, None, 'aa', 4)"},
      {"a context tag", "800100", "(e['class'], e['tag'], e['constructed'])", "('context', 0, False)"},
  };
  // One file holds every case, and one evaluation reads them all, a line each.
  Bytes all;
  std::string exprs;
  for (const auto &c : cases) {
    const Bytes element = Hex(c.hex);
    all.insert(all.end(), element.begin(), element.end());
    exprs += std::string(exprs.empty() ? "" : ", ") + "(lambda e: " + c.expr + ")(next(k))";
  }
  std::string out;
  ASSERT_EQ(Dump(Write("values.der", Tlv(0x30, all)), true, &out), 0) << out;
  const std::string lines = JsonEval(
      out, "(lambda k: '\\n'.join(str(v) for v in [" + exprs + "]))(iter(d['blocks'][0]['elements'][0]['children']))");
  std::size_t at = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t end = lines.find('\n', at);
    EXPECT_EQ(lines.substr(at, end - at), c.expected) << lines;
    at = end == std::string::npos ? lines.size() : end + 1;
  }
  // Every block of a PEM file, with its label.
  ASSERT_EQ(Dump(DataPath("tools/bundle.pem"), true, &out), 0);
  EXPECT_EQ(JsonEval(out, "[b['label'] for b in d['blocks']]"),
            "['CERTIFICATE', 'X509 CRL', 'CERTIFICATE', 'PUBLIC KEY', 'CERTIFICATE']");
  EXPECT_EQ(JsonEval(out, "all(b['elements'][0]['length'] + b['elements'][0]['header_length'] == b['size'] "
                          "for b in d['blocks'])"),
            "True");
}

// Certificates and a CRL with octets changed, cut or inserted, many at a
// time: every block is dumped or refused where it breaks, and none makes
// the walk read outside its input (the sanitizer builds run this too).
TEST_F(Asn1Dump, DamagedFilesAreDumpedOrRefused) {
  std::string pem;
  std::size_t blocks = 0;
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const char *file : {"certs/generated/all_extensions.der", "crls/full.der", "certlist/indefinite.p7b"}) {
    const Bytes original = ReadFile(DataPath(file));
    ASSERT_FALSE(original.empty()) << file;
    for (int round = 0; round < 200; ++round) {
      Bytes b = original;
      const int changes = 1 + static_cast<int>(next() % 4);
      for (int k = 0; k < changes && !b.empty(); ++k) {
        const std::size_t at = next() % b.size();
        switch (next() % 4) {
          case 0: b[at] = static_cast<unsigned char>(next()); break;  // any octet
          case 1: b[at] ^= 0x80; break;                              // a length form or a tag class
          case 2: b.resize(at + 1); break;                            // cut
          default: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), {0x30, 0x80}); break;
        }
      }
      pem += "-----BEGIN DAMAGED-----\n" + Base64(b) + "\n-----END DAMAGED-----\n";
      ++blocks;
    }
  }
  std::ofstream(scratch_.File("damaged.pem")) << pem;
  std::string out;
  const int rc = Dump(scratch_.File("damaged.pem"), false, &out);
  EXPECT_TRUE(rc == 0 || rc == 1) << rc;
  EXPECT_EQ(Count(out, " block "), blocks);
  EXPECT_NE(out.find("DAMAGED block " + std::to_string(blocks) + ":\n"), std::string::npos);
  EXPECT_GT(Count(out, "error: malformed element"), 0u);
}

}  // namespace
}  // namespace krynt::test
