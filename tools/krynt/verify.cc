// `krynt verify [OPTIONS] CHAIN...`: verifies a certificate chain with the
// library's exported chain verification and prints the verdict, the first
// invalid certificate with its reason, and every reason recorded on each
// certificate. The chain is the certificates of the files in the order given
// (each a DER certificate or PEM text with any number of CERTIFICATE
// blocks), end entity first; the last certificate is taken as the root.
// With --json the same facts (and the trace lines of --trace) form one JSON
// document on stdout. CRL fetches show their progress on a terminal.
// Exit status: 0 valid chain, 1 invalid or not verifiable, 2 usage.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_frame.h"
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

constexpr const char *kUsage =
    "usage: krynt verify [OPTIONS] CHAIN...\n"
    "  CHAIN: DER or PEM certificates, end entity first (one PEM file may hold the whole chain);\n"
    "         the last certificate is the trusted root\n"
    "  (with --trusted FILE|DIR or --system-trust: path mode, see krynt verify --trusted --help)\n"
    "verify flags:\n"
    "  --no-cert-checks     skip the checks of each certificate against its issuer\n"
    "  --no-revocation      no OCSP and no CRL checks\n"
    "  --no-root-check      no OCSP or revocation check of the root\n"
    "options:\n"
    "  --ocsp-url URL       ask this OCSP responder about every certificate\n"
    "  --ocsp-only          no CRL fallback when OCSP gives no answer\n"
    "  --no-ocsp            no OCSP requests\n"
    "  --ldap-host HOST[:PORT]  directory for distribution points given as directory names\n"
    "  --grace SECONDS      accept an expired CRL for this long\n"
    "  --ocsp-ca FILE       locally trusted OCSP responder certificates (DER or PEM)\n"
    "  --timeout SECONDS    time allowed to each CRL fetch (a failed fetch is said on stderr)\n"
    "  --errors N           error records per certificate (default 16)\n"
    "  --min-rsa-bits N     refuse RSA keys below N bits   --no-sha1  refuse SHA-1 signatures below the root\n"
    "  --no-md5             refuse MD2 and MD5 signatures\n"
    "  --trace              write the library's trace lines to stderr (with --json: into the document)\n"
    "  --json               one JSON document on stdout: the verdict and every certificate's reasons\n"
    "  --progress           show the progress of CRL fetches on stderr even when it is not a terminal\n"
    "  --quiet              never show the progress of CRL fetches\n";

// The number of error records each node offers unless --errors says otherwise.
constexpr std::size_t kDefaultErrorRecords = 16;
// Link allocates this many records for each certificate at the most, so a chain of 10 certificates
// can take 10240 of them.
constexpr std::size_t kMaxErrorRecords = 1024;

// One trace line. The library hands over a printf format in which "%U"
// stands for a unicode string, with its line breaks turned into blanks: each
// conversion is expanded here one at a time, and trailing blanks are cut.
std::string FormatTrace(const char *format, va_list args) {
  // The argument list must be read in step with the format: each conversion takes its argument
  // with the type the caller passed, or the later ones would be misread.
  std::string line;
  char piece[512];
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      line.push_back(*p);
      continue;
    }
    // Keeps the place of the '%' so that the whole conversion can be copied into spec. For "%08lx"
    // the loop skips "08", the next one counts one 'l', and spec becomes "%08lx", read as a long.
    const char *start = p++;
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) ++p;
    int longs = 0;
    bool size_t_arg = false;
    // An 'h' is skipped without being noted, because a short or char argument arrives as an int
    // through a variable argument list.
    while (*p == 'l' || *p == 'h' || *p == 'z') {
      if (*p == 'l') ++longs;
      if (*p == 'z') size_t_arg = true;
      ++p;
    }
    // The format ended inside a conversion. Leaving the loop here also keeps ++p from stepping
    // past the terminator.
    if (*p == '\0') break;
    const std::string spec(start, static_cast<std::size_t>(p - start + 1));
    switch (*p) {
      case '%': line.push_back('%'); break;
      // "%U" is no standard conversion, so it must not reach snprintf. Utf8 gives an empty string
      // for null.
      case 'U': line += Utf8(va_arg(args, const unicode *)); break;
      case 's': {
        const char *text = va_arg(args, const char *);
        line += text != nullptr ? text : "(null)";
        break;
      }
      case 'c': line.push_back(static_cast<char>(va_arg(args, int))); break;
      case 'p': std::snprintf(piece, sizeof piece, "%p", va_arg(args, void *)); line += piece; break;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        // snprintf is bounded by piece, so a very wide number is cut to 511 characters rather than
        // overrunning it.
        if (size_t_arg) std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(args, std::size_t));
        else if (longs >= 2) std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(args, long long));
        else if (longs == 1) std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(args, long));
        else std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(args, int));
        line += piece;
        break;
      case 'f': case 'g': case 'e':
        std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(args, double));
        line += piece;
        break;
      default: line += spec; break;  // not a conversion the library uses: shown as it is
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Where trace lines go: stderr, one line each, or the --json document.
std::mutex g_trace_lock;
// Null sends lines to stderr. Otherwise it points at the trace vector of RunVerify's Result, so it
// has to be cleared before that object goes away. Trace reads it under g_trace_lock.
std::vector<std::string> *g_trace_lines = nullptr;

// Callback given to KRYNT_SetTrace. The line is formatted before the lock is taken, so the lock
// covers only the choice of destination and the write, which keeps lines from different threads
// whole.
int32_t Trace(int32_t, int32_t, const char *format, va_list args) {
  const std::string line = FormatTrace(format, args);
  std::lock_guard<std::mutex> hold(g_trace_lock);
  if (g_trace_lines != nullptr)
    g_trace_lines->push_back(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

// Accepts a decimal number from lo to hi with nothing after it: "12x" stops at 'x' and is refused.
// A number too large for long comes back from strtol as LONG_MAX and fails the upper bound as long
// as hi is smaller. On failure *out is left as it was.
bool ParseCount(const std::string &s, long lo, long hi, long *out) {
  if (s.empty()) return false;
  char *end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Certificates with room for their recorded reasons, linked end entity first.
class Chain {
 public:
  // Appends the certificates of `path`; false with a message on failure.
  bool Add(const std::string &path, std::string *out_error) {
    // Certificates are appended in file order, so the order of Add calls is the order of the
    // chain. If a later one in the file is too large, those before it stay appended; RunVerify
    // gives up on the whole run then.
    std::vector<Input> inputs;
    if (!ReadInputs(path, kCertificateLabels, &inputs, out_error)) return false;
    for (Input &in : inputs) {
      if (in.der.size() > UINT32_MAX) {
        *out_error = path + " is too large";
        return false;
      }
      ders_.push_back(std::move(in.der));
    }
    return true;
  }

  // Builds the nodes, each with `records` empty error records.
  void Link(std::size_t records) {
    // Call this after the last Add and before Head, Node or Errors. Both vectors get their full
    // size before any address is taken, because the nodes point into nodes_, errors_ and ders_.
    // Copying a linked Chain would leave the copy's nodes pointing into the old one.
    nodes_.assign(ders_.size(), KRYN_CertChain{});
    errors_.assign(ders_.size(), std::vector<KRYN_ERROR>(records));
    for (std::size_t i = 0; i < ders_.size(); ++i) {
      // Links the records into a list: with 3 records, 0 points to 1, 1 to 2, and 2 keeps its
      // null. Writing k + 1 < records rather than k < records - 1 avoids wrapping round when
      // records is 0.
      for (std::size_t k = 0; k + 1 < records; ++k) errors_[i][k].next = &errors_[i][k + 1];
      nodes_[i].cert = ders_[i].data();
      nodes_[i].certLen = static_cast<uint32_t>(ders_[i].size());
      // With no records the node gets a null list, as for the responder certificates and for
      // --errors 0.
      nodes_[i].errors = records != 0 ? errors_[i].data() : nullptr;
      nodes_[i].next = i + 1 < ders_.size() ? &nodes_[i + 1] : nullptr;
    }
  }

  std::size_t Size() const { return ders_.size(); }
  bool Empty() const { return ders_.empty(); }
  KRYN_CertChain *Head() { return nodes_.empty() ? nullptr : nodes_.data(); }
  KRYN_CertChain *Node(std::size_t i) { return &nodes_[i]; }
  const std::vector<KRYN_ERROR> &Errors(std::size_t i) const { return errors_[i]; }

  // The names of certificate `i`.
  CertNames Names(std::size_t i) const { return DescribeCertificate(ders_[i]); }

  // The subject of certificate `i`, or a note when it does not decode.
  std::string Subject(std::size_t i) const {
    const CertNames names = Names(i);
    return names.code == 0 ? names.subject : "(not a decodable certificate)";
  }

  // Position of `node` in the chain, or Size() when it is none of ours.
  std::size_t IndexOf(const KRYN_CertChain *node) const {
    // Compares addresses, not contents, so the same certificate given twice still has two
    // positions. A null or foreign node gives Size(), which callers test for before using the
    // index.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (&nodes_[i] == node) return i;
    return nodes_.size();
  }

 private:
  std::vector<std::vector<unsigned char>> ders_;
  std::vector<KRYN_CertChain> nodes_;
  std::vector<std::vector<KRYN_ERROR>> errors_;
};

// What the command line asked for, filled by ParseArgs. flags goes to the verification call, while
// min_rsa_bits and algorithm_flags go to the separate algorithm policy.
struct Settings {
  uint32_t flags = 0;
  FetchSettings fetch;
  bool trace = false;
  bool json = false;
  int progress = 0;
  long records = static_cast<long>(kDefaultErrorRecords);
  uint32_t min_rsa_bits = 0;
  uint32_t algorithm_flags = 0;
  std::vector<std::string> files;
  std::string usage_error;  // what the command line got wrong
};

// False on a usage error.
bool ParseArgs(Args args, Settings *s) {
  // Works on its own copy of the arguments, since the Take functions are given a pointer to it.
  // The shared flags are handled before the loop, which has no branch for them.
  s->json = TakeJsonFlag(&args);
  if (!TakeProgressFlags(&args, &s->progress)) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    const bool has_value = i + 1 < args.size();
    long v = 0;
    // A negative result is a bad value, 0 means the option is not a fetch option, and anything
    // else means it was handled. Take gets the address of i so that it can step over a value it
    // uses.
    if (const int taken = s->fetch.Take(args, &i, &s->usage_error); taken != 0) {
      if (taken < 0) return false;
    } else if (a == "--no-cert-checks") {
      s->flags |= KRYN_DONT_CHECK_CERTIFICATE;
    } else if (a == "--no-revocation") {
      s->flags |= KRYN_DONT_CHECK_REVOCATION;
    } else if (a == "--no-root-check") {
      s->flags |= KRYN_DONT_CHECK_ROOT_VALIDITY;
    } else if (a == "--trace") {
      s->trace = true;
    } else if (a == "--errors" && has_value) {
      if (!ParseCount(args[++i], 0, static_cast<long>(kMaxErrorRecords), &v)) {
        s->usage_error = BadValue(a, args[i], ("takes 0 to " + std::to_string(kMaxErrorRecords)).c_str());
        return false;
      }
      s->records = v;
    } else if (a == "--min-rsa-bits" && has_value) {
      if (!ParseCount(args[++i], 0, static_cast<long>(KRYNT_ALGORITHM_MAX_RSA_BITS), &v)) return false;
      s->min_rsa_bits = static_cast<uint32_t>(v);
    } else if (a == "--no-sha1") {
      s->algorithm_flags |= KRYNT_ALGORITHM_NO_SHA1;
    } else if (a == "--no-md5") {
      s->algorithm_flags |= KRYNT_ALGORITHM_NO_MD5;
    } else if (a.rfind("--", 0) == 0) {
      // An option that needs a value but stands last lands here, because its branch requires
      // has_value. So a final "--errors" gets the longer message, while "--errors=5" is simply
      // unknown, as values are taken only from the next argument.
      s->usage_error = has_value || a.find('=') != std::string::npos ? "unknown option '" + a + "'"
                                                                     : "unknown option '" + a + "' (or it needs a value)";
      return false;
    } else {
      s->files.push_back(a);
    }
  }
  // Conflicts can be judged only once all options are read, whatever their order.
  if (s->usage_error = s->fetch.Conflict(); !s->usage_error.empty()) return false;
  if (s->files.empty()) s->usage_error = "no chain given";
  return !s->files.empty();
}

void PrintRevocation(uint32_t crl_reason, int32_t revocation_time, int32_t invalidity_time) {
  std::printf("CRL reason:          %s (%u)\n", NameOr(CRLReasonName(crl_reason), "unknown"), crl_reason);
  // A time of 0 means that none is known, so the line is left out rather than shown as 1970.
  if (revocation_time != 0) std::printf("revoked at:          %s\n", SecondsText(revocation_time).c_str());
  if (invalidity_time != 0) std::printf("invalid from:        %s\n", SecondsText(invalidity_time).c_str());
}

// The result of one verification.
struct Result {
  // rc, invalid and the reason fields are filled by the verification call. invalid points at a
  // node of the chain or of the responders, so both Chain objects must live until the result is
  // printed.
  int32_t rc = 0;
  uint32_t crl_reason = 0, reserved = 0, reason = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  std::vector<std::string> trace;
};

// Decides whether the invalid certificate is shown with its CRL reason and times. The
// per-certificate records below test for KRYN_REASON_REVOKED alone.
bool IsRevocation(uint32_t reason) { return reason == KRYN_REASON_REVOKED || reason == KRYN_REASON_OCSP_REVOKED; }

void PrintText(const Settings &s, Chain &chain, const Chain &responders, const Result &r) {
  std::printf("chain:               %zu certificate%s, end entity first\n", chain.Size(),
              chain.Size() == 1 ? "" : "s");
  if (r.rc == 0) {
    std::printf("verdict:             valid\n");
  } else {
    std::printf("verdict:             invalid: %s\n", DescribeError(r.rc).c_str());
  }
  if (r.invalid != nullptr) {
    // The invalid node may belong to either list, so both are searched; at most one lookup finds
    // it. If neither does, only the reason is printed.
    const std::size_t at = chain.IndexOf(r.invalid), local = responders.IndexOf(r.invalid);
    if (at < chain.Size())
      std::printf("invalid certificate: #%zu %s\n", at + 1, chain.Subject(at).c_str());
    else if (local < responders.Size())
      std::printf("invalid certificate: responder certificate #%zu of %s\n", local + 1, s.fetch.ocsp_ca.c_str());
    std::printf("invalidity reason:   %s (%u)\n", InvalidityReasonName(r.reason), r.reason);
    if (IsRevocation(r.reason)) PrintRevocation(r.crl_reason, r.revocation_time, r.invalidity_time);
  }
  for (std::size_t i = 0; i < chain.Size(); ++i) {
    const KRYN_CertChain *node = chain.Node(i);
    std::printf("certificate #%zu:      %s\n", i + 1, chain.Subject(i).c_str());
    if (node->numErrors == 0) {
      std::printf("  reasons:           none\n");
      continue;
    }
    std::printf("  reasons (%u):\n", node->numErrors);
    // numErrors may exceed the records offered. With --errors 2 and numErrors 5, two reasons are
    // printed and the last line says that 3 more were not kept.
    const std::vector<KRYN_ERROR> &records = chain.Errors(i);
    std::size_t shown = 0;
    for (const KRYN_ERROR &e : records) {
      // Link starts the records out zeroed, so the first one with reason 0 is unused and ends the
      // list.
      if (e.reason == 0) break;
      ++shown;
      std::printf("    %s (%u)", InvalidityReasonName(e.reason), e.reason);
      if (e.reason == KRYN_REASON_REVOKED)
        std::printf(", CRL reason %s (%u), revoked at %s", NameOr(CRLReasonName(e.crlReason), "unknown"), e.crlReason,
                    SecondsText(e.revocationTime).c_str());
      std::printf("\n");
    }
    if (shown < node->numErrors)
      std::printf("    (%zu more not kept: raise --errors)\n", static_cast<std::size_t>(node->numErrors) - shown);
  }
}

void JsonNamed(Json &j, std::string_view key, const char *name, uint32_t number) {
  j.Key(key).BeginObject().Field("name", name).Field("number", number).EndObject();
}

void JsonRevocation(Json &j, uint32_t crl_reason, int32_t revocation_time, int32_t invalidity_time) {
  JsonNamed(j, "crl_reason", NameOr(CRLReasonName(crl_reason), "unknown"), crl_reason);
  if (revocation_time != 0) JsonSeconds(j, "revoked_at", revocation_time);
  if (invalidity_time != 0) JsonSeconds(j, "invalid_from", invalidity_time);
}

// Gives the facts of PrintText as one document and keeps its numbering from 1. Unlike the text
// form, it also names the subject of an invalid responder certificate.
void PrintJson(const Settings &s, Chain &chain, const Chain &responders, const Result &r) {
  Json j;
  j.BeginObject();
  j.Field("verdict", r.rc == 0 ? "valid" : "invalid");
  j.Key("result").BeginObject().Field("code", r.rc).Field("name", KRYNT_ErrorName(r.rc)).EndObject();
  j.Field("chain_length", static_cast<uint64_t>(chain.Size()));
  if (r.invalid == nullptr) {
    j.Key("invalid_certificate").Null();
  } else {
    const std::size_t at = chain.IndexOf(r.invalid), local = responders.IndexOf(r.invalid);
    j.Key("invalid_certificate").BeginObject();
    if (at < chain.Size()) {
      j.Field("index", static_cast<uint64_t>(at + 1)).Field("subject", chain.Subject(at));
    } else if (local < responders.Size()) {
      j.Field("responder_index", static_cast<uint64_t>(local + 1)).Field("responder_file", s.fetch.ocsp_ca);
      j.Field("subject", responders.Subject(local));
    }
    JsonNamed(j, "reason", InvalidityReasonName(r.reason), r.reason);
    if (IsRevocation(r.reason)) JsonRevocation(j, r.crl_reason, r.revocation_time, r.invalidity_time);
    j.EndObject();
  }
  j.Key("certificates").BeginArray();
  for (std::size_t i = 0; i < chain.Size(); ++i) {
    const KRYN_CertChain *node = chain.Node(i);
    const CertNames names = chain.Names(i);
    j.BeginObject().Field("index", static_cast<uint64_t>(i + 1));
    if (names.code == 0) {
      j.Field("subject", names.subject).HexField("serial", names.serial.data(), names.serial.size());
    } else {
      // Null marks a certificate that does not decode. The subject under invalid_certificate comes
      // from Subject() instead, which gives a note in that case.
      j.Key("subject").Null().Key("serial").Null();
    }
    j.Field("reason_count", node->numErrors).Key("reasons").BeginArray();
    std::size_t shown = 0;
    for (const KRYN_ERROR &e : chain.Errors(i)) {
      if (e.reason == 0) break;
      ++shown;
      j.BeginObject().Field("name", InvalidityReasonName(e.reason)).Field("number", e.reason);
      if (e.reason == KRYN_REASON_REVOKED) JsonRevocation(j, e.crlReason, e.revocationTime, e.invalidityTime);
      j.EndObject();
    }
    j.EndArray();
    // The min keeps the unsigned subtraction from wrapping: 5 reasons with 2 shown give 3, and a
    // count below shown gives 0.
    j.Field("reasons_not_kept", static_cast<uint64_t>(node->numErrors - std::min<std::size_t>(shown, node->numErrors)));
    j.EndObject();
  }
  j.EndArray();
  // The key depends on --trace, not on the lines, so a run that traced nothing still has an empty
  // array.
  if (s.trace) {
    j.Key("trace").BeginArray();
    for (const std::string &line : r.trace) j.String(line);
    j.EndArray();
  }
  FetchFailureLines::JsonFailures(j, FetchFailureLines::TakeFetchFailures());
  j.EndObject().Print();
}

}  // namespace

int RunVerify(const Args &args) {
  // Comes before the help test and ParseArgs, so path mode sees its arguments untouched, --help
  // included.
  if (WantsPathMode(args)) return RunVerifyPath(args);
  Settings s;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseArgs(args, &s)) return UsageError(s.usage_error, kUsage);
  Chain chain, responders;
  std::string error;
  for (const std::string &f : s.files) {
    if (!chain.Add(f, &error)) {
      return InputFailure(s.json, error);
    }
  }
  if (!s.fetch.ocsp_ca.empty() && !responders.Add(s.fetch.ocsp_ca, &error)) {
    return InputFailure(s.json, error);
  }
  // All files must be added by now, since Link fixes the nodes and their addresses. The responders
  // get no error records because none are printed for them.
  chain.Link(static_cast<std::size_t>(s.records));
  responders.Link(0);
  s.fetch.Link(responders.Empty() ? nullptr : responders.Head());

  Result r;
  // The chain check's algorithm policy is process-wide: this process verifies one chain.
  if (s.min_rsa_bits != 0 || s.algorithm_flags != 0) (void)KRYNT_SetAlgorithmPolicy(s.min_rsa_bits, s.algorithm_flags);
  if (s.trace) {
    // Set before the callback is installed, so that the first line already finds its destination.
    // No lock is needed yet, as Trace cannot be called before the next line.
    if (s.json) g_trace_lines = &r.trace;
    KRYNT_SetTrace(Trace);
  }
  {
    // Trace lines on stderr would tear the progress line: shown then only on request.
    const FetchProgressDisplay display(s.trace && !s.json && s.progress == 0 ? -1 : s.progress);
    // This object and the progress display live only for the block, so both are gone before the
    // verdict is printed.
    const FetchFailureLines failures("verify");
    s.fetch.ApplyLimits();
    r.rc = KRYNT_VerifyCertChain(chain.Head(), s.flags, &r.crl_reason, &r.reserved, &r.revocation_time,
                                 &r.invalidity_time, &r.invalid, &r.reason, 0, &s.fetch.options);
  }
  if (s.trace) {
    // The callback is released first, then the pointer is cleared under the lock. A Trace call
    // that is adding a line at that moment finishes before the pointer changes, and PrintJson can
    // then read r.trace without the lock.
    KRYNT_ReleaseTrace();
    std::lock_guard<std::mutex> hold(g_trace_lock);
    g_trace_lines = nullptr;
  }
  if (s.json)
    PrintJson(s, chain, responders, r);
  else
    PrintText(s, chain, responders, r);
  return r.rc == 0 ? 0 : 1;
}

}  // namespace krynt::tool
