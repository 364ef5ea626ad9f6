#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

void CaughtHere(int) {}

// The hex mask of one "SigXxx:" line of a /proc/<pid>/status text.
uint64_t StatusMask(const std::string& status, const std::string& field) {
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field << " in the child's status";
  return ~0ULL;
}

uint64_t Bit(int sig) { return 1ULL << (sig - 1); }

// Runs cat on the child's own status file and returns what it wrote.
std::string ChildStatus(const TempDir& dir) {
  const std::string out_path = dir / "status";
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(out, 0);
  SpawnRequest request;
  request.path = "/bin/cat";
  request.argv = {"cat", "/proc/self/status"};
  request.out = out;
  request.ends_with_parent = true;
  pid_t pid = 0;
  EXPECT_EQ(Spawn(request, &pid), 0);
  const ChildEnd end = WaitChild(pid);
  close(out);
  EXPECT_EQ(end.kind, 0);
  EXPECT_EQ(end.code, 0);
  std::ifstream in(out_path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child starts with nothing blocked and the signals this program sets
// for itself at their defaults, whatever the parent's state; the parent's
// own mask and handlers are as they were.
TEST(SpawnTest, TheChildStartsWithDefaultSignalsAndTheParentKeepsItsOwn) {
  TempDir dir;
  struct sigaction caught {}, ignore {}, old_winch {}, old_pipe {}, old_term {};
  caught.sa_handler = CaughtHere;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGWINCH, &caught, &old_winch);
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigaction(SIGTERM, &ignore, &old_term);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &before);

  const std::string status = ChildStatus(dir);
  EXPECT_EQ(StatusMask(status, "SigBlk"), 0u);
  EXPECT_EQ(StatusMask(status, "SigIgn") & (Bit(SIGPIPE) | Bit(SIGTERM)), 0u);

  sigset_t after;
  sigprocmask(SIG_BLOCK, nullptr, &after);
  EXPECT_TRUE(sigismember(&after, SIGUSR1));
  EXPECT_TRUE(sigismember(&after, SIGINT));
  EXPECT_FALSE(sigismember(&after, SIGUSR2));
  struct sigaction now {};
  sigaction(SIGWINCH, nullptr, &now);
  EXPECT_EQ(now.sa_handler, CaughtHere);
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);

  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
}

// What went wrong before the program ran comes back as a DOS error, with the
// child reaped; a start that works leaves the failure stage untouched.
TEST(SpawnTest, AFailedStartIsToldAndReaped) {
  TempDir dir;
  const std::string plain = dir.Write("plain", "not a program");
  struct Case {
    std::string path;
    std::string cwd;
    int error;
  } cases[] = {
      {dir / "missing", "", kFileNotFound},
      {plain, "", kAccessDenied},
      {"/bin/true", dir / "gone", kPathNotFound},
      {"/bin/true", dir.path(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.cwd);
    SpawnRequest request;
    request.path = c.path;
    request.argv = {"x"};
    request.cwd = c.cwd;
    pid_t pid = -1;
    EXPECT_EQ(Spawn(request, &pid), c.error);
    if (c.error == 0) {
      ASSERT_GT(pid, 0);
      EXPECT_EQ(WaitChild(pid).code, 0);
    }
  }
  // Every child above was reaped: none is left to wait for.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace platform
