// DPEM: PEM elements in, elements out, by position; the label table; text
// that is not clean PEM.
#include "core/store/dpem.h"

#include <gtest/gtest.h>

#include <string>

#include "krynt_errors.h"
#include "store/store_fixture.h"

namespace krynt::test::store {
namespace {

// The bytes 01 02 03 fill 24 bits, which split into the six-bit values 0, 16, 8 and 3, so the body
// is AQID with no padding. The expected text also fixes the line feed after each of the three
// lines, the END line included.
TEST(DpemElements, ThreeByteWrappedKeyIsWrittenLineByLine) {
  DPEM pem;
  const unsigned char blob[] = {0x01, 0x02, 0x03};
  ASSERT_EQ(pem.encodeAndAdd(6, blob, 3), 0);
  EXPECT_EQ(Text(pem.text(), pem.textLength()),
            "-----BEGIN WRAPPED KEY-----\nAQID\n-----END WRAPPED KEY-----\n");
}

// Types 1 to 8 each have a label that is written and then read back as the same number. Types 0
// and 9, just outside that range, are refused.
TEST(DpemElements, EveryTypeWritesItsLabelAndOthersAreRefused) {
  const char *labels[] = {"CERTIFICATE", "CERTIFICATE REQUEST", "TRUSTED CERTIFICATE", "X509 CRL",
                          "PKCS7",       "WRAPPED KEY",         "TERISA KEY FILE",     "RSA PRIVATE KEY"};
  // One byte 0xAA gives the six-bit values 42 and 32, hence q and g, and two padding signs
  // complete the group: qg==.
  const unsigned char blob[] = {0xAA};
  for (uint32_t type = 1; type <= 8; ++type) {
    DPEM pem;
    ASSERT_EQ(pem.encodeAndAdd(type, blob, 1), 0);
    // The table starts at index 0 and the types at 1, so the order of the labels is the numbering
    // itself.
    const std::string label = labels[type - 1];
    EXPECT_EQ(Text(pem.text(), pem.textLength()),
              "-----BEGIN " + label + "-----\nqg==\n-----END " + label + "-----\n");
    uint32_t got = 0;
    ASSERT_EQ(pem.elementInfo(0, &got, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(got, type) << label;
  }
  DPEM pem;
  ASSERT_EQ(pem.encodeAndAdd(1, blob, 1), 0);
  // The length is kept from after one good add, so that the later comparison shows that a refused
  // type appends nothing, not even a BEGIN line.
  const uint32_t before = pem.textLength();
  EXPECT_EQ(pem.encodeAndAdd(9, blob, 1), KRYN_E_ELEMENT_TYPE);
  EXPECT_EQ(pem.encodeAndAdd(0, blob, 1), KRYN_E_ELEMENT_TYPE);
  EXPECT_EQ(pem.textLength(), before);
  // A null pointer with a length of 1 is refused by both ways of adding, and with another code
  // than an unknown type gets.
  EXPECT_EQ(pem.encodeAndAdd(1, nullptr, 1), KRYN_E_BAD_FORMAT);
  EXPECT_EQ(pem.addElement(1, nullptr, 1), KRYN_E_BAD_FORMAT);
}

TEST(DpemElements, EmptyElementComesBackEmptyButNotNull) {
  DPEM pem;
  // C++ has no arrays of length zero, so one unused byte supplies a valid pointer to go with the
  // length of 0.
  const unsigned char none[1] = {0};
  ASSERT_EQ(pem.addElement(6, none, 0), 0);
  EXPECT_EQ(Text(pem.text(), pem.textLength()), "-----BEGIN WRAPPED KEY-----\n-----END WRAPPED KEY-----\n");
  DPEM other;
  // The length starts at 9 and the pointer at null, so that the checks below pass only if the call
  // really sets them. A caller may thus tell an empty element from no element by the pointer.
  uint32_t type = 0, length = 9;
  const unsigned char *data = nullptr;
  ASSERT_EQ(other.parsePEM(0, pem.text(), pem.textLength(), &type, &data, &length, nullptr), 0);
  EXPECT_EQ(type, 6u);
  EXPECT_EQ(length, 0u);
  EXPECT_NE(data, nullptr);
}

TEST(DpemElements, DerCertificateComesBackDecodedAndAsPem) {
  const Bytes der = Cert("ee.der");
  DPEM pem;
  ASSERT_EQ(pem.addElement(1, der.data(), static_cast<uint32_t>(der.size())), 0);
  uint32_t type = 0, length = 0;
  const unsigned char *data = nullptr;
  ASSERT_EQ(pem.elementInfo(0, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(type, 1u);
  // Without the fifth argument the element comes back as its decoded bytes, here the DER that went
  // in.
  EXPECT_EQ(Bytes(data, data + length), der);

  // The flag is passed by address. With it the same call gives the element's PEM block, boundary
  // lines included, instead of the decoded bytes.
  const uint32_t raw = KRYN_PEM_RAW;
  ASSERT_EQ(pem.elementInfo(0, &type, &data, &length, &raw), 0);
  EXPECT_EQ(Text(data, length), Text(pem.text(), pem.textLength()));
  EXPECT_EQ(Text(data, length), Text(Cert("ee.pem").data(), static_cast<uint32_t>(Cert("ee.pem").size())))
      << "openssl writes the same PEM";
  // Positions count from 0, so with one element stored, index 1 is already past the end.
  EXPECT_EQ(pem.elementInfo(1, &type, &data, &length, nullptr), KRYN_E_NOT_FOUND);

  // Our text is read by openssl.
  TempDir dir;
  const std::string file = dir.File("ee.pem");
  ASSERT_TRUE(WriteFile(file, Bytes(pem.text(), pem.text() + pem.textLength())));
  std::string out;
  // The redirection collects openssl's own messages in the log, which is printed if the command
  // fails.
  ASSERT_EQ(krynt::test::Run("openssl x509 -in " + file + " -outform DER -out " + dir.File("back.der") + " 2>&1", &out), 0)
      << out;
  EXPECT_EQ(ReadFile(dir.File("back.der")), der);
}

TEST(DpemElements, StandardLabelsAreReadByOpenssl) {
  // Each type is paired with a DER file and the openssl command that reads its label. For the RSA
  // key, -traditional keeps openssl's output in PKCS#1 form; a PKCS#8 wrapping would hold the same
  // key but differ from the input bytes.
  struct Case {
    uint32_t type;
    const char *file;
    const char *command;
  } cases[] = {
      {1, "certlist/ee.der", "x509"},
      {4, "crls/full.der", "crl"},
      {2, "requests/rsa2048_sha256.der", "req"},
      {5, "certlist/chain.p7b", "pkcs7"},
      {8, "asn1/rsa_key.der", "rsa -traditional"},
  };
  TempDir dir;
  for (const Case &c : cases) {
    const Bytes der = ReadFile(DataPath(c.file));
    // A file that could not be read would give no bytes to add, so the case stops here and names
    // the file.
    ASSERT_FALSE(der.empty()) << c.file;
    DPEM pem;
    // encodeAndAdd: a bundle stays one PKCS7 element.
    ASSERT_EQ(pem.encodeAndAdd(c.type, der.data(), static_cast<uint32_t>(der.size())), 0);
    // The same two file names serve each case in turn. The check of openssl's exit status must
    // therefore come before the output is read, or a result left by the previous case could be
    // compared.
    const std::string in = dir.File("in.pem"), out = dir.File("out.der");
    ASSERT_TRUE(WriteFile(in, Bytes(pem.text(), pem.text() + pem.textLength())));
    std::string log;
    ASSERT_EQ(krynt::test::Run(std::string("openssl ") + c.command + " -in " + in + " -outform DER -out " + out +
                                   " 2>&1",
                               &log),
              0)
        << c.command << ": " << log;
    EXPECT_EQ(ReadFile(out), der) << c.command;
  }
}

TEST(DpemElements, PemBlocksAreCopiedAndTrailingTextIsReported) {
  const Bytes ee = Cert("ee.pem"), ca = Cert("ca.pem");
  const std::string two = Text(ee.data(), static_cast<uint32_t>(ee.size())) +
                          Text(ca.data(), static_cast<uint32_t>(ca.size()));
  {
    DPEM pem;
    const Bytes in = AsBytes(two + "\n");
    // The extra line feed is text after the last block, and the search for a further block ends in
    // KRYN_E_NOT_FOUND. Both blocks have been stored by then, so this code from addElement does
    // not mean that nothing was added.
    EXPECT_EQ(pem.addElement(6, in.data(), static_cast<uint32_t>(in.size())), KRYN_E_NOT_FOUND);
    EXPECT_EQ(Text(pem.text(), pem.textLength()), two);
  }
  {
    DPEM pem;
    const Bytes in = AsBytes(two);
    // The same two blocks with nothing after them give 0, which shows that the line feed alone
    // caused the other result.
    EXPECT_EQ(pem.addElement(6, in.data(), static_cast<uint32_t>(in.size())), 0);
    EXPECT_EQ(Text(pem.text(), pem.textLength()), two);
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    ASSERT_EQ(pem.elementInfo(1, &type, &data, &length, nullptr), 0);
    EXPECT_EQ(type, 1u) << "the label decides, not the type argument";
    EXPECT_EQ(Bytes(data, data + length), Cert("ca.der"));
  }
}

// The input of an add may point into the object's own memory, either its text or its work buffer.
// An add that grew or reused that memory before taking its input would copy the wrong bytes.
TEST(DpemElements, ElementHandedOutCanBeAddedBackToItsOwnObject) {
  const Bytes der = Cert("ee.der");
  DPEM pem;
  ASSERT_EQ(pem.addElement(1, der.data(), static_cast<uint32_t>(der.size())), 0);
  const uint32_t raw = KRYN_PEM_RAW;
  const unsigned char *data = nullptr;
  uint32_t length = 0;
  // Points into the text, which grows while the block is copied.
  ASSERT_EQ(pem.elementInfo(0, nullptr, &data, &length, &raw), 0);
  for (int i = 0; i < 40; ++i) {
    // The pointer is fetched anew on each pass, because the previous add may have moved the text.
    // Pass i reads element i and appends a copy as element i + 1, so after 40 passes the elements
    // are 0 to 40.
    ASSERT_EQ(pem.elementInfo(static_cast<uint32_t>(i), nullptr, &data, &length, &raw), 0);
    ASSERT_EQ(pem.addElement(1, data, length), 0);
  }
  // And a decoded element, which lives in the work buffer the add reuses.
  ASSERT_EQ(pem.elementInfo(3, nullptr, &data, &length, nullptr), 0);
  ASSERT_EQ(pem.addElement(6, data, length), 0);
  uint32_t type = 0;
  // The loop left 41 elements, so the decoded one added after it stands at index 41.
  ASSERT_EQ(pem.elementInfo(41, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(Bytes(data, data + length), der);
  EXPECT_EQ(type, 6u) << "a single DER certificate keeps the caller's type";
}

TEST(DpemElements, BundleIsStoredInIssuerOrderWithTheRootTrusted) {
  const Bytes p7 = Cert("chain.p7b");
  DPEM pem;
  // Given a PKCS7 bundle, addElement stores the certificates inside it as separate elements,
  // whereas encodeAndAdd keeps a bundle whole.
  ASSERT_EQ(pem.addElement(1, p7.data(), static_cast<uint32_t>(p7.size())), 0);
  const char *expected[] = {"ee.der", "ca.der", "root.der"};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    ASSERT_EQ(pem.elementInfo(i, &type, &data, &length, nullptr), 0);
    // The root comes last and gets type 3, TRUSTED CERTIFICATE; the two before it get type 1, the
    // type passed in.
    EXPECT_EQ(type, i == 2 ? 3u : 1u);
    EXPECT_EQ(Bytes(data, data + length), Cert(expected[i])) << i;
  }
}

TEST(DpemLookup, LabelsGiveTheirTypes) {
  // Several labels may share a type, as NEW CERTIFICATE REQUEST and CERTIFICATE REQUEST share 2. A
  // label outside the table is no error: the block is decoded and its type is 0. CERTIFICATES is
  // such a label, so a known label followed by more letters does not match.
  struct Case {
    const char *label;
    uint32_t type;
  } cases[] = {
      {"X509 CERTIFICATE", 1}, {"NEW CERTIFICATE REQUEST", 2}, {"CERTIFICATE REQUEST", 2},
      {"CERTIFICATE", 1},      {"TRUSTED CERTIFICATE", 3},     {"X509 CRL", 4},
      {"PKCS7", 5},            {"WRAPPED KEY", 6},             {"TERISA KEY FILE", 7},
      {"RSA PRIVATE KEY", 8},  {"ENCRYPTED PRIVATE KEY", 0},   {"CERTIFICATES", 0},
  };
  for (const Case &c : cases) {
    const std::string text =
        std::string("-----BEGIN ") + c.label + "-----\nAQID\n-----END " + c.label + "-----\n";
    DPEM pem;
    // The type starts at 99 because 0 is itself an expected answer and has to be seen to be
    // written.
    uint32_t type = 99, length = 0;
    const unsigned char *data = nullptr;
    ASSERT_EQ(pem.parsePEM(0, reinterpret_cast<const unsigned char *>(text.data()),
                           static_cast<uint32_t>(text.size()), &type, &data, &length, nullptr),
              0)
        << c.label;
    EXPECT_EQ(type, c.type) << c.label;
    EXPECT_EQ(Bytes(data, data + length), Hex("010203")) << c.label;
  }
}

TEST(DpemLookup, CarriageReturnLinesAreReadAndKeptWhole) {
  const std::string text = "junk\r\n-----BEGIN CERTIFICATE-----\r\nAQID\r\n-----END CERTIFICATE-----\r\n"
                           "-----BEGIN X509 CRL-----\r\nBAUG\r\n-----END X509 CRL-----\r\n";
  DPEM pem;
  const Bytes in = AsBytes(text);
  ASSERT_EQ(pem.addElement(1, in.data(), static_cast<uint32_t>(in.size())), 0);
  // The first six characters are "junk" and its CR LF, which are dropped. The rest is stored as it
  // came, with its carriage returns, not rewritten with bare line feeds.
  EXPECT_EQ(Text(pem.text(), pem.textLength()), text.substr(6));
  uint32_t type = 0, length = 0;
  const unsigned char *data = nullptr;
  ASSERT_EQ(pem.elementInfo(1, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(Bytes(data, data + length), Hex("040506"));
  const uint32_t raw = KRYN_PEM_RAW;
  ASSERT_EQ(pem.elementInfo(0, &type, &data, &length, &raw), 0);
  EXPECT_EQ(Text(data, length), "-----BEGIN CERTIFICATE-----\r\nAQID\r\n-----END CERTIFICATE-----\r\n");
}

TEST(DpemLookup, TextThatIsNotCleanPemIsRefused) {
  // KRYN_E_NOT_FOUND means that no complete block could be made out, KRYN_E_DECODE that a block
  // was found but its body or its END line is wrong. In the label case the 513 is made up of 508
  // letters and the five closing dashes.
  struct Case {
    const char *name;
    std::string text;
    int32_t rc;
  } cases[] = {
      {"no BEGIN", "hello\n", KRYN_E_NOT_FOUND},
      {"no END", "-----BEGIN CERTIFICATE-----\nAQID\n", KRYN_E_NOT_FOUND},
      {"no label line end", "-----BEGIN CERTIFICATE-----", KRYN_E_NOT_FOUND},
      {"label of 513", "-----BEGIN " + std::string(508, 'A') + "-----\nAQID\n-----END X-----\n", KRYN_E_NOT_FOUND},
      {"symbol outside the alphabet", "-----BEGIN CERTIFICATE-----\nAQ*D\n-----END CERTIFICATE-----\n",
       KRYN_E_DECODE},
      {"cut group", "-----BEGIN CERTIFICATE-----\nAQI\n-----END CERTIFICATE-----\n", KRYN_E_DECODE},
      {"data after padding", "-----BEGIN CERTIFICATE-----\nAQ==AQID\n-----END CERTIFICATE-----\n", KRYN_E_DECODE},
      {"END of the next block", "-----BEGIN CERTIFICATE-----\nAQID\n-----BEGIN X509 CRL-----\nAQID\n"
                                "-----END X509 CRL-----\n",
       KRYN_E_DECODE},
      {"END of another label", "-----BEGIN CERTIFICATE-----\nAQID\n-----END X509 CRL-----\n", KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    DPEM pem;
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    EXPECT_EQ(pem.parsePEM(0, reinterpret_cast<const unsigned char *>(c.text.data()),
                           static_cast<uint32_t>(c.text.size()), &type, &data, &length, nullptr),
              c.rc)
        << c.name;
    // Given to addElement, a corrupt block is not taken as binary data.
    if (c.rc == KRYN_E_DECODE) {
      EXPECT_EQ(pem.addElement(1, reinterpret_cast<const unsigned char *>(c.text.data()),
                               static_cast<uint32_t>(c.text.size())),
                KRYN_E_DECODE)
          << c.name;
      // The length of 0 covers both calls: parsePEM adds nothing to the object's text, and the
      // refused add leaves no part of the block behind.
      EXPECT_EQ(pem.textLength(), 0u) << c.name;
    }
  }
}

// The boundary words are found only whole, wherever blanks and carriage
// returns stand around them.
TEST(DpemLookup, BoundaryWordsAreFoundWhole) {
  // BEGIN and END count when they stand as whole words: BEGIN-ish, BEGINS and BEGINX open no
  // block, while dashes before BEGIN may be missing. A text that stops right after the word END
  // gives KRYN_E_DECODE, unlike one with no END at all, since the word is found but no matching
  // label follows.
  struct Case {
    const char *name;
    std::string text;
    uint32_t index;
    int32_t rc;
    const char *hex;  // the element's bytes when rc is 0
  } cases[] = {
      {"blanks in the body", "-----BEGIN CERTIFICATE-----\nAQ ID\t\n-----END CERTIFICATE-----\n", 0, 0, "010203"},
      {"blanks and words before", "a BEGIN-ish line, an END, BEGINS \n-----BEGIN X509 CRL-----\nBAUG\n-----END X509 CRL-----\n",
       0, 0, "040506"},
      {"no dashes before BEGIN", "BEGIN CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n", 0, 0, "010203"},
      {"BEGINX is no boundary", "-----BEGINX CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n", 0,
       KRYN_E_NOT_FOUND, nullptr},
      {"second block after a carriage return later in the text",
       "-----BEGIN CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\nnote\r\n-----BEGIN X509 CRL-----\r\nBAUG\r\n"
       "-----END X509 CRL-----\r\n",
       1, 0, "040506"},
      {"END word at the text's end", "-----BEGIN CERTIFICATE-----\nAQID\n-----END ", 0, KRYN_E_DECODE, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DPEM pem;
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    ASSERT_EQ(pem.parsePEM(c.index, reinterpret_cast<const unsigned char *>(c.text.data()),
                           static_cast<uint32_t>(c.text.size()), &type, &data, &length, nullptr),
              c.rc);
    // The failing cases have a null hex, so it may be used only after a result of 0.
    if (c.rc == 0) EXPECT_EQ(Bytes(data, data + length), Hex(c.hex));
  }
  // The first block of the carriage-return case ends at its own line feed.
  const std::string text = cases[4].text;
  // The text is taken from the table by position, so a case inserted before the fifth would put
  // another text to this test.
  DPEM pem;
  const Bytes in = AsBytes(text);
  ASSERT_EQ(pem.addElement(1, in.data(), static_cast<uint32_t>(in.size())), 0);
  // The "note" line between the blocks is passed over and makes no element of its own.
  EXPECT_EQ(pem.elementCount(), 2u);
  const uint32_t raw = KRYN_PEM_RAW;
  const unsigned char *data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(pem.elementInfo(0, nullptr, &data, &length, &raw), 0);
  EXPECT_EQ(Text(data, length), "-----BEGIN CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n");
}

// A look-up overwrites or zeroes the element decoded before it: a short
// certificate after a long key leaves nothing of the key past its bytes,
// and a failed look-up after the key leaves none of it at all.
TEST(DpemElements, ALookUpLeavesNothingOfTheElementBefore) {
  const Bytes key(300, 0xA5);
  const unsigned char cert[] = {0x01, 0x02, 0x03};
  DPEM pem;
  ASSERT_EQ(pem.encodeAndAdd(8, key.data(), static_cast<uint32_t>(key.size())), 0);
  ASSERT_EQ(pem.encodeAndAdd(1, cert, sizeof cert), 0);
  const unsigned char *first = nullptr, *second = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(pem.elementInfo(0, nullptr, &first, &length, nullptr), 0);
  ASSERT_EQ(Bytes(first, first + length), key);
  ASSERT_EQ(pem.elementInfo(1, nullptr, &second, &length, nullptr), 0);
  // The loop below reads past the new element's length. That is within bounds only because this is
  // the buffer that has just held the 300 bytes of the key.
  ASSERT_EQ(second, first);  // the same work buffer
  ASSERT_EQ(Bytes(second, second + length), Bytes(cert, cert + sizeof cert));
  // Bytes 3 to 299 held 0xA5 a moment ago and must now be zero.
  for (std::size_t i = length; i < key.size(); ++i) ASSERT_EQ(second[i], 0) << i;
  // The key is decoded into the buffer again, so that the failed look-up has something to wipe.
  ASSERT_EQ(pem.elementInfo(0, nullptr, &first, &length, nullptr), 0);
  // Five good groups, 15 bytes when decoded, come before the bad symbol, so the decoder can fail
  // with part of its output already written. Those bytes must be gone as well.
  const std::string corrupt = "-----BEGIN CERTIFICATE-----\nAQIDAQIDAQIDAQIDAQIDAQ*D\n-----END CERTIFICATE-----\n";
  EXPECT_EQ(pem.parsePEM(0, reinterpret_cast<const unsigned char *>(corrupt.data()),
                         static_cast<uint32_t>(corrupt.size()), nullptr, &second, &length, nullptr),
            KRYN_E_DECODE);
  // The buffer is read through the pointer from the earlier look-up, as the failed call was given
  // the other one to set.
  for (std::size_t i = 0; i < key.size(); ++i) ASSERT_EQ(first[i], 0) << i;
}

TEST(DpemElements, ClearEmptiesTheListAndZeroesTheText) {
  const Bytes der = Cert("ee.der");
  DPEM pem;
  ASSERT_EQ(pem.addElement(1, der.data(), static_cast<uint32_t>(der.size())), 0);
  // The pointer and the length are taken before the clearing, which sets the length to 0. Reading
  // through the old pointer afterwards relies on the text being zeroed in place and its memory
  // kept.
  const unsigned char *text = pem.text();
  const uint32_t had = pem.textLength();
  pem.clearAllElements();
  EXPECT_EQ(pem.textLength(), 0u);
  for (uint32_t i = 0; i < had; ++i) ASSERT_EQ(text[i], 0) << i;
  // The four output pointers may be null; the look-up still reports that index 0 no longer exists.
  EXPECT_EQ(pem.elementInfo(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_FOUND);
}

}  // namespace
}  // namespace krynt::test::store
