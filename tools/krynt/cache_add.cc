// `krynt cache add`: wrapped keys, certificates and trusted certificates
// added to an existing key-cache file. The file is read whole, the new
// elements go after the old ones, and the file is written again for its
// owner alone; when anything cannot be added the file is left as it was.
#include <cstdio>
#include <string>
#include <vector>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/format.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

constexpr const char *kVerb = "krynt cache add";

// The number of elements of a cache, or -1 when one cannot be read.
int64_t CountElements(uint32_t cache) {
  for (uint32_t i = 0;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = KRYNT_CacheElementInfo(cache, i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) return i;
    if (rc != 0) return -1;
  }
}

}  // namespace

int RunCacheAdd(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--cache", "--key", "--cert", "--trusted"}, &error) || !options.Has("--cache") ||
      options.All("--cache").size() != 1 ||
      (!options.Has("--key") && !options.Has("--cert") && !options.Has("--trusted"))) {
    if (error.empty()) error = "one --cache and at least one --key, --cert or --trusted are required";
    std::fprintf(stderr, "%s: %s\n", kVerb, error.c_str());
    return 2;
  }
  const std::string path = options.Get("--cache");
  int32_t rc = 0;
  std::string message;
  // The file must be there and readable; the library's code says why not.
  uint32_t cache = 0;
  if (!CheckInputFile(path, &message)) return Failure(json, KRYN_E_FILE_OPEN, message);
  if (rc = KRYNT_CacheCreateContext(&cache); rc == 0) {
    uint32_t count = 0;
    rc = KRYNT_CacheRead(cache, KRYN_PEM_PLAIN_NAME, nullptr, path.c_str(), &count);
    if (rc != 0) KRYNT_CacheFreeContext(cache);
  }
  if (rc != 0) {
    message = path + ": " + DescribeError(rc);
    std::fprintf(stderr, "%s: %s\n", kVerb, message.c_str());
    if (json) PrintJsonError(rc, message);
    return 1;
  }
  const int64_t before = CountElements(cache);
  // Wrapped keys are the provider's bytes (raw, or a WRAPPED KEY block);
  // every other file gives one element per DER object or PEM block, of the
  // type its option names.
  for (const std::string &key_path : options.All("--key")) {
    std::vector<unsigned char> key;
    if (!ReadKeyFile(key_path, &key, &message)) break;
    rc = KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, key.data(), static_cast<uint32_t>(key.size()));
    Wipe(key);
    if (rc != 0) {
      message = key_path + ": " + DescribeError(rc);
      break;
    }
  }
  const std::pair<const char *, uint32_t> kinds[] = {{"--cert", KRYN_PEM_CERTIFICATE},
                                                      {"--trusted", KRYN_PEM_TRUSTED_CERTIFICATE}};
  for (const auto &[option, type] : kinds) {
    if (rc != 0 || !message.empty()) break;
    for (const std::string &file : options.All(option)) {
      std::vector<Input> inputs;
      if (!ReadInputs(file, kAnyLabel, &inputs, &message)) break;
      for (const Input &in : inputs) {
        rc = KRYNT_CacheAddElement(cache, type, in.der.data(), static_cast<uint32_t>(in.der.size()));
        if (rc != 0) break;
      }
      if (rc != 0) {
        message = file + ": " + DescribeError(rc);
        break;
      }
    }
  }
  if (rc == 0 && message.empty()) {
    // Replaces the file whole; the new file is the owner's alone.
    rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | 0x8, nullptr, path.c_str());
    if (rc != 0) message = path + ": " + DescribeError(rc);
  }
  const int64_t after = CountElements(cache);
  KRYNT_CacheFreeContext(cache);
  if (!message.empty()) {
    std::fprintf(stderr, "%s: %s\n", kVerb, message.c_str());
    if (json) PrintJsonError(rc != 0 ? rc : -1, message);
    return 1;
  }
  const int64_t added = before >= 0 && after >= before ? after - before : 0;
  if (json) {
    Json j;
    j.BeginObject().Field("cache", path).Field("added", added).Field("elements", after).EndObject().Print();
  } else {
    std::printf("added %lld elements to %s (%lld elements)\n", static_cast<long long>(added), path.c_str(),
                static_cast<long long>(after));
  }
  return 0;
}

}  // namespace krynt::tool
