// `krynt crl --check CERT --issuer CA SOURCE [--grace SECONDS]`: decides one
// certificate against the CRL of SOURCE (a file, or an HTTP or LDAP URL the
// library fetches) through a private CRL cache, as a verification would: the
// certificate is checked under the issuer first (a certificate that does not
// verify is never looked up), the CRL is admitted to the cache (decoded,
// classified, verified, indexed) and the certificate's serial number is
// looked up in it. Prints the verdict and the reason by name.
// Exit status: 0 not revoked, 1 revoked or not decidable, 2 usage.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "krynt_crlcache.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "krynt_verify.h"
#include "tools/krynt/cert_names.h"
#include "tools/krynt/fetch_progress.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/seconds.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

constexpr const char *kUsage =
    "usage: krynt crl --check CERT --issuer CA CRL-FILE-or-URL [--grace SECONDS] [--timeout SECONDS]\n"
    "       [--max-size OCTETS] [--json] [--progress | --quiet]\n";

// The private cache holds one entry: its name only has to be the same for
// the admission and the look-up.
constexpr const char *kEntryName = "krynt crl --check";

// Records kept for the certificate's reasons: the look-up records at most
// a stale CRL and a listed serial number.
constexpr std::size_t kRecords = 4;

bool IsURL(const std::string &s) {
  const std::size_t colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
  return true;
}

struct Settings {
  std::string cert_path, issuer_path, source;
  int32_t grace = 0;
  bool has_grace = false;
  std::string usage_error;  // what the command line got wrong
  uint32_t timeout_ms = 0, max_bytes = 0;  // --timeout, --max-size: 0 keeps the library's limit
  bool json = false;
  int progress = 0;
};

bool ParseArgs(Args args, Settings *s) {
  s->json = TakeJsonFlag(&args);
  if (!TakeProgressFlags(&args, &s->progress)) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--check" && i + 1 < args.size()) {
      s->cert_path = args[++i];
    } else if (args[i] == "--issuer" && i + 1 < args.size()) {
      s->issuer_path = args[++i];
    } else if (args[i] == "--grace" && i + 1 < args.size()) {
      char *end = nullptr;
      const std::string &text = args[++i];
      const long v = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || end == nullptr || *end != '\0' || v < 0 || v > 0x7FFFFFFF) {
        s->usage_error = BadValue("--grace", text, "takes seconds from 0 to 2147483647");
        return false;
      }
      s->grace = static_cast<int32_t>(v);
      s->has_grace = true;
    } else if ((args[i] == "--timeout" || args[i] == "--max-size") && i + 1 < args.size()) {
      const bool timeout = args[i] == "--timeout";
      const std::string &text = args[++i];
      char *end = nullptr;
      const unsigned long v = std::strtoul(text.c_str(), &end, 10);
      const unsigned long most = timeout ? 86400 : 0xFFFFFFFFul;
      if (text.empty() || text[0] == '-' || end == nullptr || *end != '\0' || v == 0 || v > most) {
        s->usage_error = BadValue(args[i - 1], text, timeout ? "takes seconds from 1 to 86400" : "takes octets from 1");
        return false;
      }
      (timeout ? s->timeout_ms : s->max_bytes) = static_cast<uint32_t>(timeout ? v * 1000 : v);
    } else if (s->source.empty() && args[i].rfind("--", 0) != 0) {
      s->source = args[i];
    } else {
      s->usage_error = args[i].rfind("--", 0) == 0 && i + 1 >= args.size() ? args[i] + " needs a value"
                                                                         : "unexpected argument '" + args[i] + "'";
      return false;
    }
  }
  if (s->cert_path.empty() || s->issuer_path.empty() || s->source.empty())
    s->usage_error = "--check CERT, --issuer CA and a CRL file or URL are required";
  return !s->cert_path.empty() && !s->issuer_path.empty() && !s->source.empty();
}

// What the CRL says of itself, read before the cache takes it.
struct CrlFacts {
  bool decoded = false;
  std::string issuer;
  // Calendar fields, which hold times past 2038 that the seconds saturate.
  struct tm this_update {}, next_update {};
  bool has_next_update = false;
  uint32_t entries = 0;
};

int64_t Seconds(struct tm t) { return static_cast<int64_t>(timegm(&t)); }

CrlFacts ReadFacts(const crl_List *list) {
  CrlFacts facts;
  if (list == nullptr || list->crls == nullptr) return facts;
  uint32_t handle = 0;
  if (KRYNT_CRLCreateContext(&handle) != 0) return facts;
  const unicode *issuer = nullptr;
  const struct tm *this_update = nullptr, *next_update = nullptr;
  const int32_t *next_seconds = nullptr;
  if (KRYNT_CRLDecode(handle, list->crls->crl, list->crls->crlLen, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, &issuer, &this_update, nullptr, &next_update, &next_seconds, &facts.entries,
                      nullptr) == 0 &&
      this_update != nullptr) {
    facts.decoded = true;
    facts.issuer = Utf8(issuer);
    facts.this_update = *this_update;
    facts.has_next_update = next_update != nullptr && next_seconds != nullptr && *next_seconds != 0;
    if (facts.has_next_update) facts.next_update = *next_update;
  }
  KRYNT_CRLFreeContext(handle);
  return facts;
}

// A file's one CRL as the list a fetch hands over (krynt_crlcache.h).
crl_List *ListOfFile(const std::string &path, std::string *out_error) {
  std::vector<unsigned char> der;
  if (!ReadInput(path, kCrlLabels, &der, out_error)) return nullptr;
  if (der.size() > UINT32_MAX) {
    *out_error = path + " is too large";
    return nullptr;
  }
  auto *list = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
  auto *copy = static_cast<unsigned char *>(std::malloc(der.empty() ? 1 : der.size()));
  if (list == nullptr || node == nullptr || copy == nullptr) {
    std::free(list);
    std::free(node);
    std::free(copy);
    *out_error = "out of memory";
    return nullptr;
  }
  if (!der.empty()) std::memcpy(copy, der.data(), der.size());
  node->crl = node->buffer = copy;
  node->crlLen = static_cast<uint32_t>(der.size());
  list->crls = node;
  return list;
}

// The verdict and what led to it.
struct Verdict {
  std::string verdict;  // "not revoked", "revoked", "not decided", "not checked"
  std::string detail;   // why it is not decided or not checked
  uint32_t reason = 0;  // the deciding invalidity reason, 0 for none
  std::string note;     // the certificate is invalid for a reason that does not stop the check
  uint32_t note_reason = 0;
  const KRYN_ERROR *revocation = nullptr;
  std::vector<uint32_t> reasons;  // every reason recorded by the look-up
};

std::string JsonToken(const std::string &verdict) {
  std::string token = verdict;
  for (char &c : token)
    if (c == ' ') c = '_';
  return token;
}

void PrintText(const Settings &s, const CertNames &cert, const CertNames &ca, const CrlFacts &facts,
               const Verdict &v) {
  std::printf("certificate:  %s\n", cert.subject.c_str());
  std::printf("issuer:       %s\n", ca.subject.c_str());
  if (facts.decoded) {
    std::printf("CRL source:   %s\n", s.source.c_str());
    std::printf("this update:  %s\n", TimeText(&facts.this_update, Seconds(facts.this_update)).c_str());
    if (facts.has_next_update)
      std::printf("next update:  %s\n", TimeText(&facts.next_update, Seconds(facts.next_update)).c_str());
  }
  if (!v.note.empty()) std::printf("note:         %s (%u)\n", v.note.c_str(), v.note_reason);
  if (v.detail.empty())
    std::printf("verdict:      %s\n", v.verdict.c_str());
  else
    std::printf("verdict:      %s: %s\n", v.verdict.c_str(), v.detail.c_str());
  std::printf("reason:       %s (%u)\n", InvalidityReasonName(v.reason), v.reason);
  if (const KRYN_ERROR *r = v.revocation; r != nullptr) {
    if (r->crlReason != 0)
      std::printf("CRL reason:   %s (%u)\n", NameOr(CRLReasonName(r->crlReason), "unknown"), r->crlReason);
    std::printf("revoked at:   %s\n", SecondsText(r->revocationTime).c_str());
    if (r->invalidityTime != 0) std::printf("invalid from: %s\n", SecondsText(r->invalidityTime).c_str());
  }
}

void JsonReason(Json &j, std::string_view key, uint32_t reason) {
  j.Key(key).BeginObject().Field("name", InvalidityReasonName(reason)).Field("number", reason).EndObject();
}

void PrintJson(const Settings &s, const CertNames &cert, const CertNames &ca, const CrlFacts &facts,
               const Verdict &v) {
  Json j;
  j.BeginObject();
  j.Key("certificate").BeginObject().Field("subject", cert.subject).HexField("serial", cert.serial.data(),
                                                                             cert.serial.size());
  j.EndObject();
  j.Key("issuer").BeginObject().Field("subject", ca.subject).EndObject();
  j.Key("crl").BeginObject().Field("source", s.source).Field("kind", IsURL(s.source) ? "url" : "file");
  if (facts.decoded) {
    j.Field("issuer", facts.issuer);
    JsonTime(j, "this_update", &facts.this_update, Seconds(facts.this_update));
    if (facts.has_next_update)
      JsonTime(j, "next_update", &facts.next_update, Seconds(facts.next_update));
    else
      j.Key("next_update").Null();
    j.Field("entries", facts.entries);
  }
  j.EndObject();
  j.Field("verdict", JsonToken(v.verdict));
  if (!v.detail.empty()) j.Field("detail", v.detail);
  JsonReason(j, "reason", v.reason);
  if (!v.note.empty()) JsonReason(j, "certificate_invalidity", v.note_reason);
  if (const KRYN_ERROR *r = v.revocation; r != nullptr) {
    j.Key("crl_reason").BeginObject().Field("name", NameOr(CRLReasonName(r->crlReason), "unknown"));
    j.Field("number", r->crlReason).EndObject();
    JsonSeconds(j, "revoked_at", r->revocationTime);
    if (r->invalidityTime != 0) JsonSeconds(j, "invalid_from", r->invalidityTime);
  }
  j.Key("reasons").BeginArray();
  for (uint32_t reason : v.reasons)
    j.BeginObject().Field("name", InvalidityReasonName(reason)).Field("number", reason).EndObject();
  j.EndArray();
  j.EndObject().Print();
}

// A failure of the tool itself (not a verdict): the message on stderr, and
// with --json the error document on stdout.
int Fail(const Settings &s, int32_t rc, const std::string &message) {
  return Failure(s.json, rc, message);
}

bool IsSignatureReason(uint32_t reason) {
  return reason == KRYN_REASON_SIGNATURE || reason == KRYN_REASON_NAME_MISMATCH || reason == KRYN_REASON_GENERAL ||
         reason == KRYN_REASON_ALGORITHM;
}

}  // namespace

int RunCrlCheck(const Args &args) {
  Settings s;
  if (!ParseArgs(args, &s)) return UsageError(s.usage_error, kUsage);
  std::vector<unsigned char> cert, issuer;
  std::string error;
  if (!ReadInput(s.cert_path, kCertificateLabels, &cert, &error) ||
      !ReadInput(s.issuer_path, kCertificateLabels, &issuer, &error))
    return Fail(s, InputErrorCode(error), error);
  if (cert.size() > UINT32_MAX || issuer.size() > UINT32_MAX)
    return Fail(s, KRYN_E_BAD_PARAMETER, "a certificate file is too large");
  const CertNames cert_names = DescribeCertificate(cert), ca_names = DescribeCertificate(issuer);
  if (const int32_t rc = cert_names.code != 0 ? cert_names.code : ca_names.code; rc != 0)
    return Fail(s, rc, "certificate: " + DescribeError(rc));

  CrlFacts facts;
  Verdict v;
  auto finish = [&](int exit_code) {
    if (s.json)
      PrintJson(s, cert_names, ca_names, facts, v);
    else
      PrintText(s, cert_names, ca_names, facts, v);
    return exit_code;
  };

  // The certificate under its issuer first: a certificate that does not
  // verify must not choose which CRL, or which host, is consulted.
  const auto cert_len = static_cast<uint32_t>(cert.size()), issuer_len = static_cast<uint32_t>(issuer.size());
  uint32_t cert_reason = 0;
  const int32_t checked = KRYNT_VerifyCertificate(issuer.data(), issuer_len, cert.data(), cert_len, nullptr, 0,
                                                  &cert_reason, nullptr);
  if (checked != 0 && cert_reason == 0)
    return Fail(s, checked, "the certificate cannot be checked: " + DescribeError(checked));
  if (checked != 0 && IsSignatureReason(cert_reason)) {
    v.verdict = "not checked";
    v.detail = "the certificate does not verify under the issuer";
    v.reason = cert_reason;
    return finish(1);
  }
  if (checked != 0) {
    v.note = std::string("the certificate itself is invalid: ") + InvalidityReasonName(cert_reason);
    v.note_reason = cert_reason;
  }

  crl_List *list = nullptr;
  if (IsURL(s.source)) {
    const FetchProgressDisplay display(s.progress);
    // --timeout bounds each silence of the server and the whole exchange.
    KRYNT_FETCH_LIMITS limits{};
    KRYNT_GetFetchLimits(&limits);
    if (s.timeout_ms != 0) limits.receiveTimeoutMs = limits.totalTimeoutMs = s.timeout_ms;
    if (s.max_bytes != 0) limits.maxResponseBytes = s.max_bytes;
    KRYNT_SetFetchLimits(&limits);
    KRYN_FetchReport report{};
    report.size = sizeof report;
    const int32_t rc = KRYNT_FetchCRLWithReport(s.source.c_str(), &list, &report);
    if (rc != 0) {
      v.verdict = "not checked";
      v.detail = "cannot fetch the CRL: " + FetchFailureText(s.source, report);
      v.reason = KRYN_REASON_CRL_READ;
      return finish(1);
    }
  } else if (list = ListOfFile(s.source, &error); list == nullptr) {
    return Fail(s, InputErrorCode(error), error);
  }
  facts = ReadFacts(list);
  std::vector<unicode> name;
  ToUnicode(kEntryName, &name);
  std::memcpy(list->name, name.data(), name.size() * sizeof(unicode));

  int32_t context = 0;
  if (const int32_t rc = KRYNT_CreateCRLCacheContext(&context); rc != 0) {
    KRYNT_FreeCRLList(list);
    return Fail(s, rc, "no CRL cache can be made: " + DescribeError(rc));
  }
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.crlGracePeriod = s.has_grace ? &s.grace : nullptr;
  uint32_t crl_reason = 0;
  int32_t rc = KRYNT_AddCRLsToCache(context, list, issuer.data(), issuer_len, cert.data(), cert_len, &options,
                                    &crl_reason);
  int exit_code = 1;
  KRYN_ERROR records[kRecords] = {};
  for (std::size_t k = 0; k + 1 < kRecords; ++k) records[k].next = &records[k + 1];
  KRYN_CertChain node{};
  if (rc != 0) {
    v.verdict = "not decided";
    v.detail = "the CRL is not usable (" + DescribeError(rc) + ")";
    v.reason = crl_reason;
  } else {
    node.cert = cert.data();
    node.certLen = cert_len;
    node.errors = records;
    rc = KRYNT_CheckCertificateWithCRLCache(context, name.data(), &node, issuer.data(), issuer_len, &options);
    for (uint32_t i = 0; i < node.numErrors && i < kRecords; ++i) {
      v.reasons.push_back(records[i].reason);
      if (records[i].reason == KRYN_REASON_REVOKED && v.revocation == nullptr) v.revocation = &records[i];
    }
    if (rc == 0) {
      v.verdict = "not revoked";
      exit_code = 0;
    } else if (v.revocation != nullptr) {
      v.verdict = "revoked";
      v.reason = KRYN_REASON_REVOKED;
    } else {
      v.verdict = "not decided";
      v.reason = v.reasons.empty() ? 0 : v.reasons.front();
      if (v.reasons.empty()) v.detail = DescribeError(rc);
    }
  }
  KRYNT_FreeCRLCacheContext(context);
  return finish(exit_code);
}

}  // namespace krynt::tool
