/*
 * Builds an OCSP responder's source out of command-line options and then answers requests from it.
 * Load turns the status rows into a table, reads the optional CRL, opens the caches and hands all
 * of it to one issuing context; Answer and Error then produce responses through that same context.
 * Load therefore has to succeed before either of them is called. The context belongs to the object
 * and is freed with it.
 */
#include "tools/krynt/ocsp_source.h"

#include <ctime>

#include "krynt_errors.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

// Zero means that no context was created, as when Load failed early or was not called.
OcspSource::~OcspSource() {
  if (context_ != 0) KRYNT_IssueFreeContext(context_);
}

const std::set<std::string> &OcspSource::Valued() {
  static const std::set<std::string> k = {"--ca-cache", "--crl", "--responder-cache", "--next-update-hours"};
  return k;
}
const std::set<std::string> &OcspSource::Repeated() {
  static const std::set<std::string> k = {"--status"};
  return k;
}
const std::set<std::string> &OcspSource::Switches() {
  static const std::set<std::string> k = {"--by-key", "--include-signer"};
  return k;
}

// out_rc is set ahead of each group of steps, so a plain return false carries the code of the
// group that failed.
bool OcspSource::Load(const IssueOptions &options, int32_t *out_rc, std::string *out_error) {
  *out_rc = KRYN_E_BAD_PARAMETER;
  if (!options.Has("--ca-cache")) {
    *out_error = "--ca-cache is required";
    return false;
  }
  // The default of 0 hours means that responses get no nextUpdate.
  if (!options.Number("--next-update-hours", 0, &next_update_hours_, out_error)) return false;
  // "SERIAL:good", "SERIAL:unknown", "SERIAL:revoked[:REASON[:TIME]]".
  OwnedEntries rows;
  // Runs parallel to rows.entries: statuses[i] belongs to the i-th row, so both must grow
  // together.
  std::vector<uint32_t> statuses;
  for (const std::string &spec : options.All("--status")) {
    const std::size_t colon = spec.find(':');
    const std::size_t next = colon == std::string::npos ? std::string::npos : spec.find(':', colon + 1);
    // For SERIAL:revoked:REASON:TIME the colons are at 6 and 14, so the word is the 7 characters
    // from 7, "revoked".
    const std::string word = colon == std::string::npos ? "" : spec.substr(colon + 1, next == std::string::npos ? next : next - colon - 1);
    uint32_t status = 0;
    if (word == "good") status = KRYN_OCSP_GOOD;
    else if (word == "revoked") status = KRYN_OCSP_REVOKED;
    else if (word == "unknown") status = KRYN_OCSP_UNKNOWN;
    else {
      *out_error = "--status " + spec + ": SERIAL:good, SERIAL:unknown or SERIAL:revoked[:REASON[:TIME]]";
      return false;
    }
    // Cuts the status word out, leaving SERIAL:REASON:TIME, or the bare SERIAL, for
    // ParseRevocation.
    const std::string rest = spec.substr(0, colon) + (next == std::string::npos ? "" : spec.substr(next));
    std::vector<unsigned char> serial;
    KRYN_CRLEntry e{};
    if (!ParseRevocation(rest, static_cast<int64_t>(std::time(nullptr)), &serial, &e.reason, &e.revocationDate,
                         out_error))
      return false;
    rows.Add(serial.data(), serial.size(), e);
    statuses.push_back(status);
  }
  // Linking waits until the last row is added and comes before the entries' serials are taken into
  // the table. Keep rows alive until the source is set.
  rows.Link();
  std::vector<KRYN_OCSPStatus> table;
  for (std::size_t i = 0; i < rows.entries.size(); ++i)
    table.push_back({rows.entries[i].serial, rows.entries[i].serialLength, statuses[i], rows.entries[i].reason,
                     rows.entries[i].revocationDate});

  std::vector<unsigned char> crl;
  if (options.Has("--crl") && !ReadInput(options.Get("--crl"), kCrlLabels, &crl, out_error)) {
    *out_rc = KRYN_E_BAD_FORMAT;
    return false;
  }
  *out_rc = KRYN_E_FILE_OPEN;
  if (!ca_.Load(options.Get("--ca-cache"), out_error)) return false;
  have_responder_ = options.Has("--responder-cache");
  if (have_responder_ && !responder_.Load(options.Get("--responder-cache"), out_error)) return false;
  if ((*out_rc = KRYNT_IssueCreateContext(&context_)) != 0) return false;
  // Receives the index of a refused row; the table keeps the order of the --status options, so it
  // also indexes those.
  uint32_t bad = 0;
  *out_rc = KRYNT_IssueOCSPSource(context_, ca_.handle(), crl.empty() ? nullptr : crl.data(),
                                  static_cast<uint32_t>(crl.size()), table.empty() ? nullptr : table.data(),
                                  static_cast<uint32_t>(table.size()), &bad);
  if (*out_rc != 0) {
    *out_error = *out_rc == KRYN_E_ISSUE_ENTRY ? "--status " + options.All("--status")[bad] : "the responder's source";
    return false;
  }
  options_.size = sizeof options_;
  if (options.Has("--by-key")) options_.flags |= KRYN_OCSP_RESPOND_BY_KEY;
  if (options.Has("--include-signer")) options_.flags |= KRYN_OCSP_RESPOND_INCLUDE_SIGNER;
  return true;
}

int32_t OcspSource::Answer(const unsigned char *request, uint32_t length, const unsigned char **out,
                           uint32_t *out_length, uint32_t *out_status) {
  // A copy takes the times of this request, leaving the options set by Load unchanged.
  KRYN_OCSPRespondOptions o = options_;
  o.producedAt = static_cast<int64_t>(std::time(nullptr));
  // 24 hours, for example, puts nextUpdate 86400 seconds after producedAt.
  if (next_update_hours_ != 0) o.nextUpdate = o.producedAt + static_cast<int64_t>(next_update_hours_) * 3600;
  const int32_t rc = KRYNT_IssueOCSPResponse(context_, have_responder_ ? responder_.handle() : 0, &o, request, length,
                                             out_status);
  if (rc != 0) return rc;
  return KRYNT_IssueResult(context_, out, out_length);
}

int32_t OcspSource::Error(uint32_t status, const unsigned char **out, uint32_t *out_length) {
  if (const int32_t rc = KRYNT_IssueOCSPError(context_, status); rc != 0) return rc;
  return KRYNT_IssueResult(context_, out, out_length);
}

}  // namespace krynt::tool
