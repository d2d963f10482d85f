// KRYNT_DecodeOCSPResponse on answers `openssl ocsp` signs with RSA, ECDSA
// P-256, Ed25519 and RSASSA-PSS responders (the PKIs of make_algs_pki.sh),
// by name and by key, with and without certificates and nonces, CertIDs
// under SHA-1, SHA-256 and SHA-384: every field held against what python's
// cryptography package reads in the same file (ocsp_fields.py). Then the
// two passes, an answer that is not successful, and malformed answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_ocsp.h"
#include "krynt_x509.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace std::string_literals;

// Gives lower-case digits with no separators, the form the peer's fields are compared in. A length
// of 0 returns an empty string without reading p, so an absent field may pass a null pointer.
std::string Hex(const unsigned char *p, uint32_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// The "name=value" lines of ocsp_fields.py.
std::map<std::string, std::string> PeerFields(const std::string &file) {
  std::string text;
  // This function returns a value, where gtest's ASSERT macros can't be used. A failed script is
  // therefore recorded here and the map stays empty or partial; the caller's ASSERT on "status"
  // stops the row.
  EXPECT_EQ(Run("python3 '" + std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_fields.py' '" + file + "'", &text), 0);
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    // Splits at the first '=', so a value may hold more of them. Lines without one are skipped,
    // and a repeated name keeps its last value.
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// A decoded answer in a buffer of its own, sized by the first pass.
struct Decoded {
  int32_t rc = 0;
  std::vector<uint64_t> storage;  // aligned for the records
  // Points into storage and is null unless both passes succeeded. Moving a Decoded keeps the
  // pointer good because the vector's memory moves along; a copy's r would still point into the
  // original.
  const KRYNT_OCSP_RESPONSE *r = nullptr;
};

// The first pass has no buffer and only learns the size; the second fills the records. A refusal
// in the first pass returns its code at once, so the tests of malformed answers see the result of
// the sizing pass.
Decoded Decode(const Bytes &der) {
  Decoded d;
  uint32_t size = 0;
  d.rc = KRYNT_DecodeOCSPResponse(der.data(), static_cast<uint32_t>(der.size()), 0, nullptr, 0, &size);
  if (d.rc != 0) return d;
  // Rounds up to whole 8-byte words with room to spare: 20 bytes take 3 words, and so do 16. There
  // is at least one word, so data() isn't null.
  d.storage.resize(size / 8 + 1);
  uint32_t again = 0;
  // The capacity passed is the reported size, not the vector's larger one, so a second pass that
  // needs more than the first announced would show up as a failure.
  d.rc = KRYNT_DecodeOCSPResponse(der.data(), static_cast<uint32_t>(der.size()), 0, d.storage.data(), size, &again);
  EXPECT_EQ(again, size);
  if (d.rc == 0) d.r = reinterpret_cast<const KRYNT_OCSP_RESPONSE *>(d.storage.data());
  return d;
}

std::string Seconds(int64_t t) { return std::to_string(t); }

// Each row builds its own PKI, has openssl write a request and an answer, then compares our record
// with the peer's fields. The peer map is read with [], so a field the script didn't print
// compares as an empty string.
TEST(OcspDecode, AnswersOfOpensslReadAsPythonCryptographyReadsThem) {
  const struct {
    const char *alg;       // make_algs_pki.sh's algorithm of the responder (the intermediate CA)
    const char *request;   // options of the openssl ocsp request (a CertID digest comes before -cert)
    const char *respond;   // options of the openssl ocsp responder
    // Independent of the CertID digest: the pss row asks with SHA-384 CertIDs but expects a
    // SHA-256 signature type.
    uint32_t signature;    // the type the decoder must report
    uint32_t responder;    // KRYNT_OCSP_RESPONDER_...
    // These follow from the options: -resp_no_certs leaves the certificates out, and -no_nonce
    // gives the responder no nonce to copy into its answer.
    bool certs, nonce;
  } rows[] = {
      {"rsa", "", "", KRYN_SIG_ALG_SHA256_RSA, KRYNT_OCSP_RESPONDER_BY_NAME, true, true},
      {"p256", "-no_nonce", "-resp_key_id", KRYN_SIG_ALG_ECDSA_SHA256, KRYNT_OCSP_RESPONDER_BY_KEY, true, false},
      {"ed25519", "-sha256", "-resp_no_certs", KRYN_SIG_ALG_ED25519, KRYNT_OCSP_RESPONDER_BY_NAME, false, true},
      {"pss", "-sha384 -no_nonce",
       "-resp_key_id -resp_no_certs -rsigopt rsa_padding_mode:pss -rsigopt rsa_pss_saltlen:digest",
       KRYN_SIG_ALG_PSS_SHA256, KRYNT_OCSP_RESPONDER_BY_KEY, false, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.alg);
    TempDir dir;
    const std::string d = "cd '" + dir.path() + "' && ";
    const std::string script = std::string(KRYNT_TEST_DATA) + "/../verify/make_algs_pki.sh";
    // Run is qualified because a TEST body is a member of a class derived from testing::Test,
    // whose own Run would be found first and hide the helper.
    ASSERT_EQ(krynt::test::Run("sh '" + script + "' '" + dir.path() + "' 1 " + row.alg), 0);
    // The order of the -cert options fixes the order of the single answers, good first and revoked
    // second, which the checks at the end of the loop rely on. -issuer must come before the
    // certificates it applies to.
    ASSERT_EQ(krynt::test::Run(d + "openssl ocsp " + row.request +
                  " -issuer ca.pem -cert good.pem -cert revoked.pem -reqout req.der 2>&1"),
              0);
    // -ndays 2 makes the responder write a nextUpdate; without it the field is left out and the
    // hasNextUpdate check below would fail.
    ASSERT_EQ(krynt::test::Run(d + "openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin req.der -ndays 2 " +
                  row.respond + " -respout resp.der 2>&1"),
              0);
    auto peer = PeerFields(dir.File("resp.der"));
    ASSERT_EQ(peer["status"], "0");
    Bytes der = ReadFile(dir.File("resp.der"));
    Decoded got = Decode(der);
    ASSERT_EQ(got.rc, 0);
    // Every pointer is into the buffer: the input may go.
    std::memset(der.data(), 0, der.size());
    const KRYNT_OCSP_RESPONSE &r = *got.r;
    EXPECT_EQ(r.size, sizeof r);
    EXPECT_EQ(r.responseStatus, KRYNT_OCSP_SUCCESSFUL);
    EXPECT_EQ(r.version, 0u);
    EXPECT_EQ(r.responderIdType, row.responder);
    // Name and key hash are both compared whichever form the responder used: the unused one has
    // length 0, and its empty hex must equal an empty or missing peer field.
    EXPECT_EQ(Hex(r.responderName, r.responderNameLength), peer["responder_name"]);
    EXPECT_EQ(Hex(r.responderKeyHash, r.responderKeyHashLength), peer["responder_key_hash"]);
    if (row.responder == KRYNT_OCSP_RESPONDER_BY_NAME) {
      ASSERT_NE(r.responderNameText, nullptr);
      std::string text;
      // The text ends at a 0 unit. Narrowing each unit to a char loses nothing here, since the
      // expected name is plain ASCII.
      for (const unicode *u = r.responderNameText; *u != 0; ++u) text += static_cast<char>(*u);
      EXPECT_EQ(text, "CN=Algs Test Intermediate");
    } else {
      EXPECT_EQ(r.responderNameText, nullptr);
    }
    EXPECT_EQ(Seconds(r.producedAt), peer["produced_at"]);
    EXPECT_EQ(r.signatureAlgorithm, row.signature) << peer["signature_oid"];
    EXPECT_EQ(Hex(r.signature, r.signatureLength), peer["signature"]);
    EXPECT_EQ(Hex(r.tbsResponseData, r.tbsResponseDataLength), peer["tbs"]);
    EXPECT_EQ(r.nonce != nullptr, row.nonce);
    // The nonce is the only response extension these answers carry, so the list is present exactly
    // when the nonce is.
    EXPECT_EQ(r.extensions != nullptr, row.nonce);
    std::string certs;
    // Joins the certificates with commas in their order in the answer, so a changed order fails
    // too. No certificates gives an empty string.
    for (uint32_t i = 0; i < r.certificateCount; ++i)
      certs += (i ? "," : "") + Hex(r.certificates[i].der, r.certificates[i].length);
    EXPECT_EQ(certs, peer["certificates"]);
    EXPECT_EQ(r.certificateCount != 0, row.certs);
    // Must stop the test on a mismatch: the loop below uses each index both for our records and
    // for peer keys such as "single.0.serial".
    ASSERT_EQ(std::to_string(r.singleCount), peer["single_count"]);
    for (uint32_t i = 0; i < r.singleCount; ++i) {
      SCOPED_TRACE(i);
      const KRYNT_OCSP_SINGLE &s = *r.singles[i];
      const std::string at = "single." + std::to_string(i) + ".";
      EXPECT_EQ(s.size, sizeof s);
      EXPECT_EQ(std::to_string(s.hashAlgorithm), peer[at + "hash"]);
      EXPECT_EQ(Hex(s.issuerNameHash, s.issuerNameHashLength), peer[at + "issuer_name_hash"]);
      EXPECT_EQ(Hex(s.issuerKeyHash, s.issuerKeyHashLength), peer[at + "issuer_key_hash"]);
      EXPECT_EQ(Hex(s.serialNumber, s.serialNumberLength), peer[at + "serial"]);
      EXPECT_EQ(std::to_string(s.certStatus), peer[at + "status"]);
      // The peer is asked about revocation only for a revoked certificate. For the others the
      // record must hold fixed values: KRYNT_OCSP_NO_REASON, which keeps "no reason" apart from a
      // real code, and time 0.
      if (s.certStatus == KRYNT_OCSP_CERT_REVOKED) {
        EXPECT_EQ(Seconds(s.revocationTime), peer[at + "revocation_time"]);
        EXPECT_EQ(std::to_string(s.revocationReason), peer[at + "reason"]);
      } else {
        EXPECT_EQ(s.revocationReason, KRYNT_OCSP_NO_REASON);
        EXPECT_EQ(s.revocationTime, 0);
      }
      EXPECT_EQ(Seconds(s.thisUpdate), peer[at + "this_update"]);
      ASSERT_EQ(s.hasNextUpdate, 1u);
      EXPECT_EQ(Seconds(s.nextUpdate), peer[at + "next_update"]);
      EXPECT_EQ(s.extensions, nullptr);
    }
    // The good leaf, then the revoked one (keyCompromise), as asked.
    EXPECT_EQ(r.singles[0]->certStatus, KRYNT_OCSP_CERT_GOOD);
    EXPECT_EQ(r.singles[1]->certStatus, KRYNT_OCSP_CERT_REVOKED);
    EXPECT_EQ(r.singles[1]->revocationReason, 1);
  }
}

// A small answer built here: ResponseData with one good single answer
// (SHA-1 CertID, serial 5), an Ed25519 signature algorithm and a signature of
// `sig_bits` (unused-bits octet first). Each piece can be replaced.
struct Pieces {
  // The s suffix keeps the 0 octet. A std::string made from the plain literal would end before it,
  // leaving two octets and a broken element.
  std::string status = "\x0a\x01\x00"s;
  // The outer length 0x16 is 22: two octets of inner header and the 20 of the key hash. A
  // replacement must bring its own correct header, as Build inserts pieces unchanged.
  std::string responder = "\xa2\x16\x04\x14" + std::string(20, 'k');
  // The literal is in two parts because a hex escape takes every hex digit that follows; joined,
  // \x0f would swallow the digits of the year. The length 0x0f counts 14 digits and the Z.
  std::string produced = "\x18\x0f" "20260102030405Z";
  std::string cert_status = "\x80\x00"s;
  std::string this_update = "\x18\x0f" "20260102030405Z";
  std::string tail;  // after thisUpdate in the single answer
  // Two header octets and nine of contents. The last one, at index 10, is what the "another
  // response type" case overwrites.
  std::string type = "\x06\x09\x2b\x06\x01\x05\x05\x07\x30\x01\x01";
  std::string sig_bits = "\x00"s + std::string(64, 's');
  // Empty leaves the element out altogether. A case that fills it must supply the outer 0xA1 tag
  // and the list inside it.
  std::string response_extensions;
};

// Writes the shortest length form, as DER requires: one octet below 128, 0x81 and one octet up to
// 255, then 0x82 and two octets. Contents of 200 octets get 81 C8, and 300 get 82 01 2C. Contents
// must stay below 65,536 octets.
std::string Tlv(unsigned char tag, const std::string &contents) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = contents.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else if (n < 0x100) {
    out += "\x81";
    out += static_cast<char>(n);
  } else {
    out += "\x82";
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  }
  return out + contents;
}

// Works from the inside out, so each enclosing length is computed from the pieces as they stand. A
// changed piece therefore spoils only itself, and a refusal comes from that piece rather than from
// a stale length around it.
Bytes Build(const Pieces &p) {
  const std::string sha1 = Tlv(0x30, "\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00"s);
  const std::string cert_id =
      Tlv(0x30, sha1 + Tlv(0x04, std::string(20, 'n')) + Tlv(0x04, std::string(20, 'k')) + Tlv(0x02, "\x05"));
  const std::string single = Tlv(0x30, cert_id + p.cert_status + p.this_update + p.tail);
  // The version is left out, so the responder comes first. The inner 0x30 is the list of single
  // answers, here holding one.
  const std::string data = Tlv(0x30, p.responder + p.produced + Tlv(0x30, single) + p.response_extensions);
  // No certificates element follows the signature, which is why the plain answer must report a
  // certificateCount of 0.
  const std::string basic = Tlv(0x30, data + Tlv(0x30, "\x06\x03\x2b\x65\x70") + Tlv(0x03, p.sig_bits));
  const std::string bytes = Tlv(0xA0, Tlv(0x30, p.type + Tlv(0x04, basic)));
  const std::string top = Tlv(0x30, p.status + bytes);
  return Bytes(top.begin(), top.end());
}

TEST(OcspDecode, HandBuiltAnswersReadOrRefused) {
  Pieces ok;
  Decoded d = Decode(Build(ok));
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.r->signatureAlgorithm, KRYN_SIG_ALG_ED25519);
  EXPECT_EQ(d.r->producedAt, 1767323045);  // 2026-01-02T03:04:05Z
  ASSERT_EQ(d.r->singleCount, 1u);
  EXPECT_EQ(d.r->singles[0]->hashAlgorithm, KRYNT_OCSP_HASH_SHA1);
  // The tail is empty, so there is no nextUpdate: the flag tells this apart from a real time of 0.
  EXPECT_EQ(d.r->singles[0]->hasNextUpdate, 0u);
  EXPECT_EQ(d.r->singles[0]->nextUpdate, 0);
  EXPECT_EQ(d.r->certificateCount, 0u);
  EXPECT_EQ(d.r->singles[0]->serialNumberLength, 1u);

  // The value is wrapped twice: the outer OCTET STRING belongs to the extension, the inner one is
  // the nonce's own encoding.
  const std::string ext = Tlv(0x30, Tlv(0x06, "\x2b\x06\x01\x05\x05\x07\x30\x01\x02") + Tlv(0x04, Tlv(0x04, "nonce")));
  const std::string other = Tlv(0x30, Tlv(0x06, "\x2b\x06\x01\x05\x05\x07\x30\x01\x09") + Tlv(0x04, "\x05\x00"s));
  struct Case {
    const char *what;
    // A plain function pointer, to which only lambdas without captures convert. That is why the
    // two extensions are passed in as arguments rather than captured.
    void (*change)(Pieces *, const std::string &, const std::string &);
    int32_t rc;
  };
  const Case cases[] = {
      {"revoked with a reason", [](Pieces *p, const std::string &, const std::string &) {
         p->cert_status = Tlv(0xA1, "\x18\x0f" "20251231235959Z" + Tlv(0xA0, "\x0a\x01\x04"));
       }, 0},
      {"unknown", [](Pieces *p, const std::string &, const std::string &) { p->cert_status = "\x82\x00"s; }, 0},
      {"a nonce", [](Pieces *p, const std::string &e, const std::string &) { p->response_extensions = Tlv(0xA1, Tlv(0x30, e)); }, 0},
      {"a nextUpdate", [](Pieces *p, const std::string &, const std::string &) { p->tail = Tlv(0xA0, "\x18\x0f" "20260202030405Z"); }, 0},
      {"a UTCTime thisUpdate", [](Pieces *p, const std::string &, const std::string &) { p->this_update = "\x17\x0d" "260102030405Z"; }, KRYN_E_DECODE},
      {"a fractional producedAt", [](Pieces *p, const std::string &, const std::string &) { p->produced = "\x18\x11" "20260102030405.5Z"; }, KRYN_E_DECODE},
      {"good with contents", [](Pieces *p, const std::string &, const std::string &) { p->cert_status = "\x80\x01\x00"s; }, KRYN_E_DECODE},
      {"another status choice", [](Pieces *p, const std::string &, const std::string &) { p->cert_status = "\x83\x00"s; }, KRYN_E_DECODE},
      {"a reason of two octets", [](Pieces *p, const std::string &, const std::string &) {
         // The value is still 1, but padded with a leading 0 octet. DER allows only the shortest
         // form, so this must be refused although the number is a valid reason.
         p->cert_status = Tlv(0xA1, "\x18\x0f" "20251231235959Z" + Tlv(0xA0, "\x0a\x02\x00\x01"s));
       }, KRYN_E_DECODE},
      {"an extension twice", [](Pieces *p, const std::string &e, const std::string &) { p->response_extensions = Tlv(0xA1, Tlv(0x30, e + e)); }, KRYN_E_DECODE},
      {"two different extensions", [](Pieces *p, const std::string &e, const std::string &o) { p->response_extensions = Tlv(0xA1, Tlv(0x30, e + o)); }, 0},
      {"an empty extension list", [](Pieces *p, const std::string &, const std::string &) { p->response_extensions = Tlv(0xA1, Tlv(0x30, "")); }, KRYN_E_DECODE},
      {"signature with unused bits", [](Pieces *p, const std::string &, const std::string &) { p->sig_bits[0] = 1; }, KRYN_E_DECODE},
      {"an element after nextUpdate", [](Pieces *p, const std::string &, const std::string &) { p->tail = Tlv(0xA2, ""); }, KRYN_E_DECODE},
      {"a responder of another choice", [](Pieces *p, const std::string &, const std::string &) { p->responder = Tlv(0xA3, Tlv(0x04, "k")); }, KRYN_E_DECODE},
      {"a key hash with more after it", [](Pieces *p, const std::string &, const std::string &) {
         p->responder = Tlv(0xA2, Tlv(0x04, "k") + Tlv(0x04, "k"));
       }, KRYN_E_DECODE},
      {"another response type", [](Pieces *p, const std::string &, const std::string &) { p->type[10] = 0x09; }, KRYN_E_NOT_SUPPORTED},
      {"tryLater with responseBytes", [](Pieces *p, const std::string &, const std::string &) { p->status = "\x0a\x01\x03"; }, KRYN_E_DECODE},
      {"a status of two octets", [](Pieces *p, const std::string &, const std::string &) { p->status = "\x0a\x02\x00\x00"s; }, KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh pieces for each case, so one case's change can't leak into the next.
    Pieces p;
    c.change(&p, ext, other);
    Decoded got = Decode(Build(p));
    EXPECT_EQ(got.rc, c.rc);
    // After a refusal got.r is null, so nothing below may run, whether the refusal was expected or
    // not.
    if (got.rc != 0 || c.rc != 0) continue;
    const KRYNT_OCSP_SINGLE &s = *got.r->singles[0];
    // Cases are matched by their text. Renaming a row in the table without renaming it here would
    // silently drop its extra checks and leave only the return code tested.
    if (std::string(c.what) == "revoked with a reason") {
      EXPECT_EQ(s.certStatus, KRYNT_OCSP_CERT_REVOKED);
      EXPECT_EQ(s.revocationReason, 4);
      EXPECT_EQ(s.revocationTime, 1767225599);  // 2025-12-31T23:59:59Z
    } else if (std::string(c.what) == "unknown") {
      EXPECT_EQ(s.certStatus, KRYNT_OCSP_CERT_UNKNOWN);
    } else if (std::string(c.what) == "a nonce") {
      // The reported nonce includes the inner OCTET STRING header: two octets and the five of
      // "nonce" make seven.
      EXPECT_EQ(Hex(got.r->nonce, got.r->nonceLength), Hex(reinterpret_cast<const unsigned char *>("\x04\x05nonce"), 7));
    } else if (std::string(c.what) == "a nextUpdate") {
      EXPECT_EQ(s.hasNextUpdate, 1u);
      EXPECT_EQ(s.nextUpdate, 1770001445);  // 2026-02-02T03:04:05Z
    }
  }

  // Every shorter prefix, and a byte after the answer, are refused.
  const Bytes whole = Build(ok);
  for (std::size_t n = 1; n < whole.size(); ++n) {
    // Copies just the n octets, so a decoder that reads too far runs off the vector instead of
    // finding the rest of the answer there.
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    uint32_t size = 0;
    EXPECT_EQ(KRYNT_DecodeOCSPResponse(cut.data(), static_cast<uint32_t>(n), 0, nullptr, 0, &size), KRYN_E_DECODE) << n;
  }
  Bytes longer = whole;
  // The outer length now ends one octet before the input does; the decoder must notice the
  // leftover rather than ignore it.
  longer.push_back(0);
  EXPECT_EQ(Decode(longer).rc, KRYN_E_DECODE);
}

TEST(OcspDecode, UnsuccessfulAnswersAndTheTwoPasses) {
  // tryLater, as `openssl ocsp` and every responder write it: only the status.
  const Bytes try_later = {0x30, 0x03, 0x0A, 0x01, 0x03};
  Decoded d = Decode(try_later);
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.r->responseStatus, KRYNT_OCSP_TRY_LATER);
  EXPECT_EQ(d.r->responderIdType, KRYNT_OCSP_RESPONDER_NONE);
  EXPECT_EQ(d.r->singleCount, 0u);
  EXPECT_EQ(d.r->singles, nullptr);

  const Bytes der = Build(Pieces{});
  uint32_t size = 0;
  ASSERT_EQ(KRYNT_DecodeOCSPResponse(der.data(), static_cast<uint32_t>(der.size()), 0, nullptr, 0, &size), 0);
  // Leaves at least one whole word beyond the size and fills everything with a pattern, so that a
  // stray write shows. For a size of 400 that is 52 words, or 416 bytes.
  std::vector<uint64_t> buffer(size / 8 + 2, 0x5A5A5A5A5A5A5A5Aull);
  const std::vector<uint64_t> untouched = buffer;
  uint32_t reported = 0;
  // One byte short: the call must still report the full size needed, so a caller can retry, and
  // must not write part of the answer.
  EXPECT_EQ(KRYNT_DecodeOCSPResponse(der.data(), static_cast<uint32_t>(der.size()), 0, buffer.data(), size - 1,
                                     &reported),
            KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(reported, size);
  EXPECT_EQ(buffer, untouched);
  // Each row spoils one argument: no input, no place for the size, a capacity without a buffer, a
  // buffer one byte off alignment, and a nonzero flag. A null buffer is accepted only with
  // capacity 0, as in the sizing pass.
  const struct {
    const unsigned char *der;
    void *buffer;
    uint32_t capacity, flags;
    uint32_t *out;
  } refused[] = {
      {nullptr, nullptr, 0, 0, &reported},
      {der.data(), nullptr, 0, 0, nullptr},
      {der.data(), nullptr, size, 0, &reported},
      {der.data(), reinterpret_cast<unsigned char *>(buffer.data()) + 1, size, 0, &reported},
      {der.data(), buffer.data(), size, 1, &reported},
  };
  for (const auto &r : refused)
    EXPECT_EQ(KRYNT_DecodeOCSPResponse(r.der, static_cast<uint32_t>(der.size()), r.flags, r.buffer, r.capacity, r.out),
              KRYN_E_BAD_PARAMETER);
  // The last two refused calls had real memory and enough capacity, so this shows that the
  // arguments are checked before anything is written.
  EXPECT_EQ(buffer, untouched);
}

}  // namespace
}  // namespace krynt::test
