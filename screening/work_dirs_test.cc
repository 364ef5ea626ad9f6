#include "screening/work_dirs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dir_locks.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/screen.h"
#include "screening/extraction.h"
#include "screening/screening_test_fixture.h"
#include "tests/message_line.h"

namespace screening {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::MessageText;
using kelvorn_test::ReadHostFile;

class WorkDirTest : public ScreeningTest {
 protected:
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const std::string& line : bbs.ErrorReportLines()) {
      if (line.rfind("[Error=", 0) == 0) reports.push_back(line);
    }
    return reports;
  }
  bool IsDir(const std::string& name) const {
    return std::filesystem::is_directory(bbs.Host(name));
  }
};

TEST_F(WorkDirTest, CreateDirMakesTheDirectory) {
  services::State.RunExitCode = 7;
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_TRUE(IsDir("BBS/DL/$VSCAN$"));
  EXPECT_EQ(MessageText(), "C:\\BBS\\DL\\$VSCAN$ created...");
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WorkDirTest, ALeftOverWorkDirectoryIsEmptiedAndMadeAgain) {
  bbs.Write("BBS/DL/$VSCAN$/OLD.EXE", "left over");
  bbs.Write("BBS/DL/$VSCAN$/LOCKED.TXT", "read-only");
  std::filesystem::permissions(bbs.Host("BBS/DL/$VSCAN$/LOCKED.TXT"), std::filesystem::perms(0444));
  services::State.RunExitCode = 7;
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_TRUE(IsDir("BBS/DL/$VSCAN$"));
  EXPECT_TRUE(Files("BBS/DL/$VSCAN$").empty());
  EXPECT_EQ(services::State.RunExitCode, 0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(MessageText(), "C:\\BBS\\DL\\$VSCAN$ created...");
}

// What the run did not put there is never scanned: a sub-directory left in
// a work directory (by hand, or by an older version) keeps it from being
// emptied; it is left alone, and the upload is unchecked, to be held.
TEST_F(WorkDirTest, AWorkDirectoryThatCannotBeEmptiedIsLeftAloneAndTheRunGoesNoFurther) {
  struct Case {
    const char* dir;
    bool unchecked;
  } cases[] = {{"C:\\BBS\\DL\\$VSCAN$", true}, {"C:\\BBS\\DL\\$CVT$", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    services::State.KeepGoing = true;
    services::State.NotScanned.clear();
    const std::string host_dir = std::string(c.dir).substr(3);
    const std::string dir = "BBS/DL/" + host_dir.substr(host_dir.rfind('\\') + 1);
    bbs.Write(dir + "/OLD.EXE", "left over");
    bbs.Write(dir + "/SUB/EICAR.COM", "what a scan would find");
    CreateDir(c.dir);
    EXPECT_EQ(services::State.RunExitCode, 5);
    EXPECT_EQ(Files(dir), std::vector<std::string>{"SUB"});
    EXPECT_EQ(ReadHostFile(bbs.Host(dir + "/SUB/EICAR.COM")), "what a scan would find");
    EXPECT_FALSE(services::State.KeepGoing);
    EXPECT_TRUE(Logged(C(7) + "  " + c.dir + " could not be emptied, FOO.ZIP not processed"));
    EXPECT_EQ(services::State.NotScanned.empty(), !c.unchecked);
    if (c.unchecked) {
      EXPECT_EQ(services::State.NotScanned,
                std::string("its work directory ") + c.dir +
                    " could not be emptied: it holds what this run did not put there");
    }
    // The finish leaves it as it is too, and reports nothing more; the run
    // lets go of it.
    bbs.Write(dir + "/LATER.TXT", "put there since");
    RemoveDir(c.dir);
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"LATER.TXT", "SUB"}));
    EXPECT_EQ(ReadHostFile(bbs.Host(dir + "/LATER.TXT")), "put there since");
    EXPECT_EQ(ReadHostFile(bbs.Host(dir + "/SUB/EICAR.COM")), "what a scan would find");
    EXPECT_FALSE(platform::HoldsDirLock(c.dir));
  }
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Deleting Directory",
                           "[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Creating Directory...",
                           "[Error=5]  [C:\\BBS\\DL\\$CVT$] Error Deleting Directory",
                           "[Error=5]  [C:\\BBS\\DL\\$CVT$] Error Creating Directory...",
                       }));
}

TEST_F(WorkDirTest, TheQuarantineDirectoriesKeepWhatTheyHold) {
  for (const char* dir : {"VIRUS", "BAD-CRC"}) {
    SCOPED_TRACE(dir);
    bbs.Write(std::string(dir) + "/FOO.ZIP", "kept");
    services::State.RunExitCode = 7;
    platform::ResetScreenForTest();
    CreateDir(std::string("C:\\") + dir);
    EXPECT_EQ(ReadHostFile(bbs.Host(std::string(dir) + "/FOO.ZIP")), "kept");
    EXPECT_EQ(services::State.RunExitCode, 7);
    EXPECT_EQ(MessageText(), "");
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WorkDirTest, ADirectoryThatCannotBeMadeIsReportedAfterOneMoreAttempt) {
  CreateDir("C:\\NODIR\\WORK");
  EXPECT_EQ(Reports(),
            std::vector<std::string>{"[Error=3]  [C:\\NODIR\\WORK] Error Creating Directory..."});
  EXPECT_EQ(services::State.RunExitCode, 3);
  EXPECT_TRUE(services::State.KeepGoing);
}

TEST_F(WorkDirTest, RemoveDirDeletesTheFilesAndTheDirectory) {
  bbs.Write("BBS/DL/$VSCAN$/A.EXE", "a");
  bbs.Write("BBS/DL/$VSCAN$/B.TXT", "b");
  std::filesystem::permissions(bbs.Host("BBS/DL/$VSCAN$/B.TXT"), std::filesystem::perms(0444));
  services::State.RunExitCode = 7;
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_EQ(MessageText(), "Directory C:\\BBS\\DL\\$VSCAN$ Successfully Removed");
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(WorkDirTest, NeitherTheStartNorTheUploadDirectoryIsEverEmptied) {
  bbs.Write("KELVORN/NoScan.Lst", "C:\\BBS\\SYSOP\\\r\n");
  bbs.Write("BBS/DL/OLD.ZIP", "an earlier upload");
  for (const char* dir : {"C:\\KELVORN", "c:\\kelvorn\\", "..\\KELVORN", "C:\\BBS\\DL", "", "  "}) {
    SCOPED_TRACE(dir);
    RemoveDir(dir);
    CreateDir(dir);
    EXPECT_TRUE(HostFileExists(bbs.Host("KELVORN/KVORN695.DAT")));
    EXPECT_TRUE(HostFileExists(bbs.Host("KELVORN/NoScan.Lst")));
    EXPECT_TRUE(HostFileExists(bbs.Host("BBS/DL/OLD.ZIP")));
    EXPECT_FALSE(services::State.KeepGoing) << "no work is done in it";
    EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
    services::State.KeepGoing = true;
  }
}

// The stand-ins' own drive holds what the host runs: no work directory is
// made, emptied or removed there, whatever the settings name.
TEST_F(WorkDirTest, NoWorkDirectoryIsOnTheStandInDrive) {
  const std::string standins = platform::DriveRoot('Z');
  ASSERT_FALSE(standins.empty());
  // The stand-ins and what a work directory named NEW would be; other tests
  // may keep scratch files of their own there meanwhile.
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(standins)) {
      const std::string name = e.path().filename().string();
      const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      if (ext == ".EXE" || ext == ".COM" || name == "NEW") found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> before = names();
  ASSERT_FALSE(before.empty());
  for (const char* dir : {"Z:\\", "z:\\NEW"}) {
    SCOPED_TRACE(dir);
    services::State.KeepGoing = true;
    CreateDir(dir);
    EXPECT_FALSE(services::State.KeepGoing);
    EXPECT_TRUE(Logged(C(7) + "  Work directory \"" + dir + "\" refused: it is on a read-only drive"));
    RemoveDir(dir);
    EXPECT_TRUE(Logged(C(7) + "  Work directory \"" + dir + "\" not emptied: it is on a read-only drive"));
    EXPECT_EQ(names(), before);
  }
}

TEST_F(WorkDirTest, RemoveDirOfAMissingDirectoryDoesNothing) {
  services::State.RunExitCode = 7;
  RemoveDir("C:\\BBS\\DL\\$CVT$");
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_EQ(MessageText(), "");
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
  EXPECT_FALSE(platform::HoldsDirLock("C:\\BBS\\DL\\$CVT$"));
  EXPECT_EQ(platform::KindOfPath("C:\\BBS\\DL\\$CVT$.LCK"), platform::PathKind::kMissing);
  // Held by this run, a missing directory's lock is given up all the same.
  ASSERT_EQ(platform::TryLockDir("C:\\BBS\\DL\\$CVT$"), platform::kOk);
  RemoveDir("C:\\BBS\\DL\\$CVT$");
  EXPECT_FALSE(platform::HoldsDirLock("C:\\BBS\\DL\\$CVT$"));
  EXPECT_EQ(platform::KindOfPath("C:\\BBS\\DL\\$CVT$.LCK"), platform::PathKind::kMissing);
  EXPECT_EQ(services::State.RunExitCode, 7);
}

TEST_F(WorkDirTest, RemoveDirPutsBackTheCurrentDriveAndDirectory) {
  platform::TempDir other;
  platform::InitDrives("C=" + bbs.root() + ";D=" + other.path());
  other.MakeDir("HERE");
  ASSERT_EQ(platform::ChangeDir("D:\\HERE"), 0);
  bbs.Write("BBS/DL/$VSCAN$/A.EXE", "a");
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_EQ(platform::CurrentDrive(), 4);
  EXPECT_EQ(platform::CurrentDir(), "D:\\HERE");
}

TEST_F(WorkDirTest, RemoveDirIsNotRecursiveAndLeavesHiddenFiles) {
  bbs.Write("BBS/DL/$VSCAN$/SUB/INNER.TXT", "inner");
  bbs.Write("BBS/DL/$VSCAN$/A.EXE", "a");
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_EQ(Files("BBS/DL/$VSCAN$"), std::vector<std::string>{"SUB"});
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/$VSCAN$/SUB/INNER.TXT")), "inner");
  EXPECT_EQ(services::State.RunExitCode, 5);
  EXPECT_EQ(Reports(),
            std::vector<std::string>{"[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Deleting Directory"});

  bbs.Write("BBS/DL/$CVT$/H.TXT", "hidden");
  if (MakeHidden("C:\\BBS\\DL\\$CVT$\\H.TXT")) {
    RemoveDir("C:\\BBS\\DL\\$CVT$");
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/$CVT$/H.TXT")), "hidden");
  }
}

// A name in a work directory that leads to a file elsewhere (a symbolic
// link, or a second name of the same file, read-only or not) is removed,
// and the file it leads to stays whole: nothing is emptied or changed
// before the removal.
TEST_F(WorkDirTest, ALinkInAWorkDirectoryIsRemovedWithoutTouchingItsTarget) {
  struct Case {
    const char* what;
    bool symbolic;
    bool read_only;
  } cases[] = {
      {"symbolic link", true, false},
      {"second name", false, false},
      {"read-only second name", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Write("BBS/DL/KEEP.ZIP", "an upload");
    std::filesystem::permissions(bbs.Host("BBS/DL/KEEP.ZIP"),
                                 std::filesystem::perms(c.read_only ? 0444 : 0644));
    bbs.MakeDir("BBS/DL/$VSCAN$");
    const std::string link = bbs.Host("BBS/DL/$VSCAN$/LINK.ZIP");
    if (c.symbolic) {
      std::filesystem::create_symlink(bbs.Host("BBS/DL/KEEP.ZIP"), link);
    } else {
      std::filesystem::create_hard_link(bbs.Host("BBS/DL/KEEP.ZIP"), link);
    }
    RemoveDir("C:\\BBS\\DL\\$VSCAN$");
    EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/KEEP.ZIP")), "an upload");
    EXPECT_EQ(std::filesystem::status(bbs.Host("BBS/DL/KEEP.ZIP")).permissions(),
              std::filesystem::perms(c.read_only ? 0444 : 0644));
    std::filesystem::permissions(bbs.Host("BBS/DL/KEEP.ZIP"), std::filesystem::perms(0644));
    bbs.Remove("BBS/DL/KEEP.ZIP");
  }
  EXPECT_TRUE(Reports().empty());
}

// Another node's run that holds a work directory: a process of its own, so
// the lock is as foreign as on a real board. It lets go when it ends, after
// hold_ms or when killed.
class OtherRun {
 public:
  OtherRun(const std::string& dir, int hold_ms) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (platform::TryLockDir(dir) != platform::kOk) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      if (hold_ms < 0) {
        for (;;) pause();
      }
      usleep(useconds_t(hold_ms) * 1000);
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    holding_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~OtherRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

TEST_F(WorkDirTest, AWorkDirectoryInUseIsWaitedForAndThenMade) {
  OtherRun other("C:\\BBS\\DL\\$VSCAN$", 400);
  ASSERT_TRUE(other.holding());
  const int64_t start = platform::MonotonicMs();
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_GE(platform::MonotonicMs() - start, 300);
  EXPECT_TRUE(IsDir("BBS/DL/$VSCAN$"));
  EXPECT_TRUE(services::State.KeepGoing);
  EXPECT_EQ(Log(), std::vector<std::string>{
                       C(7) + "  C:\\BBS\\DL\\$VSCAN$ is in use by another node, waiting..."});
  EXPECT_EQ(MessageText(), "C:\\BBS\\DL\\$VSCAN$ created...");
  EXPECT_TRUE(Reports().empty());
  EXPECT_TRUE(platform::HoldsDirLock("C:\\BBS\\DL\\$VSCAN$"));

  // Until RemoveDir this run holds it: a second CreateDir does not wait.
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_EQ(Log().size(), 1u);
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(platform::HoldsDirLock("C:\\BBS\\DL\\$VSCAN$"));
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$.LCK")));
}

TEST_F(WorkDirTest, AWaitThatRunsOutStopsTheRunWithoutTouchingTheDirectory) {
  // The scan's work directory: the upload was never scanned, and the hold
  // takes it; the conversion's: the run is reported.
  struct Case {
    std::string dir;
    std::string not_scanned;
    std::vector<std::string> reports;
  } cases[] = {
      {"$VSCAN$",
       "its work directory C:\\BBS\\DL\\$VSCAN$ stayed in use by another node for 1 seconds",
       {}},
      {"$CVT$",
       "",
       {"[Error=33]  [C:\\BBS\\DL\\$CVT$] In Use By Another Node, FOO.ZIP Not Processed"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dir);
    services::State.KeepGoing = true;
    services::State.RunExitCode = 0;
    services::State.NotScanned.clear();
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Remove("KELVORN/KELVORN.ERR");
    const std::string dir = "C:\\BBS\\DL\\" + k.dir;
    bbs.Write("BBS/DL/" + k.dir + "/MEMBER.EXE", "the other run's");
    OtherRun other(dir, -1);
    ASSERT_TRUE(other.holding());
    setenv("KELVORN_WORK_DIR_WAIT", "1", 1);
    CreateDir(dir);
    unsetenv("KELVORN_WORK_DIR_WAIT");
    EXPECT_FALSE(services::State.KeepGoing);
    EXPECT_EQ(services::State.RunExitCode, 33);
    EXPECT_EQ(services::State.NotScanned, k.not_scanned);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  C(7) + "  " + dir + " is in use by another node, waiting...",
                  C(7) + "  " + dir + " still in use after 1 seconds, FOO.ZIP not processed"}));
    EXPECT_EQ(Reports(), k.reports);
    EXPECT_EQ(MessageText(), dir + " still in use, Aborting");

    // Nor does the finish's RemoveDir touch it: it is the other run's.
    RemoveDir(dir);
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/" + k.dir + "/MEMBER.EXE")), "the other run's");
    EXPECT_EQ(Reports(), k.reports);
  }
}

TEST_F(WorkDirTest, TheWaitSetting) {
  struct Case {
    const char* text;
    int64_t ms;
  } cases[] = {{"", 300000},   {"0", 0},        {"90", 90000},
               {"-5", 300000}, {"1.5", 300000}, {"9999999999", 300000}};
  for (const Case& k : cases) {
    setenv("KELVORN_WORK_DIR_WAIT", k.text, 1);
    EXPECT_EQ(WorkDirWaitMs(), k.ms) << k.text;
  }
  unsetenv("KELVORN_WORK_DIR_WAIT");
  EXPECT_EQ(WorkDirWaitMs(), 300000);
}

// What an extracting stand-in killed half-way leaves: a private directory
// holding what it had streamed out of the archive, and no owner alive.
std::string DeadPrivateDir(const std::string& host_parent) {
  int done[2];
  std::string made;
  if (pipe(done) != 0) return made;
  pid_t pid = fork();
  if (pid == 0) {
    std::string dir;
    if (platform::HostMakePrivateDir(host_parent, "kvx", &dir) != platform::kOk ||
        platform::HostWriteNewFile(dir + "/3", "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR") !=
            platform::kOk) {
      _exit(1);
    }
    if (write(done[1], dir.data(), dir.size()) != ssize_t(dir.size())) _exit(1);
    for (;;) pause();
  }
  close(done[1]);
  char buf[4096];
  ssize_t n = read(done[0], buf, sizeof buf);
  close(done[0]);
  if (n > 0) made.assign(buf, std::size_t(n));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return made;
}

TEST_F(WorkDirTest, PrivateDirectoriesOfDeadExtractionsAreRemovedWithTheWorkDirectory) {
  bbs.Write("BBS/DL/$VSCAN$/OLD.EXE", "left over");
  const std::string in_work_dir = DeadPrivateDir(bbs.Host("BBS/DL/$VSCAN$"));
  const std::string in_upload_dir = DeadPrivateDir(bbs.Host("BBS/DL"));
  ASSERT_FALSE(in_work_dir.empty());
  ASSERT_FALSE(in_upload_dir.empty());
  bbs.MakeDir("BBS/DL/SYSOPDIR");
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_TRUE(IsDir("BBS/DL/$VSCAN$"));
  EXPECT_TRUE(Files("BBS/DL/$VSCAN$").empty());
  EXPECT_FALSE(std::filesystem::exists(in_work_dir));
  EXPECT_FALSE(std::filesystem::exists(in_upload_dir));
  EXPECT_TRUE(IsDir("BBS/DL/SYSOPDIR"));
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(services::State.RunExitCode, 0);

  // RemoveDir too: a dead run's directory does not stop the removal.
  ASSERT_FALSE(DeadPrivateDir(bbs.Host("BBS/DL/$VSCAN$")).empty());
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(std::filesystem::exists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace screening
