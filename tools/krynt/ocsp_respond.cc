// `krynt ocsp respond`: the OCSP response to one DER request file, answered
// for the CA of a key-cache file from a CRL and/or --status rows.
#include <cstdio>

#include "krynt_errors.h"
#include "tools/krynt/json.h"
#include "tools/krynt/key_options.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/ocsp_source.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Gives the text and the JSON report the same word for a response status; a value outside the list
// becomes "unknown" instead of an error.
const char *ResponseStatusName(uint32_t status) {
  switch (status) {
    case KRYN_OCSP_SUCCESSFUL: return "successful";
    case KRYN_OCSP_MALFORMED_REQUEST: return "malformedRequest";
    case KRYN_OCSP_INTERNAL_ERROR: return "internalError";
    case KRYN_OCSP_TRY_LATER: return "tryLater";
    case KRYN_OCSP_SIG_REQUIRED: return "sigRequired";
    case KRYN_OCSP_UNAUTHORIZED: return "unauthorized";
    default: return "unknown";
  }
}

}  // namespace

// Checks the options, reads the request, loads the answering source and writes the response, in
// that order, so a wrong command line ends before any file is read.
int RunOcspRespond(const Args &given) {
  Args args = given;
  const VerbReport report("ocsp respond", &args);
  std::set<std::string> valued = OcspSource::Valued();
  valued.insert({"--request", "--out"});
  IssueOptions options;
  std::string error;
  if (!options.Parse(args, valued, OcspSource::Repeated(), OcspSource::Switches(), &error)) return report.Usage(error);
  for (const char *required : {"--request", "--out"})
    if (!options.Has(required)) return report.Usage(std::string(required) + " is required");
  std::vector<Input> inputs;
  // The count is tested before inputs[0] is touched, and exactly one request is accepted. When
  // reading succeeded but the count or size is wrong, `error` is empty and the message falls back
  // to the path.
  if (!ReadInputs(options.Get("--request"), kAnyLabel, &inputs, &error) || inputs.size() != 1 ||
      inputs[0].der.size() > UINT32_MAX)
    return report.Fail(KRYN_E_BAD_FORMAT, error.empty() ? options.Get("--request") : error);
  OcspSource source;
  int32_t rc = 0;
  if (!source.Load(options, &rc, &error)) {
    // A bad parameter found while loading is reported as a usage error, like those from Parse;
    // other codes are failures of the verb.
    if (rc == KRYN_E_BAD_PARAMETER) return report.Usage(error);
    return report.Fail(rc, error);
  }
  const unsigned char *response = nullptr;
  uint32_t length = 0, status = 0;
  // A zero result means there is a response to write, not that its status is "successful": one
  // with another status is also written to --out and the verb still returns 0.
  if ((rc = source.Answer(inputs[0].der.data(), static_cast<uint32_t>(inputs[0].der.size()), &response, &length,
                          &status)) != 0)
    return report.Fail(rc);
  // Written before anything is reported, so the success message appears only once WriteOutput has
  // succeeded.
  if (!WriteOutput(options.Get("--out"), response, length, nullptr, false, false, &error))
    return report.Fail(KRYN_E_FILE_WRITE, error);
  if (!report.json()) {
    std::printf("%s response written to %s: %u octets\n", ResponseStatusName(status), options.Get("--out").c_str(),
                length);
    return 0;
  }
  Json j;
  // The status stands beside a nested "response" object that describes the written file.
  j.BeginObject().Field("status", ResponseStatusName(status)).Key("response").BeginObject();
  JsonFileMembers(j, options.Get("--out"), false, length);
  j.EndObject().EndObject().Print();
  return 0;
}

}  // namespace krynt::tool
