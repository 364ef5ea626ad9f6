#include "platform/host_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/test_processes.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

HostResult Capture(std::vector<std::string> argv, int64_t limit = -1) {
  HostCommand c;
  c.argv = std::move(argv);
  c.output = HostOutput::kCapture;
  c.output_limit = limit;
  return RunHost(c);
}

TEST(HostExecTest, WordsReachTheProgramUntouchedByAnyShell) {
  const std::vector<std::string> words = {"two words", "$HOME", "a;b", "*.*", "`x`", "", "C:\\A\\B"};
  std::vector<std::string> argv = {"printf", "[%s]\\n"};
  argv.insert(argv.end(), words.begin(), words.end());
  HostResult r = Capture(argv);
  ASSERT_TRUE(Succeeded(r));
  std::string expected;
  for (const std::string& w : words) expected += "[" + w + "]\n";
  EXPECT_EQ(r.output, expected);
}

TEST(HostExecTest, ExitCodesAndSignalsAreTold) {
  struct Case {
    const char* script;
    int kind;
    int code;
  } cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 0, 3},
      {"exit 257", 0, 1},
      {"kill -INT $$", 1, 0},
      {"kill -TERM $$", 2, 0},
  };
  for (const Case& c : cases) {
    HostCommand cmd;
    cmd.argv = {"/bin/sh", "-c", c.script};
    HostResult r = RunHost(cmd);
    EXPECT_EQ(r.dos_error, 0) << c.script;
    EXPECT_EQ(r.exit_kind, c.kind) << c.script;
    EXPECT_EQ(r.exit_code, c.code) << c.script;
  }
}

TEST(HostExecTest, StartFailuresGiveDosErrors) {
  TempDir dir;
  std::string plain = dir.Write("plain", "not a program");
  HostCommand missing;
  missing.argv = {"kelvorn-no-such-program-here"};
  EXPECT_EQ(RunHost(missing).dos_error, kFileNotFound);
  HostCommand not_executable;
  not_executable.argv = {plain};
  EXPECT_EQ(RunHost(not_executable).dos_error, kAccessDenied);
  HostCommand bad_cwd;
  bad_cwd.argv = {"true"};
  bad_cwd.cwd = dir / "gone";
  EXPECT_EQ(RunHost(bad_cwd).dos_error, kPathNotFound);
}

TEST(HostExecTest, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
  TempDir dir;
  setenv("KELVORN_HOST_EXEC_DROP", "1", 1);
  HostCommand c;
  c.argv = {"/bin/sh", "-c", "pwd; echo \"$KELVORN_A\"; echo \"${KELVORN_HOST_EXEC_DROP-unset}\""};
  c.cwd = dir.path();
  c.output = HostOutput::kCapture;
  c.set_env = {{"KELVORN_A", "value a"}};
  c.unset_env = {"KELVORN_HOST_EXEC_DROP"};
  HostResult r = RunHost(c);
  ASSERT_TRUE(Succeeded(r));
  char* real = realpath(dir.path().c_str(), nullptr);
  EXPECT_EQ(r.output, std::string(real) + "\nvalue a\nunset\n");
  free(real);
}

TEST(HostExecTest, InputComesFromTheNamedFile) {
  TempDir dir;
  std::string in = dir.Write("in.txt", "line one\nline two\n");
  HostCommand c;
  c.argv = {"cat"};
  c.input = HostInput::kFile;
  c.input_path = in;
  c.output = HostOutput::kCapture;
  HostResult r = RunHost(c);
  ASSERT_TRUE(Succeeded(r));
  EXPECT_EQ(r.output, "line one\nline two\n");
}

TEST(HostExecTest, OutputLimitKillsTheChildAndKeepsTheLimit) {
  // "yes" never ends by itself: only the limit stops it.
  HostResult r = Capture({"yes"}, 1000);
  EXPECT_TRUE(r.over_limit);
  EXPECT_FALSE(Succeeded(r));
  EXPECT_EQ(r.output.size(), 1000u);
  EXPECT_EQ(r.output_bytes, 1000);

  HostResult exact = Capture({"printf", "12345"}, 5);
  EXPECT_TRUE(Succeeded(exact));
  EXPECT_EQ(exact.output, "12345");
}

TEST(HostExecTest, NewFileOutputIsWrittenUnderTheLimit) {
  TempDir dir;
  HostCommand c;
  c.argv = {"head", "-c", "100000", "/dev/zero"};
  c.output = HostOutput::kNewFile;
  c.output_path = dir / "out";
  HostResult r = RunHost(c);
  ASSERT_TRUE(Succeeded(r));
  EXPECT_EQ(dir.Read("out").size(), 100000u);

  c.output_path = dir / "limited";
  c.output_limit = 4096;
  r = RunHost(c);
  EXPECT_TRUE(r.over_limit);
  EXPECT_EQ(dir.Read("limited").size(), 4096u);
}

TEST(HostExecTest, NewFileOutputNeverReplacesOrFollowsALink) {
  TempDir dir;
  std::string victim = dir.Write("victim", "keep me");
  ASSERT_EQ(symlink(victim.c_str(), (dir / "link").c_str()), 0);
  dir.Write("exists", "old");
  for (const char* name : {"link", "exists"}) {
    HostCommand c;
    c.argv = {"echo", "overwritten"};
    c.output = HostOutput::kNewFile;
    c.output_path = dir / name;
    EXPECT_EQ(RunHost(c).dos_error, kAccessDenied) << name;
  }
  EXPECT_EQ(dir.Read("victim"), "keep me");
  EXPECT_EQ(dir.Read("exists"), "old");
}

TEST(HostExecTest, NoOpenFileOfTheParentReachesTheChild) {
  TempDir dir;
  int fd = open((dir / "secret").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 77), 77);
  HostResult r = Capture({"/bin/sh", "-c", "test -e /proc/$$/fd/77 && echo open || echo closed"});
  close(77);
  close(fd);
  EXPECT_EQ(r.output, "closed\n");
}

TEST(HostExecTest, AToolEndsWithTheStandInHoweverItEnds) {
  TempDir dir;
  const std::string pid_file = dir / "pid";
  pid_t stand_in = fork();
  if (stand_in == 0) {
    HostCommand c;
    c.argv = {"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 30", pid_file};
    (void)RunHost(c);
    _exit(0);
  }
  const pid_t tool = PidFromFile(pid_file);
  ASSERT_GT(tool, 0);
  kill(stand_in, SIGKILL);
  waitpid(stand_in, nullptr, 0);
  EXPECT_TRUE(EndsSoon(tool));
}

TEST(HostExecTest, ToolsRunWithoutTheTerminalUnlessAsked) {
  // /proc/PID/stat holds the process id first and the session id sixth.
  const std::string script = "set -- $(cut -d' ' -f1,6 /proc/$$/stat); [ \"$1\" = \"$2\" ]";
  HostCommand detached;
  detached.argv = {"/bin/sh", "-c", script};
  EXPECT_TRUE(Succeeded(RunHost(detached)));
  HostCommand interactive = detached;
  interactive.new_session = false;
  HostResult r = RunHost(interactive);
  EXPECT_EQ(r.dos_error, 0);
  EXPECT_EQ(r.exit_code, 1);
}

TEST(HostExecTest, MemoryLimitBoundsTheChildsAddressSpace) {
  HostCommand c;
  c.argv = {"/bin/sh", "-c", "ulimit -v"};
  c.output = HostOutput::kCapture;
  c.memory_limit = int64_t(256) << 20;
  HostResult r = RunHost(c);
  ASSERT_TRUE(Succeeded(r));
  EXPECT_EQ(r.output, "262144\n");  // KiB
}

TEST(HostExecTest, ProgramLookupSkipsRelativePathEntries) {
  TempDir dir;
  std::string prog = dir.Write("kvtestprog", "#!/bin/sh\necho planted\n");
  chmod(prog.c_str(), 0755);
  const char* old_path = getenv("PATH");
  std::string saved = old_path != nullptr ? old_path : "";
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  setenv("PATH", ":.:/usr/bin:/bin", 1);
  EXPECT_EQ(FindHostProgram("kvtestprog"), "");
  setenv("PATH", (dir.path() + ":/usr/bin").c_str(), 1);
  EXPECT_EQ(FindHostProgram("kvtestprog"), prog);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(chdir(old_cwd), 0);
}

// The deadline ends a program that would run on, whatever waits on it (its
// output, a child of its own holding the output open, nothing), and no
// program starts after it.
TEST(HostExecTest, TheDeadlineEndsWhatRunsAndStartsNothingAfterIt) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    HostOutput output;
  } cases[] = {
      {"no output to wait on", {"sleep", "30"}, HostOutput::kNull},
      {"captured output", {"/bin/sh", "-c", "echo started; sleep 30"}, HostOutput::kCapture},
      {"a grandchild holding the output", {"/bin/sh", "-c", "sleep 30 & sleep 30"},
       HostOutput::kCapture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t start = MonotonicMs();
    SetHostDeadline(start + 300);
    HostCommand cmd;
    cmd.argv = c.argv;
    cmd.output = c.output;
    HostResult r = RunHost(cmd);
    const int64_t took = MonotonicMs() - start;
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(Succeeded(r));
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 20000);  // far below the 30 s the program would take
  }
  HostCommand later;
  later.argv = {"/bin/sh", "-c", "echo ran"};
  later.output = HostOutput::kCapture;
  HostResult r = RunHost(later);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.output, "");

  EXPECT_TRUE(HostDeadlineStoppedWork());
  SetHostDeadline(0);
  EXPECT_FALSE(HostDeadlinePassed());
  r = RunHost(later);
  EXPECT_TRUE(Succeeded(r));
  EXPECT_EQ(r.output, "ran\n");
}

TEST(HostExecTest, AProgramIsStoppedOnceItsOutputHoldsTheMark) {
  HostCommand c;
  c.argv = {"/bin/sh", "-c", "echo one; echo 'x: Found it FOUND'; sleep 30; echo never"};
  c.output = HostOutput::kCapture;
  c.stop_mark = " FOUND\n";
  const int64_t start = MonotonicMs();
  HostResult r = RunHost(c);
  EXPECT_LT(MonotonicMs() - start, 20000);
  EXPECT_TRUE(r.stopped_at_mark);
  EXPECT_EQ(r.output.find("never"), std::string::npos);
  EXPECT_NE(r.output.find("Found it FOUND\n"), std::string::npos);
  c.argv = {"/bin/sh", "-c", "echo nothing found"};
  r = RunHost(c);
  EXPECT_FALSE(r.stopped_at_mark);
  EXPECT_TRUE(Succeeded(r));
}

TEST(HostExecTest, AProgramThatEndsBeforeTheDeadlineIsNotTouched) {
  SetHostDeadline(MonotonicMs() + 60000);
  HostResult r = Capture({"/bin/sh", "-c", "echo fine; exit 3"});
  SetHostDeadline(0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output, "fine\n");
}

}  // namespace
}  // namespace platform
