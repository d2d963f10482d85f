// `krynt crl-issue`: a CRL (complete, or a delta with --delta-of) signed by
// the CA of a key-cache file, from --revoke specs and the entries of an
// older CRL (--from-crl), written only when it was made.
#include <cstdio>
#include <ctime>

#include "krynt_errors.h"
#include "krynt_issue.h"
#include "tools/krynt/json.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/revocation_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Used when --days is absent: the next update then falls 7 * 86400 = 604800 seconds after this
// update.
constexpr uint64_t kDefaultDays = 7;

}  // namespace

// Shared by crl-issue and crl-revoke: `revoke` takes the old CRL of --crl,
// its entries kept and its number incremented.
int IssueCrlVerb(const char *verb, const Args &given, bool revoke) {
  // The report takes a pointer it may write through, so it gets a copy; the options are then
  // parsed from the arguments as the report leaves them.
  Args args = given;
  const VerbReport report(verb, &args);
  IssueOptions options;
  std::string error;
  // crl-revoke has no --number, --from-crl or --delta-of: its number follows from the old CRL, and
  // delta_of stays 0, so it makes a complete CRL.
  const std::set<std::string> valued =
      revoke ? std::set<std::string>{"--ca-cache", "--crl", "--days", "--idp", "--out", "--state", "--freshest",
                                     "--this-update"}
             : std::set<std::string>{"--ca-cache", "--number", "--from-crl", "--days", "--idp", "--delta-of",
                                     "--out", "--state", "--freshest", "--this-update"};
  if (!options.Parse(args, valued, {"--revoke"}, {"--pem", "--only-user", "--only-ca"}, &error))
    return report.Usage(error);
  for (const char *required : {"--ca-cache", "--out"})
    if (!options.Has(required)) return report.Usage(std::string(required) + " is required");
  if (revoke && !options.Has("--crl")) return report.Usage("--crl is required");
  // With --state alone the number stays 0 in the issue options, and the JSON report leaves it out.
  if (!revoke && !options.Has("--number") && !options.Has("--state"))
    return report.Usage("--number (or --state) is required");

  uint64_t days = 0, number = 0, delta_of = 0, this_update = 0;
  if (!options.Number("--days", kDefaultDays, &days, &error) || !options.Number("--number", 0, &number, &error) ||
      !options.Number("--delta-of", 0, &delta_of, &error) ||
      !options.Number("--this-update", static_cast<uint64_t>(std::time(nullptr)), &this_update, &error))
    return report.Usage(error);
  // The bound is checked before the multiplication below: 36500 * 86400 = 3153600000 seconds,
  // beyond a signed 32-bit value but far inside the 64-bit one used.
  if (days > 36500) return report.Usage("--days is at most 36500");

  OwnedEntries entries;
  // Only crl-issue can have an empty path here, as --crl was required above. It carries over the
  // entries alone and ignores the old CRL's number.
  const std::string old = revoke ? options.Get("--crl") : options.Get("--from-crl");
  if (!old.empty()) {
    uint64_t old_number = 0;
    int32_t rc = 0;
    if (!ReadCrlEntries(old, &entries, &old_number, &rc, &error)) return report.Fail(rc, error);
    if (revoke) {
      // An old number of 0 counts as none, and UINT64_MAX would wrap to 0 when incremented.
      // Otherwise 41 is followed by 42.
      if (old_number == 0 || old_number == UINT64_MAX)
        return report.Fail(KRYN_E_ISSUE_CRL_NUMBER, old + ": no CRL number to follow");
      number = old_number + 1;
    }
  }
  // These are added after the entries of the old CRL. A spec that does not parse ends the run as a
  // usage error, before the CA's cache file is loaded.
  for (const std::string &spec : options.All("--revoke")) {
    std::vector<unsigned char> serial;
    KRYN_CRLEntry e{};
    if (!ParseRevocation(spec, static_cast<int64_t>(this_update), &serial, &e.reason, &e.revocationDate, &error))
      return report.Usage(error);
    entries.Add(serial.data(), serial.size(), e);
  }
  // Link runs once, after the last Add and before the array is read; a new source of entries
  // belongs above it.
  entries.Link();
  // The count is passed on as 32 bits: without this check 4294967297 entries would be announced as
  // 1.
  if (entries.entries.size() > UINT32_MAX) return report.Fail(KRYN_E_ISSUE_TOO_LARGE);

  CacheFile cache;
  if (!cache.Load(options.Get("--ca-cache"), &error)) return report.Fail(KRYN_E_FILE_OPEN, error);
  KRYN_CRLIssueOptions o{};
  o.size = sizeof o;
  o.thisUpdate = static_cast<int64_t>(this_update);
  o.nextUpdate = o.thisUpdate + static_cast<int64_t>(days) * 86400;
  o.crlNumber = number;
  // The issue options hold bare pointers into these strings, so they are named locals that live
  // past KRYNT_IssueCRL. An option not given leaves its pointer null.
  const std::string state = options.Get("--state"), idp = options.Get("--idp"), freshest = options.Get("--freshest");
  if (!state.empty()) o.stateFile = state.c_str();
  if (!idp.empty()) o.distributionPoint = idp.c_str();
  if (!freshest.empty()) o.freshestCRL = freshest.c_str();
  if (options.Has("--only-user")) o.flags |= KRYN_CRL_ISSUE_ONLY_USER_CERTS;
  if (options.Has("--only-ca")) o.flags |= KRYN_CRL_ISSUE_ONLY_CA_CERTS;
  // 0, the default of --delta-of, means a complete CRL.
  if (delta_of != 0) {
    o.flags |= KRYN_CRL_ISSUE_DELTA;
    o.baseCRLNumber = delta_of;
  }

  uint32_t context = 0;
  if (const int32_t rc = KRYNT_IssueCreateContext(&context); rc != 0) return report.Fail(rc);
  // Frees the context on every return below. It is declared after the cache and the entries, so it
  // is destroyed before them.
  struct Release {
    uint32_t h;
    ~Release() { KRYNT_IssueFreeContext(h); }
  } release{context};
  uint32_t bad = 0;
  if (const int32_t rc = KRYNT_IssueCRL(context, cache.handle(), &o, entries.entries.data(),
                                        static_cast<uint32_t>(entries.entries.size()), &bad);
      rc != 0) {
    // Only these two codes concern a single entry, so only they report the position in `bad`.
    if (rc == KRYN_E_ISSUE_ENTRY || rc == KRYN_E_ISSUE_DUPLICATE_SERIAL)
      return report.Fail(rc, "entry " + std::to_string(bad));
    return report.Fail(rc);
  }
  // The result is not freed here; it is written out while `release` still keeps the context alive.
  const unsigned char *crl = nullptr;
  uint32_t length = 0;
  if (const int32_t rc = KRYNT_IssueResult(context, &crl, &length); rc != 0) return report.Fail(rc);
  const bool pem = options.Has("--pem");
  if (!WriteOutput(options.Get("--out"), crl, length, "X509 CRL", pem, false, &error))
    return report.Fail(KRYN_E_FILE_WRITE, error);

  if (!report.json()) {
    std::printf("%s CRL written to %s: %zu entries, %u octets\n", delta_of != 0 ? "delta" : "complete",
                options.Get("--out").c_str(), entries.entries.size(), length);
    return 0;
  }
  Json j;
  j.BeginObject().Field("kind", delta_of != 0 ? "delta" : "complete");
  if (number != 0) j.Field("number", number);
  if (delta_of != 0) j.Field("delta_of", delta_of);
  j.Field("entries", static_cast<uint64_t>(entries.entries.size()));
  j.Key("crl").BeginObject();
  JsonFileMembers(j, options.Get("--out"), pem, length);
  j.EndObject().EndObject().Print();
  return 0;
}

int RunCrlIssue(const Args &args) { return IssueCrlVerb("crl-issue", args, false); }

}  // namespace krynt::tool
