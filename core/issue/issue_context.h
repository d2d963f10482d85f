// What an issuing context holds: the result of its last call.
#pragma once

#include "core/issue/der_writer.h"

namespace krynt::issue {

struct IssueContext {
  Bytes result;
};

}  // namespace krynt::issue
