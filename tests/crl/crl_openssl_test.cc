// Real CRLs, decoded by CX509 and by OpenSSL from the same bytes: every
// field must agree. The corpora are the CRLs made by `openssl ca -gencrl`
// (tests/data/crls), CRLs that libcrypto builds here with what the CLI
// cannot write (GeneralizedTime times, no nextUpdate, every reason code,
// other signature digests), and every CRL of the third-party vector sets.
//
// Compared for each CRL: the TBSCertList bytes, the signature value, the
// signature algorithm (OID text and type), the version, the issuer text
// attribute by attribute, thisUpdate and nextUpdate (calendar fields and both
// second counts), and every entry: serial, revocation date, every entry
// extension (OID, critical flag, value), reason code and invalidity date;
// every CRL extension (OID, critical flag, encoding), the CRL number, the
// delta CRL indicator and the issuing distribution point; and the look-up of
// every serial against X509_CRL_get0_by_serial.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>

#include "crl/crl_builder.h"
#include "decode/openssl_reference.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using reference::Braces;
using reference::ContentsOf;
using reference::CorpusEntry;
using reference::ExpectedName;
using reference::ExpectName;
using reference::I2d;
using reference::Text;

// ---- loading ------------------------------------------------------------------------

// The first PEM block whose label names a CRL ("X509 CRL", or "CRL" in the
// BoringSSL cases), or the file itself when it is not PEM.
Bytes LoadCrlFile(const std::string &path) {
  // 0x30 is the DER tag of a SEQUENCE, the outermost element of a CRL, so such a file is returned
  // as it is. An empty result means that no CRL was found, which RunCorpus reports as a problem.
  const Bytes raw = ReadFile(path);
  if (raw.empty() || raw[0] == 0x30) return raw;
  Bytes out;
  BIO *bio = BIO_new_file(path.c_str(), "rb");
  if (bio == nullptr) return out;
  for (;;) {
    char *name = nullptr, *header = nullptr;
    unsigned char *data = nullptr;
    long len = 0;
    // Each successful read allocates the label, the header and the data, so all three are freed on
    // every pass, also for blocks that are not CRLs. The bytes are copied into out before that.
    if (PEM_read_bio(bio, &name, &header, &data, &len) != 1) break;
    const bool crl = std::string(name).find("CRL") != std::string::npos;
    if (crl && out.empty()) out.assign(data, data + len);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (!out.empty()) break;
  }
  // Running out of PEM blocks leaves an error in OpenSSL's queue; it is cleared so that it cannot
  // be taken for the failure of a later call.
  ERR_clear_error();
  BIO_free(bio);
  return out;
}

std::vector<CorpusEntry> LoadCrlDir(const std::string &dir, const std::vector<std::string> &suffixes) {
  std::vector<CorpusEntry> out;
  DIR *d = opendir(dir.c_str());
  // A missing directory gives an empty corpus, which the tests catch with their minimum sizes.
  if (d == nullptr) return out;
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    for (const std::string &s : suffixes)
      if (n.size() > s.size() && n.ends_with(s)) names.push_back(n);
  }
  closedir(d);
  // readdir returns names in no defined order; sorting keeps the order of the corpus, and so of
  // the printed report, the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) {
    if (n == "ca.der" || n == "ca.pem" || n == "utf8ca.der") continue;  // certificates
    out.push_back({n, LoadCrlFile(dir + "/" + n)});
  }
  return out;
}

// ---- OpenSSL's values -------------------------------------------------------------------

using CrlPtr = std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)>;

// Days from 1970-01-01 in the Gregorian calendar, negative before it. The year is counted from
// March, so that a leap day comes last and does not shift the other months. For 1970-01-01 y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates towards zero, so 399 is subtracted from a negative year to round down; yoe
  // then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The month is unsigned, so adding -3 wraps around to month - 3: March becomes 0, and January,
  // with 9 added, becomes 10. The factor 153 / 5 gives the days before each month, as five months
  // from March on hold 153 days.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Computed in 64 bits, so dates outside the 32-bit range stay exact: 2038-01-19 03:14:08 gives
// 2147483648, one more than INT32_MAX. tm_year counts from 1900 and tm_mon from 0, hence the two
// corrections.
int64_t Seconds(const struct tm &t) {
  return DaysFromCivil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) *
             86400 +
         t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// Goes through the DER encoding because ASN1_INTEGER stores a magnitude and keeps the sign apart.
// Minus one is held as 01 with a negative type, but its contents octets are FF, and those are what
// the CRL carries.
Bytes IntegerContents(const ASN1_INTEGER *v) { return ContentsOf(I2d(v, i2d_ASN1_INTEGER)); }

// The elements inside a DER element's contents, whole.
std::vector<Bytes> Elements(const Bytes &contents) {
  std::vector<Bytes> out;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    const Bytes rest(contents.begin() + static_cast<long>(pos), contents.end());
    // The length counts the element's own header too, so it is also the step to the next sibling:
    // 02 01 05 30 00 splits into 02 01 05 and 30 00.
    const std::size_t n = DASN1_lengthBER(rest.data(), rest.size());
    // A length of 0 would never advance pos, so the walk ends there and returns the elements found
    // so far.
    if (n == 0) break;
    out.emplace_back(rest.begin(), rest.begin() + static_cast<long>(n));
    pos += n;
  }
  return out;
}

// ---- the comparison ---------------------------------------------------------------------

struct Outcome {
  // When this stays false nothing else was predicted or compared, and our_rc is the only other
  // field with a meaning.
  bool openssl_parsed = false;
  int32_t our_rc = 0;
  // The code that the decoder's own limits call for on a CRL OpenSSL can read; 0 when none of them
  // applies. expected_reason says which limit it was.
  int32_t expected_rc = 0;
  std::string expected_reason;
  // One text per field that differs. It is filled only when the decoder accepted the CRL and was
  // expected to.
  std::vector<std::string> mismatches;
  std::vector<std::string> unreadable_times;  // times OpenSSL keeps but cannot convert
  uint32_t entries = 0, entry_extensions = 0, extensions = 0;
  bool idp = false, delta = false;
};

// Collects differences instead of asserting, so one run reports every differing field of every
// CRL, and RunCorpus can put the file name in front. Both references must outlive the checker; in
// Compare all three are locals of one call.
struct Checker {
  CX509 &x;
  Outcome &out;
  template <typename A, typename B>
  void Eq(const std::string &what, const A &ours, const B &theirs) {
    if (!(ours == theirs)) out.mismatches.push_back(what);
  }
  void EqText(const std::string &what, const unicode *ours, const std::string &theirs) {
    if (Text(ours) != theirs) out.mismatches.push_back(what + ": ours '" + Text(ours) + "' theirs '" + theirs + "'");
  }
  // A time as the decoder reads it: calendar fields, exact seconds, and the
  // 32-bit count saturated at both ends.
  void Time(const std::string &what, const ASN1_TIME *t, const struct tm *date, int32_t seconds, int64_t seconds64) {
    struct tm theirs {};
    if (t == nullptr || ASN1_TIME_to_tm(t, &theirs) != 1) {
      // A malformed time: the decoder reads its digits without judging them.
      out.unreadable_times.push_back(what);
      return;
    }
    // Fractions and zone offsets are not interpreted by the decoder.
    const int expected_len = t->type == V_ASN1_UTCTIME ? 13 : 15;
    // The full forms are YYMMDDHHMMSSZ with 13 characters and YYYYMMDDHHMMSSZ with 15. Another
    // length or ending, such as 20250101000000.5Z, is left uncompared and is not counted as a
    // mismatch.
    if (t->length != expected_len || t->data[t->length - 1] != 'Z') return;
    // Only the six fields that the time text spells out are compared; the weekday and the day of
    // the year are not.
    const bool same = date->tm_year == theirs.tm_year && date->tm_mon == theirs.tm_mon &&
                      date->tm_mday == theirs.tm_mday && date->tm_hour == theirs.tm_hour &&
                      date->tm_min == theirs.tm_min && date->tm_sec == theirs.tm_sec;
    Eq(what + " calendar", same, true);
    const int64_t exact = Seconds(theirs);
    Eq(what + " seconds64", seconds64, exact);
    // The 32-bit count must stop at its limits and not wrap: a date in 2060 is expected as
    // 2147483647 and one in 1899 as -2147483648, while the 64-bit count above stays exact.
    Eq(what + " seconds32", static_cast<int64_t>(seconds), std::clamp<int64_t>(exact, INT32_MIN, INT32_MAX));
  }
};

// Counts the encoded contents octets, not the dotted text: 1.2.840.113549.1.1.11 takes 9. Compare
// expects KRYN_E_DECODE for a CRL with an identifier outside this range.
bool PrintableOid(const ASN1_OBJECT *obj) { return OBJ_length(obj) >= 1 && OBJ_length(obj) <= 15; }

// Works in two passes. The first walks the entries by position and compares their fields, the
// second looks up every serial. They cannot be merged, because a look-up by OpenSSL reorders the
// stack that the first pass matches by position.
void CompareEntries(CX509 &x, X509_CRL *crl, Checker &cmp) {
  STACK_OF(X509_REVOKED) *revoked = X509_CRL_get_REVOKED(crl);
  // OpenSSL gives a null stack for a CRL without a list of revoked certificates, which counts as
  // no entries.
  const int n = revoked != nullptr ? sk_X509_REVOKED_num(revoked) : 0;
  cmp.Eq("entry count", x.GetNumberOfCRLEntries(), static_cast<uint32_t>(n));
  // With different counts the reversed index below would pair unrelated entries, so only the count
  // itself is reported.
  if (x.GetNumberOfCRLEntries() != static_cast<uint32_t>(n)) return;
  // Before any look-up: X509_CRL_get0_by_serial sorts the stack.
  for (int i = 0; i < n; ++i) {
    X509_REVOKED *rev = sk_X509_REVOKED_value(revoked, i);
    // The decoder numbers entries from the end of the list: of three entries, the first in the CRL
    // has index 2 and the last has index 0.
    const uint32_t index = static_cast<uint32_t>(n - 1 - i);
    const std::string at = "entry " + std::to_string(i);
    const unsigned char *serial = nullptr;
    uint32_t serial_len = 0, ext_count = 0;
    const struct tm *date = nullptr;
    const int32_t *time = nullptr;
    // This call also selects the entry. The extension, reason code, invalidity date and 64-bit
    // time queries below take no entry index and answer for the one selected here, so it has to
    // come first in each pass.
    if (x.CRLEntryInfo(index, &serial, &serial_len, &date, &time, &ext_count) != 0) {
      cmp.out.mismatches.push_back(at + " not readable");
      continue;
    }
    ++cmp.out.entries;
    cmp.Eq(at + " serial", Bytes(serial, serial + serial_len), IntegerContents(X509_REVOKED_get0_serialNumber(rev)));
    cmp.Time(at + " revocation date", X509_REVOKED_get0_revocationDate(rev), date, *time,
             x.GetCurrentCRLEntryTime64());
    const int count = X509_REVOKED_get_ext_count(rev);
    cmp.Eq(at + " extension count", ext_count, static_cast<uint32_t>(count));
    // Stops at the smaller of the two counts, so a wrong count is reported once and no index runs
    // past either list.
    for (int e = 0; e < count && e < static_cast<int>(ext_count); ++e) {
      X509_EXTENSION *ext = X509_REVOKED_get_ext(rev, e);
      CX509::ExtensionType type = CX509::kExtNone;
      const unicode *oid = nullptr;
      unsigned char critical = 0;
      uint32_t length = 0;
      const unsigned char *value = nullptr;
      const std::string ext_at = at + " extension " + std::to_string(e);
      // Extensions are numbered from the end as well, hence count - 1 - e.
      if (x.CRLEntryExtensionInfo(static_cast<uint32_t>(count - 1 - e), &type, &oid, &critical, &length, &value) !=
          0) {
        cmp.out.mismatches.push_back(ext_at + " not readable");
        continue;
      }
      ++cmp.out.entry_extensions;
      const ASN1_OCTET_STRING *data = X509_EXTENSION_get_data(ext);
      cmp.EqText(ext_at + " OID", oid, Braces(X509_EXTENSION_get_object(ext)));
      cmp.Eq(ext_at + " critical", static_cast<int>(critical), X509_EXTENSION_get_critical(ext) ? 1 : 0);
      cmp.Eq(ext_at + " value", Bytes(value, value + length), Bytes(data->data, data->data + data->length));
      // The expected type comes from the decoder's own classifier, given OpenSSL's encoding of the
      // OID. This checks that the stored type belongs to the entry's OID, not that the classifier
      // is right.
      const Bytes oid_der = reference::ObjectDer(X509_EXTENSION_get_object(ext));
      cmp.Eq(ext_at + " type", type, CX509::getExtensionType(oid_der.data(), oid_der.size()));
    }
    // Reason code and invalidity date. With the extension twice OpenSSL
    // reports neither (crit -2); the decoder reports the last.
    int crit = 0;
    // On a null result crit tells why: -1 means absent, -2 means present more than once, and
    // another value means that it was found but did not parse. Only absence has an expected answer
    // below.
    ASN1_ENUMERATED *reason = static_cast<ASN1_ENUMERATED *>(X509_REVOKED_get_ext_d2i(rev, NID_crl_reason, &crit, nullptr));
    uint32_t our_reason = 0;
    const int32_t reason_rc = x.CRLReasonCodeInfo(&our_reason);
    if (reason != nullptr) {
      const long r = ASN1_ENUMERATED_get(reason);
      // The decoder takes a reason of one octet only. A value such as 256, encoded as 01 00, is
      // read by OpenSSL but must be refused here with KRYN_E_DECODE.
      if (reason->length == 1) {
        cmp.Eq(at + " reason rc", reason_rc, 0);
        cmp.Eq(at + " reason", static_cast<long>(our_reason), r);
      } else {
        cmp.Eq(at + " long reason refused", reason_rc, KRYN_E_DECODE);
      }
    } else if (crit == -1) {
      cmp.Eq(at + " no reason", reason_rc, KRYN_E_NOT_PRESENT);
    }
    ASN1_ENUMERATED_free(reason);
    ERR_clear_error();
    ASN1_GENERALIZEDTIME *inv =
        static_cast<ASN1_GENERALIZEDTIME *>(X509_REVOKED_get_ext_d2i(rev, NID_invalidity_date, &crit, nullptr));
    const struct tm *inv_date = nullptr;
    const int32_t *inv_time = nullptr;
    const int32_t inv_rc = x.CRLInvalidityDateInfo(&inv_date, &inv_time);
    if (inv != nullptr) {
      cmp.Eq(at + " invalidity rc", inv_rc, 0);
      // The date and time pointers are set only by a successful call, so they are not followed
      // after a failure, which the line above has already recorded.
      if (inv_rc == 0) cmp.Time(at + " invalidity date", inv, inv_date, *inv_time, x.GetInvalidityTime64());
    } else if (crit == -1) {
      cmp.Eq(at + " no invalidity date", inv_rc, KRYN_E_NOT_PRESENT);
    }
    ASN1_GENERALIZEDTIME_free(inv);
    ERR_clear_error();
  }
  // Look-up by serial: every entry's serial finds an entry with that serial.
  // OpenSSL's look-up also matches the certificate issuer, so in an
  // indirect CRL it misses the entries of other issuers; the decoder's
  // look-up is by serial alone.
  bool indirect = false;
  for (int i = 0; i < n; ++i)
    indirect |= X509_REVOKED_get_ext_by_NID(sk_X509_REVOKED_value(revoked, i), NID_certificate_issuer, -1) >= 0;
  for (int i = 0; i < n; ++i) {
    // After the first look-up the stack may be in serial order, so i no longer matches the
    // decoder's index. That does no harm here, as everything in this loop is matched by serial and
    // not by position.
    const ASN1_INTEGER *serial = X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, i));
    X509_REVOKED *found = nullptr;
    const int theirs = X509_CRL_get0_by_serial(crl, &found, serial);
    const Bytes contents = IntegerContents(serial);
    uint32_t index = 0;
    const int32_t rc = x.FindCRLEntry(contents.data(), contents.size(), &index);
    cmp.Eq("look-up " + std::to_string(i), rc, 0);
    // OpenSSL answers 2 for a removeFromCRL entry.
    if (!indirect) cmp.Eq("look-up by OpenSSL " + std::to_string(i), theirs != 0, true);
    // Where a serial occurs twice the look-up may return either entry, so the test asks for an
    // entry with the same serial and not for a certain index.
    if (rc == 0) {
      CRLEntryView view;
      cmp.Eq("look-up entry", x.CRLEntryAt(index, &view), 0);
      cmp.Eq("look-up serial", Bytes(view.serial, view.serial + view.serialLength), contents);
    }
  }
  ERR_clear_error();
}

// Compares the list of CRL extensions first, then what the decoder makes of three of them: the CRL
// number, the delta indicator and the issuing distribution point.
void CompareExtensions(CX509 &x, X509_CRL *crl, Checker &cmp) {
  const int count = X509_CRL_get_ext_count(crl);
  cmp.Eq("CRL extension count", x.GetNumberOfCRLExtensions(), static_cast<uint32_t>(count));
  for (int e = 0; e < count; ++e) {
    X509_EXTENSION *ext = X509_CRL_get_ext(crl, e);
    CX509::ExtensionType type = CX509::kExtNone;
    const unicode *oid = nullptr;
    unsigned char critical = 0;
    uint32_t length = 0;
    const unsigned char *encoding = nullptr;
    const std::string at = "CRL extension " + std::to_string(e);
    // As with the entries, index 0 is the last extension in the CRL, so OpenSSL's position is
    // reversed.
    if (x.CRLExtensionInfo(static_cast<uint32_t>(count - 1 - e), &type, &oid, &critical, &length, &encoding) != 0) {
      cmp.out.mismatches.push_back(at + " not readable");
      continue;
    }
    ++cmp.out.extensions;
    cmp.EqText(at + " OID", oid, Braces(X509_EXTENSION_get_object(ext)));
    cmp.Eq(at + " critical", static_cast<int>(critical), X509_EXTENSION_get_critical(ext) ? 1 : 0);
    // Here the whole Extension element is compared, with its OID and critical flag, whereas for an
    // entry extension only the contents of its OCTET STRING are.
    cmp.Eq(at + " encoding", Bytes(encoding, encoding + length), I2d(ext, i2d_X509_EXTENSION));
  }

  for (int nid : {NID_crl_number, NID_delta_crl}) {
    const char *what = nid == NID_crl_number ? "CRL number" : "delta CRL indicator";
    int crit = 0;
    ASN1_INTEGER *theirs = static_cast<ASN1_INTEGER *>(X509_CRL_get_ext_d2i(crl, nid, &crit, nullptr));
    // Starts at a value other than 0, so a call that succeeds for an absent extension without
    // setting the length is noticed.
    uint32_t length = 99;
    const unsigned char *number = nullptr;
    const int32_t rc = nid == NID_crl_number ? x.CRLNumberInfo(&length, &number) : x.DeltaCRLIndicatorInfo(&length, &number);
    if (theirs != nullptr) {
      if (nid == NID_delta_crl) cmp.out.delta = true;
      cmp.Eq(std::string(what) + " rc", rc, 0);
      cmp.Eq(what, Bytes(number, number + length), IntegerContents(theirs));
    } else if (crit == -1) {
      // Absence has two forms. A CRL with no extensions at all answers KRYN_E_NOT_PRESENT; one
      // that has others but not this one answers 0 with a length of 0.
      cmp.Eq(std::string(what) + " absent", rc, count == 0 ? KRYN_E_NOT_PRESENT : 0);
      if (count != 0) cmp.Eq(std::string(what) + " absent length", length, 0u);
    }
    ASN1_INTEGER_free(theirs);
    ERR_clear_error();
  }

  int crit = 0;
  ISSUING_DIST_POINT *idp =
      static_cast<ISSUING_DIST_POINT *>(X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &crit, nullptr));
  ERR_clear_error();
  // The flags start at 9, which is neither 0 nor 1, so a flag that the call leaves unwritten
  // cannot agree by chance.
  unsigned char type = 0, user = 9, ca = 9, some = 9, indirect = 9;
  const unsigned char *raw = nullptr;
  uint32_t raw_len = 0;
  const unicode *text = nullptr, *relative = nullptr;
  const int32_t rc = x.IssuingDistPtInfo(&type, &raw, &raw_len, &text, &relative, &user, &ca, &some, &indirect);
  // An extension that is present but that OpenSSL cannot read, or finds twice, leaves crit other
  // than -1, and then nothing is compared. For an absent one the code depends on whether the CRL
  // has other extensions, as for the number above.
  if (idp == nullptr) {
    if (crit == -1) cmp.Eq("no IDP", rc, count == 0 ? KRYN_E_NOT_PRESENT : 0);
    return;
  }
  cmp.out.idp = true;
  cmp.Eq("IDP rc", rc, 0);
  if (rc == 0) {
    cmp.Eq("IDP onlyuser", user, static_cast<unsigned char>(idp->onlyuser > 0));
    cmp.Eq("IDP onlyCA", ca, static_cast<unsigned char>(idp->onlyCA > 0));
    cmp.Eq("IDP indirect", indirect, static_cast<unsigned char>(idp->indirectCRL > 0));
    cmp.Eq("IDP reasons present", some, static_cast<unsigned char>(idp->onlysomereasons != nullptr));
    if (idp->onlysomereasons != nullptr) {
      const ASN1_BIT_STRING *r = idp->onlysomereasons;
      // The decoder gives the reasons as one 16-bit value with the first octet on top: octets 40
      // 80 become 0x4080. DER drops trailing zero bits, so the second octet is often missing and
      // counts as 0.
      const unsigned hi = r->length > 0 ? r->data[0] : 0;
      const unsigned lo = r->length > 1 ? r->data[1] : 0;
      cmp.Eq("IDP reasons", x.GetIssuingDistPtReasons(), (hi << 8) | lo);
    }
    const DIST_POINT_NAME *dp = idp->distpoint;
    if (dp == nullptr) {
      cmp.Eq("IDP no name", text == nullptr && relative == nullptr, true);
    } else if (dp->type == 0) {
      // The name comparer has an Outcome type of its own, so it writes to a separate one, and its
      // mismatches are copied over afterwards.
      reference::Outcome names_out;
      reference::Comparer names{x, names_out};
      names.Names("IDP full name", dp->name.fullname, krynt::decode::GeneralNameCount(x.GetIssuingDistPtFullName()),
                  [&](uint32_t i, unsigned char *t, const unsigned char **r, uint32_t *l, const unicode **s) {
                    return krynt::decode::GeneralNameAt(x.GetIssuingDistPtFullName(), i, t, r, l, s);
                  });
      for (const std::string &m : names_out.mismatches) cmp.out.mismatches.push_back(m);
      const GENERAL_NAME *first = sk_GENERAL_NAME_value(dp->name.fullname, 0);
      // The type that the decoder returns beside the text belongs to the first name of the list;
      // the names after it are covered only by the comparison above.
      cmp.Eq("IDP first name type", static_cast<int>(type), first->type);
    } else {
      // A relative name is a single set of attributes and not a complete name. Its entries are
      // gathered into a list so that ExpectName can build the expected text. The pointers still
      // belong to idp, which is therefore freed only at the end.
      std::vector<const X509_NAME_ENTRY *> entries;
      for (int i = 0; i < sk_X509_NAME_ENTRY_num(dp->name.relativename); ++i)
        entries.push_back(sk_X509_NAME_ENTRY_value(dp->name.relativename, i));
      cmp.EqText("IDP relative name", relative, ExpectName(entries).text);
    }
  }
  ISSUING_DIST_POINT_free(idp);
}

// Decodes the bytes with both sides, works out from OpenSSL's reading which code the decoder
// should return, and compares fields only if that code and the actual one are both 0. In every
// other case the codes go back uncompared, and RunCorpus judges them.
Outcome Compare(const Bytes &der) {
  Outcome out;
  CX509 x;
  out.our_rc = crls::DecodeCopy(x, der);
  // d2i moves the pointer it is given past what it has read, so it gets a copy.
  const unsigned char *p = der.data();
  CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())), X509_CRL_free);
  ERR_clear_error();
  if (crl == nullptr) return out;
  out.openssl_parsed = true;
  X509_CRL *c = crl.get();

  // What the decoder's own rules say about this CRL.
  const ExpectedName issuer = ExpectName(X509_CRL_get_issuer(c));
  const X509_ALGOR *sig_alg = nullptr;
  const ASN1_BIT_STRING *sig = nullptr;
  X509_CRL_get0_signature(c, &sig, &sig_alg);
  const ASN1_OBJECT *sig_oid = nullptr;
  X509_ALGOR_get0(&sig_oid, nullptr, nullptr, sig_alg);
  // The signature OID, the CRL extensions and the entry extensions are checked in turn, up to the
  // first one outside the limit. An OID failure takes precedence: if the issuer would be refused
  // as well, KRYN_E_DECODE is still the expected code.
  bool oids_ok = PrintableOid(sig_oid);
  for (int i = 0; oids_ok && i < X509_CRL_get_ext_count(c); ++i)
    oids_ok = PrintableOid(X509_EXTENSION_get_object(X509_CRL_get_ext(c, i)));
  STACK_OF(X509_REVOKED) *revoked = X509_CRL_get_REVOKED(c);
  for (int i = 0; oids_ok && revoked != nullptr && i < sk_X509_REVOKED_num(revoked); ++i) {
    X509_REVOKED *rev = sk_X509_REVOKED_value(revoked, i);
    for (int e = 0; oids_ok && e < X509_REVOKED_get_ext_count(rev); ++e)
      oids_ok = PrintableOid(X509_EXTENSION_get_object(X509_REVOKED_get_ext(rev, e)));
  }
  if (!oids_ok) {
    out.expected_rc = KRYN_E_DECODE;
    out.expected_reason = "OID over 15 octets";
  } else if (issuer.rc != 0) {
    out.expected_rc = issuer.rc;
    out.expected_reason = "issuer: " + issuer.reason;
  }
  // Past this point both codes are 0, so the getters below read a decoded CRL.
  if (out.our_rc != 0 || out.expected_rc != 0) return out;
  Checker cmp{x, out};

  // Signed parts.
  const std::vector<Bytes> parts = Elements(ContentsOf(der));
  cmp.Eq("TBS bytes", Bytes(x.GetUnsignedCRL(), x.GetUnsignedCRL() + x.GetUnsignedCRLLen()),
         parts.empty() ? Bytes{} : parts[0]);
  // OpenSSL keeps a BIT STRING without its leading octet of unused bits, so the decoder's
  // signature has to start after that octet too.
  cmp.Eq("signature", Bytes(x.GetCRLSignature(), x.GetCRLSignature() + x.GetCRLSignatureLen()),
         Bytes(sig->data, sig->data + sig->length));
  cmp.EqText("signature OID", x.GetCRLSignatureAlgorithmOID(), Braces(sig_oid));
  cmp.Eq("signature type", x.GetCRLSignatureAlgorithmType(), reference::ReferenceSignatureType(sig_alg));

  // Version: v2 is 2; without the field (v1) 0; an explicit v1 is 1.
  const std::vector<Bytes> tbs_fields = Elements(parts.empty() ? Bytes{} : ContentsOf(parts[0]));
  // The version is an optional INTEGER at the start. If it is missing, the first element is the
  // algorithm's SEQUENCE, with tag 0x30. OpenSSL reports 0 both for a missing version and for an
  // explicit v1, so the tag has to be examined.
  const bool has_version = !tbs_fields.empty() && tbs_fields[0][0] == 0x02;
  const long v = X509_CRL_get_version(c);
  // The encoded number is one less than the version's name: an encoded 1 is v2 and expected as 2.
  // Encoded values other than 0 and 1 are expected as 0.
  cmp.Eq("version", x.GetCRLVersion(), static_cast<uint32_t>(!has_version ? 0 : (v == 0 || v == 1) ? v + 1 : 0));

  cmp.EqText("issuer", x.GetCRLIssuerName(), issuer.text);
  cmp.Time("thisUpdate", X509_CRL_get0_lastUpdate(c), x.GetThisUpdateDate(), *x.GetThisUpdateTime(),
           x.GetThisUpdateTime64());
  const ASN1_TIME *next = X509_CRL_get0_nextUpdate(c);
  cmp.Eq("nextUpdate present", x.HasNextUpdate(), next != nullptr);
  if (next != nullptr) {
    cmp.Time("nextUpdate", next, x.GetNextUpdateDate(), *x.GetNextUpdateTime(), x.GetNextUpdateTime64());
  } else {
    // Without a nextUpdate the pointer must still be readable, and the count behind it must be 0.
    cmp.Eq("nextUpdate absent", *x.GetNextUpdateTime(), 0);
  }

  CompareExtensions(x, c, cmp);
  CompareEntries(x, c, cmp);
  return out;
}

struct Summary {
  // Each CRL adds to the total and then ends in one place: decoded, one of the two refused counts,
  // refused_by_us or problems. A CRL counted as decoded can still add its mismatches to problems.
  std::size_t total = 0, openssl_refused = 0, decoded = 0, refused_by_rule = 0;
  uint64_t entries = 0, entry_extensions = 0, extensions = 0, idp = 0, delta = 0;
  std::string openssl_refusals;
  std::string unreadable_times;
  std::vector<std::pair<std::string, std::string>> problems;
  // CRLs OpenSSL reads that the decoder refuses as malformed.
  std::vector<std::string> refused_by_us;
};

// Sorts every outcome into the summary without failing anything itself; the tests decide which
// results they accept.
Summary RunCorpus(const std::vector<CorpusEntry> &corpus) {
  Summary s;
  for (const CorpusEntry &e : corpus) {
    ++s.total;
    // A file without a CRL is a problem and not skipped, so damaged test data cannot shrink the
    // corpus unnoticed.
    if (e.der.empty()) {
      s.problems.push_back({e.name, "no CRL in the file"});
      continue;
    }
    const Outcome o = Compare(e.der);
    if (!o.openssl_parsed) {
      ++s.openssl_refused;
      s.openssl_refusals += "\n    " + e.name + (o.our_rc == 0 ? " (decoded here)" : " (refused here too)");
      continue;
    }
    if (o.expected_rc != 0 || o.our_rc != 0) {
      // At least one code is non-zero here, so equal codes mean a refusal that was predicted, with
      // exactly the predicted code.
      if (o.our_rc == o.expected_rc) {
        ++s.refused_by_rule;
      } else if (o.expected_rc == 0 && o.our_rc == KRYN_E_DECODE) {
        // No rule foresaw this refusal. The name is kept apart from the problems so that
        // VectorSets can check it against its list of exceptions.
        s.refused_by_us.push_back(e.name);
      } else {
        // What is left is a real disagreement: a refusal with another code than predicted, or a
        // CRL accepted although a rule should have refused it.
        s.problems.push_back({e.name, "decode gave " + std::to_string(o.our_rc) + ", the rules say " +
                                          std::to_string(o.expected_rc) + " " + o.expected_reason});
      }
      continue;
    }
    ++s.decoded;
    s.entries += o.entries;
    s.entry_extensions += o.entry_extensions;
    s.extensions += o.extensions;
    s.idp += o.idp;
    s.delta += o.delta;
    for (const std::string &m : o.mismatches) s.problems.push_back({e.name, m});
    for (const std::string &t : o.unreadable_times) s.unreadable_times += "\n    " + e.name + ": " + t;
  }
  return s;
}

// The refused CRLs, the uncompared times and the problems are listed by name, so a failed run can
// be traced to its files from the printed text alone.
std::string Describe(const Summary &s) {
  std::ostringstream o;
  o << s.total << " CRLs: " << s.decoded << " decoded and compared (" << s.entries << " entries, "
    << s.entry_extensions << " entry extensions, " << s.extensions << " CRL extensions, " << s.idp
    << " issuing distribution points, " << s.delta << " delta CRLs), " << s.refused_by_rule
    << " refused by the decoder's rules, " << s.openssl_refused << " refused by OpenSSL";
  if (!s.openssl_refusals.empty()) o << "\n  refused by OpenSSL:" << s.openssl_refusals;
  if (!s.unreadable_times.empty()) o << "\n  times OpenSSL cannot convert (not compared):" << s.unreadable_times;
  for (const std::string &name : s.refused_by_us) o << "\n  refused here, read by OpenSSL: " << name;
  for (const auto &[name, p] : s.problems) o << "\n  PROBLEM " << name << ": " << p;
  return o.str();
}

TEST(CrlOpenSSL, GeneratedByTheCli) {
  const auto corpus = LoadCrlDir(DataPath("crls"), {".der", ".pem"});
  ASSERT_GE(corpus.size(), 16u);
  const Summary s = RunCorpus(corpus);
  std::cout << Describe(s) << "\n";
  EXPECT_TRUE(s.problems.empty());
  // These CRLs are well formed, so a refusal by either side fails the test, even one that a rule
  // of the decoder would explain.
  EXPECT_EQ(s.decoded, s.total);
  EXPECT_GE(s.entries, 330u);
  EXPECT_GE(s.idp, 3u);
  EXPECT_GE(s.delta, 1u);
}

// ---- CRLs that libcrypto builds ---------------------------------------------------------

struct Signer {
  // Owned by this object and freed by its destructor. Key() hands out a reference, because a copy
  // would free the same key a second time.
  EVP_PKEY *key = nullptr;
  Signer() { key = EVP_RSA_gen(2048); }
  ~Signer() { EVP_PKEY_free(key); }
};

const Signer &Key() {
  // Generated on first use and then shared by all the CRLs built here, which saves repeating a
  // slow step. The comparison reads the signature's bytes without verifying them, so which key
  // signed does not matter.
  static const Signer signer;
  return signer;
}

// The length of the text chooses the type: 20510101000000Z has 15 characters and becomes a
// GeneralizedTime, 251201000000Z has 13 and becomes a UTCTime. The caller frees the result.
ASN1_TIME *TimeOf(const char *text) {
  ASN1_TIME *t = ASN1_TIME_new();
  // Four-digit years always give a GeneralizedTime here, whatever the year.
  if (std::strlen(text) == 15) {
    ASN1_GENERALIZEDTIME_set_string(t, text);
  } else {
    ASN1_UTCTIME_set_string(t, text);
  }
  return t;
}

struct BuiltEntry {
  Bytes serial;  // big-endian magnitude
  bool negative = false;
  const char *date;
  // -1 leaves the extension out; 0 is a reason in its own right and is written.
  int reason = -1;
  const char *invalidity = nullptr;
  bool hold = false;
  bool certificate_issuer = false;
};

Bytes BuildWithLibcrypto(const char *this_update, const char *next_update, const std::vector<BuiltEntry> &entries,
                         const EVP_MD *md, bool with_number) {
  // Fills in the issuer, the times, the entries and the optional CRL number, then signs and
  // encodes. Functions with set1 or add1 in their name copy their argument, so it is freed here;
  // those with set0 or add0 take it over.
  X509_CRL *crl = X509_CRL_new();
  X509_CRL_set_version(crl, X509_CRL_VERSION_2);
  X509_NAME *name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("DE"), -1, -1, 0);
  // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
  // and the f of the next part is one.
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char *>("Krynt Pr\xC3\xBC" "fstelle"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("CRL"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char *>("\xE6\x9D\xB1\xE4\xBA\xAC CA"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("ca@example.org"), -1, -1, 0);
  X509_CRL_set_issuer_name(crl, name);
  X509_NAME_free(name);
  ASN1_TIME *t = TimeOf(this_update);
  X509_CRL_set1_lastUpdate(crl, t);
  ASN1_TIME_free(t);
  // A null next_update leaves the optional field out of the CRL.
  if (next_update != nullptr) {
    t = TimeOf(next_update);
    X509_CRL_set1_nextUpdate(crl, t);
    ASN1_TIME_free(t);
  }
  for (const BuiltEntry &e : entries) {
    X509_REVOKED *rev = X509_REVOKED_new();
    // The serial is built from magnitude and sign, and the encoding follows from them: magnitude
    // 80 is written as 00 80 to stay positive, and magnitude 01 with the negative flag as FF.
    BIGNUM *bn = BN_bin2bn(e.serial.data(), static_cast<int>(e.serial.size()), nullptr);
    BN_set_negative(bn, e.negative);
    ASN1_INTEGER *serial = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_REVOKED_set_serialNumber(rev, serial);
    ASN1_INTEGER_free(serial);
    BN_free(bn);
    t = TimeOf(e.date);
    X509_REVOKED_set_revocationDate(rev, t);
    ASN1_TIME_free(t);
    if (e.reason >= 0) {
      ASN1_ENUMERATED *r = ASN1_ENUMERATED_new();
      ASN1_ENUMERATED_set(r, e.reason);
      X509_REVOKED_add1_ext_i2d(rev, NID_crl_reason, r, 0, 0);
      ASN1_ENUMERATED_free(r);
    }
    if (e.invalidity != nullptr) {
      ASN1_GENERALIZEDTIME *g = ASN1_GENERALIZEDTIME_new();
      ASN1_GENERALIZEDTIME_set_string(g, e.invalidity);
      X509_REVOKED_add1_ext_i2d(rev, NID_invalidity_date, g, 0, 0);
      ASN1_GENERALIZEDTIME_free(g);
    }
    if (e.hold) {
      // This object comes from OpenSSL's built-in table and is not freed.
      ASN1_OBJECT *o = OBJ_nid2obj(NID_hold_instruction_call_issuer);
      X509_REVOKED_add1_ext_i2d(rev, NID_hold_instruction_code, o, 0, 0);
    }
    if (e.certificate_issuer) {
      GENERAL_NAMES *gens = GENERAL_NAMES_new();
      GENERAL_NAME *gen = GENERAL_NAME_new();
      ASN1_IA5STRING *uri = ASN1_IA5STRING_new();
      ASN1_STRING_set(uri, "http://other.example/", -1);
      // The URI now belongs to the name, and the push gives the name to the list, so freeing the
      // list releases all three.
      GENERAL_NAME_set0_value(gen, GEN_URI, uri);
      sk_GENERAL_NAME_push(gens, gen);
      // Written as critical, unlike the other extensions built here. Its presence also makes
      // CompareEntries treat the CRL as indirect and leave out the check of OpenSSL's look-up.
      X509_REVOKED_add1_ext_i2d(rev, NID_certificate_issuer, gens, 1, 0);
      GENERAL_NAMES_free(gens);
    }
    // The CRL takes over the entry, so it is not freed in this loop.
    X509_CRL_add0_revoked(crl, rev);
  }
  if (with_number) {
    ASN1_INTEGER *num = ASN1_INTEGER_new();
    ASN1_INTEGER_set(num, 0x7FFFFFFF);
    X509_CRL_add1_ext_i2d(crl, NID_crl_number, num, 0, 0);
    ASN1_INTEGER_free(num);
  }
  // Signing comes last because the signature covers every field set above; md also decides which
  // signature algorithm is written.
  X509_CRL_sign(crl, Key().key, md);
  const Bytes der = I2d(crl, i2d_X509_CRL);
  X509_CRL_free(crl);
  return der;
}

TEST(CrlOpenSSL, BuiltWithLibcrypto) {
  std::vector<BuiltEntry> all_reasons;
  for (int r = 0; r <= 10; ++r) {
    // Leaves ten entries with serials from 40 to 4A, 47 missing. Reason 1 also gets an invalidity
    // date and reason 6, certificateHold, a hold instruction, so both extensions occur beside a
    // reason code.
    if (r == 7) continue;  // not a CRLReason value
    all_reasons.push_back({Bytes{static_cast<unsigned char>(0x40 + r)}, false, "20251101000000Z", r,
                           r == 1 ? "20250101120000Z" : nullptr, r == 6, false});
  }
  std::vector<BuiltEntry> odd = {
      {Bytes{0x80}, false, "20600101000000Z", 1, "20700615000000Z"},        // GeneralizedTime, past 2038
      {Bytes{0x01}, true, "19600101000000Z", -1, nullptr},                  // negative serial, before 1970
      {Bytes(20, 0xEE), false, "18990101000000Z", 2, "19000101000000Z"},    // before 1901
      {Bytes{0x00}, false, "20491231235959Z", 4, nullptr, false, true},     // serial 0, certificate issuer
  };
  std::vector<CorpusEntry> corpus;
  corpus.push_back({"all reasons, SHA-256", BuildWithLibcrypto("251201000000Z", "260101000000Z", all_reasons,
                                                               EVP_sha256(), true)});
  // The same unusual entries are used in this CRL and the next, once without and once with a
  // nextUpdate, and with and without a CRL number.
  corpus.push_back({"no nextUpdate, SHA-384", BuildWithLibcrypto("20510101000000Z", nullptr, odd, EVP_sha384(), true)});
  corpus.push_back({"GeneralizedTime updates, SHA-512",
                    BuildWithLibcrypto("20200101000000Z", "21060101000000Z", odd, EVP_sha512(), false)});
  corpus.push_back({"no entries, SHA-1", BuildWithLibcrypto("251201000000Z", "260101000000Z", {}, EVP_sha1(), false)});
  corpus.push_back({"no nextUpdate, no entries, no extensions",
                    BuildWithLibcrypto("251201000000Z", nullptr, {}, EVP_sha256(), false)});
  const Summary s = RunCorpus(corpus);
  std::cout << Describe(s) << "\n";
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(s.decoded, s.total);
  // Ten entries come from the CRL with all reasons and four from each of the two with the unusual
  // entries; the last two CRLs have none.
  EXPECT_EQ(s.entries, 10u + 4u + 4u);
}

// The vector sets hold malformed CRLs on purpose: every CRL OpenSSL reads
// must decode (or be refused for a reason of the decoder's own rules) and
// agree in every field. CRLs OpenSSL refuses are listed; the decoder may
// read them (it does not judge what it is not asked about).
TEST(CrlOpenSSL, VectorSets) {
  std::vector<CorpusEntry> corpus;
  const std::pair<const char *, std::vector<std::string>> sets[] = {
      {"pkits", {".crl"}}, {"boringssl", {".pem"}}, {"pyca", {".pem", ".der"}}};
  for (const auto &[set, suffixes] : sets) {
    for (CorpusEntry &e : LoadCrlDir(DataPath(std::string("crls/vectors/") + set), suffixes)) {
      // The set's name goes in front, so files of the same name in two sets stay distinct;
      // exceptions.txt has to use this form, such as pkits/ followed by the file name.
      e.name = std::string(set) + "/" + e.name;
      corpus.push_back(std::move(e));
    }
  }
  ASSERT_GE(corpus.size(), 260u);
  const Summary s = RunCorpus(corpus);
  std::cout << Describe(s) << "\n";
  EXPECT_TRUE(s.problems.empty());
  // Each CRL OpenSSL reads and the decoder refuses is listed with its reason
  // in vectors/exceptions.txt (name TAB why), and each listed one still is.
  std::set<std::string> listed;
  std::ifstream f(DataPath("crls/vectors/exceptions.txt"));
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Takes the text before the first tab, or the whole line if it has none.
    listed.insert(line.substr(0, line.find('\t')));
  }
  const std::set<std::string> seen(s.refused_by_us.begin(), s.refused_by_us.end());
  // Checked in both directions: a new refusal must be listed, and an entry whose CRL decodes again
  // must be taken out. If the list cannot be opened it is empty, and every refusal fails here.
  for (const std::string &name : seen) EXPECT_TRUE(listed.count(name)) << "not in exceptions.txt: " << name;
  for (const std::string &name : listed) EXPECT_TRUE(seen.count(name)) << "no longer refused: " << name;
  // Lower limits on what was really compared, so that a rise in refusals cannot empty the test
  // while it still passes.
  EXPECT_GE(s.decoded, 230u);
  EXPECT_GE(s.entries, 9000u);
}

}  // namespace
}  // namespace krynt::test
