// `krynt pem-read`: one element of a PEM file, by position, written as DER
// or (--pem) as its PEM block (owner-only when it is a key).
#include <cstdio>
#include <cstdlib>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/cache_options.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// Checks the options, the output path and the index before loading the input, so mistakes there
// are reported without reading the file.
int RunPemRead(const Args &given) {
  Args args = given;
  const VerbReport report("pem-read", &args);
  const bool force = TakeForceFlag(&args);
  // --pem is a switch; the other options take values.
  bool pem = false;
  // Removes --pem by hand because Parse below is given only options that take values.
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--pem") {
      pem = true;
      it = args.erase(it);
    } else {
      // Steps over an option together with its value, so in "--out --pem" the second word stays a
      // file name. A last word without a value moves by one, which keeps the iterator within the
      // range.
      it += it + 1 != args.end() ? 2 : 1;
    }
  }
  RepeatedOptions options;
  std::string error;
  if (!options.Parse(args, {"--in", "--index", "--out"}, &error) || !options.Has("--in") || !options.Has("--out"))
    return report.Usage(error.empty() ? "--in and --out are required" : error);
  if (!OutputAllowed(options.Get("--out"), force, &error)) return report.Fail(KRYN_E_FILE_CREATE, error);
  char *end = nullptr;
  const std::string index_text = options.Has("--index") ? options.Get("--index") : "0";
  const unsigned long index = std::strtoul(index_text.c_str(), &end, 10);
  // strtoul accepts a minus sign and wraps the number, so a leading one is refused first. A
  // character left over, as in "3x", is refused too, and the upper bound keeps the later cast to
  // 32 bits exact.
  if (index_text.empty() || index_text[0] == '-' || end == nullptr || *end != 0 || index > UINT32_MAX)
    return report.Usage("--index '" + index_text + "': takes a position from 0");
  uint32_t cache = 0;
  if (!LoadCache(options.Get("--in"), &cache, &error)) return report.Fail(InputError(options.Get("--in")), error);
  uint32_t type = 0, length = 0;
  const unsigned char *data = nullptr;
  int status = 0;
  // A named constant, because the call below takes its address.
  const uint32_t raw = KRYN_PEM_RAW;
  int32_t rc = KRYNT_CacheElementInfo(cache, static_cast<uint32_t>(index), &type, &data, &length, nullptr);
  // The DER length is reported; with --pem the element's own block is written.
  const uint32_t der_length = length;
  // The second call replaces data and length with those of the PEM block, which is why the DER
  // length was saved before it.
  if (rc == 0 && pem) rc = KRYNT_CacheElementInfo(cache, static_cast<uint32_t>(index), &type, &data, &length, &raw);
  if (rc != 0) {
    status = report.Fail(rc, "element " + std::to_string(index));
  } else {
    // Decides whether the output is created owner-only, in DER and PEM form alike.
    const bool secret = type == KRYN_PEM_WRAPPED_KEY || type == KRYN_PEM_RSA_PRIVATE_KEY || type == KRYN_PEM_KEY_FILE;
    if (!WriteOutput(options.Get("--out"), data, length, nullptr, false, secret, force, &error)) {
      status = report.Fail(KRYN_E_FILE_WRITE, error);
    } else if (!report.json()) {
      std::printf("element %lu: %s, %u bytes\n", index, ElementTypeName(type), der_length);
    } else {
      Json j;
      j.BeginObject().Field("input", options.Get("--in")).Field("index", static_cast<uint64_t>(index));
      j.Field("type", type).Field("kind", ElementTypeName(type)).Key("output").BeginObject();
      JsonFileMembers(j, options.Get("--out"), pem, der_length);
      j.Field("owner_only", secret).EndObject().EndObject().Print();
    }
  }
  // Freed after the output is written, since data was obtained from this cache.
  KRYNT_CacheFreeContext(cache);
  return status;
}

}  // namespace krynt::tool
