// Reading the extensions by position through the exported walk: a call for
// the position after the previous call's visits one record, and must leave
// the outputs and every extension query exactly as a walk from the first
// extension does.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Checks that visiting extensions one position after another gives the same answers as going
// straight to a position on a fresh context. Visit and Queries turn outputs and results into plain
// strings, so two contexts can be compared with one equality check and a failure shows the
// difference. The main test repeats this for every position of each certificate that decodes,
// using new contexts each time because a visit changes what later queries return. The second test
// puts other calls between two visits.
std::string Text(const unicode *s) { return s != nullptr ? Utf8(s) : "<null>"; }
// A null pointer gives "<null>" and an empty range gives an empty string, so the two stay apart in
// a comparison.
std::string Raw(const unsigned char *p, uint32_t n) { return p != nullptr ? ToHex(p, n) : "<null>"; }

// The outputs of one positional call.
std::string Visit(uint32_t h, uint32_t index) {
  // The starting value 77 appears in the text if the call leaves an output unwritten.
  uint32_t type = 77, length = 77;
  const unicode *oid = nullptr;
  unsigned char critical = 77;
  const unsigned char *encoding = nullptr;
  const int32_t rc = KRYNT_x509GetExtensionData(h, index, &type, &oid, &critical, &length, &encoding);
  return std::to_string(rc) + " " + std::to_string(type) + " " + Text(oid) + " " + std::to_string(critical) + " " +
         Raw(encoding, length);
}

// What every extension query answers now.
std::string Queries(uint32_t h) {
  // Collects the answers in a fixed order with one line per kind of extension, so a mismatch can
  // be traced to the extension it belongs to.
  std::string s;
  uint16_t ku = 0;
  s += "ku " + std::to_string(KRYNT_x509KeyUsageInfo(h, &ku)) + " " + std::to_string(ku) + "\n";
  const unsigned char *ca = nullptr;
  const uint32_t *path = nullptr;
  s += "bc " + std::to_string(KRYNT_x509BasicConstraintsInfo(h, &ca, &path)) + " " +
       (ca != nullptr ? std::to_string(*ca) : "-") + " " + (path != nullptr ? std::to_string(*path) : "-") + "\n";
  // The subject and issuer name calls have the same signatures, so one lambda takes either pair as
  // function pointers.
  const auto names = [&](const char *what, int32_t (*info)(uint32_t, uint32_t *),
                         int32_t (*at)(uint32_t, uint32_t, unsigned char *, const unsigned char **, uint32_t *,
                                       const unicode **)) {
    // This starts at 0, so a count call that writes nothing makes the loop below do nothing.
    uint32_t n = 0;
    s += std::string(what) + " " + std::to_string(info(h, &n)) + " " + std::to_string(n) + ":";
    for (uint32_t i = 0; i < n; ++i) {
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t len = 0;
      const unicode *text = nullptr;
      s += " " + std::to_string(at(h, i, &type, &raw, &len, &text)) + "/" + std::to_string(type) + "/" + Text(text);
    }
    s += "\n";
  };
  names("san", KRYNT_x509SubjectAltNamesInfo, KRYNT_x509SubjectAltName);
  names("ian", KRYNT_x509IssuerAltNamesInfo, KRYNT_x509IssuerAltName);
  uint32_t n = 0;
  s += "eku " + std::to_string(KRYNT_x509ExtendedKeyUsageInfo(h, &n)) + " " + std::to_string(n) + ":";
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t usage = 0;
    const unicode *oid = nullptr;
    s += " " + std::to_string(KRYNT_x509ExtendedKeyUsage(h, i, &usage, &oid)) + "/" + std::to_string(usage) + "/" +
         Text(oid);
  }
  s += "\npolicies " + std::to_string(KRYNT_x509CertificatePoliciesInfo(h, &n)) + " " + std::to_string(n) + ":";
  for (uint32_t i = 0; i < n; ++i) {
    const unicode *oid = nullptr;
    uint32_t qualifiers = 0;
    s += " " + std::to_string(KRYNT_x509CertificatePolicy(h, i, &oid, &qualifiers)) + "/" + Text(oid) + "/" +
         std::to_string(qualifiers);
  }
  s += "\ncdp " + std::to_string(KRYNT_x509CRLDistributionPointsInfo(h, &n)) + " " + std::to_string(n) + ":";
  for (uint32_t i = 0; i < n; ++i) {
    // Declared anew for every point, because the call writes just the parts a point has; values
    // from the previous point would otherwise show up in the text.
    uint32_t flags = 0, reasons = 0;
    const unicode *full = nullptr, *relative = nullptr, *issuer = nullptr;
    s += " " + std::to_string(KRYNT_x509CRLDistributionPoint(h, i, &flags, nullptr, nullptr, nullptr, &full,
                                                              &relative, &reasons, nullptr, nullptr, nullptr,
                                                              &issuer)) +
         "/" + std::to_string(flags) + "/" + Text(full) + "/" + Text(issuer);
  }
  // For this extension the count alone is compared, not the entries.
  s += "\naia " + std::to_string(KRYNT_x509AIAInfo(h, &n)) + " " + std::to_string(n) + "\n";
  return s;
}

// The caller owns the returned handle and has to free it. A failed decode is recorded as a test
// failure, but the handle is still returned.
uint32_t Decoded(const Bytes &der) {
  uint32_t h = 0;
  EXPECT_EQ(KRYNT_x509CreateContext(&h), 0);
  EXPECT_EQ(KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
            0);
  return h;
}

// Uses a context of its own, so asking for the count does not disturb a walk under test. If the
// decode fails, n keeps its 0.
uint32_t ExtensionCount(const Bytes &der) {
  uint32_t h = 0, n = 0;
  KRYNT_x509CreateContext(&h);
  KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr, nullptr);
  KRYNT_x509FreeContext(h);
  return n;
}

// The order of directory entries is not specified, and the tests do not depend on it.
std::vector<std::string> Certificates() {
  std::vector<std::string> files;
  for (const char *dir : {"certs/generated", "revocation", "pkits"})
    for (const auto &e : std::filesystem::directory_iterator(DataPath(dir)))
      if (e.path().extension() == ".der" || e.path().extension() == ".crt") files.push_back(e.path());
  return files;
}

TEST(ExtensionWalk, ResumedWalkAnswersAsAWalkFromTheFirst) {
  int certificates = 0, visits = 0;
  for (const std::string &file : Certificates()) {
    SCOPED_TRACE(file);
    const Bytes der = ReadFile(file);
    // Tries the decode on a throwaway context first, because Decoded would report a test failure
    // for a file that is not a certificate. Such files are skipped.
    uint32_t probe = 0;
    KRYNT_x509CreateContext(&probe);
    const bool decodes = KRYNT_x509DecodeCertificate(probe, der.data(), static_cast<uint32_t>(der.size()), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
    KRYNT_x509FreeContext(probe);
    if (!decodes) continue;
    ++certificates;
    const uint32_t n = ExtensionCount(der);
    // The bound goes two positions past the last extension. With n = 3, k runs from 0 to 4, and
    // positions 3 and 4 are past the end.
    for (uint32_t k = 0; k <= n + 1; ++k) {
      SCOPED_TRACE(k);
      // Positions 0..k in a row (each after the first resumes)...
      const uint32_t resumed = Decoded(der);
      std::string last;
      // Only the last visit is kept; the earlier positions were compared when k was smaller.
      for (uint32_t i = 0; i <= k; ++i) last = Visit(resumed, i);
      // ...against position k alone, which walks from the first extension.
      const uint32_t walked = Decoded(der);
      // This visit has to come before Queries, which reports the state that the walk to position k
      // leaves behind in each context.
      EXPECT_EQ(last, Visit(walked, k));
      EXPECT_EQ(Queries(resumed), Queries(walked));
      KRYNT_x509FreeContext(resumed);
      KRYNT_x509FreeContext(walked);
      ++visits;
    }
  }
  // Lower limits on the work done, so that missing data files or a failing probe cannot make the
  // test pass with nothing compared.
  EXPECT_GT(certificates, 30);
  EXPECT_GT(visits, 150);
}

// Any other call between two positional calls ends the resume point: what
// it changed is rebuilt by the walk, as before.
TEST(ExtensionWalk, AnyOtherCallInBetweenWalksFromTheFirstAgain) {
  const Bytes der = ReadFile(DataPath("certs/generated/all_extensions.der"));
  ASSERT_FALSE(der.empty());
  const uint32_t n = ExtensionCount(der);
  // Positions 0 to 2 are visited below, and four extensions keep all of them inside the
  // certificate.
  ASSERT_GE(n, 4u);
  const uint32_t a = Decoded(der), b = Decoded(der);
  // These two visits leave context a ready to continue at position 2, while b has made no visit
  // yet.
  Visit(a, 0);
  Visit(a, 1);
  // A policy qualifier read sets the notice state the policies walk rebuilds.
  uint32_t type = 0;
  // The return code is ignored, since what counts here is that another call came between two
  // visits.
  KRYNT_x509PolicyQualifier(a, 0, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
  // Context b reaches position 2 from the first extension, so its answer is the reference for a.
  EXPECT_EQ(Visit(a, 2), Visit(b, 2));
  EXPECT_EQ(Queries(a), Queries(b));
  // A new decode in between: the walk starts again on the new certificate.
  const Bytes other = ReadFile(DataPath("revocation/ee.der"));
  // Leaves a resume point at position 1 of the old certificate. If it survived the decode below,
  // the next visit would continue in the wrong certificate.
  Visit(a, 0);
  KRYNT_x509DecodeCertificate(a, other.data(), static_cast<uint32_t>(other.size()), nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const uint32_t c = Decoded(other);
  // Context c has never visited position 0, so its answer comes from a full walk over the new
  // certificate.
  EXPECT_EQ(Visit(a, 1), Visit(c, 1));
  KRYNT_x509FreeContext(a);
  KRYNT_x509FreeContext(b);
  KRYNT_x509FreeContext(c);
}

// ---- KRYNT_x509ExtensionAt: positions in the certificate's own order -------

std::string At(uint32_t h, uint32_t position) {
  KRYN_ExtensionInfo info{};
  info.size = sizeof info;
  const int32_t rc = KRYNT_x509ExtensionAt(h, position, &info);
  if (rc != 0) return std::to_string(rc);
  return std::to_string(info.type) + " " + std::to_string(info.kind) + " " + Text(info.oid) + " " +
         std::to_string(info.critical) + " " + Raw(info.encoding, info.encodingLength) + " " +
         Raw(info.value, info.valueLength);
}

// The Extension elements of a certificate's TBS, in its order.
std::vector<Bytes> ExtensionElements(const Bytes &der) {
  const std::vector<Bytes> tbs = Children(Children(der)[0]);
  if (tbs.empty() || tbs.back()[0] != 0xA3) return {};
  return Children(Children(tbs.back())[0]);
}

// Each position answers as the walk does at the mirrored index (the walk
// runs last first), with the same extension query results after it, and its
// encoding is the certificate's own element at that place.
TEST(ExtensionAt, CertificateOrderAgreesWithTheWalkAndTheEncoding) {
  int certificates = 0;
  for (const std::string &file : Certificates()) {
    SCOPED_TRACE(file);
    const Bytes der = ReadFile(file);
    const uint32_t n = ExtensionCount(der);
    if (n == 0) continue;
    const std::vector<Bytes> elements = ExtensionElements(der);
    ASSERT_EQ(elements.size(), n);
    ++certificates;
    const uint32_t at = Decoded(der), walked = Decoded(der);
    for (uint32_t p = 0; p < n; ++p) {
      SCOPED_TRACE(p);
      const std::string got = At(at, p);
      const std::string walk = Visit(walked, n - 1 - p);
      // "rc type oid critical encoding" of the walk against "type kind oid critical encoding value".
      const std::size_t type_end = walk.find(' ', 2);
      EXPECT_EQ(got.substr(0, got.find(' ')), walk.substr(2, type_end - 2));
      EXPECT_NE(got.find(" " + ToHex(elements[p]) + " "), std::string::npos);
      EXPECT_EQ(Queries(at), Queries(walked));
    }
    EXPECT_EQ(At(at, n), std::to_string(KRYN_E_NOT_PRESENT));
    KRYNT_x509FreeContext(at);
    KRYNT_x509FreeContext(walked);
  }
  EXPECT_GT(certificates, 30);
}

TEST(ExtensionAt, RefusesAShortRecordAndForeignHandles) {
  const Bytes der = ReadFile(DataPath("certs/generated/all_extensions.der"));
  const uint32_t h = Decoded(der);
  KRYN_ExtensionInfo info{};
  info.size = sizeof info - 1;
  EXPECT_EQ(KRYNT_x509ExtensionAt(h, 0, &info), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_x509ExtensionAt(h, 0, nullptr), KRYN_E_BAD_PARAMETER);
  info.size = sizeof info;
  EXPECT_EQ(KRYNT_x509ExtensionAt(0, 0, &info), KRYN_E_BAD_HANDLE);
  KRYNT_x509FreeContext(h);
  EXPECT_EQ(KRYNT_x509ExtensionAt(h, 0, &info), KRYN_E_BAD_HANDLE);
}

// The classification is the library's, by the exact identifier: one that
// only begins like basicConstraints (2.5.29.19.0, 06 04 55 1D 13 00) is not
// basicConstraints.
// Thousands of extensions are each reached in certificate order.
TEST(ExtensionAt, ClassifiesByTheExactIdentifierAcrossThousandsOfExtensions) {
  const Bytes original = ReadFile(DataPath("certs/generated/all_extensions.der"));
  std::vector<Bytes> parts = Children(original);
  std::vector<Bytes> tbs = Children(parts[0]);
  ASSERT_EQ(tbs.back()[0], 0xA3);
  const Bytes padded_bc = Seq({Tlv(0x06, Hex("551d1300")), Tlv(0x01, Hex("ff")), Tlv(0x04, Hex("3000"))});
  const Bytes usage = Seq({Tlv(0x06, Hex("551d0f")), Tlv(0x04, Tlv(0x03, Hex("0780")))});
  constexpr uint32_t kCount = 3001;
  Bytes list = padded_bc;
  for (uint32_t i = 1; i < kCount; ++i) list.insert(list.end(), usage.begin(), usage.end());
  tbs.back() = Tlv(0xA3, Tlv(0x30, list));
  parts[0] = Join(0x30, tbs);
  const uint32_t h = Decoded(Join(0x30, parts));
  KRYN_ExtensionInfo info{};
  info.size = sizeof info;
  ASSERT_EQ(KRYNT_x509ExtensionAt(h, 0, &info), 0);
  EXPECT_EQ(info.type, static_cast<uint32_t>(KRYN_EXT_UNKNOWN));
  EXPECT_EQ(info.kind, static_cast<uint32_t>(KRYN_EXT_UNKNOWN));
  EXPECT_EQ(info.critical, 1u);
  for (uint32_t p = kCount - 1; p > 0; p -= 500) {
    ASSERT_EQ(KRYNT_x509ExtensionAt(h, p, &info), 0);
    EXPECT_EQ(info.type, static_cast<uint32_t>(KRYN_EXT_KEY_USAGE));
    uint16_t ku = 0;
    KRYNT_x509KeyUsageInfo(h, &ku);
    EXPECT_EQ(ku, KRYN_KU_DIGITAL_SIGNATURE);
  }
  KRYNT_x509FreeContext(h);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// `decoded` says which kinds the walk decodes: exactly those whose value it
// refuses when the OCTET STRING holds two elements (KRYN_EXT_DECODE_ERROR),
// while every other kind keeps its type. The tool marks values as decoded
// or not by this field.
TEST(ExtensionAt, DecodedSaysWhichKindsAreReadAndCanBeRefused) {
  const Bytes original = ReadFile(DataPath("certs/generated/all_extensions.der"));
  std::vector<Bytes> parts = Children(original);
  std::vector<Bytes> tbs = Children(parts[0]);
  ASSERT_EQ(tbs.back()[0], 0xA3);
  const char *oids[] = {"551d0e", "551d0f", "551d11", "551d12", "551d13", "551d1f", "551d20", "551d23",
                        "551d25", "551d1e", "551d21", "551d24", "551d36", "551d2e", "2b06010505070101",
                        "2b0601050507300105", "2b060104018237140202"};
  Bytes list;
  for (const char *oid : oids) {
    const Bytes e = Seq({Tlv(0x06, Hex(oid)), Tlv(0x04, Hex("05000500"))});
    list.insert(list.end(), e.begin(), e.end());
  }
  tbs.back() = Tlv(0xA3, Tlv(0x30, list));
  parts[0] = Join(0x30, tbs);
  const uint32_t h = Decoded(Join(0x30, parts));
  int decoded = 0, kept = 0;
  for (uint32_t p = 0; p < std::size(oids); ++p) {
    SCOPED_TRACE(oids[p]);
    KRYN_ExtensionInfo info{};
    info.size = sizeof info;
    info.decoded = 77;
    ASSERT_EQ(KRYNT_x509ExtensionAt(h, p, &info), 0);
    ASSERT_LE(info.decoded, 1u);
    EXPECT_EQ(info.decoded == 1, info.type == static_cast<uint32_t>(KRYN_EXT_DECODE_ERROR));
    if (info.decoded == 0) EXPECT_EQ(info.type, info.kind);
    (info.decoded ? decoded : kept) += 1;
  }
  EXPECT_GE(decoded, 9);
  EXPECT_GE(kept, 5);
  // A caller of the first version, whose record has that size, is still served.
  KRYN_ExtensionInfo v1{};
  v1.size = KRYN_EXTENSION_INFO_SIZE_V1;
  EXPECT_EQ(KRYNT_x509ExtensionAt(h, 1, &v1), 0);
  EXPECT_EQ(v1.kind, static_cast<uint32_t>(KRYN_EXT_KEY_USAGE));
  KRYNT_x509FreeContext(h);
}

}  // namespace
}  // namespace krynt::test
