// `krynt convert`: a private key between the wrapped form, PKCS#8 and
// PKCS#1, read as DER or PEM and written as DER or (--pem) PEM. Every key
// file is written owner-only.
#include <cstdio>
#include <cstring>
#include <vector>

#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// One spelling of --from and --to, the library's format value for it, and the PEM label the output
// carries when --pem is given.
struct Form {
  const char *name;
  uint32_t value;
  const char *label;
};

constexpr Form kForms[] = {
    {"wrapped", KRYN_WRAPPED_PRIVATE_KEY, "WRAPPED KEY"},
    {"pkcs8", KRYN_RAW_PRIVATE_KEY_INFO, "PRIVATE KEY"},
    {"pkcs1", KRYN_RAW_PRIVATE_KEY, "RSA PRIVATE KEY"},
    {"ec", KRYN_RAW_EC_PRIVATE_KEY, "EC PRIVATE KEY"},  // SEC 1, EC keys only
};

// Compares names exactly, so "PKCS8" finds nothing. The null result is what RunConvert turns into
// its usage error.
const Form *FindForm(const std::string &name) {
  for (const Form &f : kForms)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

int RunConvert(const Args &given) {
  // A copy is needed because the report and the force flag both work on the argument list before
  // Parse, whose own lists name neither --json nor --force.
  Args args = given;
  const VerbReport report("convert", &args);
  const bool force = TakeForceFlag(&args);
  KeyOptions options;
  std::string error;
  if (!options.Parse(args, {"--from", "--to", "--in", "--out"}, {"--pem"}, &error)) return report.Usage(error);
  if (options.Has("--out") && !OutputAllowed(options.Get("--out"), force, &error))
    return report.Fail(KRYN_E_FILE_CREATE, error);
  const Form *from = FindForm(options.Get("--from")), *to = FindForm(options.Get("--to"));
  if (from == nullptr || to == nullptr || !options.Has("--in") || !options.Has("--out"))
    return report.Usage("--from and --to (wrapped, pkcs8, pkcs1, ec), --in and --out are required");
  std::vector<unsigned char> key;
  int32_t rc = 0;
  if (!ReadKeyFile(options.Get("--in"), &key, &error, &rc)) return report.Fail(rc, error);
  const std::size_t in_length = key.size();
  uint32_t context = 0;
  // The library takes a 32-bit length, so a longer input is refused here before the cast below
  // could cut it. The context then stays 0, and both the conversion and the free are skipped.
  rc = in_length > UINT32_MAX ? KRYN_E_BAD_PARAMETER : KRYNT_CertificateCreateContext(&context);
  const unsigned char *out = nullptr;
  uint32_t out_len = 0;
  // The call opens the provider itself; the context zeroes a clear result
  // when it is freed.
  if (rc == 0)
    rc = KRYNT_CertificateConvertKeyFormat(context, from->value, to->value, key.data(),
                                           static_cast<uint32_t>(key.size()), &out, &out_len);
  Wipe(key);
  const bool pem = options.Has("--pem");
  bool written = false;
  // out belongs to the context, so the file has to be written before the context is freed; after
  // that only out_len is used.
  if (rc == 0) written = WriteOutput(options.Get("--out"), out, out_len, to->label, pem, true, force, &error);
  if (context != 0) KRYNT_CertificateFreeContext(context);
  // rc is looked at first: a failed conversion also leaves written false and would otherwise be
  // reported as a write error.
  if (rc != 0) return report.Fail(rc);
  if (!written) return report.Fail(KRYN_E_FILE_WRITE, error);

  if (!report.json()) {
    std::printf("converted %s to %s\n", from->name, to->name);
    return 0;
  }
  Json j;
  j.BeginObject().Field("from", from->name).Field("to", to->name);
  j.Key("input").BeginObject().Field("path", options.Get("--in")).Field("length", static_cast<uint64_t>(in_length));
  j.EndObject().Key("output").BeginObject();
  JsonFileMembers(j, options.Get("--out"), pem, out_len);
  j.Field("label", pem ? to->label : nullptr).EndObject().EndObject().Print();
  return 0;
}

}  // namespace krynt::tool
