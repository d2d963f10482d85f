// Options shared by the verbs that make keys, requests and certificates:
// "--name value" pairs and bare switches, the extensions a certificate asks
// for, validity periods, signature algorithms, and writing results as DER or
// PEM (key files owner-only).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "krynt_certificate.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

class KeyOptions {
 public:
  // Reads `args`: every "--x" named in `valued` takes the next argument,
  // every one in `switches` stands alone. False (with `*out_error`) for
  // anything else, a missing value or a repeated option.
  bool Parse(const Args &args, const std::set<std::string> &valued, const std::set<std::string> &switches,
             std::string *out_error);
  bool Has(const std::string &name) const { return values_.count(name) != 0 || switches_.count(name) != 0; }
  std::string Get(const std::string &name, const std::string &fallback = "") const;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> switches_;
};

// The extension options --ku, --eku, --ca, --pathlen, --ee and --san,
// encoded by a CERTIFICATE and kept as a list for the builder.
class ExtensionOptions {
 public:
  static const std::set<std::string> &Valued();    // --ku --eku --pathlen --san
  static const std::set<std::string> &Switches();  // --ca --ee
  // False with `*out_error` for an unknown name, a bad address or a bad OID.
  bool Build(const KeyOptions &options, std::string *out_error);
  // Null when no extension was asked for.
  const KRYN_ASN1_Extensions *Head();

 private:
  bool Add(int32_t rc, const unsigned char *data, uint32_t length, const char *what, std::string *out_error);
  bool Encode(uint32_t context, const KeyOptions &options, std::string *out_error);
  std::vector<std::vector<unsigned char>> values_;
  std::vector<KRYN_ASN1_Extensions> nodes_;
};

// Validity from --days (default 365, starting now) or --not-before and
// --not-after (seconds since 1970).
bool ValidityOptions(const KeyOptions &options, int64_t *out_before, int64_t *out_after, std::string *out_error);

// --sig sha1|sha256|sha384|sha512 (default sha256) as a signature algorithm
// code; with `request`, the PKCS#1 identifiers unless --vendor-ids is given.
bool SignatureOption(const KeyOptions &options, bool request, uint32_t *out_code, std::string *out_error);

// Writes `bytes` to `path`: DER, or PEM under `label` with `pem`, into a new
// file renamed to `path` (WriteFileAtomically): key files (`secret`) mode
// 0600, others 0644. An existing `path` is replaced only with `force` (the
// verbs' --force); the form without it never replaces one.
bool WriteOutput(const std::string &path, const unsigned char *bytes, std::size_t length, const char *label,
                 bool pem, bool secret, bool force, std::string *out_error);
bool WriteOutput(const std::string &path, const unsigned char *bytes, std::size_t length, const char *label,
                 bool pem, bool secret, std::string *out_error);

// Reads a key file (DER, or the first PEM block) as ReadInput does, wiping
// every intermediate copy of its bytes. `*out_rc` (when given) receives
// KRYN_E_FILE_OPEN for a file that cannot be read, KRYN_E_BAD_FORMAT for a
// PEM block that is not sound Base64.
bool ReadKeyFile(const std::string &path, std::vector<unsigned char> *out, std::string *out_error,
                 int32_t *out_rc = nullptr);

// Reads the wrapped-key file `path` (ReadKeyFile) into the key cache
// `cache` as one wrapped-key element, wiping the bytes read. 0, or the
// failure's code with `*out_error` (the path when the cache refused it).
int32_t AddWrappedKeyFile(uint32_t cache, const std::string &path, std::string *out_error);

// A key cache holding the wrapped-key file a verb signs with, and the
// certificate context of the signing calls; both freed when it goes (the
// cache wipes the key).
class WrappedKeySession {
 public:
  WrappedKeySession() = default;
  ~WrappedKeySession();
  WrappedKeySession(const WrappedKeySession &) = delete;
  WrappedKeySession &operator=(const WrappedKeySession &) = delete;
  // 0, or the failure's code with `*out_error` as AddWrappedKeyFile sets it.
  int32_t Open(const std::string &key_path, std::string *out_error);
  uint32_t cache() const { return cache_; }
  uint32_t context() const { return context_; }

 private:
  uint32_t cache_ = 0;
  uint32_t context_ = 0;
};

// The PEM text of `bytes` under `label` (KRYNT_PemWriteBlock): Base64 lines
// of 64 characters, in a string sized once, so that the text of a key is
// never copied (the caller wipes it). Empty when the library refuses it.
std::string PemText(const unsigned char *bytes, std::size_t length, const char *label);

}  // namespace krynt::tool
