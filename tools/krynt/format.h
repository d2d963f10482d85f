// Text helpers shared by the tool's verbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "krynt_base.h"
#include "tools/krynt/json.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// "KRYN_E_DECODE (-1240): meaning" for a library code, the number otherwise.
std::string DescribeError(int32_t rc);

// The name of a KRYN_EXT_ extension type ("Key Usage"), or null outside the
// table.
const char *ExtensionName(uint32_t kind);

// The name of a signature algorithm type, or null for a type outside the table.
const char *SignatureAlgorithmName(uint32_t type);

// The name of a CRLReason code, or null for a code outside the list (7 is
// not used).
const char *CRLReasonName(uint32_t reason);
// The KRYN_REASON_... name of an invalidity reason ("none" for 0).
const char *InvalidityReasonName(uint32_t reason);

// `name`, or `fallback` when it is null.
inline const char *NameOr(const char *name, const char *fallback) { return name != nullptr ? name : fallback; }

// Octets as "c5:3a:..".
std::string HexColons(const unsigned char *p, std::size_t n);

// "2005-08-15 12:22:00 UTC (1124108520 s)"; with `seconds32`, also the
// 32-bit value where it differs (a saturated time).
std::string TimeText(const struct tm *t, int64_t seconds64, const int32_t *seconds32 = nullptr);

// "2005-08-15T12:22:00Z".
std::string IsoTime(const struct tm *t);
// The --json form of a time: "key": {"utc": "2005-08-15T12:22:00Z", "seconds": 1124108520}.
void JsonTime(Json &j, std::string_view key, const struct tm *t, int64_t seconds64);

// A GeneralName the way `openssl x509 -text` writes it: "DNS:..", "URI:..".
std::string GeneralNameText(unsigned char type, const unsigned char *raw, std::size_t len, const unicode *text);

// The usage error of an option's refused value: "--grace 'abc': wants".
std::string BadValue(const std::string &option, const std::string &value, const char *wants);
// A usage error of the running verb: "krynt VERB: message" and `usage` on
// stderr. Returns the exit status 2.
int UsageError(const std::string &message, const char *usage);

// A failure of the running verb: "krynt VERB: message" on stderr, followed
// by the error's name, code and meaning unless the message holds the name
// already, and with `json` the error document on stdout. Returns 1.
int Failure(bool json, int32_t rc, const std::string &message);
// Failure for an input ReadInput(s) refused with `error` (InputErrorCode).
int InputFailure(bool json, const std::string &error);

// The common start of a verb that reads one file: checks that exactly one
// argument was given and reads every input of it with one of `labels`
// (ReadInputs). On failure prints the usage or the error, and returns false
// with `*out_exit` set.
bool ReadFileInputs(const char *verb, const Args &args, const std::vector<std::string> &labels,
                    std::vector<Input> *out, int *out_exit);

// As ReadFileInputs for a verb that reads one item (ReadInput).
bool ReadSingleInput(const char *verb, const Args &args, const std::vector<std::string> &labels,
                     std::vector<unsigned char> *out_der, int *out_exit);

}  // namespace krynt::tool
