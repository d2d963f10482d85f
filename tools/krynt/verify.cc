// `krynt verify [OPTIONS] CHAIN...`: verifies a certificate chain with the
// library's exported chain verification and prints the verdict, the first
// invalid certificate with its reason, and every reason recorded on each
// certificate. The chain is the certificates of the files in the order given
// (each a DER certificate or PEM text with any number of CERTIFICATE
// blocks), end entity first; the last certificate is taken as the root.
// Exit status: 0 valid chain, 1 invalid or not verifiable, 2 usage.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_verify.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

constexpr const char *kUsage =
    "usage: krynt verify [OPTIONS] CHAIN...\n"
    "  CHAIN: DER or PEM certificates, end entity first (one PEM file may hold the whole chain);\n"
    "         the last certificate is the trusted root\n"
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
    "  --errors N           error records per certificate (default 16)\n"
    "  --trace              write the library's trace lines to stderr\n";

// The number of error records each node offers unless --errors says otherwise.
constexpr std::size_t kDefaultErrorRecords = 16;
constexpr std::size_t kMaxErrorRecords = 1024;

// One trace line to stderr. The library hands over a printf format in which
// "%U" stands for a unicode string, with its line breaks turned into blanks:
// each conversion is expanded here one at a time, and the line ends with one
// line break.
int32_t TraceToStderr(int32_t, int32_t, const char *format, va_list args) {
  std::string line;
  char piece[512];
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      line.push_back(*p);
      continue;
    }
    const char *start = p++;
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) ++p;
    int longs = 0;
    bool size_t_arg = false;
    while (*p == 'l' || *p == 'h' || *p == 'z') {
      if (*p == 'l') ++longs;
      if (*p == 'z') size_t_arg = true;
      ++p;
    }
    if (*p == '\0') break;
    const std::string spec(start, static_cast<std::size_t>(p - start + 1));
    switch (*p) {
      case '%': line.push_back('%'); break;
      case 'U': line += Utf8(va_arg(args, const unicode *)); break;
      case 's': {
        const char *text = va_arg(args, const char *);
        line += text != nullptr ? text : "(null)";
        break;
      }
      case 'c': line.push_back(static_cast<char>(va_arg(args, int))); break;
      case 'p': std::snprintf(piece, sizeof piece, "%p", va_arg(args, void *)); line += piece; break;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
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
  std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

std::string SecondsText(int32_t seconds) {
  const time_t t = seconds;
  struct tm cal {};
  gmtime_r(&t, &cal);
  return TimeText(&cal, seconds);
}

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
    nodes_.assign(ders_.size(), KRYN_CertChain{});
    errors_.assign(ders_.size(), std::vector<KRYN_ERROR>(records));
    for (std::size_t i = 0; i < ders_.size(); ++i) {
      for (std::size_t k = 0; k + 1 < records; ++k) errors_[i][k].next = &errors_[i][k + 1];
      nodes_[i].cert = ders_[i].data();
      nodes_[i].certLen = static_cast<uint32_t>(ders_[i].size());
      nodes_[i].errors = records != 0 ? errors_[i].data() : nullptr;
      nodes_[i].next = i + 1 < ders_.size() ? &nodes_[i + 1] : nullptr;
    }
  }

  std::size_t Size() const { return ders_.size(); }
  bool Empty() const { return ders_.empty(); }
  KRYN_CertChain *Head() { return nodes_.empty() ? nullptr : nodes_.data(); }
  KRYN_CertChain *Node(std::size_t i) { return &nodes_[i]; }
  const std::vector<KRYN_ERROR> &Errors(std::size_t i) const { return errors_[i]; }

  // The subject of certificate `i`, or a note when it does not decode.
  std::string Subject(std::size_t i) const {
    CX509 cert;
    if (cert.Decode(ders_[i].data(), ders_[i].size()) != 0) return "(not a decodable certificate)";
    return Utf8(cert.GetSubjectName());
  }

  // Position of `node` in the chain, or Size() when it is none of ours.
  std::size_t IndexOf(const KRYN_CertChain *node) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (&nodes_[i] == node) return i;
    return nodes_.size();
  }

 private:
  std::vector<std::vector<unsigned char>> ders_;
  std::vector<KRYN_CertChain> nodes_;
  std::vector<std::vector<KRYN_ERROR>> errors_;
};

struct Settings {
  uint32_t flags = 0;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  std::string ocsp_url, ldap_host, ocsp_ca;
  int32_t grace = 0;
  bool has_grace = false;
  bool trace = false;
  long records = static_cast<long>(kDefaultErrorRecords);
  std::vector<std::string> files;
};

// False on a usage error.
bool ParseArgs(const Args &args, Settings *s) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    const bool has_value = i + 1 < args.size();
    long v = 0;
    if (a == "--no-cert-checks") {
      s->flags |= KRYN_DONT_CHECK_CERTIFICATE;
    } else if (a == "--no-revocation") {
      s->flags |= KRYN_DONT_CHECK_REVOCATION;
    } else if (a == "--no-root-check") {
      s->flags |= KRYN_DONT_CHECK_ROOT_VALIDITY;
    } else if (a == "--ocsp-only") {
      s->options.flags |= KRYN_OPT_OCSP_ONLY;
    } else if (a == "--no-ocsp") {
      s->options.flags |= KRYN_OPT_NO_OCSP;
    } else if (a == "--trace") {
      s->trace = true;
    } else if (a == "--ocsp-url" && has_value) {
      s->ocsp_url = args[++i];
      s->options.flags |= KRYN_OPT_USE_OCSP_URL;
    } else if (a == "--ldap-host" && has_value) {
      s->ldap_host = args[++i];
    } else if (a == "--ocsp-ca" && has_value) {
      s->ocsp_ca = args[++i];
    } else if (a == "--grace" && has_value) {
      if (!ParseCount(args[++i], 0, 0x7FFFFFFF, &v)) return false;
      s->grace = static_cast<int32_t>(v);
      s->has_grace = true;
    } else if (a == "--errors" && has_value) {
      if (!ParseCount(args[++i], 0, static_cast<long>(kMaxErrorRecords), &v)) return false;
      s->records = v;
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      s->files.push_back(a);
    }
  }
  if ((s->options.flags & KRYN_OPT_OCSP_ONLY) != 0 && (s->options.flags & KRYN_OPT_NO_OCSP) != 0) return false;
  return !s->files.empty();
}

void PrintRevocation(uint32_t crl_reason, int32_t revocation_time, int32_t invalidity_time) {
  std::printf("CRL reason:          %s (%u)\n", NameOr(CRLReasonName(crl_reason), "unknown"), crl_reason);
  if (revocation_time != 0) std::printf("revoked at:          %s\n", SecondsText(revocation_time).c_str());
  if (invalidity_time != 0) std::printf("invalid from:        %s\n", SecondsText(invalidity_time).c_str());
}

}  // namespace

int RunVerify(const Args &args) {
  Settings s;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseArgs(args, &s)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Chain chain, responders;
  std::string error;
  for (const std::string &f : s.files) {
    if (!chain.Add(f, &error)) {
      std::fprintf(stderr, "krynt verify: %s\n", error.c_str());
      return 1;
    }
  }
  if (!s.ocsp_ca.empty() && !responders.Add(s.ocsp_ca, &error)) {
    std::fprintf(stderr, "krynt verify: %s\n", error.c_str());
    return 1;
  }
  chain.Link(static_cast<std::size_t>(s.records));
  responders.Link(0);
  if (!s.ocsp_url.empty()) s.options.ocspURL = s.ocsp_url.c_str();
  if (!s.ldap_host.empty()) s.options.ldapServer = s.ldap_host.c_str();
  if (s.has_grace) s.options.crlGracePeriod = &s.grace;
  if (!responders.Empty()) s.options.ocspCerts = responders.Head();
  if (s.trace) KRYNT_SetTrace(TraceToStderr);

  uint32_t crl_reason = 0, reserved = 0, reason = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  const int32_t rc = KRYNT_VerifyCertChain(chain.Head(), s.flags, &crl_reason, &reserved, &revocation_time,
                                           &invalidity_time, &invalid, &reason, 0, &s.options);
  if (s.trace) KRYNT_ReleaseTrace();

  std::printf("chain:               %zu certificate%s, end entity first\n", chain.Size(),
              chain.Size() == 1 ? "" : "s");
  if (rc == 0) {
    std::printf("verdict:             valid\n");
  } else {
    std::printf("verdict:             invalid: %s\n", DescribeError(rc).c_str());
  }
  if (invalid != nullptr) {
    const std::size_t at = chain.IndexOf(invalid), local = responders.IndexOf(invalid);
    if (at < chain.Size())
      std::printf("invalid certificate: #%zu %s\n", at + 1, chain.Subject(at).c_str());
    else if (local < responders.Size())
      std::printf("invalid certificate: responder certificate #%zu of %s\n", local + 1, s.ocsp_ca.c_str());
    std::printf("invalidity reason:   %s (%u)\n", InvalidityReasonName(reason), reason);
    if (reason == KRYN_REASON_REVOKED || reason == KRYN_REASON_OCSP_REVOKED)
      PrintRevocation(crl_reason, revocation_time, invalidity_time);
  }
  for (std::size_t i = 0; i < chain.Size(); ++i) {
    const KRYN_CertChain *node = chain.Node(i);
    std::printf("certificate #%zu:      %s\n", i + 1, chain.Subject(i).c_str());
    if (node->numErrors == 0) {
      std::printf("  reasons:           none\n");
      continue;
    }
    std::printf("  reasons (%u):\n", node->numErrors);
    const std::vector<KRYN_ERROR> &records = chain.Errors(i);
    std::size_t shown = 0;
    for (const KRYN_ERROR &e : records) {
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
  return rc == 0 ? 0 : 1;
}

}  // namespace krynt::tool
