// The responder set-up shared by `krynt ocsp respond` and `krynt ocsp
// serve`: an issuing context answering for the CA of --ca-cache from --crl
// and --status rows, signed by that CA or the responder of --responder-cache.
#pragma once

#include <cstdint>
#include <string>

#include "krynt_issue.h"
#include "tools/krynt/revocation_options.h"

namespace krynt::tool {

class OcspSource {
 public:
  OcspSource() = default;
  ~OcspSource();
  OcspSource(const OcspSource &) = delete;
  OcspSource &operator=(const OcspSource &) = delete;

  // The options each verb takes for it.
  static const std::set<std::string> &Valued();    // --ca-cache --crl --responder-cache --next-update-hours
  static const std::set<std::string> &Repeated();  // --status
  static const std::set<std::string> &Switches();  // --by-key --include-signer

  // False with the code and a message; usage errors give KRYN_E_BAD_PARAMETER.
  bool Load(const IssueOptions &options, int32_t *out_rc, std::string *out_error);

  // Answers one DER request: the response (the context's result) and its status.
  int32_t Answer(const unsigned char *request, uint32_t length, const unsigned char **out, uint32_t *out_length,
                 uint32_t *out_status);
  // An unsigned error response.
  int32_t Error(uint32_t status, const unsigned char **out, uint32_t *out_length);

 private:
  CacheFile ca_, responder_;
  bool have_responder_ = false;
  uint32_t context_ = 0;
  KRYN_OCSPRespondOptions options_{};
  uint64_t next_update_hours_ = 0;
};

}  // namespace krynt::tool
