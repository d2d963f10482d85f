// `krynt encode validity`: a Validity of two UTCTimes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "krynt_encode.h"
#include "krynt_errors.h"
#include "tools/krynt/encode_output.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Seconds since 1970 that the encoder's 32-bit time carries.
bool Seconds(const std::string &text, int32_t *out) {
  // Needed because strtoll on an empty string leaves `end` at the terminator, which would pass as
  // a valid 0.
  if (text.empty()) return false;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Text without digits leaves `end` at its first character and is refused. strtoll clamps on
  // overflow to the limits of long long, which lie outside the 32-bit range and so fail here too.
  if (*end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int RunEncodeValidity(const Args &args) {
  EncodeOptions options;
  if (!options.Parse("validity", args, {"--not-before", "--not-after", "--out"}, {}, 0)) return 2;
  if (!options.Has("--not-before") || !options.Has("--not-after")) {
    return EncodeUsage("validity", "--not-before and --not-after are required");
  }
  int32_t not_before = 0, not_after = 0;
  // Each pair carries a pointer to its variable, so both times are stored before they are compared
  // below.
  for (const auto &[option, out] : {std::pair{"--not-before", &not_before}, std::pair{"--not-after", &not_after}})
    if (!Seconds(options.Get(option), out))
      return EncodeUsage("validity", std::string(option) + " '" + options.Get(option) +
                                         "': times are seconds since 1970 from 1950 up to 2038-01-19");
  // Equal times are accepted.
  if (not_after < not_before) return EncodeUsage("validity", "--not-after is before --not-before");
  // Exactly the size of the result: a UTCTime has 13 characters and 2 header octets, so two take
  // 30, and the SEQUENCE header adds 2.
  std::vector<unsigned char> der(32);
  // Holds the capacity going in and the encoded length coming out.
  uint32_t length = static_cast<uint32_t>(der.size());
  const int32_t rc = KRYNT_EncodeValidityUTC(not_before, not_after, der.data(), &length);
  if (rc != 0) return EncodeFailed("validity", options, rc);
  // Success with a length past the capacity means nothing was written.
  if (length == 0 || length > der.size()) return EncodeFailed("validity", options, KRYN_E_ENCODE);
  der.resize(length);
  return ShowEncoding("validity", options, der);
}

}  // namespace krynt::tool
