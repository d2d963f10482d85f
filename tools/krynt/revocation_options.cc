/*
 * Turns command-line text and existing CRL files into the values that issuing and verifying verbs
 * work with. IssueOptions sorts arguments into single, repeated and switch options, and
 * ParseRevocation splits one revocation spec into serial, reason and time. ReadCrlEntries decodes
 * a CRL and copies its entries into OwnedEntries, whose records get valid serial pointers only
 * once Link runs after the last Add. FetchSettings is filled argument by argument through Take,
 * then checked with Conflict, and its Link points the library's options at strings it holds
 * itself.
 */
#include "tools/krynt/revocation_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "krynt_cache.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "krynt_x509.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/der.h"
#include "tools/krynt/format.h"

namespace krynt::tool {

bool IssueOptions::Parse(const Args &args, const std::set<std::string> &valued, const std::set<std::string> &repeated,
                         const std::set<std::string> &switches, std::string *out_error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (switches.count(a) != 0) {
      // The set's insert reports whether the name was new, which is how a repeated switch is
      // caught.
      if (!switches_.insert(a).second) {
        *out_error = a + " is given twice";
        return false;
      }
      continue;
    }
    const bool once = valued.count(a) != 0, many = repeated.count(a) != 0;
    if (!once && !many) {
      *out_error = "unknown argument " + a;
      return false;
    }
    // A value is taken as it stands, even when it looks like an option, so only the end of the
    // arguments counts as a missing value.
    if (i + 1 == args.size()) {
      *out_error = a + " needs a value";
      return false;
    }
    const std::string &value = args[++i];
    if (many) {
      // Values keep their command-line order, and duplicates are kept too.
      repeated_[a].push_back(value);
    } else if (!values_.emplace(a, value).second) {
      *out_error = a + " is given twice";
      return false;
    }
  }
  return true;
}

std::string IssueOptions::Get(const std::string &name, const std::string &fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

const std::vector<std::string> &IssueOptions::All(const std::string &name) const {
  // Static, so the returned reference stays valid when the option was never given.
  static const std::vector<std::string> kNone;
  const auto it = repeated_.find(name);
  return it == repeated_.end() ? kNone : it->second;
}

bool IssueOptions::Number(const std::string &name, uint64_t fallback, uint64_t *out, std::string *out_error) const {
  const auto it = values_.find(name);
  if (it == values_.end()) {
    *out = fallback;
    return true;
  }
  const std::string &v = it->second;
  char *end = nullptr;
  // strtoull reports overflow only through errno and leaves it alone on success, so it is cleared
  // first. It also accepts a minus sign and wraps, turning -1 into 18446744073709551615, hence the
  // test for a leading '-' below.
  errno = 0;
  const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  if (v.empty() || v[0] == '-' || *end != 0 || errno != 0) {
    *out_error = name + " takes a decimal number, not '" + v + "'";
    return false;
  }
  *out = n;
  return true;
}

void OwnedEntries::Add(const unsigned char *serial, std::size_t length, const KRYN_CRLEntry &entry) {
  // The offset is noted instead of a pointer because serial_bytes may move as it grows. Serials of
  // 3 and 2 octets get offsets 0 and 3.
  serial_offsets.push_back(serial_bytes.size());
  serial_bytes.insert(serial_bytes.end(), serial, serial + length);
  entries.push_back(entry);
  entries.back().serialLength = static_cast<uint32_t>(length);
}

void OwnedEntries::Link() {
  // Entries and offsets are pushed in pairs, so index i means the same record in both. A later Add
  // can move the buffer, after which this has to run again.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].serial = serial_bytes.data() + serial_offsets[i];
}

namespace {

bool ParseHex(const std::string &text, std::vector<unsigned char> *out) {
  std::string digits = text;
  // An odd count gets a leading zero so that the digits pair up from the right: "abc" becomes 0a
  // bc.
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  out->clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    auto nibble = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  // Empty text has no digits to reject, so it is refused here.
  return !out->empty();
}

}  // namespace

// Splits at the first two colons; whatever follows the second is the time. "1f:1:1700000000" gives
// serial 1f, reason 1 and that time, while "1f::1700000000" leaves the reason unset. The defaults
// are stored right after the serial, so a spec that ends early returns with them in place.
bool ParseRevocation(const std::string &spec, int64_t now, std::vector<unsigned char> *out_serial,
                     uint32_t *out_reason, int64_t *out_time, std::string *out_error) {
  const std::size_t first = spec.find(':');
  const std::size_t second = first == std::string::npos ? std::string::npos : spec.find(':', first + 1);
  const std::string serial = spec.substr(0, first);
  if (!ParseHex(serial, out_serial)) {
    *out_error = "'" + spec + "': the serial is not hexadecimal";
    return false;
  }
  *out_reason = KRYN_CRL_ENTRY_NO_REASON;
  *out_time = now;
  if (first == std::string::npos) return true;
  const std::string reason = spec.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (!reason.empty()) {
    bool found = false;
    for (uint32_t r = 0; r <= 10; ++r) {
      const char *name = CRLReasonName(r);
      // A code that has no name is refused as a number too.
      if (name != nullptr && (reason == name || reason == std::to_string(r))) {
        *out_reason = r;
        found = true;
      }
    }
    if (!found) {
      *out_error = "'" + spec + "': unknown reason " + reason;
      return false;
    }
  }
  if (second == std::string::npos) return true;
  const std::string when = spec.substr(second + 1);
  char *end = nullptr;
  const long long t = std::strtoll(when.c_str(), &end, 10);
  if (when.empty() || *end != 0) {
    *out_error = "'" + spec + "': the time is not seconds since 1970";
    return false;
  }
  *out_time = t;
  return true;
}

namespace {

// Seconds since 1970 of UTC calendar fields.
int64_t CalendarSeconds(const struct tm &utc) {
  // timegm may normalize the structure it is given, so it works on a copy. It reads the fields as
  // UTC whatever the local time zone.
  struct tm copy = utc;
  return static_cast<int64_t>(timegm(&copy));
}

}  // namespace

bool ReadCrlEntries(const std::string &path, OwnedEntries *out, uint64_t *out_number, int32_t *out_rc,
                    std::string *out_error) {
  std::vector<unsigned char> der;
  if (!ReadInput(path, kCrlLabels, &der, out_error)) {
    *out_rc = KRYN_E_BAD_FORMAT;
    return false;
  }
  uint32_t h = 0;
  if ((*out_rc = KRYNT_CRLCreateContext(&h)) != 0) return false;
  // Frees the context on each return from here on, early ones included.
  struct Free {
    uint32_t h;
    ~Free() { KRYNT_CRLFreeContext(h); }
  } free_context{h};
  uint32_t count = 0, extensions = 0;
  if (der.size() > UINT32_MAX ||
      (*out_rc = KRYNT_CRLDecode(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                 &extensions)) != 0) {
    *out_error = path + ": not a CRL";
    return false;
  }
  *out_number = 0;
  for (uint32_t i = 0; i < extensions; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *encoding = nullptr;
    if (KRYNT_CRLExtensionInfo(h, i, &type, nullptr, nullptr, &length, &encoding) != 0 || type != KRYN_EXT_CRL_NUMBER)
      continue;
    // Extension { extnID, extnValue OCTET STRING { INTEGER } }
    DerElement ext, integer;
    std::vector<DerElement> parts;
    // The value is taken as the last child, not the second, because an optional critical flag may
    // stand between the OID and the octet string. Nine octets leave room for the 00 that DER puts
    // before a 64-bit number whose top bit is set.
    if (ReadDer(encoding, length, &ext) && ReadDerChildren(ext.content, ext.length, &parts) && !parts.empty() &&
        ReadDer(parts.back().content, parts.back().length, &integer) && integer.identifier == 0x02 &&
        integer.length <= 9) {
      uint64_t n = 0;
      for (std::size_t k = 0; k < integer.length; ++k) n = (n << 8) | integer.content[k];
      *out_number = n;
    }
  }
  // Counts are added to the present sizes because the caller's entries may already hold some.
  out->entries.reserve(out->entries.size() + count);
  out->serial_offsets.reserve(out->serial_offsets.size() + count);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *serial = nullptr;
    uint32_t serial_length = 0;
    const struct tm *revoked = nullptr;
    if ((*out_rc = KRYNT_CRLEntryInfo(h, i, &serial, &serial_length, &revoked, nullptr, nullptr)) != 0) {
      *out_error = path + ": entry " + std::to_string(i);
      return false;
    }
    KRYN_CRLEntry e{};
    // From the calendar fields: 64-bit seconds, past 2038 too.
    e.revocationDate = CalendarSeconds(*revoked);
    uint32_t reason = 0;
    // This call and the invalidity date call take no entry index, so they depend on the
    // KRYNT_CRLEntryInfo call above having just selected entry i.
    e.reason = KRYNT_CRLReasonCodeInfo(h, &reason) == 0 ? reason : KRYN_CRL_ENTRY_NO_REASON;
    const struct tm *invalid = nullptr;
    if (KRYNT_CRLInvalidityDateInfo(h, &invalid, nullptr) == 0 && invalid != nullptr) e.invalidityDate = CalendarSeconds(*invalid);
    // The INTEGER contents of a positive serial are its magnitude.
    out->Add(serial, serial_length, e);
  }
  *out_rc = 0;
  return true;
}

CacheFile::~CacheFile() {
  // Zero stands for no cache, as after construction or a failed Load.
  if (handle_ != 0) KRYNT_CacheFreeContext(handle_);
}

bool CacheFile::Load(const std::string &path, std::string *out_error) {
  if (!LoadCache(path, &handle_, out_error)) {
    handle_ = 0;
    return false;
  }
  return true;
}

// Tries one argument and advances *i only when it consumes a value. An option that lacks its value
// matches no branch and returns 0, so the caller sees it as not recognized here.
int FetchSettings::Take(const Args &args, std::size_t *i, std::string *out_error) {
  const std::string &a = args[*i];
  const bool has_value = *i + 1 < args.size();
  if (a == "--ocsp-only") {
    options.flags |= KRYN_OPT_OCSP_ONLY;
  } else if (a == "--no-ocsp") {
    options.flags |= KRYN_OPT_NO_OCSP;
  } else if (a == "--ocsp-url" && has_value) {
    ocsp_url = args[++*i];
    options.flags |= KRYN_OPT_USE_OCSP_URL;
  } else if (a == "--ldap-host" && has_value) {
    ldap_host = args[++*i];
  } else if (a == "--ocsp-ca" && has_value) {
    ocsp_ca = args[++*i];
  } else if ((a == "--grace" || a == "--timeout") && has_value) {
    const bool is_grace = a == "--grace";
    const std::string &value = args[++*i];
    // Both upper bounds keep the casts below in range: the grace period fits an int32_t, and 86400
    // seconds make 86400000 ms, which fits a uint32_t.
    const long long lo = is_grace ? 0 : 1, hi = is_grace ? 0x7FFFFFFF : 86400;
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || end == nullptr || *end != '\0' || errno != 0 || v < lo || v > hi) {
      *out_error = BadValue(a, value, is_grace ? "takes seconds from 0 to 2147483647" : "takes seconds from 1 to 86400");
      return -1;
    }
    if (is_grace) {
      grace = static_cast<int32_t>(v);
      // A separate flag is needed because 0 is a valid grace period.
      has_grace = true;
    } else {
      timeout_ms = static_cast<uint32_t>(v * 1000);
    }
  } else {
    return 0;
  }
  return 1;
}

std::string FetchSettings::Conflict() const {
  // Checked on the collected flags, so the order in which the two were given does not matter.
  if ((options.flags & KRYN_OPT_OCSP_ONLY) != 0 && (options.flags & KRYN_OPT_NO_OCSP) != 0) {
    return "--ocsp-only and --no-ocsp exclude each other";
  }
  return "";
}

bool FetchSettings::Any() const {
  // A timeout of 0 can only mean not given, since Take accepts no less than one second.
  return options.flags != 0 || !ldap_host.empty() || !ocsp_ca.empty() || has_grace || timeout_ms != 0;
}

void FetchSettings::ApplyLimits() const {
  if (timeout_ms == 0) return;
  KRYNT_FETCH_LIMITS limits{};
  // The current limits are read first so that only the two timeouts change and the others are
  // written back as they were.
  KRYNT_GetFetchLimits(&limits);
  limits.receiveTimeoutMs = limits.totalTimeoutMs = timeout_ms;
  KRYNT_SetFetchLimits(&limits);
}

// The pointers stored here lead into this object's own strings and grace field. It must therefore
// outlive the use of options, and the strings must not change afterwards; a copy's options would
// still point into the original.
void FetchSettings::Link(KRYN_CertChain *responders) {
  if (!ocsp_url.empty()) options.ocspURL = ocsp_url.c_str();
  if (!ldap_host.empty()) options.ldapServer = ldap_host.c_str();
  if (has_grace) options.crlGracePeriod = &grace;
  if (responders != nullptr) options.ocspCerts = responders;
}

}  // namespace krynt::tool
