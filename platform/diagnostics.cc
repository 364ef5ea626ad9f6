#include "platform/diagnostics.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

namespace platform {

namespace {

constexpr const char* kChannelVariable = "KELVORN_DIAGNOSTIC_FD";

std::string ProgramName() {
  // The short name the program was started under, as other Linux programs
  // prefix their messages.
  return program_invocation_short_name != nullptr ? program_invocation_short_name : "kelvorn";
}

// The channel this program's parent passed it, taken once at start-up and
// removed from the environment, so that no program this one starts takes
// another descriptor for it. -1: standard error.
int TakeChannel() {
  const char* named = getenv(kChannelVariable);
  int fd = -1;
  if (named != nullptr && strcmp(named, "3") == 0 && fcntl(kChildChannelFd, F_GETFD) != -1) {
    fd = kChildChannelFd;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  unsetenv(kChannelVariable);
  return fd;
}

int Channel() {
  static const int fd = TakeChannel();
  return fd;
}
[[maybe_unused]] const int kChannelTaken = Channel();

// The reading end of the channel of the child running now.
int child_channel = -1;

// What this process has said, and the lock that guards it.
std::mutex said_lock;
std::set<std::string, std::less<>>& Said() {
  static std::set<std::string, std::less<>> said;
  return said;
}

}  // namespace

void ForgetSaidDiagnostics() {
  std::lock_guard<std::mutex> guard(said_lock);
  Said().clear();
}

void HostDiagnostic(std::string_view text) {
  const char* quiet = getenv("KELVORN_QUIET");
  if (quiet != nullptr && strcmp(quiet, "1") == 0) return;
  std::set<std::string, std::less<>>& said = Said();
  std::lock_guard<std::mutex> guard(said_lock);
  if (!said.emplace(text).second) return;
  const std::string line = ProgramName() + ": " + std::string(text) + "\n";
  // One write, so lines of several processes on one stderr never interleave.
  const int fd = Channel() >= 0 ? Channel() : STDERR_FILENO;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;  // nothing sensible is left to do when stderr is gone
}

int OpenChildChannel() {
  PassOnChildDiagnostics();
  int fds[2];
  // Never blocking: a child that says more than the pipe holds loses the
  // rest rather than waiting for a parent that reads only after it ended.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  child_channel = fds[0];
  setenv(kChannelVariable, "3", 1);
  return fds[1];
}

void PassOnChildDiagnostics() {
  if (child_channel < 0) return;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(child_channel, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(child_channel);
  child_channel = -1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) HostDiagnostic(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace platform
