// `krynt convert`: a private key between the wrapped form, PKCS#8 and
// PKCS#1. Every key file is written owner-only.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/keys/secret.h"
#include "tools/krynt/format.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

struct Form {
  const char *name;
  uint32_t value;
  const char *label;
};

constexpr Form kForms[] = {
    {"wrapped", KRYN_WRAPPED_PRIVATE_KEY, "WRAPPED KEY"},
    {"pkcs8", KRYN_RAW_PRIVATE_KEY_INFO, "PRIVATE KEY"},
    {"pkcs1", KRYN_RAW_PRIVATE_KEY, "RSA PRIVATE KEY"},
};

const Form *FindForm(const std::string &name) {
  for (const Form &f : kForms)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

int RunConvert(const Args &args) {
  KeyOptions options;
  std::string error;
  if (!options.Parse(args, {"--from", "--to", "--in", "--out"}, {"--pem"}, &error)) {
    std::fprintf(stderr, "krynt convert: %s\n", error.c_str());
    return 2;
  }
  const Form *from = FindForm(options.Get("--from")), *to = FindForm(options.Get("--to"));
  if (from == nullptr || to == nullptr || !options.Has("--in") || !options.Has("--out")) {
    std::fprintf(stderr, "krynt convert: --from and --to (wrapped, pkcs8, pkcs1), --in and --out are required\n");
    return 2;
  }
  std::vector<unsigned char> key;
  if (!ReadKeyFile(options.Get("--in"), &key, &error)) {
    std::fprintf(stderr, "krynt convert: %s\n", error.c_str());
    return 1;
  }
  if (!OpenProvider(&error)) {
    std::fprintf(stderr, "krynt convert: %s\n", error.c_str());
    krynt::keys::Wipe(key.data(), key.size());
    return 1;
  }
  CERTIFICATE c;
  unsigned char *out = nullptr;
  uint32_t out_len = 0;
  const int32_t rc = c.ConvertKeyFormat(from->value, to->value, key.data(), static_cast<uint32_t>(key.size()), &out,
                                        &out_len);
  krynt::keys::Wipe(key.data(), key.size());
  if (rc != 0) {
    std::fprintf(stderr, "krynt convert: %s\n", DescribeError(rc).c_str());
    return 1;
  }
  if (!WriteOutput(options.Get("--out"), out, out_len, to->label, options.Has("--pem"), true, &error)) {
    std::fprintf(stderr, "krynt convert: %s\n", error.c_str());
    return 1;
  }
  std::printf("converted %s to %s\n", from->name, to->name);
  return 0;
}

}  // namespace krynt::tool
