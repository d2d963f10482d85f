// KRYNT_PKCS12ReadStructure, KRYNT_PKCS12SafeAt and KRYNT_PKCS12BagAt on
// PFX files made by the openssl command line in its usual forms: the MAC,
// the safes and the shrouded key's protection read without the password are
// what `openssl pkcs12 -info -nokeys` reports with it, and the bags are the
// ones put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_pkcs12.h"
#include "store/pkcs12_fixture.h"

namespace krynt::test::store {
namespace {

// Drives the calls that read a PFX without its password and holds their answers against what
// openssl prints when it has the password. The fixture keeps one context per test, made in SetUp;
// Structure loads a file into it and walks safes and bags by index, and turns the records into
// lines in openssl's wording. ProtectionLines cuts openssl's own output down to the same lines, so
// a test compares two lists of strings. SafeAt and BagAt answer from the last structure read into
// the context, so a read has to come first, and a refused read leaves nothing behind.
class Pkcs12Structure : public Pkcs12Test {
 protected:
  void SetUp() override {
    Pkcs12Test::SetUp();
    // No library context and no password: reading the structure needs neither, and a test that
    // writes a PFX has to make a context of its own.
    ASSERT_EQ(KRYNT_PKCS12CreateContext(&handle_, 0, nullptr), 0);
  }
  void TearDown() override {
    // Freed before the base class takes down what it set up, the reverse of the order in SetUp.
    KRYNT_PKCS12FreeContext(handle_);
    Pkcs12Test::TearDown();
  }

  // Runs openssl in the test directory; its output.
  std::string InDir(const std::string &args) {
    std::string out;
    // The error stream is joined to the output because openssl writes the -info lines there, and
    // they are what the tests compare. The arguments go through the shell as they are, so a caller
    // quotes names with spaces itself.
    EXPECT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>&1", &out), 0) << args << "\n"
                                                                                                  << out;
    return out;
  }

  // The lines of openssl's -info output that describe the protection, in order.
  static std::vector<std::string> ProtectionLines(const std::string &text) {
    // No prefix is the beginning of another, so a line is taken at most once. Certificate and
    // attribute lines match none of them and drop out.
    static const char *kPrefixes[] = {"MAC:", "MAC length:", "PKCS7 Data", "PKCS7 Encrypted data:",
                                      "Shrouded Keybag:"};
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      for (const char *p : kPrefixes) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (l.rfind(p, 0) == 0) out.push_back(l);
      }
    }
    return out;
  }

  // Builds the text openssl prints after the colon. Parts that are null, or an iteration count of
  // 0, are left out: a scheme of pbeWithSHA1And3-KeyTripleDES-CBC with 2000 iterations and nothing
  // else gives "pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2000". The scheme itself has to be
  // set, as it is used without a check.
  static std::string Text(const KRYN_PKCS12Protection &p) {
    std::string t = p.scheme;
    if (p.kdf != nullptr) t += std::string(", ") + p.kdf;
    if (p.cipher != nullptr) t += std::string(", ") + p.cipher;
    if (p.iterations != 0) t += ", Iteration " + std::to_string(p.iterations);
    if (p.prf != nullptr) t += std::string(", PRF ") + p.prf;
    return t;
  }

  // The lines follow the order of the file; the other three vectors grow together, one entry per
  // readable bag, so one index serves all three.
  struct Read {
    std::vector<std::string> lines;  // as openssl writes them
    std::vector<uint32_t> bag_types;
    std::vector<std::string> friendly_names;
    std::vector<Bytes> key_ids;
  };

  // Reads `pfx` through the calls and writes what they give the way
  // openssl -info does.
  Read Structure(const Bytes &pfx) {
    Read r;
    KRYN_PKCS12Structure info{};
    // The caller states the size of its record before the call; a smaller one is refused, as
    // ChecksItsArguments shows. The same goes for the safe and bag records below.
    info.size = sizeof info;
    EXPECT_EQ(KRYNT_PKCS12ReadStructure(handle_, pfx.data(), static_cast<uint32_t>(pfx.size()), &info), 0);
    if (info.macPresent != 0) {
      r.lines.push_back(std::string("MAC: ") + info.macDigest + ", Iteration " + std::to_string(info.macIterations));
      r.lines.push_back("MAC length: " + std::to_string(info.macLength) +
                        ", salt length: " + std::to_string(info.macSaltLength));
    }
    for (uint32_t i = 0; i < info.safeCount; ++i) {
      KRYN_PKCS12Safe safe{};
      safe.size = sizeof safe;
      EXPECT_EQ(KRYNT_PKCS12SafeAt(handle_, i, &safe), 0);
      if (safe.type == KRYN_PKCS12_SAFE_DATA) r.lines.push_back("PKCS7 Data");
      if (safe.type == KRYN_PKCS12_SAFE_ENCRYPTED_DATA) {
        EXPECT_EQ(safe.protection.present, 1u);
        // An encrypted safe shows how it is protected but none of its bags, so it adds one line
        // here and nothing to the bag vectors.
        EXPECT_EQ(safe.bagsReadable, 0u);
        r.lines.push_back("PKCS7 Encrypted data: " + Text(safe.protection));
      }
      for (uint32_t b = 0; b < safe.bagCount; ++b) {
        KRYN_PKCS12Bag bag{};
        bag.size = sizeof bag;
        EXPECT_EQ(KRYNT_PKCS12BagAt(handle_, i, b, &bag), 0);
        r.bag_types.push_back(bag.type);
        // Only a shrouded key bag has a protection of its own; a plain key or certificate bag adds
        // no line.
        if (bag.protection.present != 0) r.lines.push_back("Shrouded Keybag: " + Text(bag.protection));
        std::string name;
        // Narrowing each character to a char keeps ASCII names whole, which is all these tests
        // use. A bag without a name gives an empty string, so the vectors stay in step.
        for (const unicode *u = bag.friendlyName; u != nullptr && *u != 0; ++u) name += static_cast<char>(*u);
        r.friendly_names.push_back(name);
        r.key_ids.push_back(bag.localKeyId != nullptr ? Bytes(bag.localKeyId, bag.localKeyId + bag.localKeyIdLength)
                                                      : Bytes());
      }
      // One past the last bag must be refused. For an encrypted safe, where no bag is listed, this
      // is already index 0.
      KRYN_PKCS12Bag past{};
      past.size = sizeof past;
      EXPECT_EQ(KRYNT_PKCS12BagAt(handle_, i, safe.bagCount, &past), KRYN_E_NOT_PRESENT);
    }
    KRYN_PKCS12Safe past{};
    past.size = sizeof past;
    EXPECT_EQ(KRYNT_PKCS12SafeAt(handle_, info.safeCount, &past), KRYN_E_NOT_PRESENT);
    return r;
  }

  uint32_t handle_ = 0;
};

// The bags expected are those readable without the password. With encrypted certificates that is
// the key's bag alone; with certificates in the clear, both come first and the key last.
TEST_F(Pkcs12Structure, ReadsWhatOpensslReports) {
  struct Case {
    const char *name;
    const char *flags;  // of openssl pkcs12, both ways
    std::vector<uint32_t> bags;
  } cases[] = {
      {"default", "", {KRYN_PKCS12_BAG_SHROUDED_KEY}},
      {"legacy", "-legacy", {KRYN_PKCS12_BAG_SHROUDED_KEY}},
      {"longer", "-iter 3000 -macalg sha512", {KRYN_PKCS12_BAG_SHROUDED_KEY}},
      // openssl leaves the certificates unencrypted when it writes no MAC.
      {"no_mac", "-nomac", {KRYN_PKCS12_BAG_CERTIFICATE, KRYN_PKCS12_BAG_CERTIFICATE, KRYN_PKCS12_BAG_SHROUDED_KEY}},
      // Nothing encrypted: a plain key bag and the certificate bags are read.
      {"clear", "-keypbe NONE -certpbe NONE",
       {KRYN_PKCS12_BAG_CERTIFICATE, KRYN_PKCS12_BAG_CERTIFICATE, KRYN_PKCS12_BAG_KEY}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pfx = std::string(c.name) + ".p12";
    // The end entity's certificate goes in through -in and the intermediate through -certfile, so
    // the former is the first certificate bag in the file.
    InDir("pkcs12 -export " + std::string(c.flags) + " -inkey " + H().ee.key + " -in " + H().ee.pem +
            " -certfile " + H().inter.pem + " -name 'Jane Doe' -passout pass:pw -out " + pfx);
    const std::string theirs =
        InDir("pkcs12 -info -nokeys " + std::string(c.flags) + " -in " + pfx + " -passin pass:pw");
    const Read ours = Structure(ReadFile(dir_.File(pfx)));
    EXPECT_EQ(ours.lines, ProtectionLines(theirs)) << theirs;
    // Stops the case here on a mismatch, because the indexing below relies on at least one bag and
    // on the key being the last.
    ASSERT_EQ(ours.bag_types, c.bags);
    // The key bag carries the friendly name and its certificate's local id.
    const std::size_t key = ours.bag_types.size() - 1;
    EXPECT_EQ(ours.friendly_names[key], "Jane Doe");
    // openssl uses the SHA-1 digest of the key's certificate as local key id, hence 20 bytes.
    EXPECT_EQ(ours.key_ids[key].size(), 20u);
    // With one bag there is no readable certificate to compare. With three, as in "clear", the key
    // is bag 2 and its certificate bag 0; the intermediate between them is not checked.
    if (ours.bag_types.size() > 1) {
      EXPECT_EQ(ours.key_ids[0], ours.key_ids[key]);
    }
  }
}

// A keystore Java's keytool writes: the same reading as openssl's.
TEST_F(Pkcs12Structure, ReadsAJavaKeystore) {
  const std::string ks = dir_.File("ks.p12");
  std::string out;
  ASSERT_EQ(krynt::test::Run("keytool -genkeypair -alias jane -keyalg RSA -keysize 2048 -dname CN=ks -storetype PKCS12 "
                             "-keystore '" + ks + "' -storepass pwpwpw -keypass pwpwpw -validity 2 2>&1",
                             &out),
            0)
      << out;
  // The relative name works because InDir changes to the test directory, where keytool put the
  // file.
  const std::string theirs = InDir("pkcs12 -info -nokeys -in ks.p12 -passin pass:pwpwpw");
  const Read ours = Structure(ReadFile(ks));
  EXPECT_EQ(ours.lines, ProtectionLines(theirs)) << theirs;
  ASSERT_EQ(ours.bag_types, std::vector<uint32_t>{KRYN_PKCS12_BAG_SHROUDED_KEY});
  EXPECT_EQ(ours.friendly_names[0], "jane");
}

// The library's own PFX: triple-DES key, the MAC of 2,048 iterations.
TEST_F(Pkcs12Structure, ReadsTheLibrarysOwnExport) {
  uint32_t writer = 0;
  const unicode password[] = {'s', 0};
  // A second context, since the writer needs the library context and a password, which handle_ was
  // made without.
  ASSERT_EQ(KRYNT_PKCS12CreateContext(&writer, ctx_, password), 0);
  const unsigned char *pfx = nullptr;
  uint32_t length = 0;
  const unicode name[] = {'u', 0};
  ASSERT_EQ(KRYNT_PKCS12Encode(writer, name, Key(H().ee), nullptr, H().ee.certificate.data(), nullptr, 0,
                               &pfx, &length),
            0);
  // Copied while the writer's context is alive, so that the reading does not depend on memory the
  // context handed out.
  const Bytes copy(pfx, pfx + length);
  KRYNT_PKCS12FreeContext(writer);
  const Read ours = Structure(copy);
  ASSERT_GE(ours.lines.size(), 3u);
  EXPECT_EQ(ours.lines[0], "MAC: sha1, Iteration 2048");
  // Searched for in the whole list, since this test does not fix where the key's safe stands among
  // the others.
  EXPECT_NE(std::find(ours.lines.begin(), ours.lines.end(),
                      "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2000"),
            ours.lines.end());
  // The certificates are inside an encrypted safe; the key's bag is the one read.
  ASSERT_EQ(ours.bag_types, std::vector<uint32_t>{KRYN_PKCS12_BAG_SHROUDED_KEY});
  EXPECT_EQ(ours.friendly_names[0], "u");
}

TEST_F(Pkcs12Structure, RefusesWhatIsNotAPfxOfTheLayout) {
  InDir("pkcs12 -export -inkey " + H().ee.key + " -in " + H().ee.pem + " -passout pass:pw -out a.p12");
  const Bytes whole = ReadFile(dir_.File("a.p12"));
  ASSERT_GT(whole.size(), 200u);
  ASSERT_EQ(whole[0], 0x30);
  // With 30 82 and two length octets the content begins at offset 4. There stands the version as
  // 02 01 03, so its value is at offset 6; the changes below rely on these offsets.
  ASSERT_EQ(whole[1], 0x82);  // two length octets
  Bytes trailing = whole;
  trailing.push_back(0);
  Bytes version = whole;
  ASSERT_EQ(version[4], 0x02);  // INTEGER 3
  version[6] = 2;
  // The same PFX with the outer SEQUENCE in the indefinite form.
  Bytes indefinite = {0x30, 0x80};
  // Skips the four header octets and keeps the content as it is; the two zero octets added next
  // are the end mark that the indefinite form requires.
  indefinite.insert(indefinite.end(), whole.begin() + 4, whole.end());
  indefinite.insert(indefinite.end(), {0, 0});
  struct Case {
    const char *name;
    Bytes der;
  } cases[] = {
      {"cut", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
      {"trailing octet", trailing},
      {"version 2", version},
      {"indefinite length", indefinite},
      {"a certificate", H().ee.certificate},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KRYN_PKCS12Structure info{};
    info.size = sizeof info;
    // A good file is read first in every round, so that the context holds safes which the refused
    // read has to clear.
    ASSERT_EQ(KRYNT_PKCS12ReadStructure(handle_, whole.data(), static_cast<uint32_t>(whole.size()), &info), 0);
    EXPECT_EQ(KRYNT_PKCS12ReadStructure(handle_, c.der.data(), static_cast<uint32_t>(c.der.size()), &info),
              KRYN_E_DECODE);
    // The structure read before is gone.
    KRYN_PKCS12Safe safe{};
    safe.size = sizeof safe;
    EXPECT_EQ(KRYNT_PKCS12SafeAt(handle_, 0, &safe), KRYN_E_NOT_PRESENT);
  }
}

TEST_F(Pkcs12Structure, ChecksItsArguments) {
  InDir("pkcs12 -export -inkey " + H().ee.key + " -in " + H().ee.pem + " -passout pass:pw -out a.p12");
  const Bytes pfx = ReadFile(dir_.File("a.p12"));
  const uint32_t n = static_cast<uint32_t>(pfx.size());
  KRYN_PKCS12Structure info{};
  KRYN_PKCS12Safe safe{};
  KRYN_PKCS12Bag bag{};
  safe.size = sizeof safe;
  bag.size = sizeof bag;
  // Has to stay ahead of the first successful read, or safe 0 would exist.
  EXPECT_EQ(KRYNT_PKCS12SafeAt(handle_, 0, &safe), KRYN_E_NOT_PRESENT);  // nothing read yet
  info.size = sizeof info - 1;
  EXPECT_EQ(KRYNT_PKCS12ReadStructure(handle_, pfx.data(), n, &info), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_PKCS12ReadStructure(handle_, nullptr, n, nullptr), KRYN_E_NO_DATA);
  EXPECT_EQ(KRYNT_PKCS12ReadStructure(0, pfx.data(), n, nullptr), KRYN_E_BAD_HANDLE);
  // The record is optional, but the context is still filled: the calls below find their safes in
  // it.
  ASSERT_EQ(KRYNT_PKCS12ReadStructure(handle_, pfx.data(), n, nullptr), 0);  // no record asked for
  EXPECT_EQ(KRYNT_PKCS12SafeAt(handle_, 0, nullptr), KRYN_E_BAD_PARAMETER);
  safe.size = sizeof safe - 1;
  EXPECT_EQ(KRYNT_PKCS12SafeAt(handle_, 0, &safe), KRYN_E_BAD_PARAMETER);
  bag.size = sizeof bag - 1;
  // Safe 1 holds the key in openssl's default layout, after the encrypted certificates in safe 0.
  // The bag exists, as the next call shows, so the refusal comes from the size alone.
  EXPECT_EQ(KRYNT_PKCS12BagAt(handle_, 1, 0, &bag), KRYN_E_BAD_PARAMETER);
  bag.size = sizeof bag;
  EXPECT_EQ(KRYNT_PKCS12BagAt(handle_, 1, 0, &bag), 0);
  EXPECT_EQ(bag.type, KRYN_PKCS12_BAG_SHROUDED_KEY);
  EXPECT_EQ(KRYNT_PKCS12BagAt(handle_, 0, 0, &bag), KRYN_E_NOT_PRESENT);  // inside the encryption
  // The file has two safes, so index 2 is the first past the end.
  EXPECT_EQ(KRYNT_PKCS12BagAt(handle_, 2, 0, &bag), KRYN_E_NOT_PRESENT);
}

}  // namespace
}  // namespace krynt::test::store
