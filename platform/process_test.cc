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
    AllowHostProgram(path);
  }
  void Script(const char* name, const std::string& commands) {
    Program(name, "#!/bin/sh\n" + commands + "\n");
  }
  void LinkTo(const char* name, const char* target) {
    ASSERT_EQ(symlink(target, (tmp / "c/BIN/" + name).c_str()), 0);
    AllowHostProgram(target);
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
  // The NULs between the words reach the child log as "?".
  std::string argv("CAT.EXE?/proc/self/cmdline?/proc/self/cmdline?;$HOME?", 53);
  EXPECT_EQ(Log().substr(0, argv.size() * 2), argv + argv);
  EXPECT_EQ(r.exit_code, 1);  // ";$HOME" is no file: nothing expanded it
}

TEST_F(ExecTest, OnlyTheInstalledStandInsAndNamedHostProgramsRun) {
  const StandInInstall& standins = InstalledStandIns();
  ASSERT_FALSE(standins.program.empty()) << "the stand-ins are built beside the tests";
  const std::string marker = tmp / "c/RAN";
  const std::string body = "#!/bin/sh\ntouch " + marker + "\n";
  // Files the DOS side could have put on a drive, and links the SysOp did
  // not name.
  tmp.Write("c/BIN/EVIL.EXE", body);
  tmp.Write("c/BIN/PKUNZIP.EXE", body);  // a stand-in's name, not the stand-in
  ASSERT_EQ(chmod((tmp / "c/BIN/EVIL.EXE").c_str(), 0755), 0);
  ASSERT_EQ(chmod((tmp / "c/BIN/PKUNZIP.EXE").c_str(), 0755), 0);
  ASSERT_EQ(symlink(standins.program.c_str(), (tmp / "c/BIN/OTHER.EXE").c_str()), 0);
  ASSERT_EQ(symlink("/bin/sh", (tmp / "c/BIN/SH.EXE").c_str()), 0);
  ASSERT_EQ(symlink((standins.directory + "/SCAN.EXE").c_str(), (tmp / "c/BIN/scan.exe").c_str()), 0);
  struct Case {
    const char* program;
    const char* tail;
    bool runs;
  } cases[] = {
      {"C:\\BIN\\EVIL.EXE", "", false},
      {"C:\\BIN\\PKUNZIP.EXE", "", false},
      {"C:\\BIN\\OTHER.EXE", "SCAN.EXE --help", false},  // the program, under no DOS name
      {"C:\\BIN\\SH.EXE", "-c true", false},
      {"C:\\BIN\\SCAN.EXE", "/X", true},  // a link to the stand-in is the stand-in
      {"Z:\\SCAN.EXE", "/X", true},
  };
  for (const Case& k : cases) {
    ExecResult r = Exec(k.program, k.tail);
    EXPECT_EQ(r.dos_error, k.runs ? kOk : kFileNotFound) << k.program;
    EXPECT_FALSE(std::filesystem::exists(marker)) << k.program;
  }
  // Named by the SysOp on the host side, the same file runs.
  AllowHostProgram(tmp / "c/BIN/EVIL.EXE");
  EXPECT_EQ(Exec("C:\\BIN\\EVIL.EXE", "").dos_error, kOk);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(ExecTest, AStandInGetsTheTailWholeAsItsOneArgument) {
  struct Case {
    std::string tail, echoed;
  } cases[] = {
      {"/C ECHO  a    b\t c ", " a    b\t c \n"},
      {"/c echo.", "\n"},
  };
  for (const Case& k : cases) {
    std::filesystem::remove(log);
    ASSERT_EQ(Exec("Z:\\COMMAND.COM", k.tail).exit_code, 0) << k.tail;
    EXPECT_EQ(Log(), k.echoed) << k.tail;
  }
}

TEST_F(ExecTest, TheChildLogShowsControlBytesAsQuestionMarks) {
  // A title set, a clear screen, a bell, a cursor query, a lone CR and a C1
  // CSI as UTF-8 writes it: none reaches whoever follows the log.
  Script("NAMES.EXE", "printf '\\033]0;owned\\007 \\033[2J\\033[6n\\r\\nA\\rB\\tC\\302\\233x \\303\\204\\n\\r'");
  ASSERT_EQ(Exec("C:\\BIN\\NAMES.EXE", "").dos_error, 0);
  EXPECT_EQ(Log(), "?]0;owned? ?[2J?[6n\r\nA?B\tC?x \xC3\x84\n?");

  // Large output arrives whole, however the pipe cut it.
  std::filesystem::remove(log);
  Script("BIG.EXE", "head -c 3000000 /dev/zero | tr '\\0' '\\033'; printf end");
  ASSERT_EQ(Exec("C:\\BIN\\BIG.EXE", "").dos_error, 0);
  const std::string big = Log();
  ASSERT_EQ(big.size(), 3000003u);
  EXPECT_EQ(big.find_first_not_of('?'), 3000000u);
  EXPECT_EQ(big.substr(3000000), "end");
}

TEST_F(ExecTest, AChildWhoseEndCannotBeLearntHasFailed) {
  // Ignored, SIGCHLD makes the host reap every child before its wait.
  Script("CLEAN.EXE", "exit 0");
  signal(SIGCHLD, SIG_IGN);
  ExecResult r = Exec("C:\\BIN\\CLEAN.EXE", "");
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(r.dos_error, 0);
  EXPECT_EQ(r.exit_kind, 2);  // never a clean exit
  EXPECT_EQ(Exec("C:\\BIN\\CLEAN.EXE", "").exit_kind, 0);
}

// Every child finds a note file of its own, empty, in a directory only this
// user can enter; what it wrote is LastExecNote once it ended, and the file
// is gone by then. A child that leaves nothing leaves no note of another's.
// Kept for the run, the directory stays for the next child; otherwise
// nothing of the note is left.
TEST_F(ExecTest, EachChildGetsAFreshNoteThatIsGoneWhenItEnds) {
  Script("NOTE.EXE",
         "echo \"$KELVORN_CHILD_NOTE\"\n"
         "[ -f \"$KELVORN_CHILD_NOTE\" ] && [ ! -s \"$KELVORN_CHILD_NOTE\" ] || echo not-fresh\n"
         "[ -n \"$1\" ] && echo \"said $1\" > \"$KELVORN_CHILD_NOTE\"\n"
         "exit 0");
  for (bool keep : {false, true}) {
    KeepChildNoteForRun(keep);
    std::vector<std::string> paths;
    for (const char* word : {"one", "two", "", "three"}) {
      SCOPED_TRACE(std::string(keep ? "kept, " : "not kept, ") + word);
      ASSERT_EQ(std::remove(log.c_str()) == 0 || errno == ENOENT, true);
      ASSERT_EQ(Exec("C:\\BIN\\NOTE.EXE", word).dos_error, 0);
      const std::string said = Log();
      ASSERT_FALSE(said.empty());
      EXPECT_EQ(said.find("not-fresh"), std::string::npos) << said;
      const std::string path = said.substr(0, said.find('\n'));
      const std::string dir = path.substr(0, path.rfind('/'));
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
      struct stat st;
      if (keep) {
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        if (!paths.empty()) {
          EXPECT_EQ(dir, paths[0].substr(0, paths[0].rfind('/')));
        }
      } else {
        EXPECT_NE(stat(dir.c_str(), &st), 0) << dir << " is left";
      }
      EXPECT_EQ(LastExecNote(), *word == '\0' ? "" : std::string("said ") + word);
      for (const std::string& earlier : paths) EXPECT_NE(path, earlier);
      paths.push_back(path);
    }
  }
  KeepChildNoteForRun(false);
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
  TempDir tmp;
  tmp.MakeDir("c/bin");
  InitDrives("C=" + tmp / "c");
  // Unset, both name the installed stand-ins, on their own drive Z:, and
  // never the host's own PATH.
  unsetenv("DOS_PATH");
  EXPECT_EQ(GetEnv("PATH"), "Z:\\");
  setenv("DOS_PATH", "C:\\UTILS;Z:\\OPT", 1);
  EXPECT_EQ(GetEnv("PATH"), "C:\\UTILS;Z:\\OPT");
  setenv("DOS_PATH", "", 1);
  EXPECT_EQ(GetEnv("PATH"), "");  // set but empty: no PATH at all

  setenv("DOS_COMSPEC", "C:\\DOS\\COMMAND.COM", 1);
  setenv("COMSPEC", "C:\\HOST\\SHELL.COM", 1);
  EXPECT_EQ(GetEnv("COMSPEC"), "C:\\DOS\\COMMAND.COM");
  unsetenv("DOS_COMSPEC");
  EXPECT_EQ(GetEnv("COMSPEC"), "C:\\HOST\\SHELL.COM");
  unsetenv("COMSPEC");
  EXPECT_EQ(GetEnv("COMSPEC"), "Z:\\COMMAND.COM");
  std::string exe_dir = std::filesystem::canonical("/proc/self/exe").parent_path();
  EXPECT_EQ(InstalledStandIns().directory, exe_dir + "/dosbin");
  EXPECT_EQ(InstalledStandIns().program, exe_dir + "/tools/kelvtool");

  // The SysOp's own Z: puts the stand-ins on no drive unless mapped.
  InitDrives("C=" + tmp / "c;Z=" + tmp / "c/bin");
  unsetenv("DOS_PATH");
  EXPECT_EQ(GetEnv("PATH"), "");
  InitDrives("C=" + tmp / "c;D=" + exe_dir + "/dosbin;Z=" + tmp / "c/bin");
  EXPECT_EQ(GetEnv("PATH"), "D:\\");

  setenv("KELVORN_TEST_OTHER", "value", 1);
  EXPECT_EQ(GetEnv("KELVORN_TEST_OTHER"), "value");
  EXPECT_EQ(GetEnv("KELVORN_TEST_UNSET_NAME"), "");
}

TEST(InitMachineTest, KeepsTheParametersAndReadsTheDrives) {
  TempDir tmp;
  setenv("KELVORN_DRIVES", ("c=" + tmp.path()).c_str(), 1);
  char prog[] = "kvorn695", a[] = "19200", b[] = "C:\\BBS\\DL\\";
  char* argv[] = {prog, a, b, nullptr};
  signal(SIGCHLD, SIG_IGN);  // as a starter may leave it
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  InitMachine(3, argv);
  EXPECT_EQ(ParamList(), (std::vector<std::string>{"19200", "C:\\BBS\\DL\\"}));
  EXPECT_EQ(DriveRoot('C'), tmp.path());
  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGCHLD));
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
