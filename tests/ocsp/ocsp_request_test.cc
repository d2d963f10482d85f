// OCSP requests as OpenSSL reads them: the CertID of each certificate equals
// the one `openssl ocsp` builds itself for the same certificate and issuer,
// the nonce and requestor name come through, and `openssl ocsp` acting as
// the responder answers the request with the status of its index.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <ctime>

#include "core/decode/cx509.h"
#include "core/keys/certificate.h"
#include "core/keys/keys.h"
#include "core/ocsp/request.h"
#include "core/status/internal_data.h"
#include "core/status/ocsp_status.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "ocsp/ocsp_fixture.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Encodes OCSP requests for chain nodes and lets the openssl program or library read them back, so
// the expected values do not come from the encoder. In the usual path a test links the leaf to its
// issuer through chain.next, Encode returns the request's bytes, and RequestText writes them to
// req.der and returns OpenSSL's text for searching. All tests share one PKI through pki_, and with
// it the file req.der, which is overwritten along the way. Refused inputs and signed requests have
// tests of their own.
class OcspRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new OcspPki;
    // A failed script leaves path() empty; stopping here keeps VXS from being opened for a suite
    // that has no files.
    ASSERT_FALSE(pki_->path().empty());
    ASSERT_EQ(VXS_InitIfClosed(), 0);
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  static std::string File(const std::string &name) { return pki_->File(name); }
  using Node = OcspNode;

  // Writes our request for `leaf` (issued by the CA) and returns OpenSSL's text of it.
  static std::string RequestText(const Bytes &request) {
    EXPECT_TRUE(WriteBytes(File("req.der"), request));
    std::string text;
    // Run is qualified because testing::Test has a member of that name, which would be found
    // first. The redirection puts openssl's error messages into the text shown on failure.
    EXPECT_EQ(krynt::test::Run("openssl ocsp -reqin '" + File("req.der") + "' -req_text 2>&1", &text), 0) << text;
    return text;
  }

  // The CertID lines of an OpenSSL request or response text.
  static std::vector<std::string> CertIdLines(const std::string &text) {
    std::vector<std::string> lines;
    // Each CertID gives three matches, kept as "name=value". The spaces after the colon are
    // skipped, so two texts compare equal even if they are padded differently.
    const std::regex line(R"((Issuer Name Hash|Issuer Key Hash|Serial Number): *([0-9A-Fa-f]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
      lines.push_back((*it)[1].str() + "=" + (*it)[2].str());
    }
    return lines;
  }

  // Expects expected_rc from the encoder and returns a copy of the output, releasing the encoder's
  // buffer with free. If out stays null with length 0, the copy is empty and free does nothing, so
  // refused calls can go through here too.
  static Bytes Encode(uint32_t kind, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, KRYN_CertChain *node,
                      int32_t expected_rc = 0) {
    DASN1_entryBlock out{nullptr, 0};
    EXPECT_EQ(ocsp::EncodeOCSPRequest(kind, options, node, &out), expected_rc);
    Bytes bytes(out.data, out.data + out.length);
    std::free(out.data);
    return bytes;
  }

  static OcspPki *pki_;
};

OcspPki *OcspRequestTest::pki_ = nullptr;

TEST_F(OcspRequestTest, CertIdMatchesOpenSSLsOwnAndCarriesANonce) {
  Node leaf(File("good.der")), ca(File("ca.der"));
  // The next node is the issuer, whose name and key are hashed into the leaf's CertID.
  leaf.chain.next = &ca.chain;
  const Bytes request = Encode(ocsp::kSingleNode, nullptr, &leaf.chain);
  const std::string ours = RequestText(request);

  std::string reference;
  // The reference is made without a nonce, as only its CertID is compared.
  ASSERT_EQ(krynt::test::Run("openssl ocsp -issuer '" + File("ca.pem") + "' -cert '" + File("good.pem") +
                    "' -no_nonce -req_text 2>&1",
                &reference),
            0);
  EXPECT_EQ(CertIdLines(ours), CertIdLines(reference)) << ours;
  // Two empty lists would also compare equal above; 3 lines mean a name hash, a key hash and a
  // serial number were really found.
  ASSERT_EQ(CertIdLines(ours).size(), 3u) << ours;
  EXPECT_NE(ours.find("OCSP Nonce"), std::string::npos) << ours;
  EXPECT_EQ(ours.find("Requestor Name"), std::string::npos) << ours;
  EXPECT_EQ(ours.find("Signature Algorithm"), std::string::npos) << ours;  // unsigned

  // The status record holds what the response will be matched against.
  const ocspStatusStruct *status = leaf.chain.internal->ocspStatus;
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->status, KRYN_REASON_OCSP_NO_STATUS);
  // 20 octets is the length of a SHA-1 hash, the default of openssl ocsp for a CertID.
  EXPECT_EQ(status->issuerNameHashLen, 20u);
  EXPECT_EQ(status->issuerKeyHashLen, 20u);
  EXPECT_EQ(status->nonceLen, ocsp::kNonceLength);
  // ToHex puts a space between octets and OpenSSL's text does not, so the spaces are taken out
  // before the search.
  std::string key_hash = ToHex(status->issuerKeyHash, 20);
  std::erase(key_hash, ' ');
  for (char &c : key_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(ours.find("Issuer Key Hash: " + key_hash), std::string::npos) << key_hash << "\n" << ours;

  // Two requests never share a nonce.
  const Bytes again = Encode(ocsp::kSingleNode, nullptr, &leaf.chain);
  // Node, issuer and options are the same in both calls, which leaves the nonce as the part that
  // differs.
  EXPECT_NE(again, request);
}

TEST_F(OcspRequestTest, OpenSSLAnswersTheRequestFromItsIndex) {
  struct Case {
    const char *file;
    const char *expected;
  } cases[] = {{"good.der", "Cert Status: good"}, {"revoked.der", "Cert Status: revoked"}};
  for (const Case &c : cases) {
    // Fresh nodes for each case, so no status record is carried over from the case before.
    Node leaf(File(c.file)), ca(File("ca.der"));
    leaf.chain.next = &ca.chain;
    ASSERT_TRUE(WriteBytes(File("req.der"), Encode(ocsp::kSingleNode, nullptr, &leaf.chain)));
    std::string text;
    // The first command answers the request from the index, signing with the CA's own key, and the
    // second prints that answer. -noverify is enough because only the status and the nonce are
    // looked at, not the responder's signature.
    ASSERT_EQ(krynt::test::Run("cd '" + pki_->path() + "' && openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem "
                                  "-reqin req.der -respout resp.der 2>&1 && "
                                  "openssl ocsp -respin resp.der -resp_text -noverify 2>&1",
                  &text),
              0)
        << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.file << "\n" << text;
    EXPECT_NE(text.find("OCSP Nonce"), std::string::npos) << "the responder echoes our nonce\n" << text;
  }
}

TEST_F(OcspRequestTest, WholeChainLastNodeHashesItsOwnKey) {
  Node leaf(File("good.der")), ca(File("ca.der"));
  leaf.chain.next = &ca.chain;
  // Kind 0 asks about every node of the chain, where kSingleNode asks about the given one alone.
  const std::string text = RequestText(Encode(0, nullptr, &leaf.chain));
  const std::vector<std::string> ids = CertIdLines(text);
  // Two CertIDs of 3 lines each; the CA's are the last 3, from index 3 on.
  ASSERT_EQ(ids.size(), 6u) << text;  // the leaf, then the CA
  std::string reference;
  // The CA is the last node: it is asked about under its own key.
  ASSERT_EQ(krynt::test::Run("openssl ocsp -issuer '" + File("ca.pem") + "' -cert '" + File("ca.pem") +
                    "' -no_nonce -req_text 2>&1",
                &reference),
            0);
  EXPECT_EQ(std::vector<std::string>(ids.begin() + 3, ids.end()), CertIdLines(reference));
  // The CA node gets a status record of its own, since it was asked about too.
  ASSERT_NE(ca.chain.internal->ocspStatus, nullptr);
}

TEST_F(OcspRequestTest, RequestorNameAndServiceLocator) {
  Node leaf(File("good.der")), ca(File("ca.der"));
  leaf.chain.next = &ca.chain;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.requestorName = ".CN=Requesting App.O=Krynt Test";
  options.ocspFlags = ocsp::kSendRequestorName | 0x1;
  options.flags = KRYN_OPT_USE_OCSP_URL;
  options.ocspURL = "http://127.0.0.1:2/";
  options.signContext = 0xFFFFFFFFu;  // unsigned: no provider key
  options.signKey = 0xFFFFFFFFu;
  const std::string text = RequestText(Encode(ocsp::kSingleNode, &options, &leaf.chain));
  EXPECT_NE(text.find("Requestor Name: DirName:"), std::string::npos) << text;
  EXPECT_NE(text.find("CN = Requesting App"), std::string::npos) << text;
  EXPECT_NE(text.find("Service Locator"), std::string::npos) << text;
  EXPECT_NE(text.find("http://127.0.0.1:1/ocsp"), std::string::npos) << text;

  // A name beyond the BMP goes into the request as one four-byte sequence
  // (OpenSSL shows its octets escaped; CESU-8 would show \ED\A0...).
  options.requestorName = ".CN=Grinning \xF0\x9F\x98\x80 CA";
  const std::string wide = RequestText(Encode(ocsp::kSingleNode, &options, &leaf.chain));
  EXPECT_NE(wide.find("CN = Grinning \\F0\\9F\\98\\80 CA"), std::string::npos) << wide;

  // Without the name flag no requestor is named; without a URL to use, no locator.
  options.ocspFlags = 0x1;
  options.flags = 0;
  const std::string plain = RequestText(Encode(ocsp::kSingleNode, &options, &leaf.chain));
  EXPECT_EQ(plain.find("Requestor Name"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Service Locator"), std::string::npos) << plain;
}

TEST_F(OcspRequestTest, RefusedInputs) {
  Node leaf(File("good.der"));
  DASN1_entryBlock out{nullptr, 0};
  EXPECT_EQ(ocsp::EncodeOCSPRequest(ocsp::kSingleNode, nullptr, nullptr, &out), KRYN_E_BAD_FORMAT);
  EXPECT_EQ(ocsp::EncodeOCSPRequest(ocsp::kSingleNode, nullptr, &leaf.chain, nullptr), KRYN_E_BAD_PARAMETER);

  // A node without its decoded certificate, as the node or as the issuer.
  KRYN_CertChain bare{};
  Encode(ocsp::kSingleNode, nullptr, &bare, KRYN_E_BAD_ARGUMENT);
  leaf.chain.next = &bare;
  Encode(ocsp::kSingleNode, nullptr, &leaf.chain, KRYN_E_BAD_ARGUMENT);
  leaf.chain.next = nullptr;

  // A requestor name too long for its buffer is refused, never cut.
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  const std::string long_name = ".CN=" + std::string(600, 'a');
  options.requestorName = long_name.c_str();
  options.ocspFlags = ocsp::kSendRequestorName;
  Encode(ocsp::kSingleNode, &options, &leaf.chain, KRYN_E_BAD_PARAMETER);
  options.requestorName = ".XX=unknown type";
  EXPECT_NE(ocsp::EncodeOCSPRequest(ocsp::kSingleNode, &options, &leaf.chain, &out), 0);
  EXPECT_EQ(out.data, nullptr);
  // A name that is not UTF-8: CESU-8 (a pair as two encoded surrogates), an
  // overlong form, a value above U+10FFFF.
  for (const char *bad : {".CN=\xED\xA0\xBD\xED\xB8\x80", ".CN=\xF0\x8F\xBF\xBF", ".CN=\xF4\x90\x80\x80"}) {
    options.requestorName = bad;
    Encode(ocsp::kSingleNode, &options, &leaf.chain, KRYN_E_BAD_NAME);
  }
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// A signed request: signed with a provider key made here, its certificate
// sent along; OpenSSL checks the signature with that certificate.
TEST_F(OcspRequestTest, SignedRequestVerifiesUnderTheRequestorsKey) {
  CERTIFICATE maker;
  const std::vector<unicode> subject = Uni(".CN=OCSP Requestor.O=Krynt Test");
  // The two times passed below run from a minute ago to an hour ahead, so the present lies inside
  // them.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  ASSERT_EQ(maker.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, subject.data(), KRYN_SIG_ALG_SHA256_RSA, 0x2, now - 60,
                                    now + 3600, 0, 0, nullptr),
            0);
  VEXA_HANDLE context = VEXA_NO_HANDLE, key = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &context), 0);
  // The key handle is made within this context, so the context is destroyed only after both
  // requests are signed.
  ASSERT_EQ(rynt_UnwrapVexaKey(context, maker.WrappedPrivateKeySize(), maker.WrappedPrivateKey(), &key), 0);

  Bytes requestor_der(maker.Certificate(), maker.Certificate() + maker.CertificateSize());
  // Only the encoded bytes are filled in; unlike the nodes being asked about, a requestor
  // certificate needs no decoded form in internal.
  KRYN_CertChain requestor{};
  requestor.cert = requestor_der.data();
  requestor.certLen = static_cast<uint32_t>(requestor_der.size());

  Node leaf(File("good.der")), ca(File("ca.der"));
  leaf.chain.next = &ca.chain;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.ocspFlags = 0x1;
  options.signContext = context;
  options.signKey = key;
  // Encoded before requestorCerts is set; otherwise the options of the two requests are the same.
  const Bytes unsent_certs = Encode(ocsp::kSingleNode, &options, &leaf.chain);
  options.requestorCerts = &requestor;
  const Bytes request = Encode(ocsp::kSingleNode, &options, &leaf.chain);
  VXS_DestroyContext(context);

  // Without requestor certificates the signature carries no certs field.
  const std::string bare = RequestText(unsent_certs);
  // The request is signed with SHA-1 even though the requestor's certificate was made with
  // SHA-256; the two algorithms are independent.
  EXPECT_NE(bare.find("Signature Algorithm: sha1WithRSAEncryption"), std::string::npos) << bare;
  EXPECT_EQ(bare.find("Certificate:"), std::string::npos) << bare;
  const std::string full = RequestText(request);
  EXPECT_NE(full.find("Certificate:"), std::string::npos) << full;
  // The options give no requestorName and leave kSendRequestorName out, yet a requestor is named
  // once its certificate is sent. OpenSSL needs that name below to find the signer.
  EXPECT_NE(full.find("Requestor Name: DirName:"), std::string::npos) << full;
  EXPECT_NE(full.find("OCSP Requestor"), std::string::npos) << full;

  const unsigned char *p = request.data();
  OCSP_REQUEST *parsed = d2i_OCSP_REQUEST(nullptr, &p, static_cast<long>(request.size()));
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(OCSP_request_is_signed(parsed), 1);
  const unsigned char *c = requestor_der.data();
  X509 *signer = d2i_X509(nullptr, &c, static_cast<long>(requestor_der.size()));
  ASSERT_NE(signer, nullptr);
  STACK_OF(X509) *certs = sk_X509_new_null();
  // The stack takes over signer, so sk_X509_pop_free releases both and signer must not be freed
  // separately.
  sk_X509_push(certs, signer);
  X509_STORE *store = X509_STORE_new();
  // The flags skip building and checking a chain, so an empty store is enough; the signature
  // itself is still checked with the signer's key.
  EXPECT_EQ(OCSP_request_verify(parsed, certs, store, OCSP_NOVERIFY | OCSP_NOCHAIN), 1);
  X509_STORE_free(store);
  sk_X509_pop_free(certs, X509_free);
  OCSP_REQUEST_free(parsed);
}

}  // namespace
}  // namespace krynt::test
