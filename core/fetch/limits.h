// The process-wide bounds on network peers (see inc/krynt_fetch.h). Every
// fetch takes one copy when it starts, so a change made meanwhile applies to
// the next fetch.
#pragma once

#include "krynt_fetch.h"

namespace krynt::fetch {

// The limits in force, every field nonzero.
KRYNT_FETCH_LIMITS CurrentLimits();

// Replaces the limits; null or 0 fields take the defaults.
void SetLimits(const KRYNT_FETCH_LIMITS *limits);

}  // namespace krynt::fetch
