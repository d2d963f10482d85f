// `krynt p12-export`: the key, certificate and chain of a key-cache file as
// a PKCS#12 file (DER, owner-only).
#include <cstdio>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunP12Export(const Args &given) {
  Args args = given;
  const VerbReport report("p12-export", &args);
  const bool force = TakeForceFlag(&args);
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--cache", "--out", "--password-file", "--password-env"}, &error) ||
      !options.Has("--cache") || !options.Has("--out"))
    return report.Usage(error.empty() ? "--cache and --out are required" : error);
  if (!OutputAllowed(options.Get("--out"), force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);
  Password password;
  if (!password.Read(options, "PKCS#12 password: ", true, &error)) return report.Fail(KRYN_E_BAD_PARAMETER, error);
  uint32_t cache = 0;
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) return report.Fail(rc);
  const unsigned char *pfx = nullptr;
  uint32_t length = 0;
  int status = 0;
  // The call opens the provider itself and reads the file into the cache.
  const int32_t rc = KRYNT_CacheExportToPKCS12(cache, KRYN_PEM_PLAIN_NAME, nullptr, options.Get("--cache").c_str(),
                                               password.get(), &pfx, &length);
  if (rc != 0) {
    status = report.Fail(rc, options.Get("--cache"));
  } else if (!WriteOutput(options.Get("--out"), pfx, length, nullptr, false, true, force, &error)) {
    status = report.Fail(KRYN_E_FILE_WRITE, error);
  } else if (!report.json()) {
    std::printf("wrote %s (%u bytes)\n", options.Get("--out").c_str(), length);
  } else {
    // What the file held, from which the key, its certificate and the chain went out.
    Json j;
    j.BeginObject().Key("output").BeginObject();
    JsonFileMembers(j, options.Get("--out"), false, length);
    j.EndObject().Key("cache").BeginObject().Field("path", options.Get("--cache"));
    if (const int32_t e = JsonCacheElements(j, cache); e != 0) {
      status = report.Fail(e);
    } else {
      j.EndObject().EndObject().Print();
    }
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
