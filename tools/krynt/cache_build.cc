// `krynt cache-build`: a key-cache file from a wrapped key, certificates,
// and trusted certificates (DER or PEM files); a PKCS#7 bundle given as
// --cert is stored in issuer order, its highest certificate trusted. The
// file is written for the owner alone and replaced whole.
#include <cstdio>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Every input of the options into the cache; exit status 0, or the failure.
int AddInputs(const VerbReport &report, const RepeatedOptions &options, uint32_t cache) {
  std::string error;
  // Wrapped keys are the provider's bytes (raw, or a WRAPPED KEY block).
  for (const std::string &path : options.All("--key")) {
    if (const int32_t rc = AddWrappedKeyFile(cache, path, &error); rc != 0) return report.Fail(rc, error);
  }
  // Each option in its own order; a file's type comes from the option.
  const std::pair<const char *, uint32_t> kinds[] = {{"--cert", KRYN_PEM_CERTIFICATE},
                                                     {"--trusted", KRYN_PEM_TRUSTED_CERTIFICATE}};
  for (const auto &[option, type] : kinds) {
    for (const std::string &path : options.All(option)) {
      std::vector<Input> inputs;
      if (!ReadInputs(path, kAnyLabel, &inputs, &error)) return report.Fail(InputError(path), error);
      for (const Input &in : inputs) {
        const int32_t rc = in.der.size() > UINT32_MAX
                               ? KRYN_E_BAD_PARAMETER
                               : KRYNT_CacheAddElement(cache, type, in.der.data(), static_cast<uint32_t>(in.der.size()));
        if (rc != 0) return report.Fail(rc, path);
      }
    }
  }
  return 0;
}

}  // namespace

int RunCacheBuild(const Args &given) {
  Args args = given;
  const VerbReport report("cache-build", &args);
  const bool force = TakeForceFlag(&args);
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--out", "--key", "--cert", "--trusted"}, &error) || !options.Has("--out"))
    return report.Usage(error.empty() ? "--out is required" : error);
  if (!OutputAllowed(options.Get("--out"), force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);
  uint32_t cache = 0;
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) return report.Fail(rc);
  int status = AddInputs(report, options, cache);
  if (status == 0) {
    const int32_t rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | (force ? KRYN_PEM_OVERWRITE : 0u), nullptr, options.Get("--out").c_str());
    if (rc != 0) {
      status = report.Fail(rc, options.Get("--out"));
    } else if (!report.json()) {
      std::printf("wrote %s\n", options.Get("--out").c_str());
    } else {
      Json j;
      j.BeginObject().Key("output").BeginObject().Field("path", options.Get("--out")).Field("format", "pem");
      j.EndObject();
      if (const int32_t e = JsonCacheElements(j, cache); e != 0) {
        status = report.Fail(e);
      } else {
        j.EndObject().Print();
      }
    }
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
