// What the issuing verbs (crl-issue, crl-revoke, ocsp respond, ocsp serve)
// share: their command lines (repeatable options included), revocation
// specs "SERIAL[:REASON[:TIME]]", the entries and number of an existing CRL,
// and the CA of a key-cache file; and the fetching options both modes of
// `krynt verify` read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "krynt_issue.h"
#include "krynt_verify.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

class IssueOptions {
 public:
  // `valued` take one value, `repeated` one value each time they are given,
  // `switches` none. False with `*out_error` for anything else.
  bool Parse(const Args &args, const std::set<std::string> &valued, const std::set<std::string> &repeated,
             const std::set<std::string> &switches, std::string *out_error);
  bool Has(const std::string &name) const { return values_.count(name) != 0 || switches_.count(name) != 0; }
  std::string Get(const std::string &name, const std::string &fallback = "") const;
  const std::vector<std::string> &All(const std::string &name) const;
  // A decimal number option; false with a message when it is not one.
  bool Number(const std::string &name, uint64_t fallback, uint64_t *out, std::string *out_error) const;

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<std::string>> repeated_;
  std::set<std::string> switches_;
};

// Entries that own their serials (the records point into them), kept in
// one buffer so that a million entries are not a million allocations.
struct OwnedEntries {
  std::vector<unsigned char> serial_bytes;
  std::vector<std::size_t> serial_offsets;
  std::vector<KRYN_CRLEntry> entries;
  // Appends an entry and a copy of its serial.
  void Add(const unsigned char *serial, std::size_t length, const KRYN_CRLEntry &entry);
  // Points each record at its serial (after the vectors stop growing).
  void Link();
};

// "SERIAL[:REASON[:TIME]]": hexadecimal serial, a reason by name
// (keyCompromise, ...) or number, seconds since 1970 (default `now`).
bool ParseRevocation(const std::string &spec, int64_t now, std::vector<unsigned char> *out_serial,
                     uint32_t *out_reason, int64_t *out_time, std::string *out_error);

// The entries (serial, date, reason, invalidity date) and CRL number (0
// without one) of a CRL file (DER or PEM), appended to `*out`.
bool ReadCrlEntries(const std::string &path, OwnedEntries *out, uint64_t *out_number, int32_t *out_rc,
                    std::string *out_error);

// A key cache of a file, freed when this goes.
class CacheFile {
 public:
  CacheFile() = default;
  ~CacheFile();
  CacheFile(const CacheFile &) = delete;
  CacheFile &operator=(const CacheFile &) = delete;
  bool Load(const std::string &path, std::string *out_error);
  uint32_t handle() const { return handle_; }

 private:
  uint32_t handle_ = 0;
};

// The fetching options of `krynt verify`: --ocsp-url, --ocsp-only,
// --no-ocsp, --ldap-host, --grace, --ocsp-ca, --timeout SECONDS (each CRL
// fetch's total and per-wait time; default the library's limits).
struct FetchSettings {
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  std::string ocsp_url, ldap_host, ocsp_ca;
  int32_t grace = 0;
  bool has_grace = false;
  uint32_t timeout_ms = 0;

  // 1 when args[*i] is one of them (taken with its value, *i moved past it),
  // 0 when it is not, -1 with `*out_error` for a value it refuses.
  int Take(const Args &args, std::size_t *i, std::string *out_error);
  // After parsing: the usage error of options that exclude each other, or empty.
  std::string Conflict() const;
  // True when any of them was given.
  bool Any() const;
  // Points `options` at the texts and at `responders` (the --ocsp-ca
  // certificates as chain nodes, or null).
  void Link(KRYN_CertChain *responders);
  // Sets the fetch limits of --timeout for this process.
  void ApplyLimits() const;
};

// The body of crl-issue and crl-revoke (`revoke`: the entries and next
// number of --crl).
int IssueCrlVerb(const char *verb, const Args &given, bool revoke);

}  // namespace krynt::tool
