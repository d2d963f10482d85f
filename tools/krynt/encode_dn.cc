// `krynt encode dn`: a typed name (".CN=Jane Doe.O=Example.C=US") as the DER
// of an X.500 Name.
#include <cstdio>
#include <vector>

#include "krynt_encode.h"
#include "krynt_errors.h"
#include "tools/krynt/encode_output.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunEncodeDn(const Args &args) {
  EncodeOptions options;
  if (!options.Parse("dn", args, {"--out"}, {}, 1)) return 2;
  if (options.positional.size() != 1) return EncodeUsage("dn", "a typed name is required");
  std::vector<unicode> name;
  if (!ToUnicode(options.positional[0], &name)) return EncodeUsage("dn", "the name is not UTF-8 text");
  // A buffer that is too small is refused without the length it would
  // need: the buffer grows until the name fits. A reported length past the
  // capacity is never taken as written.
  constexpr std::size_t kLargest = std::size_t{1} << 20;
  std::vector<unsigned char> der(256);
  for (;;) {
    int32_t length = 0;
    const int32_t rc = KRYNT_EncodeDN(name.data(), der.data(), static_cast<int32_t>(der.size()), &length);
    if (rc == KRYN_E_BUFFER_TOO_SMALL && der.size() < kLargest) {
      der.assign(der.size() * 2, 0);
      continue;
    }
    if (rc != 0) return EncodeFailed("dn", options, rc);
    if (length <= 0 || static_cast<std::size_t>(length) > der.size()) return EncodeFailed("dn", options, KRYN_E_ENCODE);
    der.resize(static_cast<std::size_t>(length));
    break;
  }
  return ShowEncoding("dn", options, der);
}

}  // namespace krynt::tool
