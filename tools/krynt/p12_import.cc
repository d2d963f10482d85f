// `krynt p12-import`: the key (wrapped under the provider's storage key),
// certificate and chain of a PKCS#12 file (DER or PEM) added to a key-cache
// file, which is made when missing.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// The input file and the password are settled before the cache context exists, so those early
// returns have nothing to free. From the element count on, failures only set status and run down
// to the single free at the end.
int RunP12Import(const Args &given) {
  Args args = given;
  const VerbReport report("p12-import", &args);
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--in", "--cache", "--password-file", "--password-env"}, &error) ||
      !options.Has("--in") || !options.Has("--cache"))
    return report.Usage(error.empty() ? "--in and --cache are required" : error);
  std::vector<Input> inputs;
  if (!ReadInputs(options.Get("--in"), kAnyLabel, &inputs, &error))
    return report.Fail(InputError(options.Get("--in")), error);
  // ReadInputs fills a vector, so zero or several inputs are possible; only a single PFX is
  // accepted, and inputs[0] below relies on that.
  if (inputs.size() != 1) return report.Fail(KRYN_E_BAD_FORMAT, "one PFX expected in " + options.Get("--in"));
  Password password;
  if (!password.Read(options, "PKCS#12 password: ", &error)) return report.Fail(KRYN_E_BAD_PARAMETER, error);
  const std::string path = options.Get("--cache");
  uint32_t cache = 0;
  struct stat st{};
  // Taken before the write, after which the file would exist either way; the JSON member "created"
  // is its negation.
  const bool existed = stat(path.c_str(), &st) == 0;
  if (existed) {
    if (!LoadCache(path, &cache, &error)) return report.Fail(KRYN_E_FILE_OPEN, error);
  } else if (const int32_t rc = KRYNT_CacheCreateContext(&cache); rc != 0) {
    return report.Fail(rc);
  }
  // The elements already there, so that the added ones can be told apart.
  uint32_t before = 0;
  // Probes indexes until the first one that fails. With three elements, 0, 1 and 2 succeed and 3
  // fails, so before ends as 3: both the old count and the index of the first added element.
  for (uint32_t type = 0, length = 0; KRYNT_CacheElementInfo(cache, before, &type, nullptr, &length, nullptr) == 0;)
    ++before;
  int status = 0;
  uint32_t count = 0;
  const std::vector<unsigned char> &pfx = inputs[0].der;
  // The call opens the provider itself.
  int32_t rc = pfx.size() > UINT32_MAX ? KRYN_E_BAD_PARAMETER
                                       : KRYNT_CacheAddPKCS12Elements(cache, password.get(), pfx.data(),
                                                                      static_cast<uint32_t>(pfx.size()), &count);
  // Reached only when the import succeeded, so a wrong password or a bad PFX leaves the file on
  // disk as it was.
  if (rc == 0) rc = KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | 0x8, nullptr, path.c_str());
  if (rc != 0) {
    status = report.Fail(rc);
  } else if (!report.json()) {
    std::printf("added %u elements to %s\n", count, path.c_str());
  } else {
    Json j;
    j.BeginObject().Key("input").BeginObject().Field("path", options.Get("--in"));
    j.Field("length", static_cast<uint64_t>(pfx.size())).EndObject();
    j.Key("cache").BeginObject().Field("path", path).Field("created", !existed).Field("format", "pem");
    j.Field("elements_before", before).EndObject();
    j.Key("added").BeginObject();
    // Listing starts at index before, which leaves out the old elements. The file is already
    // written here, so a failure changes the exit status but not the file.
    if (const int32_t e = JsonCacheElements(j, cache, before); e != 0) {
      status = report.Fail(e);
    } else {
      j.EndObject().EndObject().Print();
    }
  }
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
