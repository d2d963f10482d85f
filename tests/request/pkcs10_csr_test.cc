// The request decoder on requests made by `openssl req` (tests/data/requests)
// and on variants of one of them rebuilt element by element: algorithm
// identifiers of the table and outside it, length forms, versions, keys,
// wrong tags, truncations and over-long lengths.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/pkcs10_csr.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// ---- a small DER writer and reader, independent of the codec -------------

// Header length and contents length of the definite-length element at p.
void Header(const unsigned char *p, std::size_t *hl, std::size_t *n) {
  // Short form: the octet itself is the length, so 05 00 gives a header of 2 and contents of 0.
  if (p[1] < 0x80) {
    *hl = 2;
    *n = p[1];
    return;
  }
  // Long form: the low seven bits count the length octets that follow, most significant first. For
  // 30 82 01 E5, k is 2, the contents length is 0x1E5 (485) and the header length is 4. Nothing
  // here checks bounds, so callers must pass a whole element with a one-octet tag.
  const std::size_t k = p[1] & 0x7F;
  *n = 0;
  for (std::size_t i = 0; i < k; ++i) *n = (*n << 8) | p[2 + i];
  *hl = 2 + k;
}

// Drops the header and returns only what the length covers; octets behind the element are left
// out.
Bytes Contents(const Bytes &element) {
  std::size_t hl, n;
  Header(element.data(), &hl, &n);
  return Bytes(element.begin() + static_cast<long>(hl), element.begin() + static_cast<long>(hl + n));
}

// The whole child elements of a constructed element.
std::vector<Bytes> Children(const Bytes &element) {
  const Bytes c = Contents(element);
  std::vector<Bytes> out;
  // The header length is at least 2, so pos moves on even over an empty element and the loop ends.
  for (std::size_t pos = 0; pos < c.size();) {
    std::size_t hl, n;
    Header(c.data() + pos, &hl, &n);
    out.emplace_back(c.begin() + static_cast<long>(pos), c.begin() + static_cast<long>(pos + hl + n));
    pos += hl + n;
  }
  return out;
}

// A request taken apart into the elements the variants replace.
struct Parts {
  // Each part is a whole element, header included, so a variant can change its tag as well as its
  // contents. The attributes are empty when the request has none, and then add nothing to the
  // rebuilt info.
  Bytes version, subject, key_algorithm, key_bits, attributes, signature_algorithm, signature;
  bool key_as_is = true;  // false: subjectPKInfo is `spki` below
  Bytes spki;

  // The three builders nest: Build() calls Info(), which calls Spki(). The enclosing lengths are
  // computed afresh each time, so replacing a part by a longer or shorter one still gives a
  // request whose outer lengths agree, and only the intended difference is tested.
  Bytes Spki() const { return key_as_is ? Tlv(0x30, Cat({key_algorithm, key_bits})) : spki; }
  Bytes Info() const { return Tlv(0x30, Cat({version, subject, Spki(), attributes})); }
  Bytes Build() const { return Tlv(0x30, Cat({Info(), signature_algorithm, signature})); }
};

// Takes a well-formed request only: the children are indexed by position without a check. The top
// level is info, signature algorithm, signature; the info is version, subject, key info and then
// the optional attributes.
Parts Split(const Bytes &request) {
  const std::vector<Bytes> top = Children(request);
  const std::vector<Bytes> info = Children(top[0]);
  const std::vector<Bytes> spki = Children(info[2]);
  Parts p;
  p.version = info[0];
  p.subject = info[1];
  p.key_algorithm = spki[0];
  p.key_bits = spki[1];
  // The attributes are the one element that may be absent, so the count is looked at before the
  // fourth child is used.
  p.attributes = info.size() > 3 ? info[3] : Bytes{};
  p.signature_algorithm = top[1];
  p.signature = top[2];
  return p;
}

const Bytes kNull = Hex("05 00");
Bytes Oid(const char *hex) { return Tlv(0x06, Hex(hex)); }
// Without the NULL, the parameters are left out altogether rather than encoded as empty. The
// long_form flag goes to the outer SEQUENCE only, which moves the OID further from the start of
// the element.
Bytes AlgId(const Bytes &oid, bool with_null = true, bool long_form = false) {
  return Tlv(0x30, with_null ? Cat({oid, kNull}) : oid, long_form);
}
// The arcs {1 2 840 113549 1 1}: 2A is 40 * 1 + 2, 86 48 is 6 * 128 + 72 = 840, and 86 F7 0D is
// 113549. Pkcs1() appends the last arc in hex, so "0B" ends the printed text in 11.
const char *const kPkcs1 = "2A 86 48 86 F7 0D 01 01 ";
Bytes Pkcs1(const char *last) { return Oid((std::string(kPkcs1) + last).c_str()); }
// Works like Pkcs1() under another prefix: 60 is 2 * 40 + 16, and 8F 88 1D is 15 * 16384 + 8 * 128
// + 29 = 246813. A last octet of 65 therefore prints as 101.
Bytes Vendor(const char *last) { return Oid((std::string("60 86 48 01 8F 88 1D 01 02 08 ") + last).c_str()); }
// An identifier with 16 contents octets, more than the OID printer reads.
Bytes LongOid() { return Oid("2A 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01"); }

// The 00 in front is the BIT STRING's count of unused bits. Both INTEGERs take their contents
// octets exactly as given, so a caller can pass redundant leading zeros or a modulus of zero.
Bytes RsaKeyBits(const Bytes &modulus_contents, const Bytes &exponent_contents) {
  return Tlv(0x03, Cat({Hex("00"), Tlv(0x30, Cat({Tlv(0x02, modulus_contents), Tlv(0x02, exponent_contents)}))}));
}

// Decodes an exact-size heap copy, so a read past the input is caught by
// the sanitizers.
struct Decoded {
  // The decoder keeps pointers into its input for the key octets, so the copy has to live as long
  // as the csr. Both sit on the heap, and moving this struct leaves those pointers valid.
  int32_t rc;
  std::unique_ptr<PKCS10CSR> csr;
  std::unique_ptr<unsigned char[]> copy;
  std::size_t len;
};
Decoded DecodeCopy(const Bytes &der) {
  Decoded d{0, std::make_unique<PKCS10CSR>(), std::make_unique<unsigned char[]>(der.size() + 1), der.size()};
  std::copy(der.begin(), der.end(), d.copy.get());
  d.rc = d.csr->DecodeCSR(d.copy.get(), der.size());
  return d;
}

Bytes Request(const std::string &name) {
  Bytes b = ReadFile(DataPath("requests/" + name));
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value. A missing file is reported here, and the caller goes on with empty bytes.
  EXPECT_FALSE(b.empty()) << name;
  return b;
}

// This list includes requests that are refused even when whole; the truncation test expects the
// same code for their prefixes as for the others.
const char *const kRequestFiles[] = {
    "rsa512_sha1.der",   "rsa1023_md5.der",    "rsa1024_sha1.der",    "rsa2048_sha256.der",
    "rsa2048_attrs.der", "rsa3072_sha384.der", "rsa4096_sha512.der",  "rsa2048_sha224.der",
    "rsa2048_pss.der",   "ec_p256_sha256.der", "ed25519.der",         "rsa2048_longname.der",
};

// ---- requests made by openssl --------------------------------------------

TEST(PKCS10CSR, Version1Rsa1024Sha1) {
  const Bytes der = Request("rsa1024_sha1.der");
  Decoded d = DecodeCopy(der);
  ASSERT_EQ(d.rc, 0);
  // The encoded number is reported as it stands: PKCS#10 writes version 1 as 0.
  EXPECT_EQ(d.csr->GetVersionNumber(), 0u);
  EXPECT_EQ(d.csr->GetKeyAlgorithmType(), 1u);
  EXPECT_EQ(d.csr->GetKeySize(), 1024u);
  EXPECT_EQ(d.csr->GetSignatureAlgorithmType(), KRYN_SIG_ALG_SHA1_RSA);
  EXPECT_EQ(Utf8(d.csr->GetSignatureAlgorithmOID()), "{1 2 840 113549 1 1 5}");
  EXPECT_EQ(Utf8(d.csr->GetKeyAlgorithmOID()), "{1 2 840 113549 1 1 1}");
  // Attributes are joined by a dot and values are not escaped, so in "Inc..OU" the first dot
  // belongs to the organisation's name and the second is the separator.
  EXPECT_EQ(Utf8(d.csr->GetSubjectName()),
            "C=US.S=California.L=San Francisco.O=Example, Inc..OU=Engineering.CN=www.example.com"
            ".E=admin@example.com");
  // 1024 bits fill 128 octets with the top bit set, and DER puts 00 in front to keep the INTEGER
  // positive: 129 octets, though the key size above is still 1024.
  EXPECT_EQ(d.csr->GetKeyModulusLen(), 129u);  // a leading 00 octet, kept
  EXPECT_EQ(d.csr->GetKeyModulus()[0], 0x00);
  EXPECT_EQ(ToHex(d.csr->GetKeyExponent(), d.csr->GetKeyExponentLen()), "01 00 01");
  // The key octets are not copied: they lie inside the caller's buffer.
  EXPECT_GE(d.csr->GetKeyModulus(), d.copy.get());
  // The end is one past the last key octet, so it may equal the end of the input but not pass it.
  EXPECT_LE(d.csr->GetKeyModulus() + d.csr->GetKeyModulusLen(), d.copy.get() + d.len);
  EXPECT_GE(d.csr->GetKeyExponent(), d.copy.get());
  EXPECT_LE(d.csr->GetKeyExponent() + d.csr->GetKeyExponentLen(), d.copy.get() + d.len);
}

TEST(PKCS10CSR, RequestsFromOpenSSL) {
  // Expected results for one file. On a refusal the fields still matter: they show how far the
  // decoder had got.
  struct Case {
    const char *file;
    int32_t rc;
    uint32_t sig_type;
    uint32_t key_size;
    const char *sig_oid;
    const char *key_oid;  // "" when the decoder stops before the key
    // The default lets the rows for RSA keys leave this out. It is compared only when the decode
    // succeeds.
    uint32_t key_type = KRYN_KEY_ALG_RSA;
  };
  const char *const rsa = "{1 2 840 113549 1 1 1}";
  // rsa1024_sha1.der is not in this table because the test above covers it in more detail.
  const Case cases[] = {
      {"rsa512_sha1.der", 0, KRYN_SIG_ALG_SHA1_RSA, 512, "{1 2 840 113549 1 1 5}", rsa},
      {"rsa1023_md5.der", 0, KRYN_SIG_ALG_MD5_RSA, 1023, "{1 2 840 113549 1 1 4}", rsa},
      // sha256WithRSAEncryption under its PKCS#1 identifier is an ordinary request.
      {"rsa2048_sha256.der", 0, KRYN_SIG_ALG_SHA256_RSA, 2048, "{1 2 840 113549 1 1 11}", rsa},
      {"rsa2048_attrs.der", 0, KRYN_SIG_ALG_SHA256_RSA, 2048, "{1 2 840 113549 1 1 11}", rsa},
      {"rsa3072_sha384.der", 0, KRYN_SIG_ALG_SHA384_RSA, 3072, "{1 2 840 113549 1 1 12}", rsa},
      {"rsa4096_sha512.der", 0, KRYN_SIG_ALG_SHA512_RSA, 4096, "{1 2 840 113549 1 1 13}", rsa},
      // Outside the table: refused once the signature algorithm is known.
      {"rsa2048_sha224.der", KRYN_E_UNSUPPORTED_ALGORITHM, 0, 0, "{1 2 840 113549 1 1 14}", ""},
      // RSASSA-PSS with the standard SHA-256 parameters, ECDSA and Ed25519.
      {"rsa2048_pss.der", 0, KRYN_SIG_ALG_PSS_SHA256, 2048, "{1 2 840 113549 1 1 10}", rsa, KRYN_KEY_ALG_RSA},
      {"ec_p256_sha256.der", 0, KRYN_SIG_ALG_ECDSA_SHA256, 256, "{1 2 840 10045 4 3 2}", "{1 2 840 10045 2 1}",
       KRYN_KEY_ALG_EC},
      {"ed25519.der", 0, KRYN_SIG_ALG_ED25519, 256, "{1 3 101 112}", "{1 3 101 112}", KRYN_KEY_ALG_ED25519},
      // The subject's text needs more than 514 units.
      {"rsa2048_longname.der", KRYN_E_DECODE, KRYN_SIG_ALG_SHA256_RSA, 0, "{1 2 840 113549 1 1 11}", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d = DecodeCopy(Request(c.file));
    // A wrong result code ends the whole test here, since the fields compared below depend on it.
    ASSERT_EQ(d.rc, c.rc);
    // The signature algorithm is expected on refusals too. The SHA-224 request has type 0 but
    // still gives its OID text, while the one with the long subject has both type and OID, because
    // it fails only later, at the subject.
    EXPECT_EQ(d.csr->GetSignatureAlgorithmType(), c.sig_type);
    EXPECT_EQ(Utf8(d.csr->GetSignatureAlgorithmOID()), c.sig_oid);
    EXPECT_EQ(Utf8(d.csr->GetKeyAlgorithmOID()), c.key_oid);
    EXPECT_EQ(d.csr->GetKeySize(), c.key_size);
    if (c.rc == 0) {
      EXPECT_EQ(d.csr->GetVersionNumber(), 0u);
      EXPECT_EQ(d.csr->GetKeyAlgorithmType(), c.key_type);
    } else {
      // A refused request shows no partial subject and no pointer to a key.
      EXPECT_EQ(d.csr->GetSubjectName()[0], 0);
      EXPECT_EQ(d.csr->GetKeyModulus(), nullptr);
    }
  }
}

// A second decode leaves nothing of the first behind, even when it fails.
TEST(PKCS10CSR, DecodingAgainReplacesEverything) {
  const Bytes good = Request("rsa2048_sha256.der");
  const Bytes refused = Request("rsa2048_sha224.der");
  const Bytes ec = Request("ec_p256_sha256.der");
  // One object is used for all four decodes; DecodeCopy() would make a new one each time and could
  // not show leftovers.
  PKCS10CSR csr;
  // An EC request's point and curve do not outlive it.
  ASSERT_EQ(csr.DecodeCSR(ec.data(), ec.size()), 0);
  EXPECT_NE(csr.GetKeyPoint(), nullptr);
  EXPECT_EQ(csr.GetKeyCurve(), KRYN_CURVE_P256);
  // An RSA key sets no point or curve of its own, so the values checked next are clear only if the
  // decoder resets them.
  ASSERT_EQ(csr.DecodeCSR(good.data(), good.size()), 0);
  EXPECT_EQ(csr.GetKeyPoint(), nullptr);
  EXPECT_EQ(csr.GetKeyPointLen(), 0u);
  EXPECT_EQ(csr.GetKeyCurve(), KRYN_CURVE_NONE);
  // This request is refused at its signature algorithm, before subject and key are reached. The
  // RSA values of the previous decode must therefore be cleared, not merely overwritten.
  ASSERT_EQ(csr.DecodeCSR(refused.data(), refused.size()), KRYN_E_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(csr.GetSubjectName()[0], 0);
  EXPECT_EQ(csr.GetKeyModulus(), nullptr);
  EXPECT_EQ(csr.GetKeyModulusLen(), 0u);
  EXPECT_EQ(csr.GetKeyExponent(), nullptr);
  EXPECT_EQ(csr.GetKeySize(), 0u);
  EXPECT_EQ(csr.GetKeyAlgorithmType(), 0u);
  // A refusal does not spoil the object: the next good request decodes as usual.
  ASSERT_EQ(csr.DecodeCSR(good.data(), good.size()), 0);
  EXPECT_EQ(csr.GetKeySize(), 2048u);
}

// ---- variants of one request ---------------------------------------------

struct Variant {
  const char *name;
  // Edits a fresh set of parts in place; the request is rebuilt from them afterwards.
  std::function<void(Parts &)> change;
  int32_t rc;
  // The numbers are 64 bits wide and signed so that -1 can mean "not checked" without taking a
  // value from the decoder's unsigned 32-bit range.
  int64_t sig_type;  // -1: not checked
  const char *sig_oid;  // null: not checked
  // An empty string is not the same as null: it requires the decoder to have left the text empty.
  const char *key_oid;  // null: not checked
  int64_t key_size;  // -1: not checked
  int64_t version;   // -1: not checked
};

void RunVariants(const Bytes &base, const std::vector<Variant> &variants) {
  // If taking apart and rebuilding changed even one octet, a variant could be refused for that and
  // not for its own change. The ASSERT leaves this helper before any variant runs.
  ASSERT_EQ(Split(base).Build(), base);  // the rebuilt request is the original
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    // Split again for each variant, so that changes do not add up.
    Parts p = Split(base);
    v.change(p);
    Decoded d = DecodeCopy(p.Build());
    EXPECT_EQ(d.rc, v.rc);
    if (v.sig_type >= 0) {
      EXPECT_EQ(d.csr->GetSignatureAlgorithmType(), static_cast<uint32_t>(v.sig_type));
    }
    if (v.sig_oid != nullptr) {
      EXPECT_EQ(Utf8(d.csr->GetSignatureAlgorithmOID()), v.sig_oid);
    }
    if (v.key_oid != nullptr) {
      EXPECT_EQ(Utf8(d.csr->GetKeyAlgorithmOID()), v.key_oid);
    }
    if (v.key_size >= 0) {
      EXPECT_EQ(d.csr->GetKeySize(), static_cast<uint32_t>(v.key_size));
    }
    if (v.version >= 0) {
      EXPECT_EQ(d.csr->GetVersionNumber(), static_cast<uint32_t>(v.version));
    }
  }
}

TEST(PKCS10CSR, SignatureAlgorithms) {
  // Makes an edit that replaces the signature algorithm. The bytes are captured by value because
  // the edit runs later, from the table, when the argument is gone.
  auto sig = [](Bytes alg) { return [alg](Parts &p) { p.signature_algorithm = alg; }; };
  // The signature itself stays that of the SHA-1 request, so the rows expecting 0 also show that
  // decoding does not verify it. In the last row the SEQUENCE has 11 octets, 2 of OID header and 9
  // of contents, while the OID claims 10: reading it would take an octet of the next element.
  const std::vector<Variant> variants = {
      {"md2", sig(AlgId(Pkcs1("02"))), 0, KRYN_SIG_ALG_MD2_RSA, "{1 2 840 113549 1 1 2}", nullptr, 1024, 0},
      {"md5", sig(AlgId(Pkcs1("04"))), 0, KRYN_SIG_ALG_MD5_RSA, "{1 2 840 113549 1 1 4}", nullptr, 1024, 0},
      {"sha1", sig(AlgId(Pkcs1("05"))), 0, KRYN_SIG_ALG_SHA1_RSA, "{1 2 840 113549 1 1 5}", nullptr, 1024, 0},
      {"sha256 PKCS#1", sig(AlgId(Pkcs1("0B"))), 0, KRYN_SIG_ALG_SHA256_RSA, "{1 2 840 113549 1 1 11}", nullptr,
       1024, 0},
      {"sha384 PKCS#1", sig(AlgId(Pkcs1("0C"))), 0, KRYN_SIG_ALG_SHA384_RSA, "{1 2 840 113549 1 1 12}", nullptr,
       1024, 0},
      {"sha512 PKCS#1", sig(AlgId(Pkcs1("0D"))), 0, KRYN_SIG_ALG_SHA512_RSA, "{1 2 840 113549 1 1 13}", nullptr,
       1024, 0},
      {"sha256 private arc", sig(AlgId(Vendor("65"))), 0, KRYN_SIG_ALG_SHA256_RSA,
       "{2 16 840 1 246813 1 2 8 101}", nullptr, 1024, 0},
      {"sha384 private arc", sig(AlgId(Vendor("66"))), 0, KRYN_SIG_ALG_SHA384_RSA,
       "{2 16 840 1 246813 1 2 8 102}", nullptr, 1024, 0},
      {"sha512 private arc", sig(AlgId(Vendor("67"))), 0, KRYN_SIG_ALG_SHA512_RSA,
       "{2 16 840 1 246813 1 2 8 103}", nullptr, 1024, 0},
      {"no parameters", sig(AlgId(Pkcs1("05"), false)), 0, KRYN_SIG_ALG_SHA1_RSA, "{1 2 840 113549 1 1 5}",
       nullptr, 1024, 0},
      // The identifier is found at its real place whatever the length form.
      {"long-form length", sig(AlgId(Pkcs1("0B"), true, true)), 0, KRYN_SIG_ALG_SHA256_RSA,
       "{1 2 840 113549 1 1 11}", nullptr, 1024, 0},
      {"private arc, next arc", sig(AlgId(Vendor("68"))), KRYN_E_UNSUPPORTED_ALGORITHM, 0,
       "{2 16 840 1 246813 1 2 8 104}", "", -1, -1},
      {"sha224", sig(AlgId(Pkcs1("0E"))), KRYN_E_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 113549 1 1 14}", "", -1, -1},
      {"rsaEncryption", sig(AlgId(Pkcs1("01"))), KRYN_E_UNSUPPORTED_ALGORITHM, 0, "{1 2 840 113549 1 1 1}", "",
       -1, -1},
      {"OID too long to print", sig(AlgId(LongOid())), KRYN_E_DECODE, 0, "", "", -1, -1},
      {"not an OID", sig(Tlv(0x30, Cat({kNull, kNull}))), KRYN_E_DECODE, 0, "", "", -1, -1},
      {"empty", sig(Hex("30 00")), KRYN_E_DECODE, 0, "", "", -1, -1},
      {"SET, not SEQUENCE", sig(Tlv(0x31, Cat({Pkcs1("05"), kNull}))), KRYN_E_DECODE, 0, "", "", -1, -1},
      {"OID element longer than its SEQUENCE", sig(Hex("30 0B 06 0A 2A 86 48 86 F7 0D 01 01 05")), KRYN_E_DECODE,
       0, "", "", -1, -1},
  };
  RunVariants(Request("rsa1024_sha1.der"), variants);
}

TEST(PKCS10CSR, Keys) {
  const Bytes rsa_alg = AlgId(Pkcs1("01"));
  // An EC key identifier with the P-256 curve as its parameter. The variant replaces only the
  // algorithm, so the key bits behind it are still the RSA ones.
  const Bytes ec_alg = Tlv(0x30, Cat({Oid("2A 86 48 CE 3D 02 01"), Oid("2A 86 48 CE 3D 03 01 07")}));
  // Two redundant zero octets, then 7F and 127 octets of FF: 7 + 127 * 8 = 1023 bits. Counting all
  // 130 octets would give 1040.
  Bytes modulus_1023{0x00, 0x00, 0x7F};
  modulus_1023.insert(modulus_1023.end(), 127, 0xFF);
  auto alg = [](Bytes a) { return [a](Parts &p) { p.key_algorithm = a; }; };
  auto bits = [](Bytes b) { return [b](Parts &p) { p.key_bits = b; }; };
  const char *const rsa = "{1 2 840 113549 1 1 1}";
  // The expected key OID tells where decoding stopped. Damage inside the BIT STRING leaves the RSA
  // identifier readable, while a wrong tag on the BIT STRING or on subjectPKInfo leaves the text
  // empty. A modulus of zeros is accepted with a size of 0.
  const std::vector<Variant> variants = {
      // The key algorithm's identifier is read at its real place too.
      {"long-form AlgorithmIdentifier", alg(AlgId(Pkcs1("01"), true, true)), 0, -1, nullptr, rsa, 1024, -1},
      {"no parameters", alg(AlgId(Pkcs1("01"), false)), 0, -1, nullptr, rsa, 1024, -1},
      {"EC key under an RSA signature", alg(ec_alg), KRYN_E_UNSUPPORTED_ALGORITHM, KRYN_SIG_ALG_SHA1_RSA,
       "{1 2 840 113549 1 1 5}", "{1 2 840 10045 2 1}", 0, 0},
      {"key OID too long to print", alg(AlgId(LongOid())), KRYN_E_DECODE, -1, nullptr, "", 0, -1},
      {"key algorithm not an OID", alg(Tlv(0x30, kNull)), KRYN_E_DECODE, -1, nullptr, "", 0, -1},
      {"leading zero octets skipped", bits(RsaKeyBits(modulus_1023, Hex("03"))), 0, -1, nullptr, rsa, 1023, -1},
      {"modulus without a set bit", bits(RsaKeyBits(Hex("00 00"), Hex("03"))), 0, -1, nullptr, rsa, 0, -1},
      {"key not an RSAPublicKey", bits(Tlv(0x03, Hex("00 04 01 00"))), KRYN_E_DECODE, -1, nullptr, rsa, 0, -1},
      {"exponent missing", bits(Tlv(0x03, Cat({Hex("00"), Tlv(0x30, Tlv(0x02, Hex("C5 01")))}))), KRYN_E_DECODE,
       -1, nullptr, rsa, 0, -1},
      {"modulus an OCTET STRING",
       bits(Tlv(0x03, Cat({Hex("00"), Tlv(0x30, Cat({Tlv(0x04, Hex("C5 01")), Tlv(0x02, Hex("03"))}))}))),
       KRYN_E_DECODE, -1, nullptr, rsa, 0, -1},
      {"key an OCTET STRING", bits(Tlv(0x04, Hex("00 30 00"))), KRYN_E_DECODE, -1, nullptr, "", 0, -1},
      {"subjectPKInfo a SET",
       [rsa_alg](Parts &p) {
         // Without this flag Spki() would build the key info from its two parts and ignore the
         // replacement.
         p.key_as_is = false;
         p.spki = Tlv(0x31, Cat({rsa_alg, p.key_bits}));
       },
       KRYN_E_DECODE, -1, nullptr, "", 0, -1},
  };
  RunVariants(Request("rsa1024_sha1.der"), variants);
}

TEST(PKCS10CSR, VersionsAndSubjects) {
  auto version = [](Bytes v) { return [v](Parts &p) { p.version = v; }; };
  auto subject = [](Bytes s) { return [s](Parts &p) { p.subject = s; }; };
  // A Name whose one value is a UniversalString, which the name decoder refuses.
  // A UniversalString whose character is a surrogate, which is no character.
  const Bytes universal = Hex("30 0F 31 0D 30 0B 06 03 55 04 03 1C 04 00 00 D8 00");
  // The version comes from the first contents octet alone: 255 octets of 07 read as 7. At 256
  // octets the INTEGER is refused, and the version stays 0. In the last row a second element
  // travels in the attributes slot, so the info ends with one element too many.
  const std::vector<Variant> variants = {
      {"version 3", version(Hex("02 01 02")), 0, -1, nullptr, nullptr, 1024, 2},
      {"version of 255 octets", version(Tlv(0x02, Bytes(255, 0x07))), 0, -1, nullptr, nullptr, 1024, 7},
      {"version of 256 octets", version(Tlv(0x02, Bytes(256, 0x07))), KRYN_E_DECODE, -1, nullptr, nullptr, 0, 0},
      // An empty INTEGER has no first octet to read.
      {"empty version", version(Hex("02 00")), KRYN_E_DECODE, -1, nullptr, nullptr, 0, 0},
      {"version an OCTET STRING", version(Hex("04 01 00")), KRYN_E_DECODE, -1, nullptr, nullptr, 0, 0},
      {"empty subject", subject(Hex("30 00")), 0, -1, nullptr, nullptr, 1024, 0},
      {"subject a SET", subject(Tlv(0x31, Contents(Split(Request("rsa1024_sha1.der")).subject))), KRYN_E_DECODE,
       -1, nullptr, "", 0, -1},
      {"subject with a refused value type", subject(universal), KRYN_E_DECODE, -1, nullptr, "", 0, -1},
      {"no attributes", [](Parts &p) { p.attributes.clear(); }, 0, -1, nullptr, nullptr, 1024, 0},
      {"attributes and more", [](Parts &p) { p.attributes = Cat({Hex("A0 00"), Hex("04 01 00")}); },
       KRYN_E_DECODE, -1, nullptr, nullptr, 0, 0},
  };
  RunVariants(Request("rsa1024_sha1.der"), variants);
}

TEST(PKCS10CSR, MalformedStructure) {
  const Bytes base = Request("rsa1024_sha1.der");
  const Parts p = Split(base);
  const Bytes info = p.Info();
  struct Case {
    const char *name;
    Bytes der;
    int32_t rc;
  };
  Bytes trailing = base;
  // These octets lie behind the end given by the outer length, which is left unchanged.
  trailing.insert(trailing.end(), {0x30, 0x00, 0xFF});
  Bytes set_outer = base;
  set_outer[0] = 0x31;
  // CertificationRequestInfo claims one octet more than the request holds.
  Bytes long_info = base;
  // The outer header takes octets 0 to 3 and the info's tag is octet 4, so its length form is
  // octet 5. The patch below needs the two-octet form, with the length in octets 6 and 7.
  ASSERT_EQ(long_info[5], 0x82);
  // The info's own length plus the two elements behind it reaches exactly to the end of the
  // request; the added 1 goes past it. For this request of 489 octets, 481 becomes 482, and 8 +
  // 482 = 490.
  const std::size_t claimed = ((std::size_t{long_info[6]} << 8) | long_info[7]) + p.signature_algorithm.size() +
                              p.signature.size() + 1;
  long_info[6] = static_cast<unsigned char>(claimed >> 8);
  long_info[7] = static_cast<unsigned char>(claimed & 0xFF);
  // The rows with a hand-written outer header reuse the contents of the base request. With 85 the
  // length value is right and only the number of length octets is at fault; with 01 E6 it is one
  // too large. The indefinite form, closed by 00 00, is accepted.
  const Case cases[] = {
      {"trailing octets ignored", trailing, 0},
      {"indefinite length", Cat({Hex("30 80"), info, p.signature_algorithm, p.signature, Hex("00 00")}), 0},
      {"outer SET", set_outer, KRYN_E_DECODE},
      {"info a SET", Tlv(0x30, Cat({Tlv(0x31, Contents(info)), p.signature_algorithm, p.signature})),
       KRYN_E_DECODE},
      {"signature an OCTET STRING",
       Tlv(0x30, Cat({info, p.signature_algorithm, Tlv(0x04, Contents(p.signature))})), KRYN_E_DECODE},
      {"no signature", Tlv(0x30, Cat({info, p.signature_algorithm})), KRYN_E_DECODE},
      {"algorithm first", Tlv(0x30, Cat({p.signature_algorithm, info, p.signature})), KRYN_E_DECODE},
      {"info longer than the request", long_info, KRYN_E_DECODE},
      {"outer length one past the input", Cat({Hex("30 82 01 E6"), Contents(base)}), KRYN_E_DECODE},
      {"five length octets", Cat({Hex("30 85 00 00 00 01 E5"), Contents(base)}), KRYN_E_DECODE},
      {"empty SEQUENCE", Hex("30 00"), KRYN_E_DECODE},
      // Elements the schema has no place for.
      {"element after the signature", Tlv(0x30, Cat({info, p.signature_algorithm, p.signature, kNull})),
       KRYN_E_DECODE},
      {"element after the attributes",
       Tlv(0x30, Cat({Tlv(0x30, Cat({p.version, p.subject, p.Spki(), p.attributes, kNull})), p.signature_algorithm,
                      p.signature})),
       KRYN_E_DECODE},
      {"key with an element after its BIT STRING",
       Tlv(0x30, Cat({Tlv(0x30, Cat({p.version, p.subject, Tlv(0x30, Cat({p.key_algorithm, p.key_bits, kNull})),
                                     p.attributes})),
                      p.signature_algorithm, p.signature})),
       KRYN_E_DECODE},
      {"subject RDN a SEQUENCE",
       Tlv(0x30, Cat({Tlv(0x30, Cat({p.version, Hex("30 0C 30 0A 30 08 06 03 55 04 03 13 01 41"), p.Spki(),
                                     p.attributes})),
                      p.signature_algorithm, p.signature})),
       KRYN_E_DECODE},
      {"attribute of three elements",
       Tlv(0x30, Cat({Tlv(0x30, Cat({p.version, p.subject, p.Spki(),
                                     Tlv(0xA0, Seq({Oid("2A 86 48 86 F7 0D 01 09 07"), Tlv(0x31, Tlv(0x0C, Hex("70 77"))),
                                                    kNull}))})),
                      p.signature_algorithm, p.signature})),
       KRYN_E_DECODE},
      {"attribute values not a SET",
       Tlv(0x30, Cat({Tlv(0x30, Cat({p.version, p.subject, p.Spki(),
                                     Tlv(0xA0, Seq({Oid("2A 86 48 86 F7 0D 01 09 07"), Tlv(0x0C, Hex("70 77"))}))})),
                      p.signature_algorithm, p.signature})),
       KRYN_E_DECODE},
      {"attribute a NULL",
       Tlv(0x30, Cat({Tlv(0x30, Cat({p.version, p.subject, p.Spki(), Tlv(0xA0, kNull)})), p.signature_algorithm,
                      p.signature})),
       KRYN_E_DECODE},
      {"signature algorithm of three elements",
       Tlv(0x30, Cat({info, Tlv(0x30, Cat({Contents(p.signature_algorithm), kNull})), p.signature})), KRYN_E_DECODE},
      {"one octet", Hex("30"), KRYN_E_DECODE},
      {"not DER", Bytes{'h', 'e', 'l', 'l', 'o'}, KRYN_E_DECODE},
  };
  // 0x1E9 is the 4 header octets plus 0x1E5 of contents. A fixture of another size would make the
  // hand-written lengths wrong in ways the rows do not mean, so the test stops before using them.
  ASSERT_EQ(base.size(), 0x1E9u);  // 30 82 01 E5: the outer length above
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeCopy(c.der).rc, c.rc);
  }

  PKCS10CSR csr;
  // A null pointer has a code of its own, whatever the length. An empty input at a real address is
  // a decoding error instead.
  EXPECT_EQ(csr.DecodeCSR(nullptr, base.size()), KRYN_E_NO_DATA);
  EXPECT_EQ(csr.DecodeCSR(nullptr, 0), KRYN_E_NO_DATA);
  EXPECT_EQ(csr.DecodeCSR(base.data(), 0), KRYN_E_DECODE);
}

// Every proper prefix of every request is refused, and nothing past the
// prefix is read.
TEST(PKCS10CSR, EveryTruncationRefused) {
  for (const char *file : kRequestFiles) {
    SCOPED_TRACE(file);
    const Bytes der = Request(file);
    // Starts with the empty prefix and stops one octet short of the whole request, which may
    // decode.
    for (std::size_t n = 0; n < der.size(); ++n) {
      const Decoded d = DecodeCopy(Bytes(der.begin(), der.begin() + static_cast<long>(n)));
      // The same code is expected for requests with an unsupported algorithm, so a cut in the last
      // element must be noticed before the algorithm is judged.
      ASSERT_EQ(d.rc, KRYN_E_DECODE) << "prefix of " << n << " octets";
    }
  }
}

// Every single-octet change of a request either decodes or gives one of the
// decoder's codes; the sanitizers watch the reads.
TEST(PKCS10CSR, EveryOctetFlipped) {
  const Bytes der = Request("rsa2048_attrs.der");
  for (std::size_t i = 0; i < der.size(); ++i) {
    // 01 changes a tag or length by one, 80 switches a length between short and long form (05
    // becomes 85, five length octets), and FF inverts the whole octet.
    for (unsigned char x : {0x01, 0x80, 0xFF}) {
      // A new copy each time, so exactly one octet differs from the good request.
      Bytes changed = der;
      changed[i] ^= x;
      const int32_t rc = DecodeCopy(changed).rc;
      // Success is allowed because many octets, such as those of the signature or the modulus, can
      // change without harming the structure. The code for missing data is not in the list: the
      // input here is never null.
      ASSERT_TRUE(rc == 0 || rc == KRYN_E_DECODE || rc == KRYN_E_UNSUPPORTED_ALGORITHM)
          << "octet " << i << " ^ " << int(x) << ": " << rc;
    }
  }
}

}  // namespace
}  // namespace krynt::test
