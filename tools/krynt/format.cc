/*
 * Turns library codes, octets, times and names into the text the verbs print, and handles the
 * failures they have in common. Both time forms go through PutCalendar first and fall back to
 * snprintf when a field does not fit its columns. The two readers check the argument count, then
 * read, and report a refused input through InputFailure and Failure. A usage error gives exit
 * status 2, a refused input 1.
 */
#include "tools/krynt/format.h"

#include <cstdio>

#include "krynt_encode.h"
#include "krynt_frame.h"
#include "krynt_verify.h"
#include "krynt_x509.h"
#include "tools/krynt/cert_names.h"

namespace krynt::tool {

// KRYNT_ErrorName decides the form: a code it has no name for comes out as the bare number, and
// KRYNT_ErrorMeaning is asked only for named codes.
std::string DescribeError(int32_t rc) {
  const char *name = KRYNT_ErrorName(rc);
  if (name == nullptr) return std::to_string(rc);
  return std::string(name) + " (" + std::to_string(rc) + "): " + KRYNT_ErrorMeaning(rc);
}

// Zero is answered here without asking the library; a nonzero reason it cannot name becomes
// "unknown reason", so the result is never null.
const char *InvalidityReasonName(uint32_t reason) {
  if (reason == 0) return "none";
  return NameOr(KRYNT_ReasonName(reason), "unknown reason");
}

const char *ExtensionName(uint32_t kind) {
  switch (kind) {
    case KRYN_EXT_AUTHORITY_KEY_ID: return "Authority Key Identifier";
    case KRYN_EXT_SUBJECT_KEY_ID: return "Subject Key Identifier";
    case KRYN_EXT_KEY_USAGE: return "Key Usage";
    case KRYN_EXT_PRIVATE_KEY_USAGE_PERIOD: return "Private Key Usage Period";
    case KRYN_EXT_CERTIFICATE_POLICIES: return "Certificate Policies";
    case KRYN_EXT_POLICY_MAPPINGS: return "Policy Mappings";
    case KRYN_EXT_SUBJECT_ALT_NAME: return "Subject Alternative Name";
    case KRYN_EXT_ISSUER_ALT_NAME: return "Issuer Alternative Name";
    case KRYN_EXT_SUBJECT_DIRECTORY_ATTRIBUTES: return "Subject Directory Attributes";
    case KRYN_EXT_BASIC_CONSTRAINTS: return "Basic Constraints";
    case KRYN_EXT_NAME_CONSTRAINTS: return "Name Constraints";
    case KRYN_EXT_POLICY_CONSTRAINTS: return "Policy Constraints";
    case KRYN_EXT_CRL_DISTRIBUTION_POINTS: return "CRL Distribution Points";
    case KRYN_EXT_EXTENDED_KEY_USAGE: return "Extended Key Usage";
    case KRYN_EXT_AUTHORITY_INFO_ACCESS: return "Authority Information Access";
    case KRYN_EXT_SECURITY_ATTRIBUTES: return "Security Attributes";
    case KRYN_EXT_CRL_NUMBER: return "CRL Number";
    case KRYN_EXT_REASON_CODE: return "CRL Reason Code";
    case KRYN_EXT_HOLD_INSTRUCTION_CODE: return "Hold Instruction Code";
    case KRYN_EXT_INVALIDITY_DATE: return "Invalidity Date";
    case KRYN_EXT_DELTA_CRL_INDICATOR: return "Delta CRL Indicator";
    case KRYN_EXT_ISSUING_DISTRIBUTION_POINT: return "Issuing Distribution Point";
    case KRYN_EXT_CERTIFICATE_ISSUER: return "Certificate Issuer";
    case KRYN_EXT_INHIBIT_ANY_POLICY: return "Inhibit Any Policy";
    case KRYN_EXT_FRESHEST_CRL: return "Freshest CRL";
    case KRYN_EXT_OCSP_NOCHECK: return "OCSP No Check";
    default: return nullptr;
  }
}

const char *SignatureAlgorithmName(uint32_t type) { return KRYNT_SignatureAlgorithmName(type); }

const char *CRLReasonName(uint32_t reason) {
  // Indexed by the code itself, so the null at 7 must stay to keep removeFromCRL at 8. Codes from
  // 11 up fail the bounds test and give null too.
  static const char *const kNames[] = {"unspecified",        "keyCompromise",   "cACompromise",
                                       "affiliationChanged", "superseded",      "cessationOfOperation",
                                       "certificateHold",    nullptr,           "removeFromCRL",
                                       "privilegeWithdrawn", "aACompromise"};
  return reason < sizeof kNames / sizeof kNames[0] ? kNames[reason] : nullptr;
}

std::string HexColons(const unsigned char *p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  // Enough for the whole text, since n octets need 3n - 1 characters: c5 and 3a become the five of
  // "c5:3a".
  s.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) s += ':';
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

namespace {

// "2005-08-15" and "12:22:00" with `between` in the middle, written without
// the formatted-output machinery: a CRL can carry a million times. False
// for a field outside the calendar's ranges (the caller formats those).
bool PutCalendar(const struct tm *t, char between, std::string *out) {
  const int year = t->tm_year + 1900;
  // The limits are what the fixed columns can hold, not a check of the date: second 60 passes and
  // is printed as it is. Nothing has been appended when this returns false, so the caller can
  // format the value anew.
  if (year < 0 || year > 9999 || t->tm_mon < 0 || t->tm_mon > 11 || t->tm_mday < 0 || t->tm_mday > 99 ||
      t->tm_hour < 0 || t->tm_hour > 99 || t->tm_min < 0 || t->tm_min > 99 || t->tm_sec < 0 || t->tm_sec > 99)
    return false;
  char b[19];
  // Right only for 0 to 99, which the test above ensures; the year goes through in halves, 2005 as
  // 20 and 05.
  const auto two = [&](int at, int v) {
    b[at] = static_cast<char>('0' + v / 10);
    b[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, year / 100);
  two(2, year % 100);
  b[4] = '-';
  two(5, t->tm_mon + 1);
  b[7] = '-';
  two(8, t->tm_mday);
  b[10] = between;
  two(11, t->tm_hour);
  b[13] = ':';
  two(14, t->tm_min);
  b[16] = ':';
  two(17, t->tm_sec);
  out->append(b, sizeof b);
  return true;
}

}  // namespace

std::string TimeText(const struct tm *t, int64_t seconds64, const int32_t *seconds32) {
  std::string s;
  if (PutCalendar(t, ' ', &s)) {
    // The parenthesis stays open in both branches, because the 32-bit value may follow; the return
    // closes it.
    s += " UTC (";
    s += std::to_string(seconds64);
    s += " s";
  } else {
    char b[96];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d UTC (%lld s", t->tm_year + 1900, t->tm_mon + 1,
                  t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, static_cast<long long>(seconds64));
    s = b;
  }
  // A time of 4102444800 s with a 32-bit value of 2147483647 ends in "(4102444800 s; 32-bit
  // 2147483647)".
  if (seconds32 != nullptr && static_cast<int64_t>(*seconds32) != seconds64)
    s += "; 32-bit " + std::to_string(*seconds32);
  return s + ")";
}

std::string IsoTime(const struct tm *t) {
  std::string s;
  if (PutCalendar(t, 'T', &s)) return s + 'Z';
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02dZ", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour,
                t->tm_min, t->tm_sec);
  return b;
}

void JsonTime(Json &j, std::string_view key, const struct tm *t, int64_t seconds64) {
  j.Key(key).BeginObject().Field("utc", IsoTime(t)).Field("seconds", seconds64).EndObject();
}

std::string GeneralNameText(unsigned char type, const unsigned char *raw, std::size_t len, const unicode *text) {
  // The type decides which argument is used: kinds with a text form read `text`, the other known
  // ones are shown as hex of `raw`, and an unknown type reads neither.
  switch (type) {
    case KRYN_ALTNAME_OTHER: return "othername:" + HexColons(raw, len);
    case KRYN_ALTNAME_RFC822: return "email:" + Utf8(text);
    case KRYN_ALTNAME_DNS: return "DNS:" + Utf8(text);
    case KRYN_ALTNAME_X400: return "X400Name:" + HexColons(raw, len);
    case KRYN_ALTNAME_DIRECTORY: return "DirName:" + Utf8(text);
    case KRYN_ALTNAME_EDI_PARTY: return "EdiPartyName:" + HexColons(raw, len);
    case KRYN_ALTNAME_URI: return "URI:" + Utf8(text);
    case KRYN_ALTNAME_IP: return "IP Address:" + Utf8(text);
    case KRYN_ALTNAME_REGISTERED_ID: return "Registered ID:" + Utf8(text);
    default: return "?";
  }
}

namespace {
bool CheckOneFile(const char *verb, const Args &args, int *out_exit) {
  // Options must be out of args by now, since one left over counts as an argument.
  if (args.size() == 1) return true;
  std::fprintf(stderr, "usage: krynt %s FILE\n", verb);
  *out_exit = 2;
  return false;
}
}  // namespace

std::string BadValue(const std::string &option, const std::string &value, const char *wants) {
  return option + " '" + value + "': " + wants;
}

int UsageError(const std::string &message, const char *usage) {
  // An empty message prints the usage alone.
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", Who(), message.c_str());
  std::fputs(usage, stderr);
  return 2;
}

int Failure(bool json, int32_t rc, const std::string &message) {
  const char *name = KRYNT_ErrorName(rc);
  // A message that already holds the error's name is printed alone, so the name does not appear
  // twice. The JSON document gets the plain message in both cases, as it has its own code and name
  // fields.
  if (name != nullptr && message.find(name) == std::string::npos)
    std::fprintf(stderr, "%s: %s: %s\n", Who(), message.c_str(), DescribeError(rc).c_str());
  else
    std::fprintf(stderr, "%s: %s\n", Who(), message.c_str());
  if (json) PrintJsonError(rc, message);
  return 1;
}

int InputFailure(bool json, const std::string &error) { return Failure(json, InputErrorCode(error), error); }

bool ReadFileInputs(const char *verb, const Args &args, const std::vector<std::string> &labels,
                    std::vector<Input> *out, int *out_exit) {
  if (!CheckOneFile(verb, args, out_exit)) return false;
  std::string error;
  if (!ReadInputs(args[0], labels, out, &error)) {
    // Passing false keeps the report on stderr, with no JSON document on stdout.
    InputFailure(false, error);
    *out_exit = 1;
    return false;
  }
  return true;
}

bool ReadSingleInput(const char *verb, const Args &args, const std::vector<std::string> &labels,
                     std::vector<unsigned char> *out_der, int *out_exit) {
  if (!CheckOneFile(verb, args, out_exit)) return false;
  std::string error;
  // args[0] exists only because the count was checked first.
  if (!ReadInput(args[0], labels, out_der, &error)) {
    InputFailure(false, error);
    *out_exit = 1;
    return false;
  }
  return true;
}

}  // namespace krynt::tool
