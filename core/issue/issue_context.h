// What an issuing context holds: the result of its last call, and the OCSP
// responder its source calls set up.
#pragma once

#include "core/issue/der_writer.h"
#include "core/issue/ocsp_responder.h"

namespace krynt::issue {

struct IssueContext {
  Bytes result;
  OcspResponder ocsp;
};

}  // namespace krynt::issue
