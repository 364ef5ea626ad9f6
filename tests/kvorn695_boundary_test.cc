// What the DOS side can make the host run or reach, seen from whole runs:
// settings on a DOS drive that name a command interpreter or a script run no
// host command, paths that lead off the mapped drives reach no host file,
// and an ignored SIGCHLD left by the starter passes no virus.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

namespace fs = std::filesystem;

// Every file below root, by its path relative to root.
std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The DOS path that a host directory would have on a drive that is the host
// root (which no drive is): "/tmp/x" gives "Z:\TMP\X\".
std::string AsIfOnTheHostRoot(char drive, const std::string& host) {
  std::string dos = std::string(1, drive) + ":";
  for (char c : host) dos += c == '/' ? '\\' : c;
  return dos + "\\";
}

class BoundaryTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
  }
};

TEST_F(BoundaryTest, SettingsFromTheDosSideRunNoHostCommand) {
  // KVORN695.DAT lies on a DOS drive, so DOS can write it: here it names the
  // command interpreter (the installed one, and a script of the same name on
  // the drive) as the GIF utility and the ZIP comment program, with switches
  // that a host shell would obey.
  bbs.Write("BBS/DL/PIC.GIF", "GIF89a" + NoiseBytes(400, 3));
  AddDirEntry("PIC     .GIF");
  CleanZip("FOO.ZIP");
  AddDirEntry("FOO     .ZIP");
  bbs.Write("KELVORN/ComntDir.Lst", "C:\\BBS\\DL\\\r\n");
  // Written as DOS would write it: no host-side setting names it.
  bbs.Write("BBS/COMMAND.COM", "#!/bin/sh\ntouch '" + bbs.Host("SCRIPT-RAN") + "'\n");
  fs::permissions(bbs.Host("BBS/COMMAND.COM"), fs::perms::owner_all);
  // Where a host shell would leave its mark: the upload directory, or the
  // start directory, whichever the program runs in.
  const std::string marker = "MARK";
  struct Case {
    const char* what;
    const char* upload;
    const char* gif_utility;
    const char* comment_program;
    std::string switches;
  } cases[] = {
      {"the installed COMMAND.COM as the GIF utility", "PIC.GIF", "Z:\\COMMAND.COM", "", "/C touch " + marker + ";id>" + marker + "2"},
      {"a script on the drive as the GIF utility", "PIC.GIF", "C:\\BBS\\COMMAND.COM", "", "/C touch " + marker},
      {"the installed COMMAND.COM as the comment program", "FOO.ZIP", "", "Z:\\COMMAND.COM", "/C touch " + marker},
      {"a script on the drive as the comment program", "FOO.ZIP", "", "C:\\BBS\\COMMAND.COM", "/C touch " + marker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config.CompressGifs = *c.gif_utility != '\0';
    config.GifUtilityPath = c.gif_utility;
    config.GifUtilitySwitches = c.switches.substr(0, 34);
    config.AddZipComments = *c.comment_program != '\0';
    config.ZipCommentProgram = c.comment_program;
    config.ZipCommentSwitches = c.switches.substr(0, 34);
    ASSERT_LE(c.switches.size(), 34u) << "the switches must fit their field";
    ChildResult r = RunUpload(c.upload);
    EXPECT_TRUE(r.exited) << r.output;
    for (const std::string& f : FilesBelow(bbs.root())) {
      EXPECT_EQ(f.find("MARK"), std::string::npos) << f;
    }
    EXPECT_FALSE(Exists("SCRIPT-RAN"));
    EXPECT_TRUE(Exists(std::string("BBS/DL/") + c.upload));  // still on offer, as it was
    EXPECT_EQ(ChildLog().find("uid="), std::string::npos);
  }
}

TEST_F(BoundaryTest, PathsOffTheMappedDrivesReachNoHostFile) {
  // A host directory that DOS could name if a drive were the host root.
  platform::TempDir host;
  const std::string secret = host.Write("SECRET/FOO.ZIP", "the host's own bytes");
  const std::string secret_dir = host / "SECRET";
  const std::string quarantine = host.MakeDir("QUARANTINE");
  InfectedZip("GAME.ZIP");
  AddDirEntry("GAME    .ZIP");
  // The DIR file is found in GFILES whatever the upload directory.
  bbs.Write("BBS/GFILES/DIR1", Read("BBS/DL/DIR1"));
  host.Write("SECRET/DIR1", Read("BBS/DL/DIR1"));

  struct Case {
    const char* what;
    std::string upload_dir, name, virus_dir;
  } cases[] = {
      {"the request names it on Z:", AsIfOnTheHostRoot('Z', secret_dir), "FOO.ZIP", "C:\\VIRUS"},
      {"the request names it on an unmapped drive", AsIfOnTheHostRoot('Y', secret_dir), "FOO.ZIP",
       "C:\\VIRUS"},
      {"the settings name it as VirusDir", "C:\\BBS\\DL\\", "GAME.ZIP",
       AsIfOnTheHostRoot('Z', quarantine).substr(0, 79)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config.VirusDir = c.virus_dir.back() == '\\' ? c.virus_dir.substr(0, c.virus_dir.size() - 1)
                                                : c.virus_dir;
    bbs.WriteConfig(config);
    ChildResult r =
        RunChild(KVORN695_PATH, {"0", "0", "2", c.upload_dir, c.name, "DIR1"}, bbs.root(),
                 bbs.StartDirHost(),
                 {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                  {"KELVORN_CLAMAV_DB", kBoardSignatures},
                  {"KELVORN_CHILD_LOG", bbs.Host("child.log")}});
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(ReadHostFile(secret), "the host's own bytes");
    EXPECT_EQ(FilesBelow(secret_dir), (std::vector<std::string>{"DIR1", "FOO.ZIP"}));
    EXPECT_TRUE(FilesBelow(quarantine).empty());
    // Nothing of the host's file came onto the board.
    for (const std::string& f : FilesBelow(bbs.root())) {
      EXPECT_NE(ReadHostFile(bbs.Host(f)), "the host's own bytes") << f;
    }
  }
}

// Z: is the installed stand-ins' directory unless the SysOp maps it: a run
// told that its upload is a stand-in there (a link, which a run removes
// from an upload directory) reads it and changes nothing of what the host runs.
TEST_F(BoundaryTest, AnUploadNamedOnTheStandInDriveChangesNothingThere) {
  bbs.Write("BBS/GFILES/DIR1", Read("BBS/DL/DIR1"));  // found in GFILES for any directory
  // The stand-ins' directory's links, each with its target (the machine
  // layer's own test may have a scratch entry of its own there meanwhile).
  auto standins = [] {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& e : fs::directory_iterator(kBoardDosbin)) {
      if (!e.is_symlink()) continue;
      entries.emplace_back(e.path().filename().string(), fs::read_symlink(e.path()).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  const auto before = standins();
  // Should it go after all, it is put back for the tests that follow.
  struct PutBack {
    std::vector<std::pair<std::string, std::string>> entries;
    ~PutBack() {
      std::error_code ec;
      for (const auto& [name, target] : entries) {
        const std::string path = kBoardDosbin + "/" + name;
        if (!target.empty() && !fs::is_symlink(fs::symlink_status(path, ec))) {
          fs::create_symlink(target, path, ec);
        }
      }
    }
  } put_back{before};
  for (const char* name : {"PKUNZIP.EXE", "scan.exe"}) {
    SCOPED_TRACE(name);
    bbs.WriteConfig(config);
    ChildResult r = RunChild(KVORN695_PATH, {"0", "0", "2", "Z:\\", name, "DIR1"}, bbs.root(),
                             bbs.StartDirHost(),
                             {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                              {"KELVORN_CLAMAV_DB", kBoardSignatures},
                              {"KELVORN_CHILD_LOG", bbs.Host("child.log")},
                              {"KELVORN_QUIET", ""}});
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(standins(), before);
    EXPECT_TRUE(AnyHas(bbs.LogLines(), " Is A Link, Not A File"));
    EXPECT_FALSE(AnyHas(bbs.LogLines(), "Link Removed"));
    EXPECT_NE(r.output.find("drive Z: holds the installed stand-ins and is read-only"),
              std::string::npos)
        << r.output;
    // Nothing of the stand-ins' directory came onto the board either.
    EXPECT_FALSE(fs::exists(bbs.Host("BAD-CRC")));
    EXPECT_FALSE(fs::exists(bbs.Host("VIRUS")));
  }
}

TEST_F(BoundaryTest, AnArchiveCommentReachesTheChildLogWithoutItsControlBytes) {
  // arj prints an archive's comment as it stands when it tests it: a title
  // set, a bell and a clear screen for whoever follows the log.
  bbs.Write("src/README.TXT", "Read me first.\r\n");
  bbs.Write("src/C.TXT", "\x1b]0;owned\x07\x1b[2J comment\r\n");
  const std::string command = "cd '" + bbs.Host("src") + "' && arj a -y '" +
                              bbs.Host("BBS/DL/NOTE.ARJ") + "' README.TXT && arj c '" +
                              bbs.Host("BBS/DL/NOTE.ARJ") + "' -zC.TXT -y";
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no arj here";
  fs::remove_all(bbs.Host("src"));
  AddDirEntry("NOTE    .ARJ");
  ChildResult r = RunUpload("NOTE.ARJ");
  ASSERT_TRUE(r.exited) << r.output;
  const std::string log = ChildLog();
  EXPECT_NE(log.find("?]0;owned??[2J comment"), std::string::npos) << log;
  const auto control = std::find_if(log.begin(), log.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t';
  });
  EXPECT_EQ(control, log.end()) << "a control byte at " << (control - log.begin());
}

// Runs kvorn695 on the upload name as BoardRun does, but started the way a
// careless parent starts it: with SIGCHLD ignored, which the exec keeps.
ChildResult RunWithSigchldIgnored(BoardRun& board, const std::string& name) {
  board.bbs.WriteConfig(board.config);
  std::vector<std::string> environment = ChildEnvironment(
      board.bbs.root(), {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                         {"KELVORN_CLAMAV_DB", kBoardSignatures},
                         {"KELVORN_REBOOT_COMMAND", "touch '" + board.bbs.Host("REBOOTED") + "'"},
                         {"KELVORN_CHILD_LOG", board.bbs.Host("child.log")},
                         {"KELVORN_QUIET", "1"}});
  std::vector<std::string> args = {KVORN695_PATH, "0", "0", "2", "C:\\BBS\\DL\\", name, "DIR1"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = board.bbs.StartDirHost();
  ChildResult result;
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGCHLD, SIG_IGN);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  }
  return result;
}

TEST_F(BoundaryTest, AnIgnoredSigchldPassesNoVirus) {
  InfectedZip("GAME.ZIP");
  AddDirEntry("GAME    .ZIP");
  ChildResult r = RunWithSigchldIgnored(*this, "GAME.ZIP");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 24);
  EXPECT_FALSE(Exists("BBS/DL/GAME.ZIP"));
  EXPECT_TRUE(Exists("VIRUS/GAME.ZIP"));
  EXPECT_TRUE(Exists("REBOOTED"));
}

}  // namespace
}  // namespace kelvorn_test
