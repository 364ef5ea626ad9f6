#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_processes.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

// C: is a fresh directory with programs in C:\BIN and a work directory
// C:\WORK; children run muted into C:\CHILD.LOG unless a test says not.
class ExecTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    tmp.MakeDir("c/BIN");
    tmp.MakeDir("c/WORK");
    InitDrives("C=" + tmp / "c");
    ASSERT_EQ(ChangeDir("C:\\WORK"), kOk);
    log = tmp / "c/CHILD.LOG";
    setenv("KELVORN_CHILD_LOG", log.c_str(), 1);
    SetChildOutputMuted(true);
  }
  void TearDown() override { SetChildOutputMuted(false); }

  void Program(const char* name, const std::string& body, mode_t mode = 0755) {
    std::string path = tmp.Write(std::string("c/BIN/") + name, body);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  void Script(const char* name, const std::string& commands) {
    Program(name, "#!/bin/sh\n" + commands + "\n");
  }
  void LinkTo(const char* name, const char* target) {
    ASSERT_EQ(symlink(target, (tmp / "c/BIN/" + name).c_str()), 0);
  }
  std::string Log() { return tmp.Read("c/CHILD.LOG"); }

  TempDir tmp;
  std::string log;
};

TEST_F(ExecTest, DosErrorsAndExitWords) {
  Script("EXIT3.EXE", "exit 3");
  Script("EXIT300.EXE", "exit 300");
  Script("CTRLC.EXE", "kill -INT $$\nsleep 5");
  Script("SEGV.EXE", "kill -SEGV $$\nsleep 5");
  Program("NOEXEC.EXE", "#!/bin/sh\nexit 0\n", 0644);
  Program("NOTPROG.EXE", "\x01\x02 this is no program\n", 0755);
  Program("BADSH.EXE", "#!/no/such/shell\n", 0755);
  struct Case {
    const char* program;
    int dos_error, exit_kind, exit_code;
  } cases[] = {
      {"C:\\BIN\\EXIT3.EXE", 0, 0, 3},
      {"c:\\bin\\exit3.exe", 0, 0, 3},
      {"C:\\BIN\\EXIT300.EXE", 0, 0, 300 & 0xFF},
      {"C:\\BIN\\CTRLC.EXE", 0, 1, 0},
      {"C:\\BIN\\SEGV.EXE", 0, 2, 0},
      {"C:\\BIN\\NOEXEC.EXE", kAccessDenied, 0, 0},
      {"C:\\BIN\\NOTPROG.EXE", kInvalidFormat, 0, 0},
      {"C:\\BIN\\BADSH.EXE", kFileNotFound, 0, 0},
      {"C:\\BIN\\MISSING.EXE", kFileNotFound, 0, 0},
      {"C:\\NODIR\\X.EXE", kPathNotFound, 0, 0},
      {"Q:\\X.EXE", kPathNotFound, 0, 0},
      {"C:\\BIN", kAccessDenied, 0, 0},
  };
  for (const Case& k : cases) {
    ExecResult r = Exec(k.program, "");
    EXPECT_EQ(r.dos_error, k.dos_error) << k.program;
    EXPECT_EQ(r.exit_kind, k.exit_kind) << k.program;
    EXPECT_EQ(r.exit_code, k.exit_code) << k.program;
  }
}

TEST_F(ExecTest, TailIsSplitAtBlanksAndTabsWithoutAShell) {
  // cat shows its own argument vector: argv[0] is the program's file name.
  LinkTo("CAT.EXE", "/bin/cat");
  ExecResult r = Exec("C:\\BIN\\cat.exe", "  /proc/self/cmdline\t/proc/self/cmdline ;$HOME ");
  EXPECT_EQ(r.dos_error, 0);
  std::string argv("CAT.EXE\0/proc/self/cmdline\0/proc/self/cmdline\0;$HOME\0", 53);
  EXPECT_EQ(Log().substr(0, argv.size() * 2), argv + argv);
  EXPECT_EQ(r.exit_code, 1);  // ";$HOME" is no file: nothing expanded it
}

TEST_F(ExecTest, ChildRunsInTheCurrentDosDirectoryWithOurEnvironment) {
  Script("SHOWDIR.EXE", "pwd -P\necho \"mark=$KELVORN_TEST_MARK\"");
  setenv("KELVORN_TEST_MARK", "set by the parent", 1);
  ASSERT_EQ(Exec("C:\\BIN\\SHOWDIR.EXE", "").dos_error, 0);
  std::string work = std::filesystem::canonical(tmp / "c/WORK").string();
  EXPECT_EQ(Log(), work + "\nmark=set by the parent\n");
}

TEST_F(ExecTest, MutedChildGetsNullInputAndTheLog) {
  Script("FDS.EXE",
         "readlink /proc/$$/fd/0\necho to-stdout\necho to-stderr >&2\n"
         "test -e /proc/$$/fd/$1 && echo inherited || echo not-inherited");
  // A handle of this program without close-on-exec, as an inherited line is.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 57), 57);
  close(fd);
  ASSERT_EQ(Exec("C:\\BIN\\FDS.EXE", "57").dos_error, 0);
  close(57);
  EXPECT_EQ(Log(), "/dev/null\nto-stdout\nto-stderr\nnot-inherited\n");

  // Appended, never truncated.
  ASSERT_EQ(Exec("C:\\BIN\\FDS.EXE", "57").dos_error, 0);
  EXPECT_EQ(Log().size(), 2 * std::string("/dev/null\nto-stdout\nto-stderr\nnot-inherited\n").size());
}

TEST_F(ExecTest, MutedWithoutALogDropsTheOutput) {
  unsetenv("KELVORN_CHILD_LOG");
  Script("WHERE.EXE", "a=$(readlink /proc/$$/fd/1)\nb=$(readlink /proc/$$/fd/2)\n"
                      "echo \"$a $b\" > " + tmp / "c/fds.txt");
  ASSERT_EQ(Exec("C:\\BIN\\WHERE.EXE", "").dos_error, 0);
  EXPECT_EQ(tmp.Read("c/fds.txt"), "/dev/null /dev/null\n");
  EXPECT_FALSE(std::filesystem::exists(log));
}

std::string* g_marker = nullptr;
std::string g_events;
void Release() { g_events += std::filesystem::exists(*g_marker) ? "release:after " : "release:before "; }
void Reclaim() { g_events += std::filesystem::exists(*g_marker) ? "reclaim:after" : "reclaim:before"; }

TEST_F(ExecTest, UnmutedChildGetsTheTerminalBetweenTheHandoverHooks) {
  std::string marker = tmp / "c/ran";
  g_marker = &marker;
  g_events.clear();
  SetTerminalHandover(Release, Reclaim);
  Script("TOUCH.EXE", "touch " + marker);
  SetChildOutputMuted(false);
  ASSERT_EQ(Exec("C:\\BIN\\TOUCH.EXE", "").dos_error, 0);
  EXPECT_EQ(g_events, "release:before reclaim:after");

  g_events.clear();
  SetChildOutputMuted(true);
  ASSERT_EQ(Exec("C:\\BIN\\TOUCH.EXE", "").dos_error, 0);
  EXPECT_EQ(g_events, "");  // a muted child leaves the terminal alone
  SetTerminalHandover(nullptr, nullptr);
}

TEST_F(ExecTest, CtrlCForTheChildDoesNotEndThisProgram) {
  Script("INTPARENT.EXE", "kill -INT $PPID\nexit 0");
  ExecResult r = Exec("C:\\BIN\\INTPARENT.EXE", "");
  EXPECT_EQ(r.dos_error, 0);
  EXPECT_EQ(r.exit_kind, 0);
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(ExecTest, AChildEndsWithThisProgramHoweverItEnds) {
  // Left running, an outside program would write on into a work directory
  // that the next run has taken over.
  Script("STAYS.EXE", "echo $$ > \"$1\"\nexec sleep 30");
  const std::string pid_file = tmp / "c/WORK/PID";
  pid_t parent = fork();
  if (parent == 0) {
    (void)Exec("C:\\BIN\\STAYS.EXE", pid_file);
    _exit(0);
  }
  const pid_t child = PidFromFile(pid_file);
  ASSERT_GT(child, 0);
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  EXPECT_TRUE(EndsSoon(child));
}

TEST(GetEnvTest, PathAndComspec) {
  struct RestorePath {
    std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ~RestorePath() { setenv("PATH", saved.c_str(), 1); }
  } restore_path;
  TempDir tmp;
  tmp.MakeDir("c/bin");
  InitDrives("C=" + tmp / "c");
  setenv("PATH", (tmp / "c/bin:/usr/bin::relative").c_str(), 1);
  unsetenv("DOS_PATH");
  EXPECT_EQ(GetEnv("PATH"), "C:\\bin;Z:\\usr\\bin");
  setenv("DOS_PATH", "C:\\UTILS;Z:\\OPT", 1);
  EXPECT_EQ(GetEnv("PATH"), "C:\\UTILS;Z:\\OPT");
  setenv("DOS_PATH", "", 1);
  EXPECT_EQ(GetEnv("PATH"), "");  // set but empty: no PATH at all

  setenv("DOS_COMSPEC", "C:\\DOS\\COMMAND.COM", 1);
  setenv("COMSPEC", "Z:\\HOST\\SHELL.COM", 1);
  EXPECT_EQ(GetEnv("COMSPEC"), "C:\\DOS\\COMMAND.COM");
  unsetenv("DOS_COMSPEC");
  EXPECT_EQ(GetEnv("COMSPEC"), "Z:\\HOST\\SHELL.COM");
  unsetenv("COMSPEC");
  std::string exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(GetEnv("COMSPEC"), DosPathOfHost(exe_dir + "/dosbin/COMMAND.COM"));
  EXPECT_EQ(GetEnv("COMSPEC").substr(0, 3), "Z:\\");
  EXPECT_EQ(GetEnv("COMSPEC").substr(GetEnv("COMSPEC").size() - 19), "\\dosbin\\COMMAND.COM");

  setenv("KELVORN_TEST_OTHER", "value", 1);
  EXPECT_EQ(GetEnv("KELVORN_TEST_OTHER"), "value");
  EXPECT_EQ(GetEnv("KELVORN_TEST_UNSET_NAME"), "");
}

TEST(InitMachineTest, KeepsTheParametersAndReadsTheDrives) {
  TempDir tmp;
  setenv("KELVORN_DRIVES", ("c=" + tmp.path()).c_str(), 1);
  char prog[] = "kvorn695", a[] = "19200", b[] = "C:\\BBS\\DL\\";
  char* argv[] = {prog, a, b, nullptr};
  InitMachine(3, argv);
  EXPECT_EQ(ParamList(), (std::vector<std::string>{"19200", "C:\\BBS\\DL\\"}));
  EXPECT_EQ(DriveRoot('C'), tmp.path());
}

void SayFirst() { std::fprintf(stderr, "first\n"); }
void SaySecond() { std::fprintf(stderr, "second\n"); }
void SayTeardown() { std::fprintf(stderr, "teardown\n"); }
void HaltAgain() {
  std::fprintf(stderr, "halting again\n");
  Halt(7);
}

TEST(HaltDeathTest, RunsTheHandlersInReverseThenTheTeardownsWithTheLowByte) {
  EXPECT_EXIT(
      {
        AddMachineTeardown(SayTeardown);
        AddExitHandler(SayFirst);
        AddExitHandler(SaySecond);
        Halt(0x12A);
      },
      testing::ExitedWithCode(0x2A), "^second\nfirst\nteardown\n$");
  EXPECT_EXIT(Halt(256), testing::ExitedWithCode(0), "");
}

TEST(HaltDeathTest, AHaltInsideAHandlerGoesOnWithTheRest) {
  EXPECT_EXIT(
      {
        AddExitHandler(SayFirst);
        AddExitHandler(HaltAgain);
        Halt(3);
      },
      testing::ExitedWithCode(7), "^halting again\nfirst\n$");
}

void WriteHandlerFile() {
  FILE* f = std::fopen(std::getenv("KELVORN_TEST_HANDLER_FILE"), "w");
  if (f != nullptr) std::fclose(f);
}

TEST(ColdRestartDeathTest, RunsTheRebootCommandAndTheTeardownsOnly) {
  TempDir tmp;
  std::string reboot = tmp / "reboot.txt", handler = tmp / "handler.txt";
  setenv("KELVORN_TEST_HANDLER_FILE", handler.c_str(), 1);
  setenv("KELVORN_REBOOT_COMMAND", ("echo rebooted > '" + reboot + "'").c_str(), 1);
  EXPECT_EXIT(
      {
        AddExitHandler(WriteHandlerFile);
        AddMachineTeardown(SayTeardown);
        ColdRestart();
      },
      testing::ExitedWithCode(24), "^teardown\n$");
  EXPECT_EQ(tmp.Read("reboot.txt"), "rebooted\n");
  EXPECT_FALSE(std::filesystem::exists(handler));

  unsetenv("KELVORN_REBOOT_COMMAND");
  EXPECT_EXIT(ColdRestart(), testing::ExitedWithCode(24), "");
}

}  // namespace
}  // namespace platform
