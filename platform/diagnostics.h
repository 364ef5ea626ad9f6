// Host diagnostics: one plain line on standard error for a fault of the host
// set-up (an unmapped drive, a missing host tool, no virus signatures, an
// unreachable clamd, a console, log or serial wiring that cannot be opened).
// They are for the Linux administrator and come besides, never instead of,
// the DOS-side texts (log, KELVORN.ERR, short messages).
#pragma once

#include <string_view>

namespace platform {

// Writes "<program>: <text>" and a line end to standard error, whole, unless
// KELVORN_QUIET is 1. The same text is said at most once per process, so a
// fault met at every step is one line. Never fails the caller.
void HostDiagnostic(std::string_view text);

}  // namespace platform
