// `krynt encode ku`: a key-usage extension from a list of usage names.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "krynt_encode.h"
#include "krynt_errors.h"
#include "tools/krynt/encode_output.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// The names openssl uses for the usages, in the order of their bits.
constexpr struct {
  // The word expected on the command line, compared exactly and with case, so "crlsign" does not
  // match "cRLSign".
  const char *name;
  uint32_t bit;
} kUsages[] = {
    {"digitalSignature", KRYN_KU_DIGITAL_SIGNATURE}, {"nonRepudiation", KRYN_KU_NON_REPUDIATION},
    {"keyEncipherment", KRYN_KU_KEY_ENCIPHERMENT},   {"dataEncipherment", KRYN_KU_DATA_ENCIPHERMENT},
    {"keyAgreement", KRYN_KU_KEY_AGREEMENT},         {"keyCertSign", KRYN_KU_KEY_CERT_SIGN},
    {"cRLSign", KRYN_KU_CRL_SIGN},                   {"encipherOnly", KRYN_KU_ENCIPHER_ONLY},
    {"decipherOnly", KRYN_KU_DECIPHER_ONLY},
};

// "digitalSignature,keyCertSign" as bits; false for an unknown or empty name.
bool UsageBits(const std::string &list, uint32_t *out_bits, std::string *out_bad) {
  *out_bits = 0;
  // start is the offset of the current word. For "cRLSign,keyAgreement" it is 0, then 8, one past
  // the comma.
  std::size_t start = 0;
  // The bound is <= so that an empty last word is still examined: for "cRLSign," start becomes 8,
  // the size of the list, and the empty word is refused. An empty list fails the same way on its
  // first pass.
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool found = false;
    for (const auto &u : kUsages) {
      // Bits are combined with OR, so a name given twice has the same effect as once.
      if (word == u.name) {
        *out_bits |= u.bit;
        found = true;
      }
    }
    if (!found) {
      *out_bad = word;
      // The bits of the words before the bad one stay in *out_bits, so the caller must not use
      // them after a false result.
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

int RunEncodeKeyUsage(const Args &args) {
  EncodeOptions options;
  if (!options.Parse("ku", args, {"--out"}, {"--critical"}, 1)) return 2;
  if (options.positional.size() != 1) return EncodeUsage("ku", "a list of usages is required");
  uint32_t bits = 0;
  std::string bad;
  if (!UsageBits(options.positional[0], &bits, &bad)) {
    std::string names;
    // The list of known names is built from the table, so a new entry there also shows up in this
    // message.
    for (const auto &u : kUsages) names += std::string(names.empty() ? "" : ", ") + u.name;
    return EncodeUsage("ku", "unknown usage '" + bad + "' (known: " + names + ")");
  }
  unsigned char *out = nullptr;
  uint32_t length = 0;
  const int32_t rc = KRYNT_EncodeKeyUsage(bits, options.Has("--critical") ? 1 : 0, &out, &length);
  if (rc != 0) {
    std::free(out);
    return EncodeFailed("ku", options, rc);
  }
  // The octets are copied into the vector before the encoder's buffer is freed, because
  // ShowEncoding runs after that.
  const std::vector<unsigned char> der(out, out + length);
  std::free(out);
  return ShowEncoding("ku", options, der);
}

}  // namespace krynt::tool
