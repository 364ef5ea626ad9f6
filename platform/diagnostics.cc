#include "platform/diagnostics.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

namespace platform {

namespace {

std::string ProgramName() {
  // The short name the program was started under, as other Linux programs
  // prefix their messages.
  return program_invocation_short_name != nullptr ? program_invocation_short_name : "kelvorn";
}

}  // namespace

void HostDiagnostic(std::string_view text) {
  const char* quiet = getenv("KELVORN_QUIET");
  if (quiet != nullptr && strcmp(quiet, "1") == 0) return;
  static std::mutex lock;
  static std::set<std::string, std::less<>> said;
  std::lock_guard<std::mutex> guard(lock);
  if (!said.emplace(text).second) return;
  const std::string line = ProgramName() + ": " + std::string(text) + "\n";
  // One write, so lines of several processes on one stderr never interleave.
  ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  (void)written;  // nothing sensible is left to do when stderr is gone
}

}  // namespace platform
