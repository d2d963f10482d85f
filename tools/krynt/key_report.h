// How the key and key-cache verbs report: the readable lines by default, or
// with --json one document on stdout; failures as "krynt VERB: ..." with the
// error's name and meaning on stderr (and the error document with --json).
// No key or password ever reaches what is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/krynt/json.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

class VerbReport {
 public:
  // Takes every "--json" out of `*args`.
  VerbReport(const char *verb, Args *args);
  bool json() const { return json_; }
  // A usage error: the message on stderr; returns the exit status 2.
  int Usage(const std::string &message) const;
  // A failure: "krynt VERB: context: KRYN_E_... (code): meaning" on stderr,
  // with --json the error document (its message the context, or the meaning
  // without one) on stdout; returns the exit status 1.
  int Fail(int32_t rc, const std::string &context = "") const;

 private:
  std::string verb_;
  bool json_ = false;
};

// The code of an input file that ReadInput(s) refused: KRYN_E_FILE_OPEN
// when it cannot be opened for reading, else KRYN_E_BAD_FORMAT.
int32_t InputError(const std::string &path);

// "path", "format" ("der" or "pem") and "length" (octets of the DER object)
// as members of the open object.
void JsonFileMembers(Json &j, const std::string &path, bool pem, std::size_t length);

// The subject, issuer, serial (hex), not_before, not_after, key_bits,
// version and number of extensions of a DER certificate as members of the open object. Nothing is
// written when the decoder refuses it: its code is returned.
int32_t JsonCertificateMembers(Json &j, const unsigned char *der, std::size_t length);

// "count" and "elements" ([{"index", "type", "kind", "length"}]) of the
// elements of a key cache from `first` on, as members of the open object.
// Returns the first failure of a look-up other than the end of the list.
int32_t JsonCacheElements(Json &j, uint32_t cache, uint32_t first = 0);

}  // namespace krynt::tool
