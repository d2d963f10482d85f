// `krynt crl --check CERT --issuer CA SOURCE [--grace SECONDS]`: decides one
// certificate against the CRL of SOURCE through a private CRL cache, as a
// verification would: the certificate's signature is checked under the
// issuer first (an unverified certificate is never looked up), the CRL is
// admitted (decoded, classified, verified, indexed) and the certificate's
// serial number is looked up. Prints the verdict and the reason by name.
// Exit status: 0 not revoked, 1 revoked or not decidable, 2 usage.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fetch/crl_list.h"
#include "core/fetch/read_crl.h"
#include "core/crlcache/cache_table.h"
#include "core/crlcache/crl_cache.h"
#include "core/decode/cx509.h"
#include "core/verify/cverifycert.h"
#include "core/verify/recording.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_verify.h"
#include "provider/vxs.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

const char *ReasonName(uint32_t reason) { return InvalidityReasonName(reason); }

bool IsURL(const std::string &s) {
  const std::size_t colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
  return true;
}

std::string SecondsText(int32_t seconds) {
  const time_t t = seconds;
  struct tm cal {};
  gmtime_r(&t, &cal);
  return TimeText(&cal, seconds);
}

std::vector<unicode> ToUnicode(const std::string &s) {
  std::vector<unicode> u;
  for (unsigned char c : s) u.push_back(c);
  u.push_back(0);
  return u;
}

}  // namespace

// The CRLs of a source as a fetched entry (the form a fetch hands to the
// cache), named by the source: a file gives one CRL, a URL (HTTP or LDAP)
// whatever its server holds. Null with `*out_error` on failure.
crl_List *ReadCRLSource(const std::string &source, std::string *out_error) {
  const std::vector<unicode> name = ToUnicode(source);
  crl_List *entry = nullptr;
  if (IsURL(source)) {
    const int32_t rc = readCRL(KRYN_NAME_URI, source.c_str(), name.data(), &entry, nullptr);
    if (rc != 0) {
      *out_error = "cannot fetch the CRL (" + std::to_string(rc) + ")";
      return nullptr;
    }
  } else {
    std::vector<unsigned char> der;
    if (!ReadInput(source, kCrlLabels, &der, out_error)) return nullptr;
    entry = krynt::fetch::NewCRLList();
    CRL_NODE *tail = nullptr;
    if (entry == nullptr || krynt::fetch::AppendCRLCopy(entry, &tail, der.data(), der.size()) != 0) {
      krynt::fetch::FreeCRLList(entry);
      *out_error = "out of memory";
      return nullptr;
    }
  }
  if (krynt::crlcache::SetEntryName(entry, name.data()) != 0) {
    krynt::crlcache::FreeCacheEntry(entry);
    *out_error = "the source's name is longer than 255 characters";
    return nullptr;
  }
  return entry;
}

int RunCrlCheck(const Args &args) {
  std::string cert_path, issuer_path, source;
  int32_t grace = 0;
  bool has_grace = false;
  bool ok = true;
  for (std::size_t i = 0; i < args.size() && ok; ++i) {
    if (args[i] == "--check" && i + 1 < args.size()) {
      cert_path = args[++i];
    } else if (args[i] == "--issuer" && i + 1 < args.size()) {
      issuer_path = args[++i];
    } else if (args[i] == "--grace" && i + 1 < args.size()) {
      char *end = nullptr;
      const long v = std::strtol(args[++i].c_str(), &end, 10);
      ok = end != nullptr && *end == '\0' && v >= 0 && v <= 0x7FFFFFFF;
      grace = static_cast<int32_t>(v);
      has_grace = true;
    } else if (source.empty() && args[i].rfind("--", 0) != 0) {
      source = args[i];
    } else {
      ok = false;
    }
  }
  if (!ok || cert_path.empty() || issuer_path.empty() || source.empty()) {
    std::fprintf(stderr, "usage: krynt crl --check CERT --issuer CA CRL-FILE-or-URL [--grace SECONDS]\n");
    return 2;
  }
  std::vector<unsigned char> cert, issuer;
  std::string error;
  if (!ReadInput(cert_path, kCertificateLabels, &cert, &error) ||
      !ReadInput(issuer_path, kCertificateLabels, &issuer, &error)) {
    std::fprintf(stderr, "krynt crl: %s\n", error.c_str());
    return 1;
  }
  CX509 subject, ca;
  int32_t rc = subject.Decode(cert.data(), cert.size());
  if (rc == 0) rc = ca.Decode(issuer.data(), issuer.size());
  if (rc != 0) {
    std::fprintf(stderr, "krynt crl: certificate: %s\n", DescribeError(rc).c_str());
    return 1;
  }
  std::printf("certificate:  %s\n", Utf8(subject.GetSubjectName()).c_str());
  std::printf("issuer:       %s\n", Utf8(ca.GetSubjectName()).c_str());
  if (const int32_t open = VXS_InitIfClosed(); open != 0) {
    std::fprintf(stderr, "krynt crl: the crypto provider does not open: %s\n", DescribeError(open).c_str());
    return 1;
  }

  // The certificate's signature first: an unverified certificate must not
  // choose which CRL, or which host, is consulted.
  CVERIFYCERT verifier;
  uint32_t sig_reason = 0;
  rc = verifier.verifyCertificate(issuer.data(), static_cast<uint32_t>(issuer.size()), cert.data(),
                                  static_cast<uint32_t>(cert.size()), nullptr, 0, &sig_reason, nullptr);
  if (rc != 0 && (sig_reason == KRYN_REASON_SIGNATURE || sig_reason == KRYN_REASON_NAME_MISMATCH ||
                  sig_reason == KRYN_REASON_GENERAL || sig_reason == KRYN_REASON_ALGORITHM)) {
    std::printf("verdict:      not checked: the certificate does not verify under the issuer\n");
    std::printf("reason:       %s (%u)\n", ReasonName(sig_reason), sig_reason);
    return 1;
  }
  if (rc != 0)
    std::printf("note:         the certificate itself is invalid: %s (%u)\n", ReasonName(sig_reason), sig_reason);

  crl_List *entry = ReadCRLSource(source, &error);
  if (entry == nullptr) {
    std::printf("verdict:      not checked: %s\n", error.c_str());
    std::printf("reason:       %s (%u)\n", ReasonName(KRYN_REASON_CRL_READ), KRYN_REASON_CRL_READ);
    return 1;
  }
  unicode name[KRYN_CRL_NAME_MAX + 1];
  std::memcpy(name, entry->name, sizeof name);

  int32_t context = 0;
  if (KRYNT_CreateCRLCacheContext(&context) != 0) {
    krynt::crlcache::FreeCacheEntry(entry);
    std::fprintf(stderr, "krynt crl: no CRL cache can be made\n");
    return 1;
  }
  VERIFY_CRL_CACHE *cache = krynt::crlcache::CRLCacheAt(context);
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.crlGracePeriod = has_grace ? &grace : nullptr;
  KRYN_ERROR *errors = nullptr;
  int exit_code = 1;
  rc = cache->addCRL(&errors, entry, issuer.data(), static_cast<uint32_t>(issuer.size()), &subject, &options);
  if (rc != 0) {
    const uint32_t reason = errors != nullptr ? errors->reason : KRYN_REASON_CRL_NOT_FOUND;
    std::printf("verdict:      not decided: the CRL is not usable (%s)\n", DescribeError(rc).c_str());
    std::printf("reason:       %s (%u)\n", ReasonName(reason), reason);
  } else {
    const unsigned char *ca_flag = nullptr;
    const uint32_t *path = nullptr;
    uint32_t present = 0;
    subject.GetBasicConstraintsInfo(&ca_flag, &path, &present);
    const bool is_ca = present != 0 && *ca_flag != 0;
    krynt::verify::Outcome outcome;
    KRYN_ERROR records[3] = {};
    records[0].next = &records[1];
    records[1].next = &records[2];
    KRYN_CertChain node{};
    node.errors = records;
    rc = cache->checkCertificate(&outcome, &node, name, is_ca, issuer.data(), static_cast<uint32_t>(issuer.size()),
                                 subject.GetSerialNumber(), subject.GetSerialNumberLen(), &options);
    bool revoked = false;
    for (uint32_t i = 0; i < node.numErrors && i < 3; ++i) revoked = revoked || records[i].reason == KRYN_REASON_REVOKED;
    if (rc == 0) {
      std::printf("verdict:      not revoked\n");
      std::printf("reason:       none (0)\n");
      exit_code = 0;
    } else if (revoked) {
      const KRYN_ERROR *r = &records[0];
      while (r->reason != KRYN_REASON_REVOKED) r = r->next;
      std::printf("verdict:      revoked\n");
      std::printf("reason:       %s (%u)\n", ReasonName(KRYN_REASON_REVOKED), KRYN_REASON_REVOKED);
      if (r->crlReason != 0 || outcome.crlReason != 0)
        std::printf("CRL reason:   %s (%u)\n", NameOr(CRLReasonName(r->crlReason), "unknown"), r->crlReason);
      std::printf("revoked at:   %s\n", SecondsText(r->revocationTime).c_str());
      if (r->invalidityTime != 0) std::printf("invalid from: %s\n", SecondsText(r->invalidityTime).c_str());
    } else {
      std::printf("verdict:      not decided\n");
      std::printf("reason:       %s (%u)\n", ReasonName(outcome.invalidityReason), outcome.invalidityReason);
    }
  }
  krynt::crlcache::FreePendingErrors(&errors);
  KRYNT_FreeCRLCacheContext(context);
  return exit_code;
}

}  // namespace krynt::tool
