// OCSP responses made by the library for requests made by `openssl ocsp`,
// checked by `openssl ocsp -respin` as the client would: good, revoked with
// reason and time, unknown, signed by the CA or by a delegated responder
// (by name and by key hash, with and without the signer's certificate), the
// nonce echoed; the error statuses; refusals of a responder the CA did not
// delegate.
#include <gtest/gtest.h>

#include "issue/issue_fixture.h"

namespace krynt::test {
namespace {

// The "Cert Status:" words of openssl's -resp_text, in order.
std::vector<std::string> Statuses(const std::string &text) {
  std::vector<std::string> out;
  const std::string key = "Cert Status: ";
  // Each hit yields the text from just after the key up to the line's end, so "Cert Status: good"
  // followed by a newline gives "good". The search resumes one character past the previous hit,
  // and text without the key gives an empty vector.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    // If the last line has no newline, find returns npos and the count becomes huge; substr then
    // clamps it to the end of the text.
    out.push_back(text.substr(start, text.find('\n', start) - start));
  }
  return out;
}

// Fixture with one CA, three leaf certificates of that CA and an issuer context shared by the
// calls of a test. A test first loads a status source into issuer_, then writes a request with
// Request, answers it with Respond and hands the answer to openssl with Check. Request and Check
// must get the same name, because Check reads back the .req file that Request left in dir_.
class OcspRespond : public IssueTest {
 protected:
  // The base SetUp runs first because the helpers used below come from it.
  void SetUp() override {
    IssueTest::SetUp();
    ca_ = MakeCa("OCSP CA");
    good_ = Leaf(ca_, "good.example.test");
    revoked_ = Leaf(ca_, "revoked.example.test");
    // Issued by the same CA as the other two. It is "unknown" only because the test that asks for
    // it leaves its serial out of the status table.
    unknown_ = Leaf(ca_, "unknown.example.test");
    ASSERT_EQ(KRYNT_IssueCreateContext(&issuer_), 0);
  }

  // openssl's request for `certs` of our CA, with or without a nonce.
  Bytes Request(const std::vector<const Bytes *> &certs, bool nonce, const std::string &name) {
    std::string args = "ocsp -issuer " + ca_.pem + (nonce ? "" : " -no_nonce");
    // The index keeps the PEM names apart: for "three" they are three0, three1 and three2. The
    // order of certs is also the order in which the statuses are expected back.
    for (std::size_t i = 0; i < certs.size(); ++i) args += " -cert " + ToPem(*certs[i], name + std::to_string(i));
    const std::string req = dir_.File(name + ".req");
    std::string out;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(Openssl(args + " -reqout " + req, &out), 0) << out;
    return ReadFile(req);
  }

  // Options valid for a response made now: the update window opened a minute ago and closes in an
  // hour, so openssl finds the times current. Fields not set here stay zero, and tests change
  // single fields of the returned copy.
  KRYN_OCSPRespondOptions Options(uint32_t flags = 0) const {
    KRYN_OCSPRespondOptions o{};
    o.size = sizeof o;
    o.flags = flags;
    o.thisUpdate = now_ - 60;
    o.nextUpdate = now_ + 3600;
    return o;
  }

  // Makes a response and copies the issuer's result into out. A responder of 0 lets the CA itself
  // sign; otherwise it is the handle of a delegated responder's key and certificate. The return
  // code tells whether the call worked, while status carries the OCSP response status, which may
  // be an error although the call returned 0.
  int32_t Respond(uint32_t responder, const KRYN_OCSPRespondOptions &o, const Bytes &request, Bytes *out,
                  uint32_t *status) {
    const int32_t rc = KRYNT_IssueOCSPResponse(issuer_, responder, &o, request.data(),
                                               static_cast<uint32_t>(request.size()), status);
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    // Read after a failure too, so that out is overwritten in each case and a test can check that
    // a refused call left no response behind. With data null and length 0 the assign gives an
    // empty vector.
    KRYNT_IssueResult(issuer_, &data, &length);
    out->assign(data, data + length);
    return rc;
  }

  // openssl's reading of a response to `request_file`'s request.
  int Check(const Bytes &response, const std::string &name, const std::string &extra, std::string *text) {
    // Passing the request along with the response lets openssl compare the nonces and look up the
    // status of each requested certificate. The extra argument carries the trust option, and the
    // return value is that of the openssl run.
    return Openssl("ocsp -respin " + Put(name + ".resp", response) + " -reqin " + dir_.File(name + ".req") +
                       " -issuer " + ca_.pem + " " + extra + " -resp_text",
                   text);
  }

  Ca ca_;
  Bytes good_, revoked_, unknown_;
};

TEST_F(OcspRespond, StatusesFromATableAreAcceptedByOpenssl) {
  // The table rows point into these buffers, so they must stay alive while the table is in use.
  const Bytes rs = SerialOf(revoked_), gs = SerialOf(good_);
  const int64_t when = now_ - 7200;
  // The rows are in the opposite order to the request, and unknown_ has no row. The answers must
  // follow the request: good, revoked, unknown. Reason 1 is what openssl prints as keyCompromise.
  std::vector<KRYN_OCSPStatus> table = {{rs.data(), static_cast<uint32_t>(rs.size()), KRYN_OCSP_REVOKED, 1, when},
                                        {gs.data(), static_cast<uint32_t>(gs.size()), KRYN_OCSP_GOOD, 0, 0}};
  ASSERT_EQ(KRYNT_IssueOCSPSource(issuer_, ca_.cache, nullptr, 0, table.data(), 2, nullptr), 0);
  const Bytes request = Request({&good_, &revoked_, &unknown_}, true, "three");
  Bytes response;
  // 99 is not an OCSP response status, so the check below also shows that the call wrote the
  // value.
  uint32_t status = 99;
  ASSERT_EQ(Respond(0, Options(), request, &response, &status), 0);
  EXPECT_EQ(status, KRYN_OCSP_SUCCESSFUL);
  std::string text;
  // The CA signs: trusted as the VA, or through the CA file.
  for (const std::string &trust : {"-VAfile " + ca_.pem, "-CAfile " + ca_.pem}) {
    ASSERT_EQ(Check(response, "three", trust, &text), 0) << text;
    EXPECT_NE(text.find("Response verify OK"), std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;  // nonce echoed, times current
    EXPECT_EQ(Statuses(text), (std::vector<std::string>{"good", "revoked", "unknown"})) << text;
    EXPECT_NE(text.find("Revocation Reason: keyCompromise (0x1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Responder Id: CN = OCSP CA, O = krynt tests"), std::string::npos) << text;
    EXPECT_NE(text.find("OCSP Nonce"), std::string::npos) << text;
  }
  // The revocation time as openssl prints it.
  char when_text[64];
  const time_t w = static_cast<time_t>(when);
  // %e pads a one-digit day with a space, as openssl does when printing times, and gmtime matches
  // the GMT in the output.
  std::strftime(when_text, sizeof when_text, "%b %e %H:%M:%S %Y GMT", std::gmtime(&w));
  EXPECT_NE(text.find(std::string("Revocation Time: ") + when_text), std::string::npos) << when_text << "\n" << text;
}

TEST_F(OcspRespond, StatusesFromAnIssuedCrl) {
  Bytes crl;
  KRYN_CRLIssueOptions o{};
  o.size = sizeof o;
  o.thisUpdate = now_ - 60;
  o.nextUpdate = now_ + 86400;
  o.crlNumber = 1;
  const Bytes rs = SerialOf(revoked_);
  // Reason 3 is printed as affiliationChanged. Only revoked_ is listed; with a CRL as the source,
  // a serial that is not on it, such as that of good_, is answered as good.
  KRYN_CRLEntry e{rs.data(), static_cast<uint32_t>(rs.size()), 3, now_ - 100, 0, nullptr, 0};
  ASSERT_EQ(KRYNT_IssueCRL(issuer_, ca_.cache, &o, &e, 1, nullptr), 0);
  const unsigned char *p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(KRYNT_IssueResult(issuer_, &p, &n), 0);
  // Kept in a buffer of its own, because p and n are later pointed at the stale CRL while this one
  // is still needed.
  crl.assign(p, p + n);
  ASSERT_EQ(KRYNT_IssueOCSPSource(issuer_, ca_.cache, crl.data(), n, nullptr, 0, nullptr), 0);
  const Bytes request = Request({&good_, &revoked_}, false, "crl");
  Bytes response;
  uint32_t status = 99;
  ASSERT_EQ(Respond(0, Options(KRYN_OCSP_RESPOND_BY_KEY), request, &response, &status), 0);
  std::string text;
  ASSERT_EQ(Check(response, "crl", "-VAfile " + ca_.pem, &text), 0) << text;
  EXPECT_EQ(Statuses(text), (std::vector<std::string>{"good", "revoked"})) << text;
  EXPECT_NE(text.find("Revocation Reason: affiliationChanged (0x3)"), std::string::npos) << text;
  EXPECT_NE(text.find("Responder Id: "), std::string::npos) << text;
  EXPECT_EQ(text.find("Responder Id: CN"), std::string::npos) << text;  // by key hash

  // Without a nextUpdate of its own the answer carries the CRL's.
  KRYN_OCSPRespondOptions plain = Options();
  plain.nextUpdate = 0;
  ASSERT_EQ(Respond(0, plain, request, &response, &status), 0);
  ASSERT_EQ(Check(response, "crl", "-VAfile " + ca_.pem, &text), 0) << text;
  char next_text[64];
  const time_t next = static_cast<time_t>(now_ + 86400);
  std::strftime(next_text, sizeof next_text, "%b %e %H:%M:%S %Y GMT", std::gmtime(&next));
  EXPECT_NE(text.find(std::string("Next Update: ") + next_text), std::string::npos) << next_text << "\n" << text;

  // A CRL past its nextUpdate: tryLater, never statuses it no longer vouches for.
  o.thisUpdate = now_ - 7200;
  // The two times are still in order, two hours and one hour ago, so the CRL can be issued and is
  // merely expired.
  o.nextUpdate = now_ - 3600;
  o.crlNumber = 2;
  ASSERT_EQ(KRYNT_IssueCRL(issuer_, ca_.cache, &o, &e, 1, nullptr), 0);
  ASSERT_EQ(KRYNT_IssueResult(issuer_, &p, &n), 0);
  const Bytes stale(p, p + n);
  ASSERT_EQ(KRYNT_IssueOCSPSource(issuer_, ca_.cache, stale.data(), n, nullptr, 0, nullptr), 0);
  // The call succeeds: tryLater is a proper, unsigned response to send to the client, not a
  // failure of the library.
  ASSERT_EQ(Respond(0, plain, request, &response, &status), 0);
  EXPECT_EQ(status, KRYN_OCSP_TRY_LATER);
  // A SEQUENCE of three octets holding an ENUMERATED of one octet, value 3 for tryLater. An error
  // response has no further content.
  EXPECT_EQ(response, Hex("30 03 0A 01 03"));
  ASSERT_EQ(KRYNT_IssueOCSPSource(issuer_, ca_.cache, crl.data(), static_cast<uint32_t>(crl.size()), nullptr, 0,
                                  nullptr),
            0);

  // A CRL of another CA is not a source for this one.
  const Ca other = MakeCa("Other OCSP CA");
  // The CRL is the one just accepted for ca_; only the CA it is offered for differs.
  EXPECT_EQ(KRYNT_IssueOCSPSource(issuer_, other.cache, crl.data(), static_cast<uint32_t>(crl.size()), nullptr, 0,
                                  nullptr),
            KRYN_E_CRL_INVALID);
}

TEST_F(OcspRespond, DelegatedResponderSigns) {
  const Bytes rs = SerialOf(revoked_);
  KRYN_OCSPStatus row{rs.data(), static_cast<uint32_t>(rs.size()), KRYN_OCSP_REVOKED, KRYN_CRL_ENTRY_NO_REASON,
                      now_ - 5};
  ASSERT_EQ(KRYNT_IssueOCSPSource(issuer_, ca_.cache, nullptr, 0, &row, 1, nullptr), 0);

  CERTIFICATE enc;
  // This extended key usage is what makes the certificate a delegated responder's; the refusals at
  // the end of the test use a certificate without it.
  ASSERT_EQ(enc.EncodeExtendedKeyUsage(KRYN_EKU_OCSP_SIGNING, 0), 0);
  ASSERT_EQ(enc.EncodeKeyUsage(KRYN_KU_DIGITAL_SIGNATURE, KRYN_EXT_FLAG_CRITICAL), 0);
  const Bytes eku = Ext(enc.EncodedExtendedKeyUsageExtension(), enc.EncodedExtendedKeyUsageExtensionSize());
  const Bytes ku = Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize());
  // The responder's key pair: a request, signed by the CA.
  CERTIFICATE maker;
  ASSERT_EQ(maker.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Uni(".CN=OCSP Responder.O=krynt tests").data(),
                                    KRYN_SIG_ALG_SHA256_RSA, KRYN_CREATE_REQUEST, now_ - 60, now_ + 86400, 0, 0,
                                    nullptr),
            0);
  // The private key stays with the maker's output, while the CA sees only the CSR. CacheOf later
  // joins this key with the certificate the CA signs.
  const Bytes wrapped = Span(maker.WrappedPrivateKey(), maker.WrappedPrivateKeySize());
  const Bytes csr = Span(maker.CSR(), maker.CSRSize());
  ExtensionList list;
  list.Add(eku);
  list.Add(ku);
  CERTIFICATE signer;
  ASSERT_EQ(signer.SignCertificate(0, ca_.made.wrapped.data(), static_cast<uint32_t>(ca_.made.wrapped.size()),
                                   ca_.made.certificate.data(), static_cast<uint32_t>(ca_.made.certificate.size()),
                                   csr.data(), static_cast<uint32_t>(csr.size()), nullptr, now_ - 60, now_ + 86400,
                                   list.Head()),
            0);
  const Bytes responder_cert = Span(signer.Certificate(), signer.CertificateSize());
  const uint32_t responder = CacheOf(wrapped, responder_cert);
  const std::string responder_pem = ToPem(responder_cert, "responder");

  const Bytes request = Request({&revoked_}, true, "delegated");
  Bytes response;
  uint32_t status = 99;
  ASSERT_EQ(Respond(responder, Options(KRYN_OCSP_RESPOND_INCLUDE_SIGNER), request, &response, &status), 0);
  std::string text;
  // With the signer's certificate included, the CA file is enough.
  ASSERT_EQ(Check(response, "delegated", "-CAfile " + ca_.pem, &text), 0) << text;
  EXPECT_NE(text.find("Response verify OK"), std::string::npos) << text;
  EXPECT_EQ(Statuses(text), std::vector<std::string>{"revoked"}) << text;
  EXPECT_NE(text.find("Responder Id: CN = OCSP Responder, O = krynt tests"), std::string::npos) << text;
  // By key hash, without the certificate: trusted as the VA.
  ASSERT_EQ(Respond(responder, Options(KRYN_OCSP_RESPOND_BY_KEY), request, &response, &status), 0);
  // The response carries no certificate this time, so openssl has to get the signer's from the
  // file given here.
  ASSERT_EQ(Check(response, "delegated", "-VAfile " + responder_pem, &text), 0) << text;
  EXPECT_NE(text.find("Response verify OK"), std::string::npos) << text;

  // A certificate of the CA without OCSPSigning, or a responder of another
  // CA, is refused, and nothing is made.
  const Bytes plain = Leaf(ca_, "plain.example.test");
  const Ca other = MakeCa("Stranger OCSP CA");
  for (const uint32_t bad : {CacheOf(wrapped, plain), other.cache}) {
    // response still holds the last good answer when the loop starts, so finding it empty proves
    // that the refused call replaced it.
    EXPECT_EQ(Respond(bad, Options(), request, &response, &status), KRYN_E_OCSP_NOT_RESPONDER);
    EXPECT_TRUE(response.empty());
  }
  // The responder's certificate with another key.
  EXPECT_EQ(Respond(CacheOf(ca_.made.wrapped, responder_cert), Options(), request, &response, &status),
            KRYN_E_ISSUE_KEY_MISMATCH);
}

TEST_F(OcspRespond, ErrorStatusesForWhatCannotBeAnswered) {
  // A source with no entries is accepted. The requests below are turned down as a whole, so no
  // single certificate status is ever reported.
  ASSERT_EQ(KRYNT_IssueOCSPSource(issuer_, ca_.cache, nullptr, 0, nullptr, 0, nullptr), 0);
  Bytes response;
  uint32_t status = 99;
  const Bytes good = Request({&good_}, true, "one");
  // A request with the limit to set and the status expected. A max_requests of 0 leaves the option
  // at its default; the third case sets 1 and sends two CertIDs.
  struct Case {
    const char *label;
    Bytes request;
    uint32_t max_requests;
    uint32_t status;
  } cases[] = {
      {"not DER", Hex("30 03 02 01"), 0, KRYN_OCSP_MALFORMED_REQUEST},
      {"octets after the request", Cat({good, Hex("00")}), 0, KRYN_OCSP_MALFORMED_REQUEST},
      {"more CertIDs than the limit", Request({&good_, &revoked_}, false, "two"), 1, KRYN_OCSP_MALFORMED_REQUEST},
      {"another CA's certificate", Bytes(), 0, KRYN_OCSP_UNAUTHORIZED},
  };
  const Ca other = MakeCa("Unrelated CA");
  {
    const Bytes leaf = Leaf(other, "elsewhere.example.test");
    std::string out;
    const std::string req = dir_.File("other.req");
    ASSERT_EQ(Openssl("ocsp -issuer " + other.pem + " -cert " + ToPem(leaf, "elsewhere") + " -reqout " + req, &out),
              0)
        << out;
    // The fourth case was left empty above because its request needs the unrelated CA. The index
    // ties this line to the order of the table.
    cases[3].request = ReadFile(req);
  }
  for (const Case &c : cases) {
    KRYN_OCSPRespondOptions o = Options();
    o.maxRequests = c.max_requests;
    ASSERT_EQ(Respond(0, o, c.request, &response, &status), 0) << c.label;
    EXPECT_EQ(status, c.status) << c.label;
    // The last octet is the status itself, so malformedRequest, which is 1, gives 30 03 0A 01 01.
    EXPECT_EQ(response, Cat({Hex("30 03 0A 01"), Bytes{static_cast<unsigned char>(c.status)}})) << c.label;
    std::string text;
    // Only the printed text matters here, so the exit code is not looked at; an error response has
    // no signature to verify.
    Openssl("ocsp -respin " + Put("error.resp", response) + " -resp_text -noverify", &text);
    EXPECT_NE(text.find(c.status == 1 ? "malformedrequest" : "unauthorized"), std::string::npos) << text;
  }
  ASSERT_EQ(KRYNT_IssueOCSPError(issuer_, KRYN_OCSP_TRY_LATER), 0);
  const unsigned char *p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(KRYNT_IssueResult(issuer_, &p, &n), 0);
  EXPECT_EQ(Bytes(p, p + n), Hex("30 03 0A 01 03"));
  // A successful response needs a signed body, so this status cannot be asked for as a bare error.
  EXPECT_EQ(KRYNT_IssueOCSPError(issuer_, KRYN_OCSP_SUCCESSFUL), KRYN_E_BAD_PARAMETER);
  // Update times out of order are the caller's fault: no response.
  KRYN_OCSPRespondOptions o = Options();
  o.nextUpdate = o.thisUpdate - 1;
  // Unlike the cases above, the call itself fails here. The request is a good one, so only the
  // times can be the cause.
  EXPECT_EQ(Respond(0, o, good, &response, &status), KRYN_E_ISSUE_UPDATE_ORDER);
  EXPECT_TRUE(response.empty());
}

}  // namespace
}  // namespace krynt::test
