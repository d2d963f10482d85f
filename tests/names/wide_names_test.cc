// Names beyond the BMP and name parts, on certificates and requests made by
// python cryptography and `openssl req -utf8` (tests/data/names/
// make_wide_names.py): our text and parts beside OpenSSL's
// `-nameopt RFC2253,utf8` reading of the same files, the faulty values both
// refuse, a round trip through the encoders, and the two names whose text
// is the same but whose parts are not.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <array>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/pkcs10_csr.h"
#include "core/names/names.h"
#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_names.h"
#include "names/openssl_names.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// The DER of the first PEM block of a file, read without parsing it, so a
// certificate OpenSSL refuses can still be handed to us.
Bytes PemDer(const std::string &file) {
  FILE *f = std::fopen(DataPath(file).c_str(), "r");
  if (f == nullptr) return {};
  char *name = nullptr, *header = nullptr;
  unsigned char *data = nullptr;
  long len = 0;
  Bytes out;
  if (PEM_read(f, &name, &header, &data, &len) == 1) out.assign(data, data + len);
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  std::fclose(f);
  return out;
}

// The subject and issuer elements of a certificate, taken apart by the
// tests' own DER helpers: tbs fields [0] version (absent in version 1),
// serial, algorithm, issuer, validity, subject.
Bytes TbsField(const Bytes &cert, std::size_t index) {
  const std::vector<Bytes> fields = Children(Children(cert)[0]);
  return fields[fields[0][0] == 0xA0 ? index : index - 1];
}
Bytes SubjectOf(const Bytes &cert) { return TbsField(cert, 5); }
Bytes IssuerOf(const Bytes &cert) { return TbsField(cert, 3); }

struct Part {
  std::string oid;
  std::string short_name;
  std::string value;  // UTF-8
  uint32_t rdn;
  uint32_t type;
  bool operator==(const Part &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Part &p) {
  return os << "{" << p.rdn << " " << p.oid << " " << p.short_name << " 0x" << std::hex << p.type << std::dec
            << " \"" << p.value << "\"}";
}

struct Parts {
  int32_t rc;
  std::vector<Part> parts;
};

std::vector<Part> FromRecords(const KRYN_NamePart *records, uint32_t count) {
  std::vector<Part> out;
  for (uint32_t i = 0; i < count; ++i) {
    const KRYN_NamePart &r = records[i];
    std::vector<unicode> units(r.value, r.value + r.valueUnits);
    units.push_back(0);
    EXPECT_EQ(r.value[r.valueUnits], 0);
    out.push_back({r.oid, r.shortName, Utf8(units.data()), r.rdnIndex, r.stringType});
  }
  return out;
}

// Both passes of KRYNT_DecodeNameParts.
Parts DecodeParts(const Bytes &der) {
  uint32_t size = 0, count = 0;
  Parts p{KRYNT_DecodeNameParts(der.data(), static_cast<uint32_t>(der.size()), 0, nullptr, 0, &size, &count), {}};
  if (p.rc != 0) return p;
  std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size == 0 ? 1 : size), &std::free);
  uint32_t size2 = 0, count2 = 0;
  p.rc = KRYNT_DecodeNameParts(der.data(), static_cast<uint32_t>(der.size()), 0, buffer.get(), size, &size2, &count2);
  EXPECT_EQ(size2, size);
  EXPECT_EQ(count2, count);
  if (p.rc == 0) p.parts = FromRecords(static_cast<const KRYN_NamePart *>(buffer.get()), count);
  return p;
}

Parts CertParts(uint32_t handle, uint32_t which) {
  uint32_t size = 0, count = 0;
  Parts p{KRYNT_x509NameParts(handle, which, 0, nullptr, 0, &size, &count), {}};
  if (p.rc != 0) return p;
  std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size == 0 ? 1 : size), &std::free);
  p.rc = KRYNT_x509NameParts(handle, which, 0, buffer.get(), size, &size, &count);
  if (p.rc == 0) p.parts = FromRecords(static_cast<const KRYN_NamePart *>(buffer.get()), count);
  return p;
}

std::string RunCommand(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 512> buf;
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// OpenSSL's `-nameopt RFC2253,utf8` line ("subject=O=\F0\A0\AE\B7 Ltd,CN=...")
// as (dotted OID, UTF-8 value) in DER order: the attributes are split at
// unescaped commas and plus signs and reversed; "\XX" is an octet, "\c" the
// character c.
std::vector<std::pair<std::string, std::string>> OpenSSLReading(const std::string &line) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::size_t eq = line.find('=');
  std::string type, value, *field = &type;
  auto flush = [&] {
    ASN1_OBJECT *obj = OBJ_txt2obj(type.c_str(), 0);
    out.emplace_back(obj != nullptr ? DottedOID(obj) : type, value);
    ASN1_OBJECT_free(obj);
    type.clear();
    value.clear();
    field = &type;
  };
  for (std::size_t i = eq + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      if (i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
        *field += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        *field += line[++i];
      }
    } else if ((c == ',' || c == '+') && field == &value) {
      flush();
    } else if (c == '=' && field == &type) {
      field = &value;
    } else {
      *field += c;
    }
  }
  flush();
  return {out.rbegin(), out.rend()};
}

std::vector<std::pair<std::string, std::string>> OidsAndValues(const std::vector<Part> &parts) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Part &p : parts) out.emplace_back(p.oid, p.value);
  return out;
}

// The typed-name text the parts spell, as the decoder writes it.
std::string Spelled(const std::vector<Part> &parts) {
  std::string s;
  for (const Part &p : parts) s += (s.empty() ? "" : ".") + p.short_name + "=" + p.value;
  return s;
}

const char *const kGrin = "Grinning \xF0\x9F\x98\x80 CA";  // U+1F600
const char *const kYoshi = "\xF0\xA0\xAE\xB7 Ltd";           // U+20BB7

struct X509Handle {
  uint32_t h = 0;
  X509Handle() { EXPECT_EQ(KRYNT_x509CreateContext(&h), 0); }
  ~X509Handle() { KRYNT_x509FreeContext(h); }
};

int32_t DecodeCert(uint32_t h, const Bytes &der, const unicode **subject, const unicode **issuer) {
  return KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, subject, issuer, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
}

TEST(WideNames, CertificatesAgreeWithOpenSSL) {
  struct Row {
    const char *file;
    std::string text;
    std::vector<uint32_t> types;  // string type of each part
  };
  const Row rows[] = {
      {"names/wide_utf8.pem", std::string("CN=") + kGrin + ".O=" + kYoshi, {0x0C, 0x0C}},
      {"names/wide_universal.pem", std::string("CN=") + kGrin + ".O=" + kYoshi, {0x0C, 0x1C}},
      {"names/wide_openssl.pem", std::string("CN=") + kGrin + ".O=" + kYoshi + ".OU=\xF0\x90\x8D\x88 Gothic",
       {0x0C, 0x0C, 0x0C}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.file);
    const Bytes der = PemDer(row.file);
    ASSERT_FALSE(der.empty());
    X509Handle x;
    const unicode *subject = nullptr, *issuer = nullptr;
    ASSERT_EQ(DecodeCert(x.h, der, &subject, &issuer), 0);
    EXPECT_EQ(Utf8(subject), row.text);
    EXPECT_EQ(Utf8(issuer), row.text);
    const std::string path = DataPath(row.file);
    for (uint32_t which : {KRYN_NAME_SUBJECT, KRYN_NAME_ISSUER}) {
      const bool is_subject = which == KRYN_NAME_SUBJECT;
      SCOPED_TRACE(is_subject ? "subject" : "issuer");
      const Parts ours = CertParts(x.h, which);
      ASSERT_EQ(ours.rc, 0);
      const std::string line = RunCommand("openssl x509 -in '" + path + "' -noout -nameopt RFC2253,utf8 " +
                                   (is_subject ? "-subject" : "-issuer"));
      EXPECT_EQ(OidsAndValues(ours.parts), OpenSSLReading(line)) << line;
      EXPECT_EQ(Spelled(ours.parts), row.text);
      ASSERT_EQ(ours.parts.size(), row.types.size());
      for (std::size_t i = 0; i < row.types.size(); ++i) {
        EXPECT_EQ(ours.parts[i].type, row.types[i]);
        EXPECT_EQ(ours.parts[i].rdn, i);
      }
      // The same parts from the Name alone.
      const Parts alone = DecodeParts(is_subject ? SubjectOf(der) : IssuerOf(der));
      ASSERT_EQ(alone.rc, 0);
      EXPECT_EQ(alone.parts, ours.parts);
    }
  }
}

TEST(WideNames, RequestsAgreeWithOpenSSL) {
  struct Row {
    const char *file;
    std::string text;
  };
  const Row rows[] = {
      {"names/wide_utf8_req.pem", std::string("CN=") + kGrin + ".O=" + kYoshi},
      {"names/wide_openssl_req.pem", std::string("CN=") + kGrin + ".O=" + kYoshi + ".OU=\xF0\x90\x8D\x88 Gothic"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.file);
    const Bytes der = PemDer(row.file);
    ASSERT_FALSE(der.empty());
    PKCS10CSR csr;
    ASSERT_EQ(csr.DecodeCSR(der.data(), der.size()), 0);
    EXPECT_EQ(Utf8(csr.GetSubjectName()), row.text);
    // certificationRequestInfo: version, subject, ...
    const Parts ours = DecodeParts(Children(Children(der)[0])[1]);
    ASSERT_EQ(ours.rc, 0);
    const std::string line =
        RunCommand("openssl req -in '" + DataPath(row.file) + "' -noout -subject -nameopt RFC2253,utf8");
    EXPECT_EQ(OidsAndValues(ours.parts), OpenSSLReading(line)) << line;
    EXPECT_EQ(Spelled(ours.parts), row.text);
  }
}

// Values that are no text: we refuse them (the certificate, its text and
// its parts), and OpenSSL refuses to load the same certificates.
TEST(WideNames, FaultyValuesAreRefusedAsOpenSSLRefusesThem) {
  for (const char *file : {"names/bmp_unpaired.pem", "names/utf8_cesu.pem", "names/utf8_overlong.pem",
                           "names/utf8_above.pem"}) {
    SCOPED_TRACE(file);
    const Bytes der = PemDer(file);
    ASSERT_FALSE(der.empty());
    X509Handle x;
    EXPECT_EQ(DecodeCert(x.h, der, nullptr, nullptr), KRYN_E_DECODE);
    const Bytes subject = SubjectOf(der);
    EXPECT_EQ(DecodeParts(subject).rc, KRYN_E_DECODE);
    std::vector<unicode> text(KRYN_DN_TEXT_UNITS);
    uint32_t units = 0;
    EXPECT_EQ(KRYNT_DecodeDN(subject.data(), static_cast<uint32_t>(subject.size()), text.data(),
                             static_cast<uint32_t>(text.size()), &units),
              KRYN_E_DECODE);
    EXPECT_TRUE(ReadPemCerts(DataPath(file)).empty()) << "OpenSSL reads it";
    ERR_clear_error();
  }
}

// A name with pairs encoded by both encoders and decoded again: the DER is
// python cryptography's, byte for byte (both values are UTF8String, the only
// type that carries a character beyond the BMP), and the text comes back.
TEST(WideNames, RoundTripThroughTheEncoders) {
  const Bytes theirs = SubjectOf(PemDer("names/wide_utf8.pem"));
  const std::vector<unicode> typed = Uni(std::string(".CN=") + kGrin + ".O=" + kYoshi);
  Bytes ours(512);
  std::size_t len = 0;
  ASSERT_EQ(PKI_EncodeDN(KRYN_DN_UTF8, -1, typed.data(), ours.data(), ours.size(), &len), 0);
  EXPECT_EQ(ToHex(Bytes(ours.begin(), ours.begin() + len)), ToHex(theirs));
  // Without the UTF-8 flag, and with the seven-type encoder, a value with a
  // pair is still UTF8String; a value without one keeps its usual type.
  ASSERT_EQ(PKI_EncodeDN(0, -1, typed.data(), ours.data(), ours.size(), &len), 0);
  EXPECT_EQ(ToHex(Bytes(ours.begin(), ours.begin() + len)), ToHex(theirs));
  int32_t len32 = 0;
  ASSERT_EQ(KRYNT_EncodeDN(typed.data(), ours.data(), static_cast<int32_t>(ours.size()), &len32), 0);
  EXPECT_EQ(ToHex(Bytes(ours.begin(), ours.begin() + len32)), ToHex(theirs));
  const std::vector<unicode> mixed = Uni(std::string(".CN=Caf\xC3\xA9.O=") + kYoshi);
  ASSERT_EQ(KRYNT_EncodeDN(mixed.data(), ours.data(), static_cast<int32_t>(ours.size()), &len32), 0);
  const Parts mixed_parts = DecodeParts(Bytes(ours.begin(), ours.begin() + len32));
  ASSERT_EQ(mixed_parts.rc, 0);
  ASSERT_EQ(mixed_parts.parts.size(), 2u);
  EXPECT_EQ(mixed_parts.parts[0].type, 0x1Eu);
  EXPECT_EQ(mixed_parts.parts[1].type, 0x0Cu);
  EXPECT_EQ(mixed_parts.parts[1].value, kYoshi);

  std::vector<unicode> back(KRYN_DN_TEXT_UNITS);
  uint32_t units = 0;
  ASSERT_EQ(KRYNT_DecodeDN(theirs.data(), static_cast<uint32_t>(theirs.size()), back.data(),
                           static_cast<uint32_t>(back.size()), &units),
            0);
  back.resize(units + 1);
  EXPECT_EQ(back, std::vector<unicode>(typed.begin() + 1, typed.end()));
  EXPECT_EQ(units, 3u + 14u + 3u + 6u);  // each pair counts two units

  // A surrogate without its other half is no character: both encoders refuse it.
  for (const std::vector<unicode> &bad : {std::vector<unicode>{'.', 'C', 'N', '=', 'a', 0xD83D, 'b', 0},
                                          std::vector<unicode>{'.', 'O', '=', 0xDE00, 0},
                                          std::vector<unicode>{'.', 'O', '=', 'x', 0xD83D, 0}}) {
    EXPECT_EQ(PKI_EncodeDN(KRYN_DN_UTF8, -1, bad.data(), ours.data(), ours.size(), &len), KRYN_E_UNPAIRED_SURROGATE);
    EXPECT_EQ(PKI_EncodeDN(0, -1, bad.data(), ours.data(), ours.size(), &len), KRYN_E_UNPAIRED_SURROGATE);
    EXPECT_EQ(KRYNT_EncodeDN(bad.data(), ours.data(), static_cast<int32_t>(ours.size()), &len32),
              KRYN_E_UNPAIRED_SURROGATE);
  }
}

// A CN whose value is "evil.O=Fake" beside O=Real, and the three RDNs
// CN=evil, O=Fake, O=Real: one text, different parts.
TEST(NameParts, AmbiguousTextsHaveDifferentParts) {
  const Bytes value_der = PemDer("names/ambiguous_value.pem");
  const Bytes three_der = PemDer("names/ambiguous_three.pem");
  X509Handle a, b;
  const unicode *a_text = nullptr, *b_text = nullptr;
  ASSERT_EQ(DecodeCert(a.h, value_der, &a_text, nullptr), 0);
  ASSERT_EQ(DecodeCert(b.h, three_der, &b_text, nullptr), 0);
  EXPECT_EQ(Utf8(a_text), "CN=evil.O=Fake.O=Real");
  EXPECT_EQ(Utf8(b_text), "CN=evil.O=Fake.O=Real");
  const Parts a_parts = CertParts(a.h, KRYN_NAME_SUBJECT);
  const Parts b_parts = CertParts(b.h, KRYN_NAME_SUBJECT);
  ASSERT_EQ(a_parts.rc, 0);
  ASSERT_EQ(b_parts.rc, 0);
  const std::vector<Part> two = {{"2.5.4.3", "CN", "evil.O=Fake", 0, 0x0C}, {"2.5.4.10", "O", "Real", 1, 0x0C}};
  const std::vector<Part> three = {
      {"2.5.4.3", "CN", "evil", 0, 0x0C}, {"2.5.4.10", "O", "Fake", 1, 0x0C}, {"2.5.4.10", "O", "Real", 2, 0x0C}};
  EXPECT_EQ(a_parts.parts, two);
  EXPECT_EQ(b_parts.parts, three);
  for (const auto &[file, parts] : {std::pair{"names/ambiguous_value.pem", &a_parts},
                                    std::pair{"names/ambiguous_three.pem", &b_parts}}) {
    const std::string line =
        RunCommand(std::string("openssl x509 -in '") + DataPath(file) + "' -noout -subject -nameopt RFC2253,utf8");
    EXPECT_EQ(OidsAndValues(parts->parts), OpenSSLReading(line)) << line;
  }
}

// What the records hold where the text and the parts differ: a multi-valued
// RDN, a type outside the table, a value with 0 octets (hexadecimal in the
// text, its own units in the part), a value the text escapes.
TEST(NameParts, RecordsHoldTheValuesThemselves) {
  const Bytes mixed = PemDer("names/mixed.pem");
  const Parts p = DecodeParts(SubjectOf(mixed));
  ASSERT_EQ(p.rc, 0);
  ASSERT_GE(p.parts.size(), 9u);
  EXPECT_EQ(p.parts[3], (Part{"2.5.4.10", "O", "Firma", 3, 0x13}));
  EXPECT_EQ(p.parts[4], (Part{"2.5.4.11", "OU", "Abteilung", 3, 0x13}));  // the same RDN
  EXPECT_EQ(p.parts[8], (Part{"2.5.4.97", "", "VATDE-123456789", 6, 0x13}));  // OID{2 5 4 97} in the text
  EXPECT_EQ(p.parts[9], (Part{"2.5.4.7", "L", "Caf\xC3\xA9", 7, 0x1E}));
  EXPECT_EQ(p.parts[10], (Part{"2.5.4.3", "CN", "A.B. Smith.O=Acme", 8, 0x13}));

  const Bytes zero = Tlv(0x30, Cat({Tlv(0x31, Seq({Hex("06 03 55 04 2D"), Hex("03 03 00 41 00")})),
                                    Tlv(0x31, Seq({Hex("06 03 55 04 03"), Tlv(0x13, {'#', '1'})}))}));
  uint32_t size = 0, count = 0;
  ASSERT_EQ(KRYNT_DecodeNameParts(zero.data(), static_cast<uint32_t>(zero.size()), 0, nullptr, 0, &size, &count), 0);
  ASSERT_EQ(count, 2u);
  std::vector<KRYN_NamePart> storage(size / sizeof(KRYN_NamePart) + 1);
  ASSERT_EQ(KRYNT_DecodeNameParts(zero.data(), static_cast<uint32_t>(zero.size()), 0, storage.data(), size, &size,
                                  &count),
            0);
  const KRYN_NamePart &bits = storage[0];
  EXPECT_STREQ(bits.shortName, "x500UniqueIdentifier");
  EXPECT_EQ(bits.stringType, 0x03u);
  // The octets after the unused-bits octet, each a unit, the 0 among them.
  ASSERT_EQ(bits.valueUnits, 2u);
  EXPECT_EQ(bits.value[0], 'A');
  EXPECT_EQ(bits.value[1], 0);
  EXPECT_EQ(bits.value[2], 0);  // the terminator
  EXPECT_EQ(ToHex(Bytes(bits.valueElement, bits.valueElement + bits.valueElementLength)), "03 03 00 41 00");
  EXPECT_EQ(Utf8(storage[1].value), "#1");  // "\#1" in the text
  std::vector<unicode> text(64);
  uint32_t units = 0;
  ASSERT_EQ(KRYNT_DecodeDN(zero.data(), static_cast<uint32_t>(zero.size()), text.data(), 64, &units), 0);
  EXPECT_EQ(Utf8(text.data()), "x500UniqueIdentifier=#0303004100.CN=\\#1");
}

TEST(NameParts, CallContract) {
  const Bytes name = SubjectOf(PemDer("names/wide_utf8.pem"));
  const auto n = static_cast<uint32_t>(name.size());
  uint32_t size = 0, count = 0;
  ASSERT_EQ(KRYNT_DecodeNameParts(name.data(), n, 0, nullptr, 0, &size, nullptr), 0);
  std::vector<KRYN_NamePart> storage(size / sizeof(KRYN_NamePart) + 2);
  auto *bytes = reinterpret_cast<unsigned char *>(storage.data());
  std::memset(bytes, 0xEE, storage.size() * sizeof(KRYN_NamePart));
  // One byte short: the sizes, and nothing written.
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n, 0, storage.data(), size - 1, &size, &count),
            KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 2u);
  for (std::size_t i = 0; i < storage.size() * sizeof(KRYN_NamePart); ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n, 0, storage.data(), size, &size, &count), 0);
  EXPECT_EQ(bytes[size], 0xEE);  // nothing past the size
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n, 0, bytes + 1, size, &size, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n, 1, nullptr, 0, &size, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n, 0, nullptr, 8, &size, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n, 0, nullptr, 0, nullptr, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DecodeNameParts(nullptr, n, 0, nullptr, 0, &size, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DecodeNameParts(name.data(), n - 1, 0, nullptr, 0, &size, &count), KRYN_E_DECODE);
  Bytes longer = name;
  longer.push_back(0);
  EXPECT_EQ(KRYNT_DecodeNameParts(longer.data(), n + 1, 0, nullptr, 0, &size, &count), KRYN_E_DECODE);
  const Bytes empty = Hex("30 00");
  EXPECT_EQ(KRYNT_DecodeNameParts(empty.data(), 2, 0, nullptr, 0, &size, &count), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(count, 0u);

  X509Handle x;
  EXPECT_EQ(KRYNT_x509NameParts(x.h, KRYN_NAME_SUBJECT, 0, nullptr, 0, &size, &count), KRYN_E_NOT_PRESENT);
  ASSERT_EQ(DecodeCert(x.h, PemDer("names/wide_utf8.pem"), nullptr, nullptr), 0);
  EXPECT_EQ(KRYNT_x509NameParts(x.h, 3, 0, nullptr, 0, &size, &count), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_x509NameParts(x.h, KRYN_NAME_ISSUER, 0, nullptr, 0, &size, &count), 0);
  EXPECT_EQ(KRYNT_x509NameParts(0, KRYN_NAME_ISSUER, 0, nullptr, 0, &size, &count), KRYN_E_BAD_HANDLE);
  uint32_t crl = 0;
  ASSERT_EQ(KRYNT_CRLCreateContext(&crl), 0);
  EXPECT_EQ(KRYNT_x509NameParts(crl, KRYN_NAME_ISSUER, 0, nullptr, 0, &size, &count), KRYN_E_BAD_HANDLE);
  KRYNT_CRLFreeContext(crl);
}

}  // namespace
}  // namespace krynt::test
