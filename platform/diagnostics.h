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
//
// A program started muted by the machine's exec (its standard error is
// dropped or goes to the child log then) writes its lines to the channel its
// parent passed it instead, and the parent says them as its own: one line
// for the administrator, however many children met the same fault.
void HostDiagnostic(std::string_view text);

// Forgets what was said, so that each text is said once more as in a new
// process: for a program that does many programs' runs in one process, such
// as a test that runs the stand-ins in its own.
void ForgetSaidDiagnostics();

// For the machine's exec. OpenChildChannel makes the channel for one muted
// child: it returns the end to hand the child as descriptor kChildChannelFd
// (-1 when none could be made), and names that descriptor in the environment
// children inherit. After the child has ended, PassOnChildDiagnostics says
// each line the child wrote through HostDiagnostic and closes the channel.
inline constexpr int kChildChannelFd = 3;
int OpenChildChannel();
void PassOnChildDiagnostics();

}  // namespace platform
