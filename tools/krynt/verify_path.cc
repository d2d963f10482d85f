// `krynt verify --trusted FILE|DIR ... [--system-trust] [OPTIONS] LEAF`: builds
// a path from LEAF through the --untrusted certificates to an anchor of the
// trust store and validates it with the library's path-validation call; prints
// the verdict, the path built (or the failing candidate that got closest to
// an anchor) and every reason on each of its certificates.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_frame.h"  // KRYNT_ErrorName
#include "krynt_path.h"
#include "krynt_verify.h"
#include "tools/krynt/cert_names.h"
#include "tools/krynt/fetch_progress.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/revocation_options.h"
#include "tools/krynt/seconds.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {
namespace {

// Turns the command line into one path-validation request, runs it and reports the outcome.
// RunVerifyPath parses into PathSettings, fills a trust store, reads the input files into DER
// buffers and builds a KRYNT_PATH_REQUEST that borrows pointers from those buffers and from the
// settings, so they must stay alive and unmoved until KRYNT_ValidatePath returns. A verdict, valid
// or invalid, goes to PrintText or PrintJson, which read memory held by the result, so it is freed
// after them. Failures without a verdict go through Fail, and bad usage ends with status 2 before
// a store is made.
constexpr const char *kUsage =
    "usage: krynt verify --trusted FILE|DIR ... [--system-trust] [OPTIONS] LEAF\n"
    "  path mode: builds a path from LEAF to an anchor of the trust store and validates it\n"
    "trust and inputs:\n"
    "  --trusted FILE|DIR   anchors: DER or PEM bundles, or every file of a directory (repeatable)\n"
    "  --system-trust       the system bundle " KRYNT_SYSTEM_TRUST_BUNDLE " as anchors\n"
    "  --untrusted FILE     intermediates to build from, DER or PEM bundles (repeatable)\n"
    "  --crl FILE           CRLs, DER or PEM (repeatable)\n"
    "validation:\n"
    "  --at SECONDS|YYYY-MM-DDTHH:MM:SSZ  validation time (default now)\n"
    "  --host NAME | --ip ADDR | --email ADDR  the peer name the end entity must carry\n"
    "  --purpose serverAuth|clientAuth|codeSigning|emailProtection|timeStamping|ocspSigning|any|OID\n"
    "  --profile rfc5280|webpki  (default rfc5280)\n"
    "  --max-depth N        most intermediates (default 10)\n"
    "  --policy OID         initial policy set (repeatable; default anyPolicy)\n"
    "  --explicit-policy  --inhibit-mapping  --inhibit-any\n"
    "  --min-rsa-bits N     refuse RSA keys below N bits   --no-sha1  refuse SHA-1 signatures below the anchor\n"
    "  --no-md5             refuse MD2 and MD5 signatures\n"
    "revocation:\n"
    "  --revocation off|leaf|chain  (default chain, hard-fail)   --no-revocation  same as off\n"
    "  --soft-fail          a status that cannot be found is reported, not a failure\n"
    "  --ocsp-response FILE a stapled OCSP response (DER or PEM), asked after the --crl CRLs (repeatable)\n"
    "  --ocsp-url URL       ask this OCSP responder about every certificate\n"
    "  --ocsp-only          no CRL fallback when OCSP gives no answer   --no-ocsp  no OCSP requests\n"
    "  --ldap-host HOST[:PORT]  directory for distribution points given as directory names\n"
    "  --grace SECONDS      accept an expired CRL for this long\n"
    "  --ocsp-ca FILE       locally trusted OCSP responder certificates (DER or PEM)\n"
    "  --timeout SECONDS    time allowed to each CRL fetch (a failed fetch is said on stderr)\n"
    "  --no-fetch           only --crl and --ocsp-response: no OCSP request, no CRL fetch\n"
    "  --progress  --quiet  show (or never show) the progress of CRL fetches on stderr\n"
    "output:\n"
    "  --json               one JSON document on stdout\n";

// OCSP responses in PEM (DER files are read whole).
const std::vector<std::string> kOcspResponseLabels = {"OCSP RESPONSE"};

// Filled by ParsePathArgs and read by RunVerifyPath. The request takes c_str() pointers into these
// strings and the address of fetch.options, so the object must outlive the validation call.
struct PathSettings {
  std::vector<std::string> trusted, untrusted, crls, policies;
  bool system_trust = false;
  // Stays 0 when --at is not given, and goes into the request as it is.
  int64_t at = 0;
  uint32_t peer_type = KRYNT_PEER_NONE;
  std::string peer, purpose, leaf;
  uint32_t profile = KRYNT_PROFILE_RFC5280;
  // The parser accepts values from 1 up, so 0 can only mean that --max-depth was not given.
  uint32_t max_depth = 0;
  uint32_t policy_flags = 0;
  uint32_t min_rsa_bits = 0;
  uint32_t algorithm_flags = 0;
  // Soft-fail is a separate bit in revocation_flags, so without options the whole chain is checked
  // and a missing status fails it.
  uint32_t revocation = KRYNT_REVOCATION_CHAIN;
  uint32_t revocation_flags = 0;
  std::vector<std::string> ocsp_responses;
  FetchSettings fetch;
  bool no_fetch = false;
  // 0 means undecided: text output passes it on as it is, while --json turns it into -1 so that no
  // progress is shown.
  int progress = 0;
  bool json = false;
};

// The whole string has to be a decimal number within [lo, hi]. On failure *out is left untouched.
bool ParseNumber(const std::string &s, long long lo, long long hi, long long *out) {
  if (s.empty()) return false;
  char *end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // A stop before the terminator rejects input such as "10x". An overflowing number comes back
  // from strtoll as the largest or smallest long long, which the range test then refuses for
  // limits like those in ParseTime.
  if (end == nullptr || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Seconds, or YYYY-MM-DDTHH:MM:SSZ.
bool ParseTime(const std::string &s, int64_t *out) {
  long long v = 0;
  // The limits are 1950-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the same span the year check
  // below allows. A date such as 2024-03-01T00:00:00Z is not taken as a number, because strtoll
  // stops at the first '-', and falls through to the date form.
  if (ParseNumber(s, -631152000LL, 253402300799LL, &v)) {
    *out = v;
    return true;
  }
  struct tm t {};
  char z = 0;
  int consumed = 0;
  // %n stores how many characters were read and does not count towards the return value, so a full
  // match gives 7. Comparing that count with the length refuses text after the Z.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec, &z, &consumed) != 7 ||
      z != 'Z' || static_cast<std::size_t>(consumed) != s.size()) {
    return false;
  }
  // Second 60 is let through for leap seconds. timegm carries it over, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (t.tm_year < 1950 || t.tm_year > 9999 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 ||
      t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60) {
    return false;
  }
  // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. timegm reads
  // the fields as UTC, as the Z demands, where mktime would apply the local time zone.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  *out = static_cast<int64_t>(timegm(&t));
  return true;
}

// Takes its arguments by value because the flag helpers change the list. It returns false without
// a message on any usage error, and the caller then prints the usage text.
bool ParsePathArgs(Args args, PathSettings *s) {
  s->json = TakeJsonFlag(&args);
  if (!TakeProgressFlags(&args, &s->progress)) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // An option that needs a value but stands last matches none of its branches, falls through to
    // the "--" test below and is refused there.
    const bool has_value = i + 1 < args.size();
    long long v = 0;
    std::string bad_value;
    // The fetch options get the first look at each argument: 0 means the argument is not one of
    // theirs, a negative value is a refusal, and a positive one means it has been dealt with. The
    // index goes in by pointer so that a value can be stepped over.
    if (const int taken = s->fetch.Take(args, &i, &bad_value); taken != 0) {
      if (taken < 0) return false;
    } else if (a == "--trusted" && has_value) {
      s->trusted.push_back(args[++i]);
    } else if (a == "--system-trust") {
      s->system_trust = true;
    } else if (a == "--untrusted" && has_value) {
      s->untrusted.push_back(args[++i]);
    } else if (a == "--crl" && has_value) {
      s->crls.push_back(args[++i]);
    } else if (a == "--at" && has_value) {
      if (!ParseTime(args[++i], &s->at)) return false;
    } else if ((a == "--host" || a == "--ip" || a == "--email") && has_value) {
      // The request has room for one peer name, so a second --host, --ip or --email is refused,
      // even of the same kind.
      if (s->peer_type != KRYNT_PEER_NONE) return false;
      s->peer_type = a == "--host" ? KRYNT_PEER_DNS : a == "--ip" ? KRYNT_PEER_IP : KRYNT_PEER_EMAIL;
      s->peer = args[++i];
    } else if (a == "--purpose" && has_value) {
      s->purpose = args[++i];
    } else if (a == "--profile" && has_value) {
      const std::string &p = args[++i];
      if (p == "rfc5280") {
        s->profile = KRYNT_PROFILE_RFC5280;
      } else if (p == "webpki") {
        s->profile = KRYNT_PROFILE_WEBPKI;
      } else {
        return false;
      }
    } else if (a == "--max-depth" && has_value) {
      // Starting at 1 keeps 0 free as the mark for "not given". The upper limit also keeps the
      // cast below from losing bits.
      if (!ParseNumber(args[++i], 1, KRYNT_PATH_MAX_INTERMEDIATES_LIMIT, &v)) return false;
      s->max_depth = static_cast<uint32_t>(v);
    } else if (a == "--policy" && has_value) {
      s->policies.push_back(args[++i]);
    } else if (a == "--explicit-policy") {
      s->policy_flags |= KRYNT_POLICY_REQUIRE_EXPLICIT;
    } else if (a == "--inhibit-mapping") {
      s->policy_flags |= KRYNT_POLICY_INHIBIT_MAPPING;
    } else if (a == "--inhibit-any") {
      s->policy_flags |= KRYNT_POLICY_INHIBIT_ANY;
    } else if (a == "--min-rsa-bits" && has_value) {
      if (!ParseNumber(args[++i], 0, KRYNT_ALGORITHM_MAX_RSA_BITS, &v)) return false;
      s->min_rsa_bits = static_cast<uint32_t>(v);
    } else if (a == "--no-sha1") {
      s->algorithm_flags |= KRYNT_ALGORITHM_NO_SHA1;
    } else if (a == "--no-md5") {
      s->algorithm_flags |= KRYNT_ALGORITHM_NO_MD5;
    } else if (a == "--revocation" && has_value) {
      const std::string &m = args[++i];
      if (m == "off") {
        s->revocation = KRYNT_REVOCATION_OFF;
      } else if (m == "leaf") {
        s->revocation = KRYNT_REVOCATION_LEAF;
      } else if (m == "chain") {
        s->revocation = KRYNT_REVOCATION_CHAIN;
      } else {
        return false;
      }
    } else if (a == "--no-revocation") {
      // Writes the same field as --revocation, so when both are given the later one wins.
      s->revocation = KRYNT_REVOCATION_OFF;
    } else if (a == "--soft-fail") {
      s->revocation_flags |= KRYNT_REVOCATION_SOFT_FAIL;
    } else if (a == "--ocsp-response" && has_value) {
      s->ocsp_responses.push_back(args[++i]);
    } else if (a == "--no-fetch") {
      s->no_fetch = true;
    } else if (a.rfind("--", 0) == 0) {
      // Has to come after the option branches: it catches unknown options and those whose value is
      // missing. A word with a single dash passes on and is taken as LEAF.
      return false;
    } else {
      if (!s->leaf.empty()) return false;
      s->leaf = a;
    }
  }
  // Checked after the loop, since a clash between two options shows only once both have been read.
  // The text of the conflict is dropped; the user sees the usage.
  if (!s->fetch.Conflict().empty()) return false;
  // Fetching options with --no-fetch say two things at once.
  if (s->no_fetch && s->fetch.Any()) return false;
  // A path needs a start and at least one source of anchors. The system bundle alone is enough.
  return !s->leaf.empty() && (!s->trusted.empty() || s->system_trust);
}

// Every certificate (or CRL) of the files, as DER.
bool ReadAll(const std::vector<std::string> &files, const std::vector<std::string> &labels,
             std::vector<std::vector<unsigned char>> *out, std::string *out_error) {
  // Certificates are appended in the order of the files and of the blocks within each file, and
  // the request keeps that order. On failure *out holds what was read so far, which the caller
  // does not use.
  for (const std::string &f : files) {
    std::vector<Input> inputs;
    if (!ReadInputs(f, labels, &inputs, out_error)) return false;
    for (Input &in : inputs) {
      // The request carries 32-bit lengths. Refusing larger inputs here is what makes the casts to
      // uint32_t in RunVerifyPath lossless.
      if (in.der.size() > UINT32_MAX) {
        *out_error = f + " is too large";
        return false;
      }
      out->push_back(std::move(in.der));
    }
  }
  return true;
}

// The names also appear as "source" values in the JSON output, so changing one changes what
// scripts read.
const char *SourceName(uint32_t source) {
  switch (source) {
    case KRYNT_PATH_FROM_END_ENTITY: return "end entity";
    case KRYNT_PATH_FROM_POOL: return "untrusted";
    case KRYNT_PATH_FROM_STORE: return "trust anchor";
    default: return "unknown";
  }
}

// Ends a run that produced no verdict. The message goes to stderr in both modes; with --json a
// document with an "error" object, in place of "result", also goes to stdout. It returns the exit
// status, so callers can write return Fail(...).
int Fail(const PathSettings &s, int32_t code, const std::string &message) {
  std::fprintf(stderr, "krynt verify: %s\n", message.c_str());
  if (s.json) {
    Json j;
    j.BeginObject().Field("mode", "path").Field("valid", false).Key("error").BeginObject();
    j.Field("code", code).Field("name", NameOr(KRYNT_ErrorName(code), "unknown")).Field("message", message);
    j.EndObject().EndObject().Print();
  }
  return 1;
}

// reasonCount can be larger than the array c.reasons, so the copy stops at KRYNT_PATH_MAX_REASONS.
// With three reasons too many, the array is returned in full and PrintText reports "3 more
// reasons".
std::vector<uint32_t> Reasons(const KRYNT_PATH_CERT &c) {
  return std::vector<uint32_t>(c.reasons, c.reasons + (c.reasonCount < KRYNT_PATH_MAX_REASONS ? c.reasonCount
                                                                                                : KRYNT_PATH_MAX_REASONS));
}

void PrintText(const KRYNT_PATH_RESULT &r, int32_t rc) {
  std::printf("path:                %s\n", rc == 0 ? "valid" : "invalid");
  if (rc != 0 && rc != KRYN_E_CERT_INVALID) std::printf("result:              %s\n", DescribeError(rc).c_str());
  std::printf("validation time:     %s\n", SecondsText(r.validationTime).c_str());
  std::printf("candidates tried:    %u (work %u)\n", r.candidateCount, r.workDone);
  if (rc == KRYN_E_CERT_INVALID) {
    std::printf("first invalid:       #%u, %s (%u)\n", r.invalidIndex, InvalidityReasonName(r.invalidityReason),
                r.invalidityReason);
  }
  for (uint32_t i = 0; i < r.pathLength; ++i) {
    const KRYNT_PATH_CERT &c = r.path[i];
    // Copies the DER out of memory the result points to, so this must run before
    // KRYNT_FreePathResult.
    const CertNames names = DescribeCertificate(std::vector<unsigned char>(c.cert, c.cert + c.certLen));
    std::printf("certificate #%u (%s", i, SourceName(c.source));
    // The end entity is a single certificate, so an index would say nothing. For the others it
    // tells which certificate of the pool or store was used.
    if (c.source != KRYNT_PATH_FROM_END_ENTITY) std::printf(" %u", c.index);
    // A certificate whose names cannot be read still gets its line and its reasons; only the
    // issuer line is dropped.
    std::printf("): %s\n", names.code == 0 ? names.subject.c_str() : "(not decodable)");
    if (names.code == 0) std::printf("  issuer:            %s\n", names.issuer.c_str());
    for (uint32_t reason : Reasons(c)) {
      std::printf("  reason:            %s (%u)\n", InvalidityReasonName(reason), reason);
    }
    if (c.reasonCount > KRYNT_PATH_MAX_REASONS) {
      std::printf("  (%u more reasons)\n", c.reasonCount - KRYNT_PATH_MAX_REASONS);
    }
  }
  // The time, not the reason, decides whether revocation is shown: reason code 0 is a legitimate
  // value (unspecified), so it could not serve as a "not revoked" mark.
  if (r.revocationTime != 0) {
    std::printf("CRL reason:          %s (%u)\n", NameOr(CRLReasonName(r.crlReason), "unknown"), r.crlReason);
    std::printf("revoked at:          %s\n", SecondsText(r.revocationTime).c_str());
  }
  if (r.unknownStatusCount != 0) std::printf("status not found:    %u certificates\n", r.unknownStatusCount);
  // One space short of the other labels, because each policy, like "(none)", brings its own
  // leading space.
  std::printf("user policies:      ");
  if (r.userPolicyCount == 0) std::printf(" (none)");
  for (uint32_t i = 0; i < r.userPolicyCount; ++i) std::printf(" %s", r.userPolicies[i]);
  std::printf("\n");
}

// Writes a bare object, so the caller must have written a key or be inside an array.
void JsonReason(Json &j, uint32_t reason) {
  j.BeginObject().Field("name", InvalidityReasonName(reason)).Field("number", reason).EndObject();
}

// Gives the same facts as PrintText, plus the failed fetches. Optional keys are left out rather
// than set to null, so a reader has to test for them.
void PrintJson(const KRYNT_PATH_RESULT &r, int32_t rc) {
  Json j;
  j.BeginObject().Field("mode", "path").Field("valid", rc == 0);
  j.Key("result").BeginObject().Field("code", rc).Field("name", rc == 0 ? "ok" : NameOr(KRYNT_ErrorName(rc), "unknown"));
  j.EndObject();
  JsonSeconds(j, "validation_time", r.validationTime);
  j.Field("candidates", r.candidateCount).Field("work", r.workDone);
  if (rc == KRYN_E_CERT_INVALID) {
    j.Key("first_invalid").BeginObject().Field("index", r.invalidIndex);
    j.Key("reason");
    JsonReason(j, r.invalidityReason);
    j.EndObject();
  }
  j.Key("path").BeginArray();
  for (uint32_t i = 0; i < r.pathLength; ++i) {
    const KRYNT_PATH_CERT &c = r.path[i];
    const CertNames names = DescribeCertificate(std::vector<unsigned char>(c.cert, c.cert + c.certLen));
    j.BeginObject().Field("index", i).Field("source", SourceName(c.source));
    if (c.source != KRYNT_PATH_FROM_END_ENTITY) j.Field("source_index", c.index);
    // Both names are missing from the entry when the certificate could not be decoded.
    if (names.code == 0) j.Field("subject", names.subject).Field("issuer", names.issuer);
    j.Key("reasons").BeginArray();
    for (uint32_t reason : Reasons(c)) JsonReason(j, reason);
    // This is the full count, so it can exceed the length of the "reasons" array, which Reasons
    // cuts off.
    j.EndArray().Field("reason_count", c.reasonCount).EndObject();
  }
  j.EndArray();
  j.Field("unknown_status", r.unknownStatusCount);
  if (r.revocationTime != 0) {
    j.Key("crl_reason").BeginObject().Field("name", NameOr(CRLReasonName(r.crlReason), "unknown"));
    j.Field("number", r.crlReason).EndObject();
    JsonSeconds(j, "revocation_time", r.revocationTime);
  }
  j.Key("user_policies").BeginArray();
  for (uint32_t i = 0; i < r.userPolicyCount; ++i) j.String(r.userPolicies[i]);
  j.EndArray();
  // These are static calls: the FetchFailureLines object of RunVerifyPath is already gone when the
  // document is written, so the failures are kept outside it.
  FetchFailureLines::JsonFailures(j, FetchFailureLines::TakeFetchFailures());
  j.EndObject().Print();
}

// Sees only the reasons stored in the result; one beyond KRYNT_PATH_MAX_REASONS is not found. That
// is enough for its one use, choosing whether to print a hint.
bool HasReason(const KRYNT_PATH_RESULT &r, uint32_t reason) {
  for (uint32_t i = 0; i < r.pathLength; ++i)
    for (uint32_t x : Reasons(r.path[i]))
      if (x == reason) return true;
  return false;
}

}  // namespace

// Looks at the plain words before any parsing, so a malformed command line that holds one of these
// options still gets the usage text of path mode.
bool WantsPathMode(const Args &args) {
  for (const std::string &a : args) {
    if (a == "--trusted" || a == "--system-trust") return true;
  }
  return false;
}

int RunVerifyPath(const Args &args) {
  // Scanned ahead of parsing so that help works next to incomplete options. It goes to stdout with
  // status 0, while a usage error prints the same text to stderr with status 2.
  for (const std::string &a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  PathSettings s;
  if (!ParsePathArgs(args, &s)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  uint32_t store = 0;
  if (const int32_t rc = KRYNT_TrustStoreCreate(&store); rc != 0) return Fail(s, rc, "no trust store: " + DescribeError(rc));
  // Frees the store on every return below. The guard is set up only after the store was created,
  // so it holds a real handle.
  struct StoreGuard {
    uint32_t h;
    ~StoreGuard() { KRYNT_TrustStoreFree(h); }
  } guard{store};
  for (const std::string &t : s.trusted) {
    // One unreadable source ends the run, so a verdict is not given on only part of the anchors
    // asked for.
    if (const int32_t rc = KRYNT_TrustStoreAddPath(store, t.c_str(), nullptr); rc != 0) {
      return Fail(s, rc, t + ": no trust anchors read: " + DescribeError(rc));
    }
  }
  if (s.system_trust) {
    if (const int32_t rc = KRYNT_TrustStoreAddSystem(store, nullptr); rc != 0) {
      return Fail(s, rc, std::string(KRYNT_SYSTEM_TRUST_BUNDLE) + ": " + DescribeError(rc));
    }
  }
  // These vectors own the DER bytes. The item lists, the responder nodes and the request only
  // point into them, so they must not change once those are built.
  std::vector<std::vector<unsigned char>> leaf, pool, crls, responses, responders;
  std::string error;
  // The || chain stops at the first failure, so error describes the input that failed. The
  // responder file is optional and is read only when named.
  if (!ReadAll({s.leaf}, kCertificateLabels, &leaf, &error) || !ReadAll(s.untrusted, kCertificateLabels, &pool, &error) ||
      !ReadAll(s.crls, kCrlLabels, &crls, &error) || !ReadAll(s.ocsp_responses, kOcspResponseLabels, &responses, &error) ||
      (!s.fetch.ocsp_ca.empty() && !ReadAll({s.fetch.ocsp_ca}, kCertificateLabels, &responders, &error))) {
    return Fail(s, InputErrorCode(error), error);
  }
  // The locally trusted responders, linked as the options want them.
  std::vector<KRYN_CertChain> responder_nodes(responders.size());
  for (std::size_t i = 0; i < responders.size(); ++i) {
    responder_nodes[i].cert = responders[i].data();
    responder_nodes[i].certLen = static_cast<uint32_t>(responders[i].size());
    // Links the nodes into a list, so three responders give 0 -> 1 -> 2 -> null. The vector got
    // its full size above; growing it now could move the nodes and leave these pointers dangling.
    responder_nodes[i].next = i + 1 < responders.size() ? &responder_nodes[i + 1] : nullptr;
  }
  s.fetch.Link(responder_nodes.empty() ? nullptr : &responder_nodes[0]);
  // OCSP requests are not signed.
  s.fetch.options.signContext = 0xFFFFFFFFu;
  s.fetch.options.signKey = 0xFFFFFFFFu;
  // A bundle is refused here, since it would be unclear which certificate to validate.
  // Intermediates belong in --untrusted.
  if (leaf.size() != 1) return Fail(s, KRYN_E_BAD_FORMAT, s.leaf + " must hold exactly one certificate");
  std::vector<KRYNT_DER_ITEM> pool_items, crl_items, response_items;
  for (const auto &d : pool) pool_items.push_back({d.data(), static_cast<uint32_t>(d.size())});
  for (const auto &d : crls) crl_items.push_back({d.data(), static_cast<uint32_t>(d.size())});
  for (const auto &d : responses) response_items.push_back({d.data(), static_cast<uint32_t>(d.size())});
  std::vector<const char *> policies;
  for (const std::string &p : s.policies) policies.push_back(p.c_str());
  // req.purposes points to an array of strings, so this variable serves as an array of one and
  // must live until the call.
  const char *purpose = s.purpose.c_str();

  // Starts zeroed, so parts skipped below, such as purposes or fetchOptions under --no-fetch, stay
  // null or 0.
  KRYNT_PATH_REQUEST req{};
  req.size = sizeof req;
  req.endEntity = leaf[0].data();
  req.endEntityLen = static_cast<uint32_t>(leaf[0].size());
  req.untrusted = pool_items.data();
  req.untrustedCount = static_cast<uint32_t>(pool_items.size());
  req.trustStore = store;
  req.profile = s.profile;
  req.validationTime = s.at;
  // "any" produces the same request as no --purpose at all: no list and a count of 0.
  if (!s.purpose.empty() && s.purpose != "any") {
    req.purposes = &purpose;
    req.purposeCount = 1;
  }
  req.peerNameType = s.peer_type;
  req.peerName = s.peer_type != KRYNT_PEER_NONE ? s.peer.c_str() : nullptr;
  req.maxIntermediates = s.max_depth;
  req.minRsaBits = s.min_rsa_bits;
  req.algorithmFlags = s.algorithm_flags;
  req.revocationMode = s.revocation;
  req.revocationFlags = s.revocation_flags;
  req.crls = crl_items.data();
  req.crlCount = static_cast<uint32_t>(crl_items.size());
  req.ocspResponses = response_items.data();
  req.ocspResponseCount = static_cast<uint32_t>(response_items.size());
  // Fetching, as the positional form does, unless --no-fetch.
  if (!s.no_fetch && s.revocation != KRYNT_REVOCATION_OFF) req.fetchOptions = &s.fetch.options;
  req.initialPolicies = policies.data();
  req.initialPolicyCount = static_cast<uint32_t>(policies.size());
  req.policyFlags = s.policy_flags;

  // Filled by the call and released with KRYNT_FreePathResult on both ways out below.
  KRYNT_PATH_RESULT result{};
  result.size = sizeof result;
  int32_t rc = 0;
  {
    // The enclosing block ends both display objects before the verdict is printed. With --json an
    // undecided setting becomes -1, while an explicit choice is kept.
    const FetchProgressDisplay display(s.json && s.progress == 0 ? -1 : s.progress);
    const FetchFailureLines failures("verify");
    s.fetch.ApplyLimits();
    rc = KRYNT_ValidatePath(&req, &result);
  }
  // Only success and KRYN_E_CERT_INVALID are verdicts with a path to print. For any other code the
  // result is released at once and the code alone is reported.
  if (rc != 0 && rc != KRYN_E_CERT_INVALID) {
    KRYNT_FreePathResult(&result);
    std::string message = "path validation failed: " + DescribeError(rc);
    // ParsePathArgs passes the peer name, purpose and policy strings on without checking their
    // form, so a mistyped one first shows up as this error.
    if (rc == KRYN_E_BAD_PARAMETER) message += " (check --host/--ip/--email, --purpose, --policy and --at)";
    return Fail(s, rc, message);
  }
  if (s.json) {
    PrintJson(result, rc);
  } else {
    PrintText(result, rc);
  }
  // Only for an invalid path, since under --soft-fail a missing status is not a failure. The hint
  // goes to stderr so that stdout still holds just the JSON document.
  if (rc != 0 && HasReason(result, KRYN_REASON_STATUS_UNKNOWN)) {
    std::fprintf(stderr,
                 "krynt verify: no revocation status was found for a certificate of the path: give its issuer's "
                 "CRLs with --crl (or a stapled answer with --ocsp-response), or use --revocation off (or "
                 "--soft-fail)\n");
  }
  KRYNT_FreePathResult(&result);
  return rc == 0 ? 0 : 1;
}

}  // namespace krynt::tool
