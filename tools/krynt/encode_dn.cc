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
  // The encoder reports success for a buffer that is too small and stores
  // the length it needs: a second call with that capacity must fit.
  std::vector<unsigned char> der(256);
  for (int attempt = 0;; ++attempt) {
    int32_t length = 0;
    const int32_t rc = KRYNT_EncodeDN(name.data(), der.data(), static_cast<int32_t>(der.size()), &length);
    if (rc != 0) return EncodeFailed("dn", options, rc);
    if (length <= 0) return EncodeFailed("dn", options, KRYN_E_ENCODE);
    if (static_cast<std::size_t>(length) <= der.size()) {
      der.resize(static_cast<std::size_t>(length));
      break;
    }
    if (attempt > 0) return EncodeFailed("dn", options, KRYN_E_ENCODE);
    der.assign(static_cast<std::size_t>(length), 0);
  }
  return ShowEncoding("dn", options, der);
}

}  // namespace krynt::tool
