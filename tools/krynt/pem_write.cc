// `krynt pem-write`: DER files (or the blocks of PEM files) as PEM elements
// of one type, written to a file (owner-only, replaced whole).
#include <cstdio>
#include <cstdlib>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// Gathers the blocks of every --in file into one in-memory key cache, each added as an element of
// the single --type, and writes that cache to --out as PEM. Options, output path and type are
// checked before the cache exists, so those returns have nothing to free. From then on errors only
// set status, and control runs down to the one free at the end. The output is written only if
// every input was read and added.
int RunPemWrite(const Args &given) {
  Args args = given;
  const VerbReport report("pem-write", &args);
  const bool force = TakeForceFlag(&args);
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--type", "--in", "--out"}, &error) || !options.Has("--in") || !options.Has("--out") ||
      !options.Has("--type"))
    return report.Usage(error.empty() ? "--type, --in and --out are required" : error);
  // Asked before any input is read, so a refused path ends the run early.
  if (!OutputAllowed(options.Get("--out"), force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);
  const std::string type_text = options.Get("--type");
  char *end = nullptr;
  const unsigned long type = std::strtoul(type_text.c_str(), &end, 10);
  if (end == nullptr || *end != 0 || type < 1 || type > 8) return report.Usage("--type '" + type_text + "': takes 1 to 8");
  uint32_t cache = 0;
  if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) return report.Fail(rc);
  int status = 0;
  for (const std::string &path : options.All("--in")) {
    std::vector<Input> inputs;
    if (!ReadInputs(path, kAnyLabel, &inputs, &error)) {
      status = report.Fail(InputError(path), error);
      break;
    }
    for (const Input &in : inputs) {
      // One element each, of the type asked for.
      const int32_t rc = KRYNT_CacheAddElement(cache, static_cast<uint32_t>(type), in.der.data(),
                                               static_cast<uint32_t>(in.der.size()));
      if (rc != 0) {
        status = report.Fail(rc, path);
        break;
      }
    }
    // The break above leaves only the loop over one file's blocks; this one stops the remaining
    // files.
    if (status != 0) break;
  }
  if (status == 0) {
    // The overwrite flag goes along only with --force, matching the earlier check of the path.
    const int32_t rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | (force ? KRYN_PEM_OVERWRITE : 0u), nullptr, options.Get("--out").c_str());
    if (rc != 0) {
      status = report.Fail(rc, options.Get("--out"));
    } else if (report.json()) {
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
