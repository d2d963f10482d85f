// The exported CRL calls, through their handles, on CRLs written by
// `openssl ca -gencrl` (tests/data/crls): the decode outputs and the entry
// walk against libcrypto's reading of the same file, the calling order, and
// the handle rules.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/handles/handle_table.h"
#include "crl/crl_builder.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Marks outputs before a call that must not write them.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;
// A pointer value for the same purpose. It is only compared, never read through, and as it is not
// null, an output reset to null would show up as well.
const unsigned char *const kMark = reinterpret_cast<const unsigned char *>(&kUntouched);

Bytes Load(const std::string &name) { return ReadFile(DataPath("crls/" + name)); }

using CrlPtr = std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)>;
CrlPtr OpenSSLCrl(const Bytes &der) {
  // d2i_X509_CRL moves the pointer it is given past what it read, so it gets a local one. On
  // failure it returns null, which the callers check for.
  const unsigned char *p = der.data();
  return CrlPtr(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())), X509_CRL_free);
}

Bytes IntegerContents(const ASN1_INTEGER *v) {
  unsigned char *p = nullptr;
  // With `p` null, libcrypto allocates the buffer itself, so it has to be released with
  // OPENSSL_free once copied. The result is a whole TLV: 02 05 00 80 C0 FF EE becomes 00 80 C0 FF
  // EE after the first two octets are cut, with the sign octet kept, as the exported call reports
  // it.
  const int n = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER *>(v), &p);
  Bytes der(p, p + n);
  OPENSSL_free(p);
  // One-octet lengths suffice for serials.
  return Bytes(der.begin() + 2, der.end());
}

// Owns one CRL handle and frees it at the end of the scope, also when an ASSERT leaves the test
// early. It cannot be copied, as two owners would free the same handle.
class Context {
 public:
  // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does not
  // allow that. After a failure the handle stays 0, which the free call ignores.
  Context() { EXPECT_EQ(KRYNT_CRLCreateContext(&handle_), 0); }
  ~Context() { KRYNT_CRLFreeContext(handle_); }
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  // Asks for the entry count at most. All other outputs are null, so the decode has to treat each
  // of them as optional.
  int32_t Decode(const Bytes &der, uint32_t *entries = nullptr) {
    return KRYNT_CRLDecode(handle_, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, entries,
                           nullptr);
  }
  uint32_t handle() const { return handle_; }

 private:
  uint32_t handle_ = 0;
};

TEST(CrlApi, DecodeAndWalkAgreeWithOpenSSL) {
  for (const char *file : {"full.der", "delta.der", "big.der", "v1.der", "future.der", "idp_relative.der"}) {
    SCOPED_TRACE(file);
    const Bytes der = Load(file);
    CrlPtr ref = OpenSSLCrl(der);
    ASSERT_NE(ref, nullptr);
    Context ctx;
    const unsigned char *tbs = nullptr, *sig = nullptr;
    uint32_t tbs_len = 0, sig_type = 0, sig_len = 0, version = 0, entries = 0, extensions = 0;
    const unicode *sig_oid = nullptr, *issuer = nullptr;
    const struct tm *this_date = nullptr, *next_date = nullptr;
    const int32_t *this_time = nullptr, *next_time = nullptr;
    ASSERT_EQ(KRYNT_CRLDecode(ctx.handle(), der.data(), static_cast<uint32_t>(der.size()), &tbs, &tbs_len, &sig_type,
                              &sig_oid, &sig, &sig_len, &version, &issuer, &this_date, &this_time, &next_date,
                              &next_time, &entries, &extensions),
              0);
    const ASN1_BIT_STRING *their_sig = nullptr;
    X509_CRL_get0_signature(ref.get(), &their_sig, nullptr);
    EXPECT_EQ(Bytes(sig, sig + sig_len), Bytes(their_sig->data, their_sig->data + their_sig->length));
    // The signed part begins right after the outer header. The offset 4 holds for a header of tag,
    // 82 and two length octets, that is for contents of 256 to 65535 octets; a test CRL outside
    // that range would need another offset.
    EXPECT_EQ(Bytes(tbs, tbs + tbs_len), Bytes(der.begin() + 4, der.begin() + 4 + tbs_len));
    EXPECT_EQ(sig_type, static_cast<uint32_t>(KRYN_SIG_ALG_SHA256_RSA));
    EXPECT_EQ(Utf8(sig_oid), "{1 2 840 113549 1 1 11}");
    // libcrypto numbers a version 2 CRL as 1. Ours reports 2 for it and 0, not 1, for a version 1
    // CRL.
    EXPECT_EQ(version, X509_CRL_get_version(ref.get()) == 1 ? 2u : 0u);
    EXPECT_NE(Utf8(issuer).find("CN=Krynt CRL Test CA"), std::string::npos);
    struct tm last {};
    ASN1_TIME_to_tm(X509_CRL_get0_lastUpdate(ref.get()), &last);
    EXPECT_EQ(this_date->tm_year, last.tm_year);
    EXPECT_EQ(this_date->tm_mday, last.tm_mday);
    // The exported time has 32 bits and stops at INT32_MAX, so the 64-bit reference is clamped in
    // the same way before the comparison.
    EXPECT_EQ(static_cast<int64_t>(*this_time), std::min<int64_t>(timegm(&last), INT32_MAX));
    EXPECT_NE(next_date, nullptr);
    EXPECT_NE(next_time, nullptr);
    EXPECT_EQ(extensions, static_cast<uint32_t>(X509_CRL_get_ext_count(ref.get())));
    STACK_OF(X509_REVOKED) *revoked = X509_CRL_get_REVOKED(ref.get());
    ASSERT_EQ(entries, static_cast<uint32_t>(sk_X509_REVOKED_num(revoked)));

    // Walk 0, 1, 2, ... as the CRL cache does: the CRL's last entry first.
    for (uint32_t i = 0; i < entries; ++i) {
      // Index 0 is the last entry of the CRL. With 11 entries, i = 0 is compared with libcrypto's
      // 10, and i = 10 with its 0.
      X509_REVOKED *rev = sk_X509_REVOKED_value(revoked, static_cast<int>(entries - 1 - i));
      const unsigned char *serial = nullptr;
      uint32_t serial_len = 0, ext_count = 0;
      const struct tm *date = nullptr;
      const int32_t *time = nullptr;
      // Besides filling the outputs, this makes entry i the current one. The reason, invalidity
      // date and entry extension calls below take no entry index and answer for the current entry,
      // so this has to come first in each pass.
      ASSERT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), i, &serial, &serial_len, &date, &time, &ext_count), 0);
      EXPECT_EQ(Bytes(serial, serial + serial_len), IntegerContents(X509_REVOKED_get0_serialNumber(rev)));
      ASSERT_EQ(ext_count, static_cast<uint32_t>(X509_REVOKED_get_ext_count(rev)));
      int crit = 0;
      // Null when the entry has no reason code; otherwise an object that this test has to free.
      // The exported call must then agree: a value in one case, KRYN_E_NOT_PRESENT in the other.
      ASN1_ENUMERATED *reason =
          static_cast<ASN1_ENUMERATED *>(X509_REVOKED_get_ext_d2i(rev, NID_crl_reason, &crit, nullptr));
      uint32_t our_reason = 0;
      if (reason != nullptr) {
        ASSERT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &our_reason), 0);
        EXPECT_EQ(static_cast<long>(our_reason), ASN1_ENUMERATED_get(reason));
      } else {
        EXPECT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &our_reason), KRYN_E_NOT_PRESENT);
      }
      ASN1_ENUMERATED_free(reason);
      ASN1_GENERALIZEDTIME *inv =
          static_cast<ASN1_GENERALIZEDTIME *>(X509_REVOKED_get_ext_d2i(rev, NID_invalidity_date, &crit, nullptr));
      const struct tm *inv_date = nullptr;
      const int32_t *inv_time = nullptr;
      if (inv != nullptr) {
        ASSERT_EQ(KRYNT_CRLInvalidityDateInfo(ctx.handle(), &inv_date, &inv_time), 0);
        struct tm t {};
        ASN1_TIME_to_tm(inv, &t);
        EXPECT_EQ(inv_date->tm_year, t.tm_year);
        // Clamped like the CRL's own dates, as an invalidity date can lie beyond 2038.
        EXPECT_EQ(static_cast<int64_t>(*inv_time), std::min<int64_t>(timegm(&t), INT32_MAX));
      } else {
        EXPECT_EQ(KRYNT_CRLInvalidityDateInfo(ctx.handle(), &inv_date, &inv_time), KRYN_E_NOT_PRESENT);
      }
      ASN1_GENERALIZEDTIME_free(inv);
      for (uint32_t e = 0; e < ext_count; ++e) {
        uint32_t type = 0, length = 0;
        const unicode *oid = nullptr;
        unsigned char critical = 9;
        const unsigned char *value = nullptr;
        ASSERT_EQ(KRYNT_CRLEntryExtensionInfo(ctx.handle(), e, &type, &oid, &critical, &length, &value), 0);
        // Extensions are numbered from the last as well: with two of them, e = 0 is compared with
        // libcrypto's 1. The value is what the OCTET STRING contains, without its own header.
        const ASN1_OCTET_STRING *data =
            X509_EXTENSION_get_data(X509_REVOKED_get_ext(rev, static_cast<int>(ext_count - 1 - e)));
        EXPECT_EQ(Bytes(value, value + length), Bytes(data->data, data->data + data->length));
        EXPECT_TRUE(type == KRYN_EXT_REASON_CODE || type == KRYN_EXT_INVALIDITY_DATE ||
                    type == KRYN_EXT_HOLD_INSTRUCTION_CODE);
      }
      // One past the last extension. The code is KRYN_E_NOT_PRESENT whether or not the entry has
      // extensions, unlike the two CRL-wide checks below.
      EXPECT_EQ(KRYNT_CRLEntryExtensionInfo(ctx.handle(), ext_count, nullptr, nullptr, nullptr, nullptr, nullptr),
                KRYN_E_NOT_PRESENT);
      ERR_clear_error();
    }
    // Two different answers past the end: nothing to look up when the CRL has no entries, a bad
    // index when it has some.
    EXPECT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), entries, nullptr, nullptr, nullptr, nullptr, nullptr),
              entries == 0 ? KRYN_E_NOT_PRESENT : KRYN_E_BAD_PARAMETER);

    for (uint32_t e = 0; e < extensions; ++e) {
      uint32_t type = 0, length = 0;
      const unicode *oid = nullptr;
      // Neither 0 nor 1, so the comparison below fails if the call does not write it.
      unsigned char critical = 9;
      const unsigned char *encoding = nullptr;
      ASSERT_EQ(KRYNT_CRLExtensionInfo(ctx.handle(), e, &type, &oid, &critical, &length, &encoding), 0);
      // The tag of a SEQUENCE: this call hands out the whole extension, where the entry extension
      // call gives only the value. A CRL number's value alone would begin with the INTEGER tag.
      EXPECT_EQ(encoding[0], 0x30);
      X509_EXTENSION *ext = X509_CRL_get_ext(ref.get(), static_cast<int>(extensions - 1 - e));
      EXPECT_EQ(critical, X509_EXTENSION_get_critical(ext) ? 1 : 0);
    }
    EXPECT_EQ(KRYNT_CRLExtensionInfo(ctx.handle(), extensions, nullptr, nullptr, nullptr, nullptr, nullptr),
              extensions == 0 ? KRYN_E_NOT_PRESENT : KRYN_E_BAD_PARAMETER);
  }
}

TEST(CrlApi, TypesOfTheFullCrl) {
  Context ctx;
  uint32_t entries = 0;
  ASSERT_EQ(ctx.Decode(Load("full.der"), &entries), 0);
  // The fixed indices below rely on this count: 10 is the first entry in the file.
  ASSERT_EQ(entries, 11u);
  // Entries last first: the 20-octet serial, then 80C0FFEE, ..., 11.
  const unsigned char *serial = nullptr;
  uint32_t len = 0, count = 0;
  ASSERT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 1, &serial, &len, nullptr, nullptr, &count), 0);
  // The leading 00 belongs to the serial: without it the high bit of 80 would make the INTEGER
  // negative.
  EXPECT_EQ(ToHex(serial, len), "00 80 C0 FF EE");
  ASSERT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 3, &serial, &len, nullptr, nullptr, &count), 0);  // 0x18: hold
  EXPECT_EQ(ToHex(serial, len), "18");
  ASSERT_EQ(count, 2u);
  uint32_t type = 0;
  // The current entry is still index 3. Its extensions also come last first, so the hold
  // instruction is number 0 and the reason code number 1.
  ASSERT_EQ(KRYNT_CRLEntryExtensionInfo(ctx.handle(), 0, &type, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, static_cast<uint32_t>(KRYN_EXT_HOLD_INSTRUCTION_CODE));
  uint32_t reason = 0;
  ASSERT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &reason), 0);
  EXPECT_EQ(reason, 6u);  // certificateHold
  // With all outputs null the call only selects the entry, for the invalidity date query that
  // follows.
  ASSERT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);  // 0x19
  const struct tm *date = nullptr;
  const int32_t *time = nullptr;
  ASSERT_EQ(KRYNT_CRLInvalidityDateInfo(ctx.handle(), &date, &time), 0);
  // tm_year counts from 1900, so 145 is 2045. The broken-down date keeps the real year, while the
  // 32-bit time stops at its maximum.
  EXPECT_EQ(date->tm_year, 145);  // 2045: past the 32-bit range
  EXPECT_EQ(*time, 0x7FFFFFFF);
  ASSERT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 10, &serial, &len, nullptr, nullptr, &count), 0);  // 0x11
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &reason), KRYN_E_NOT_PRESENT);
  // This entry has no reason code, yet the result is a parameter error: the output pointer is
  // checked before the presence of a value.
  EXPECT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), nullptr), KRYN_E_BAD_PARAMETER);
  // CRL extensions last first: CRL number, issuer alternative name, authority key identifier.
  const uint32_t expected[] = {KRYN_EXT_CRL_NUMBER, KRYN_EXT_ISSUER_ALT_NAME, KRYN_EXT_AUTHORITY_KEY_ID};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(KRYNT_CRLExtensionInfo(ctx.handle(), i, &type, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(type, expected[i]);
  }
}

TEST(CrlApi, CallingOrderAndFailedDecode) {
  Context ctx;
  // Entry queries before any entry query (and before a decode).
  uint32_t reason = 0;
  EXPECT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &reason), KRYN_E_NOT_PRESENT);
  // Null outputs give KRYN_E_NOT_PRESENT here and not a parameter error: unlike the reason code,
  // both dates are optional.
  EXPECT_EQ(KRYNT_CRLInvalidityDateInfo(ctx.handle(), nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_CRLEntryExtensionInfo(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_CRLExtensionInfo(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

  const Bytes der = Load("full.der");
  ASSERT_EQ(ctx.Decode(der), 0);
  // A decode selects no entry. Until KRYNT_CRLEntryInfo has run, the entry queries answer as if
  // nothing were there.
  EXPECT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &reason), KRYN_E_NOT_PRESENT);  // no current entry yet
  ASSERT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &reason), 0);
  EXPECT_EQ(reason, 4u);  // superseded

  // A failed decode writes no output.
  const unsigned char *tbs = kMark;
  uint32_t tbs_len = kUntouched, entries = kUntouched;
  // One octet short, so the length in the outer header runs past the end of the data.
  const Bytes truncated(der.begin(), der.end() - 1);
  EXPECT_EQ(KRYNT_CRLDecode(ctx.handle(), truncated.data(), static_cast<uint32_t>(truncated.size()), &tbs, &tbs_len,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &entries, nullptr),
            KRYN_E_DECODE);
  EXPECT_EQ(KRYNT_CRLDecode(ctx.handle(), nullptr, 0, &tbs, &tbs_len, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &entries, nullptr),
            KRYN_E_DECODE);
  EXPECT_EQ(tbs, kMark);
  EXPECT_EQ(tbs_len, kUntouched);
  EXPECT_EQ(entries, kUntouched);
  // The CRL decoded before is still there (the first checks failed).
  ASSERT_EQ(KRYNT_CRLReasonCodeInfo(ctx.handle(), &reason), 0);
  // Not only the CRL but also the selected entry has survived both failures: the reason is still
  // that of entry 0, without selecting it again.
  EXPECT_EQ(reason, 4u);

  // A certificate in a CRL context: refused, the context emptied.
  const Bytes cert = ReadFile(DataPath("crls/ca.der"));
  // Unlike the truncated input, a certificate is well-formed DER and gets past the first checks. A
  // caller must therefore not count on the old CRL after a failed decode.
  EXPECT_EQ(ctx.Decode(cert), KRYN_E_DECODE);
  EXPECT_EQ(KRYNT_CRLEntryInfo(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
}

using Call = std::function<int32_t(uint32_t)>;

// The exported calls that take a CRL handle, apart from create and free, each reduced to a
// function of the handle. The order matters on a good handle: the decode fills it, and the entry
// query selects the entry that the later ones read.
std::vector<std::pair<const char *, Call>> CrlCalls() {
  // Static because the lambdas use it without capturing it and run after this function has
  // returned.
  static const Bytes crl = Load("full.der");
  return {
      {"CRLDecode",
       [](uint32_t h) {
         return KRYNT_CRLDecode(h, crl.data(), static_cast<uint32_t>(crl.size()), nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
       }},
      {"CRLEntryInfo",
       [](uint32_t h) { return KRYNT_CRLEntryInfo(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"CRLExtensionInfo",
       [](uint32_t h) { return KRYNT_CRLExtensionInfo(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"CRLEntryExtensionInfo",
       [](uint32_t h) { return KRYNT_CRLEntryExtensionInfo(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"CRLReasonCodeInfo",
       [](uint32_t h) {
         uint32_t reason = 0;
         return KRYNT_CRLReasonCodeInfo(h, &reason);
       }},
      {"CRLInvalidityDateInfo", [](uint32_t h) { return KRYNT_CRLInvalidityDateInfo(h, nullptr, nullptr); }},
  };
}

TEST(CrlApi, EveryCallRefusesABadHandle) {
  uint32_t freed = 0;
  ASSERT_EQ(KRYNT_CRLCreateContext(&freed), 0);
  KRYNT_CRLFreeContext(freed);
  // Create until the freed slot is taken again under a new generation: the
  // old value is then stale rather than merely freed.
  std::vector<uint32_t> others;
  uint32_t reused = 0;
  // The limit only keeps the test from running forever should the slot never come round again; the
  // check after the loop reports that case.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(KRYNT_CRLCreateContext(&reused), 0);
    // Compares just the index bits of the two handles. When they match, the slot is the same one,
    // and the remaining bits have to tell the old handle from the new.
    if ((reused & krynt::handles::kIndexMask) == (freed & krynt::handles::kIndexMask)) break;
    // These stay live during the search, so their slots are not handed out again and later creates
    // have to move on to others.
    others.push_back(reused);
  }
  ASSERT_EQ(reused & krynt::handles::kIndexMask, freed & krynt::handles::kIndexMask);
  // The slot is the same but the value is not, otherwise the old handle would reach the new
  // object.
  EXPECT_NE(reused, freed);
  for (uint32_t h : others) KRYNT_CRLFreeContext(h);
  // A certificate context holds the same kind of object, but is a handle of another kind.
  uint32_t x509 = 0, list = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&x509), 0);
  ASSERT_EQ(KRYNT_x509CertListCreateContext(&list), 0);

  const std::pair<const char *, uint32_t> bad[] = {
      {"zero", 0u}, {"all ones", 0xFFFFFFFFu}, {"freed (stale)", freed},
      {"certificate handle", x509}, {"list handle", list}, {"never issued", 0x00FFFFF0u},
  };
  for (const auto &[call, fn] : CrlCalls()) {
    for (const auto &[what, handle] : bad) {
      SCOPED_TRACE(std::string(call) + " on " + what);
      EXPECT_EQ(fn(handle), KRYN_E_BAD_HANDLE);
    }
    SCOPED_TRACE(call);
    // The control: the same call on a live handle may return another code, but not this one. It
    // shows that the refusals above depend on the handle and not on the other arguments.
    EXPECT_NE(fn(reused), KRYN_E_BAD_HANDLE);  // the decode call comes first and fills it
  }
  // Freeing bad values (and other kinds) does nothing.
  for (const auto &[what, handle] : bad) KRYNT_CRLFreeContext(handle);
  // The certificate and list handles went through the CRL free call just above and must still
  // work: a free of the wrong kind may not release them.
  EXPECT_EQ(KRYNT_x509KeyUsageInfo(x509, nullptr), 0);
  EXPECT_EQ(KRYNT_x509CertListGetListInfo(list, nullptr), 0);
  // The good context has kept the CRL decoded in the loop, so entry 0 is still found.
  EXPECT_EQ(KRYNT_CRLEntryInfo(reused, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  KRYNT_CRLFreeContext(reused);
  KRYNT_CRLFreeContext(reused);  // a second free is ignored
  // The value does not become valid again by being freed twice, and it is refused like the other
  // bad handles.
  EXPECT_EQ(KRYNT_CRLEntryInfo(reused, 0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_HANDLE);
  KRYNT_x509FreeContext(x509);
  KRYNT_x509CertListFreeContext(list);
}

TEST(CrlApi, CreateAndFree) {
  EXPECT_EQ(KRYNT_CRLCreateContext(nullptr), KRYN_E_BAD_PARAMETER);
  // The checks below are relative to this number, since other handles may be live in the process
  // when the test starts.
  const uint32_t live = krynt::handles::LiveCount();
  uint32_t a = 0, b = 0;
  ASSERT_EQ(KRYNT_CRLCreateContext(&a), 0);
  ASSERT_EQ(KRYNT_CRLCreateContext(&b), 0);
  EXPECT_NE(a, b);
  // Neither 0 nor all ones may be issued, as the tests above use both as values that are refused.
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, 0xFFFFFFFFu);
  EXPECT_EQ(krynt::handles::LiveCount(), live + 2);
  KRYNT_CRLFreeContext(a);
  KRYNT_CRLFreeContext(b);
  // Freeing these two must not lower the count; the total below would otherwise be off.
  KRYNT_CRLFreeContext(0);
  KRYNT_CRLFreeContext(0xFFFFFFFFu);
  EXPECT_EQ(krynt::handles::LiveCount(), live);
}

}  // namespace
}  // namespace krynt::test
