// Shared set-up of the issuing tests: CAs and leaves made with the library
// (a key cache holding each CA's wrapped key and certificate), CRLs issued
// through the exported calls, and the openssl command line as the peer that
// reads and checks them. Header only.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "keys/keys_fixture.h"
#include "krynt_cache.h"
#include "krynt_issue.h"

namespace krynt::test {

// One Extension element from the test's own DER helpers.
inline Bytes TestExtension(const Bytes &oid, bool critical, const Bytes &value) {
  return critical ? Seq({Tlv(0x06, oid), Hex("01 01 FF"), Tlv(0x04, value)}) : Seq({Tlv(0x06, oid), Tlv(0x04, value)});
}

// cRLDistributionPoints with one full-name URI.
inline Bytes CrlDistributionPoint(const std::string &uri) {
  const Bytes name = Tlv(0x86, Bytes(uri.begin(), uri.end()));
  return TestExtension(Hex("55 1D 1F"), false, Seq({Seq({Tlv(0xA0, Tlv(0xA0, name))})}));
}

class IssueTest : public KeysTest {
 protected:
  struct Ca {
    Made made;
    uint32_t cache = 0;
    std::string pem;  // the certificate as a PEM file
    Made request;     // the request a sub-CA's certificate was signed from, when there is one
  };

  void TearDown() override {
    for (uint32_t c : caches_) KRYNT_CacheFreeContext(c);
    KRYNT_IssueFreeContext(issuer_);
    KeysTest::TearDown();
  }

  static Bytes Ext(const unsigned char *p, uint32_t n) { return Bytes(p, p + n); }

  // A self-signed CA with basic constraints and the key usage `ku`.
  Ca MakeCa(const std::string &name, uint32_t ku = KRYN_KU_KEY_CERT_SIGN | KRYN_KU_CRL_SIGN) {
    CERTIFICATE enc;
    EXPECT_EQ(enc.EncodeBasicConstraints(KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL), 0);
    EXPECT_EQ(enc.EncodeKeyUsage(static_cast<uint16_t>(ku), KRYN_EXT_FLAG_CRITICAL), 0);
    ExtensionList ext;
    ext.Add(Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize()));
    ext.Add(Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize()));
    Ca ca;
    ca.made = Create((".CN=" + name + ".O=krynt tests").c_str(), KRYN_CREATE_CERTIFICATE, KRYN_SIG_ALG_SHA256_RSA,
                     1024, ext.Head());
    EXPECT_EQ(ca.made.rc, 0);
    ca.cache = CacheOf(ca.made.wrapped, ca.made.certificate);
    std::string file = name;
    std::replace(file.begin(), file.end(), ' ', '_');
    ca.pem = ToPem(ca.made.certificate, file);
    return ca;
  }

  // A key cache of one wrapped key and one certificate.
  uint32_t CacheOf(const Bytes &wrapped, const Bytes &certificate) {
    uint32_t cache = 0;
    EXPECT_EQ(KRYNT_CacheCreateContext(&cache), 0);
    caches_.push_back(cache);
    EXPECT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, wrapped.data(), static_cast<uint32_t>(wrapped.size())), 0);
    EXPECT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, certificate.data(),
                                    static_cast<uint32_t>(certificate.size())),
              0);
    return cache;
  }

  // A certificate signed by `ca` (an end entity unless `extensions` say).
  Bytes Leaf(const Ca &ca, const std::string &name, const std::vector<Bytes> &extensions = {}) {
    const Made req = Create((".CN=" + name + ".O=krynt tests").c_str(), KRYN_CREATE_REQUEST);
    EXPECT_EQ(req.rc, 0);
    ExtensionList ext;
    for (const Bytes &e : extensions) ext.Add(e);
    CERTIFICATE c;
    EXPECT_EQ(c.SignCertificate(0, ca.made.wrapped.data(), static_cast<uint32_t>(ca.made.wrapped.size()),
                                ca.made.certificate.data(), static_cast<uint32_t>(ca.made.certificate.size()),
                                req.request.data(), static_cast<uint32_t>(req.request.size()), nullptr, now_ - 3600,
                                now_ + 30 * 86400, ext.Head()),
              0);
    return Span(c.Certificate(), c.CertificateSize());
  }

  static Bytes SerialOf(const Bytes &certificate) {
    CX509 x;
    EXPECT_EQ(x.Decode(certificate.data(), certificate.size()), 0);
    return Span(x.GetSerialNumber(), x.GetSerialNumberLen());
  }

  KRYN_CRLIssueOptions Options(uint64_t number = 1) const {
    KRYN_CRLIssueOptions o{};
    o.size = sizeof o;
    o.thisUpdate = now_ - 60;
    o.nextUpdate = now_ + 7 * 86400;
    o.crlNumber = number;
    return o;
  }

  static KRYN_CRLEntry Entry(const Bytes &serial, int64_t when, uint32_t reason = KRYN_CRL_ENTRY_NO_REASON) {
    KRYN_CRLEntry e{};
    e.serial = serial.data();
    e.serialLength = static_cast<uint32_t>(serial.size());
    e.revocationDate = when;
    e.reason = reason;
    return e;
  }

  // Issues a CRL through the exported calls; its DER in *out.
  int32_t Issue(const Ca &ca, const KRYN_CRLIssueOptions &o, const std::vector<KRYN_CRLEntry> &entries, Bytes *out,
                uint32_t *bad = nullptr) {
    if (issuer_ == 0) {
      EXPECT_EQ(KRYNT_IssueCreateContext(&issuer_), 0);
    }
    const int32_t rc = KRYNT_IssueCRL(issuer_, ca.cache, &o, entries.data(), static_cast<uint32_t>(entries.size()), bad);
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    const int32_t got = KRYNT_IssueResult(issuer_, &data, &length);
    EXPECT_EQ(got, rc == 0 ? 0 : KRYN_E_NOT_PRESENT);
    out->assign(data, data + length);
    return rc;
  }

  // Writes a CRL as PEM through openssl; the path.
  std::string CrlPem(const Bytes &der, const std::string &name) { return ToPem(der, name, "crl"); }

  std::vector<uint32_t> caches_;
  uint32_t issuer_ = 0;
};

}  // namespace krynt::test
