// Trace lines of the provider layer. The provider includes nothing of the
// engine: the engine hands it a sink at start-up (core/frame/lifecycle.cc),
// and until then, or when the engine set none, provider lines go nowhere.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace krynt::provider {

// Receives a printf-style format ("%s" an 8-bit string) and its arguments,
// in the form and at the level of the engine's own trace lines.
using TraceSink = int32_t (*)(const char *format, va_list args);

// Installs `sink` (null: provider lines go nowhere). Safe from any thread;
// a line being traced while the sink changes goes to the old or the new one.
void SetTraceSink(TraceSink sink);

// Hands one line to the sink; 0 when there is none.
int32_t Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace krynt::provider
