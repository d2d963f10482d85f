// PKCS#12 written here and read by openssl, and PFX files made by openssl
// read here: structure, protection, pairing of key and certificate, chain
// order and the refusals.
#include "core/store/pkcs12.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/store/key_cache.h"
#include "krynt_cache.h"
#include "krynt_errors.h"
#include "krynt_pkcs12.h"
#include "store/pkcs12_fixture.h"
#include "vexa/vxsx_pkcs12.h"

namespace krynt::test::store {
namespace {

// Checks the PKCS#12 writer and reader against openssl and keytool, and then against each other.
// The writing tests add a key with its certificates, build the PFX and look for the expected
// protection, order, names and ids in openssl's printout or in the raw bytes. The reading tests
// decode files from openssl or from the writer, and several load the same bytes into a key cache
// as well, where key and certificates become elements in a fixed order. AddKey has to come before
// MakePFX, and MakePFX before the PFX is read out. The password here is shared by both sides, so
// the openssl command lines repeat it as text.
const std::vector<unicode> kPassword = Uni("p12 secret");

// Counts overlapping matches too, since the search goes on one character after each hit: "aa" in
// "aaa" is found at 0 and 1 and gives 2.
std::size_t Count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Tests of the writing side; openssl serves as the independent reader, so a mistake shared by
// writer and reader here would still show.
class Pkcs12Write : public Pkcs12Test {
 protected:
  // A PFX of the end entity's key, its certificate, the chain and the root
  // as extra certificate.
  Bytes Make(PKCS12 &p, bool extra = true, bool chain = true) {
    const Bytes &inter = H().inter.certificate;
    // The third argument is the extra certificate, the fourth the key's own, then the chain with
    // its count. Without a chain both the pointer and the count are cleared.
    EXPECT_EQ(p.AddKey(Uni("PFX Test User").data(), Key(H().ee), extra ? H().root.certificate.data() : nullptr,
                       H().ee.certificate.data(), chain ? inter.data() : nullptr, chain ? 1 : 0),
              0);
    EXPECT_EQ(p.MakePFX(), 0);
    // Returned as Bytes of its own, so a caller can build again with the same object and still
    // compare with the earlier result.
    return Span(p.ReadPFX(), p.PFXSize());
  }
  std::string Info(const Bytes &pfx, const std::string &extra = "") {
    std::string out;
    // The 40-bit RC2 of the certificate safes is in openssl's legacy provider, hence -legacy. The
    // password contains a space and is quoted for the shell.
    EXPECT_EQ(Openssl("pkcs12 -legacy -info -nodes -passin 'pass:p12 secret' " + extra + " -in " +
                          Put("out.p12", pfx),
                      &out),
              0)
        << out;
    return out;
  }
};

TEST_F(Pkcs12Write, OpensslReadsKeyCertificatesChainAndProtection) {
  PKCS12 p(ctx_, kPassword.data());
  ASSERT_EQ(p.Status(), 0);
  const Bytes pfx = Make(p);
  ASSERT_EQ(p.Safes().size(), 3u) << "key safe, the extra certificate's safe, the certificates' safe";
  // Length of the outer header: tag and first length octet, plus the further length octets if the
  // high bit is set. A second octet of 82 gives 2 + 2 = 4, a short form gives 2.
  const std::size_t header = 2 + ((pfx[1] & 0x80) != 0 ? pfx[1] & 0x7F : 0);
  EXPECT_EQ(ToHex(Bytes(pfx.begin() + header, pfx.begin() + header + 3)), "02 01 03") << "version 3";

  const std::string info = Info(pfx);
  EXPECT_NE(info.find("MAC: sha1, Iteration 2048"), std::string::npos) << info;
  EXPECT_NE(info.find("Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2000"), std::string::npos)
      << info;
  // Two, not three: the key's safe is not encrypted as a whole, only the key in it is.
  EXPECT_EQ(Count(info, "PKCS7 Encrypted data: pbeWithSHA1And40BitRC2-CBC, Iteration 2000"), 2u) << info;
  EXPECT_EQ(Count(info, "Certificate bag"), 3u);
  // Safes in order: key, the extra (root), then the key's certificate and the chain.
  const std::size_t key = info.find("Shrouded Keybag"), root = info.find("subject=CN = PFX Test Root"),
                    ee = info.find("subject=CN = PFX Test User"), inter = info.find("subject=CN = PFX Test Intermediate");
  // npos is the largest value there is, so a root that was not found would pass as standing after
  // the key.
  ASSERT_NE(root, std::string::npos) << info;
  EXPECT_LT(key, root);
  EXPECT_LT(root, ee);
  EXPECT_LT(ee, inter);
  EXPECT_EQ(Count(info, "friendlyName: PFX Test User"), 3u) << "key, its certificate and the extra one";
  // The caller gives no name for chain certificates; the writer names this one after its subject.
  EXPECT_EQ(Count(info, "friendlyName: CN=PFX Test Intermediate"), 1u) << info;

  // The key openssl extracts is the end entity's, and pairs with its certificate.
  std::string key_pem;
  // The second command turns openssl's PEM into clear PKCS#8 DER, the form in which the fixture
  // made p8, so the two can be compared byte for byte.
  ASSERT_EQ(Openssl("pkcs12 -legacy -nocerts -nodes -passin 'pass:p12 secret' -in " + Put("k.p12", pfx) +
                        " | openssl pkcs8 -topk8 -nocrypt -outform DER -out " + dir_.File("k.der")),
            0);
  EXPECT_EQ(ReadFile(dir_.File("k.der")), H().ee.p8);
  // Key and certificate carry the same localKeyID: the certificate's
  // subject key identifier extension, whole.
  const auto id_before = [&](std::size_t at) {
    // openssl prints a bag's attributes before its content, so the nearest localKeyID line at or
    // before a position belongs to the bag printed there. The text is cut at the end of that line.
    const std::size_t line = info.rfind("localKeyID: ", at);
    return info.substr(line, info.find('\n', line) - line);
  };
  const std::string key_id = id_before(info.find("Key Attributes"));
  // Only the fixed beginning is compared, up to the length octet 14 (20 bytes). The identifier
  // after it depends on the key, which is new in every run.
  EXPECT_EQ(key_id.rfind("localKeyID: 30 1D 06 03 55 1D 0E 04 16 04 14", 0), 0u) << key_id;
  EXPECT_EQ(id_before(ee), key_id);

  // A wrong password is refused by openssl too.
  EXPECT_NE(Openssl("pkcs12 -legacy -info -nodes -passin pass:wrong -in " + dir_.File("k.p12")), 0);
}

TEST_F(Pkcs12Write, EveryEncryptionHasItsOwnSaltAndEveryPfxItsOwnMacSalt) {
  PKCS12 p(ctx_, kPassword.data());
  const Bytes first = Make(p);
  const std::string info = Info(first, "-noout");
  // openssl does not print salts; the safes' DER does: each carries 04 08 <salt>.
  std::vector<std::string> salts;
  for (const auto &safe : p.Safes()) {
    const std::string hex = ToHex(safe);
    // ToHex puts a space after each byte, so the pattern can match only on byte boundaries. Its
    // six characters are skipped, and eight bytes as text take 8 * 2 digits + 7 spaces = 23
    // characters.
    const std::size_t at = hex.find("04 08 ");
    ASSERT_NE(at, std::string::npos);
    salts.push_back(hex.substr(at + 6, 23));
  }
  EXPECT_NE(salts[0], salts[1]);
  EXPECT_NE(salts[1], salts[2]);
  EXPECT_NE(salts[0], salts[2]);
  // Builds again from the same safes without adding anything, so the size must stay the same while
  // the bytes differ.
  ASSERT_EQ(p.MakePFX(), 0);
  const Bytes second(p.ReadPFX(), p.ReadPFX() + p.PFXSize());
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second) << "a new MAC salt";
}

TEST_F(Pkcs12Write, TheFriendlyNameHasNoTerminatorAndKeytoolFindsItsAlias) {
  PKCS12 p(ctx_, Uni("p12 secret").data());
  // No extra certificate and no chain: the key's own certificate goes in the fourth place and the
  // count is 0.
  ASSERT_EQ(p.AddKey(Uni("pfxuser").data(), Key(H().ee), nullptr, H().ee.certificate.data(), nullptr, 0), 0);
  ASSERT_EQ(p.MakePFX(), 0);
  const Bytes pfx = Span(p.ReadPFX(), p.PFXSize());
  const std::string path = Put("alias.p12", pfx);
  // The key bag's attribute: BMPString "pfxuser", 14 bytes, no 00 00.
  std::string out;
  ASSERT_EQ(Openssl("pkcs12 -legacy -info -nodes -nocerts -passin 'pass:p12 secret' -in " + path, &out), 0) << out;
  // The line break directly after the name is part of the search, so anything printed behind the
  // name would fail the test.
  EXPECT_NE(out.find("friendlyName: pfxuser\n"), std::string::npos) << out;
  // keytool takes the friendly name as the alias and ends with an error if it does not find it, so
  // a wrong name already shows in the exit status.
  ASSERT_EQ(krynt::test::Run("keytool -list -keystore " + path +
                                 " -storetype PKCS12 -storepass 'p12 secret' -alias pfxuser 2>&1",
                             &out),
            0)
      << out;
  EXPECT_NE(out.find("pfxuser,"), std::string::npos) << out;
  // In the key's safe (not encrypted; the key inside is).
  const Bytes text = Hex("1E 0E 00 70 00 66 00 78 00 75 00 73 00 65 00 72");
  // The length octet tells the two forms apart: seven characters of two bytes are 14 (0E), with a
  // terminator they would be 16 (10).
  const Bytes terminated = Hex("1E 10 00 70 00 66 00 78 00 75 00 73 00 65 00 72 00 00");
  EXPECT_NE(std::search(pfx.begin(), pfx.end(), text.begin(), text.end()), pfx.end());
  EXPECT_EQ(std::search(pfx.begin(), pfx.end(), terminated.begin(), terminated.end()), pfx.end());
}

TEST_F(Pkcs12Write, RefusalsOfTheWriter) {
  PKCS12 p(ctx_, kPassword.data());
  // Nothing has been added yet, so there is no safe to build from.
  EXPECT_EQ(p.MakePFX(), KRYN_E_NOT_PRESENT);
  const std::vector<unicode> empty = Uni("");
  // An empty name and a null one get the same code; neither may leave a safe behind, which the
  // next MakePFX checks.
  EXPECT_EQ(p.AddKey(empty.data(), Key(H().ee), H().ee.certificate.data()), KRYN_E_EMPTY_FRIENDLY_NAME);
  EXPECT_EQ(p.AddKey(nullptr, Key(H().ee), H().ee.certificate.data()), KRYN_E_EMPTY_FRIENDLY_NAME);
  EXPECT_EQ(p.MakePFX(), KRYN_E_NOT_PRESENT) << "a failed AddKey appends nothing";
  // Once dropped, the password is gone for good.
  p.DropPassword();
  // Name, key and certificate are all acceptable here, so the dropped password is what causes the
  // refusal.
  EXPECT_EQ(p.AddKey(Uni("x").data(), Key(H().ee), H().ee.certificate.data()), KRYN_E_BAD_HANDLE);
}

TEST_F(Pkcs12Write, OnlyAKeyCertificateGivesTwoSafes) {
  // A certificate without a subject key identifier: its SHA-1 digest is the localKeyID.
  const Bytes plain = Cert("plain.der");
  PKCS12 p(ctx_, kPassword.data());
  // The certificate cannot belong to the key, which is generated in each run: AddKey takes the
  // pair on the caller's word. Given alone in the third place, the certificate is tied to the key
  // by the same localKeyID.
  ASSERT_EQ(p.AddKey(Uni("solo").data(), Key(H().ee), plain.data()), 0);
  ASSERT_EQ(p.MakePFX(), 0);
  ASSERT_EQ(p.Safes().size(), 2u);
  const std::string info = Info(Bytes(p.ReadPFX(), p.ReadPFX() + p.PFXSize()));
  std::string digest;
  ASSERT_EQ(Openssl("x509 -inform DER -noout -fingerprint -sha1 -in " + DataPath("certlist/plain.der"), &digest), 0);
  std::string spaced;
  for (char c : digest.substr(digest.find('=') + 1)) {
    // Brings the fingerprint into the form of openssl's attribute line: "AB:CD" and a line break
    // become "AB CD", as colons turn into spaces and whatever is not a hex digit is dropped.
    if (c == ':') spaced += ' ';
    else if (std::isxdigit(static_cast<unsigned char>(c))) spaced += c;
  }
  // openssl writes a space after every byte, the last included, so the closing space and line
  // break make sure the id ends after the digest. Key and certificate each have it once.
  EXPECT_EQ(Count(info, "localKeyID: " + spaced + " \n"), 2u) << info << spaced;
  EXPECT_EQ(Count(info, "friendlyName: solo"), 2u);
}

// Tests of the reading side, with input from openssl where its layouts matter and from the writer
// where a special content is needed.
class Pkcs12Read : public Pkcs12Test {
 protected:
  // A PFX made by openssl from the end entity's key and the given extra certificates.
  Bytes OpensslPfx(const std::string &options, const std::string &certfiles, const std::string &name = "o.p12") {
    std::string out;
    // The result is also kept in the test directory under the given name; a second call with the
    // same name overwrites it.
    EXPECT_EQ(Openssl("pkcs12 -export " + options + " -inkey " + H().ee.key + " -in " + H().ee.pem + " " +
                          certfiles + " -passout 'pass:p12 secret' -out " + dir_.File(name),
                      &out),
              0)
        << out;
    return ReadFile(dir_.File(name));
  }
};

TEST_F(Pkcs12Read, OpensslPfxLegacyAndDefaultImportWithPairingAndChainOrder) {
  // One file with the root first: the order is found, not taken.
  const std::string both = dir_.File("chain.pem");
  ASSERT_TRUE(WriteFile(both, Cat({ReadFile(H().root.pem), ReadFile(H().inter.pem)})));
  const std::string chain = "-certfile " + both;
  // Mixes the older password-based schemes with the newer ones, certificates in the clear and a
  // different MAC digest; key, certificate and chain must come out the same each time.
  for (const std::string options : {"-legacy", "", "-descert", "-legacy -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-RC2-40", "-keypbe AES-128-CBC -certpbe NONE -macalg sha512"}) {
    SCOPED_TRACE(options);
    const Bytes pfx = OpensslPfx(options, chain);
    PKCS12 p(ctx_, kPassword.data());
    ASSERT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
    EXPECT_NE(p.GetPrivateKeyHandle(), VEXA_NO_HANDLE);
    EXPECT_EQ(Span(p.GetCertificate(), p.GetCertificateLength()), H().ee.certificate);
    ASSERT_EQ(p.GetCertificateChainCount(), 2u);
    // The chain starts with the issuer of the key's certificate and ends with the root, although
    // chain.pem lists the root first.
    EXPECT_EQ(Span(p.GetIndexedChain(0), p.GetIndexedChainLengths()[0]), H().inter.certificate);
    EXPECT_EQ(Span(p.GetIndexedChain(1), p.GetIndexedChainLengths()[1]), H().root.certificate);
    // This slot is for a self-signed certificate of the key itself; a self-signed root at the end
    // of the chain does not go there.
    EXPECT_EQ(p.GetssCertificate(), nullptr);

    KeyCache cache;
    uint32_t count = 0;
    ASSERT_EQ(cache.AddPKCS12Elements(kPassword.data(), pfx.data(), static_cast<uint32_t>(pfx.size()), &count), 0);
    // The key, its certificate, the intermediate and the root, in that order.
    ASSERT_EQ(count, 4u);
    const uint32_t types[] = {6, 1, 1, 3};
    // The null entry marks the key, which cannot be compared directly because it is wrapped. The
    // root gets an element type different from that of the other two certificates.
    const Bytes *certs[] = {nullptr, &H().ee.certificate, &H().inter.certificate, &H().root.certificate};
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t type = 0, length = 0;
      const unsigned char *data = nullptr;
      ASSERT_EQ(cache.pem.elementInfo(i, &type, &data, &length, nullptr), 0);
      EXPECT_EQ(type, types[i]) << i;
      if (certs[i] != nullptr) {
        EXPECT_EQ(Span(data, length), *certs[i]) << i;
      } else {
        // The wrapped key is the end entity's.
        CERTIFICATE c;
        unsigned char *clear = nullptr;
        uint32_t clear_length = 0;
        // The reverse of what Wrapped in the fixture does: back to clear PKCS#8, since the wrapped
        // bytes depend on the test's storage key.
        ASSERT_EQ(c.ConvertKeyFormat(KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO, data, length, &clear,
                                     &clear_length),
                  0);
        EXPECT_EQ(Span(clear, clear_length), H().ee.p8);
      }
    }
  }
}

TEST_F(Pkcs12Read, RoundTripThroughOurOwnWriter) {
  PKCS12 w(ctx_, kPassword.data());
  // The chain is passed as one buffer of DER certificates placed end to end, with their number
  // after it; nothing else separates them.
  ASSERT_EQ(w.AddKey(Uni("PFX Test User").data(), Key(H().ee), nullptr, H().ee.certificate.data(),
                     Cat({H().inter.certificate, H().root.certificate}).data(), 2),
            0);
  ASSERT_EQ(w.MakePFX(), 0);
  PKCS12 r(ctx_, kPassword.data());
  ASSERT_EQ(r.DecodePFX(w.ReadPFX(), w.PFXSize()), 0);
  EXPECT_EQ(Span(r.GetCertificate(), r.GetCertificateLength()), H().ee.certificate);
  ASSERT_EQ(r.GetCertificateChainCount(), 2u);
  EXPECT_EQ(Span(r.GetIndexedChain(1), r.GetIndexedChainLengths()[1]), H().root.certificate);
}

TEST_F(Pkcs12Read, OnlyASelfSignedCertificateForTheKey) {
  PKCS12 w(ctx_, kPassword.data());
  // The root's key with the root's own certificate: a self-signed certificate is the only one the
  // key has.
  ASSERT_EQ(w.AddKey(Uni("root").data(), Key(H().root), H().root.certificate.data()), 0);
  ASSERT_EQ(w.MakePFX(), 0);
  PKCS12 r(ctx_, kPassword.data());
  ASSERT_EQ(r.DecodePFX(w.ReadPFX(), w.PFXSize()), 0);
  EXPECT_EQ(Span(r.GetssCertificate(), r.GetssCertificateLength()), H().root.certificate);
  // The certificate is reported in one place only, so a caller has to look at both getters to find
  // the one for a key.
  EXPECT_EQ(r.GetCertificate(), nullptr);
  EXPECT_EQ(r.GetCertificateChainCount(), 0u);
  KeyCache cache;
  uint32_t count = 0;
  ASSERT_EQ(cache.AddPKCS12Elements(kPassword.data(), w.ReadPFX(), w.PFXSize(), &count), 0);
  // The key and its self-signed certificate; there is no chain to add.
  EXPECT_EQ(count, 2u);
}

TEST_F(Pkcs12Read, APfxWithoutAKeyImportsItsCertificates) {
  std::string out;
  ASSERT_EQ(Openssl("pkcs12 -export -nokeys -in " + H().ee.pem + " -certfile " + H().inter.pem +
                        " -passout 'pass:p12 secret' -out " + dir_.File("certs.p12"),
                    &out),
            0)
      << out;
  const Bytes pfx = ReadFile(dir_.File("certs.p12"));
  PKCS12 r(ctx_, kPassword.data());
  ASSERT_EQ(r.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
  EXPECT_EQ(r.GetPrivateKeyHandle(), VEXA_NO_HANDLE);
  // The chain is built from the key's certificate. Without a key there is none, and both
  // certificates are listed as unpaired instead.
  EXPECT_EQ(r.GetCertificateChainCount(), 0u);
  ASSERT_EQ(r.UnpairedCertificates().size(), 2u);
  KeyCache cache;
  uint32_t count = 0;
  ASSERT_EQ(cache.AddPKCS12Elements(kPassword.data(), pfx.data(), static_cast<uint32_t>(pfx.size()), &count), 0);
  ASSERT_EQ(count, 2u);
  // In file order, each a certificate element.
  const Bytes *expected[] = {&H().ee.certificate, &H().inter.certificate};
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    ASSERT_EQ(cache.pem.elementInfo(i, &type, &data, &length, nullptr), 0);
    EXPECT_EQ(type, KRYN_PEM_CERTIFICATE);
    EXPECT_EQ(Span(data, length), *expected[i]) << i;
  }
}

TEST_F(Pkcs12Read, BadInputGetsItsCodes) {
  const Bytes good = OpensslPfx("-legacy", "-certfile " + H().inter.pem);
  PKCS12 two(ctx_, kPassword.data());
  ASSERT_EQ(two.AddKey(Uni("a").data(), Key(H().ee), H().ee.certificate.data()), 0);
  // The writer accepts a second key in the same PFX; the reader is the one that refuses it, with
  // "not supported" rather than a decoding error.
  ASSERT_EQ(two.AddKey(Uni("b").data(), Key(H().inter), H().inter.certificate.data()), 0);
  ASSERT_EQ(two.MakePFX(), 0);
  const Bytes two_keys(two.ReadPFX(), two.ReadPFX() + two.PFXSize());
  Bytes flipped = good;
  // Changes one bit in the middle. Which check notices depends on where it lands, so the table has
  // 0 for this case, meaning any error will do.
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    const char *what;
    Bytes pfx;
    const char *password;
    int32_t rc;
  } cases[] = {
      {"wrong password", good, "wrong", VXSX_E_PFX_INTEGRITY},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), "p12 secret", VXSX_E_BAD_ENCODING},
      {"one bit changed", flipped, "p12 secret", 0},
      {"trailing byte", Cat({good, Hex("00")}), "p12 secret", VXSX_E_BAD_ENCODING},
      {"two keys", two_keys, "p12 secret", KRYN_E_NOT_SUPPORTED},
      {"not DER at all", Hex("0102030405"), "p12 secret", VXSX_E_BAD_ENCODING},
  };
  for (const Case &c : cases) {
    PKCS12 r(ctx_, Uni(c.password).data());
    const int32_t rc = r.DecodePFX(c.pfx.data(), static_cast<uint32_t>(c.pfx.size()));
    if (c.rc == 0) {
      EXPECT_NE(rc, 0) << c.what;  // the MAC or the DER, whichever the bit hit
    } else {
      EXPECT_EQ(rc, c.rc) << c.what;
    }
    KeyCache cache;
    // Starts at 9 so that the 0 expected afterwards must have been written by the failing call.
    uint32_t count = 9;
    EXPECT_NE(cache.AddPKCS12Elements(Uni(c.password).data(), c.pfx.data(), static_cast<uint32_t>(c.pfx.size()),
                                      &count),
              0)
        << c.what;
    EXPECT_EQ(count, 0u);
    // A refused PFX leaves no element in the cache, not even those that could have been read
    // before the error.
    EXPECT_EQ(cache.pem.textLength(), 0u) << c.what;
  }
  PKCS12 r(ctx_, kPassword.data());
  // A null pointer and a zero length are each refused on their own, whatever the other argument
  // says.
  EXPECT_EQ(r.DecodePFX(nullptr, 10), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(r.DecodePFX(good.data(), 0), KRYN_E_BAD_PARAMETER);
}

TEST_F(Pkcs12Read, ProtectionThisBuildCannotRunIsNamed) {
  // Without a MAC (nothing else stops the change), the certificates' cipher
  // turned into an identifier nobody knows.
  Bytes pfx = OpensslPfx("-legacy -nomac -certpbe PBE-SHA1-RC2-40", "");
  const Bytes rc2 = Hex("2A 86 48 86 F7 0D 01 0C 01 06");
  std::size_t patched = 0;
  for (std::size_t i = 0; i + rc2.size() <= pfx.size(); ++i) {
    if (std::equal(rc2.begin(), rc2.end(), pfx.begin() + static_cast<std::ptrdiff_t>(i))) {
      // Only the last octet of the identifier changes, so all enclosing DER lengths still hold and
      // the file fails for its algorithm, not for its encoding.
      pfx[i + rc2.size() - 1] = 0x7F;
      ++patched;
    }
  }
  // The certificates' safe is the one place with this cipher; another count would mean that
  // something else had been changed too.
  ASSERT_EQ(patched, 1u);
  PKCS12 r(ctx_, kPassword.data());
  EXPECT_EQ(r.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), VXSX_E_PFX_UNSUPPORTED);
  EXPECT_STREQ(VXSX_ErrorText(VXSX_E_PFX_UNSUPPORTED), "the PFX uses a protection algorithm this build cannot run");
  // The same file unchanged reads, with any password: it has no MAC.
  const Bytes plain = OpensslPfx("-legacy -nomac", "", "plain.p12");
  PKCS12 ok(ctx_, kPassword.data());
  EXPECT_EQ(ok.DecodePFX(plain.data(), static_cast<uint32_t>(plain.size())), 0);
  // Shows that a missing MAC is not itself a reason for refusal, so the error above comes from the
  // changed identifier.
  EXPECT_EQ(Span(ok.GetCertificate(), ok.GetCertificateLength()), H().ee.certificate);
}

TEST_F(Pkcs12Read, ExportedCallsKeepTheirStates) {
  uint32_t h = 0;
  EXPECT_EQ(KRYNT_PKCS12CreateContext(nullptr, ctx_, kPassword.data()), KRYN_E_BAD_PARAMETER);
  ASSERT_EQ(KRYNT_PKCS12CreateContext(&h, ctx_, kPassword.data()), 0);
  const unsigned char *pfx = nullptr;
  uint32_t pfx_length = 0;
  // The chain goes in with a count of 1; the decoding below must report the same number.
  ASSERT_EQ(KRYNT_PKCS12Encode(h, Uni("PFX Test User").data(), Key(H().ee), nullptr, H().ee.certificate.data(),
                               H().inter.certificate.data(), 1, &pfx, &pfx_length),
            0);
  EXPECT_GT(pfx_length, 0u);
  EXPECT_EQ(KRYNT_PKCS12ChainElement(h, 0, nullptr, nullptr, nullptr), KRYN_E_BAD_HANDLE) << "encoded, not decoded";
  // Taken before the context is freed, because the bytes are decoded in a new context.
  const Bytes copy(pfx, pfx + pfx_length);
  KRYNT_PKCS12FreeContext(h);

  ASSERT_EQ(KRYNT_PKCS12CreateContext(&h, ctx_, kPassword.data()), 0);
  uint32_t key = 0, cert = 0, chain = 0, cert_length = 0;
  const unsigned char *cert_der = nullptr;
  // Outputs the caller has no use for may be null; key and certificate come back as handles, the
  // certificate also as DER with its length.
  ASSERT_EQ(KRYNT_PKCS12Decode(h, copy.data(), static_cast<uint32_t>(copy.size()), &key, nullptr, nullptr, &cert,
                               &cert_der, &cert_length, &chain),
            0);
  EXPECT_NE(key, VEXA_NO_HANDLE);
  EXPECT_NE(cert, VEXA_NO_HANDLE);
  EXPECT_EQ(Span(cert_der, cert_length), H().ee.certificate);
  ASSERT_EQ(chain, 1u);
  const unsigned char *der = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(KRYNT_PKCS12ChainElement(h, 0, nullptr, &der, &length), 0);
  EXPECT_EQ(Span(der, length), H().inter.certificate);
  // The chain has one element, so index 1 is out of range. The code tells a wrong index in a good
  // context from a context that cannot answer.
  EXPECT_EQ(KRYNT_PKCS12ChainElement(h, 1, nullptr, &der, &length), KRYN_E_BAD_PARAMETER);
  // A failed decode leaves the context failed.
  EXPECT_NE(KRYNT_PKCS12Decode(h, copy.data(), 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(KRYNT_PKCS12ChainElement(h, 0, nullptr, &der, &length), KRYN_E_BAD_HANDLE);
  KRYNT_PKCS12FreeContext(h);
  EXPECT_EQ(KRYNT_PKCS12ChainElement(h, 0, nullptr, &der, &length), KRYN_E_BAD_HANDLE);
  // A freed handle and an arbitrary number get the same code as a context in the wrong state.
  EXPECT_EQ(KRYNT_PKCS12ChainElement(0xFFFFFFFFu, 0, nullptr, &der, &length), KRYN_E_BAD_HANDLE);
}

}  // namespace
}  // namespace krynt::test::store
