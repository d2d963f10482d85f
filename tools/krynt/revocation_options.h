// What the issuing verbs (crl-issue, crl-revoke, ocsp respond, ocsp serve)
// share: their command lines (repeatable options included), revocation
// specs "SERIAL[:REASON[:TIME]]", the entries and number of an existing CRL,
// and the CA of a key-cache file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "krynt_issue.h"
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

// The body of crl-issue and crl-revoke (`revoke`: the entries and next
// number of --crl).
int IssueCrlVerb(const char *verb, const Args &given, bool revoke);

}  // namespace krynt::tool
