// `krynt encode bc`: a basic-constraints extension.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "krynt_encode.h"
#include "tools/krynt/encode_output.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunEncodeBasicConstraints(const Args &args) {
  EncodeOptions options;
  if (!options.Parse("bc", args, {"--pathlen", "--out"}, {"--ca", "--critical"}, 0)) return 2;
  KRYN_BasicConstraints bc{};
  // Declared outside the --pathlen block because bc.pathLen points at it until the encoder has
  // run.
  uint32_t pathlen = 0;
  if (options.Has("--ca")) bc.flags |= KRYN_BC_CA;
  if (options.Has("--critical")) bc.flags |= KRYN_BC_CRITICAL;
  if (options.Has("--pathlen")) {
    // A path length belongs to a CA; the encoder would drop it silently.
    if (!options.Has("--ca")) return EncodeUsage("bc", "--pathlen needs --ca");
    const std::string text = options.Get("--pathlen");
    char *end = nullptr;
    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
    // "12x" leaves `end` at the x and is refused. A number too large for unsigned long comes back
    // as ULONG_MAX, so the range test catches it without a look at errno.
    if (text.empty() || text[0] == '-' || *end != 0 || n > 255) return EncodeUsage("bc", "--pathlen '" + text + "': takes 0 to 255");
    pathlen = static_cast<uint32_t>(n);
    // Zero is a valid path length, so presence is marked separately from the value.
    bc.pathLenPresent = 1;
    bc.pathLen = &pathlen;
  }
  unsigned char *out = nullptr;
  uint32_t length = 0;
  const int32_t rc = KRYNT_EncodeBasicConstraints(&bc, &out, &length);
  if (rc != 0) {
    // `out` starts null and free accepts null, so this holds whether or not the encoder allocated
    // before it failed.
    std::free(out);
    return EncodeFailed("bc", options, rc);
  }
  const std::vector<unsigned char> der(out, out + length);
  std::free(out);
  return ShowEncoding("bc", options, der);
}

}  // namespace krynt::tool
