// kvorn695 on the host as the SysOp meets it: --help and --version at a
// shell leave no file behind; --check passes on a board set up as the demo's
// and fails on the line of what is wrong; every host-side fault of a run is
// one line on standard error and changes nothing on the DOS side.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "platform/host_exec.h"
#include "platform/test_temp_dir.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"
#include "tools/test_support.h"

namespace kelvorn_test {
namespace {

namespace fs = std::filesystem;

const std::string kDosbinHost = KELVORN_BUILD_DIR "/dosbin";
const std::string kEicarDb = KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb";

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every file and directory below root, with the bytes of each file.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    files[name] = e.is_regular_file() ? ReadHostFile(e.path().string()) : "<directory>";
  }
  return files;
}

class HostSetUpTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
    // As the demo's board: every step that runs an outside program on.
    config.ConvertUploads = true;
    config.ConvertFormat = "ZIP";
    config.CompressGifs = true;
    config.GifUtilityPath = OnStandInDrive(kDosbinHost + "/GIFLITE.EXE");
    config.AddZipComments = true;
    config.ZipCommentProgram = OnStandInDrive(kDosbinHost + "/ZN.EXE");
    config.TrashCanFilPath = "C:\\BBS\\GFILES\\TRASHCAN.FIL";
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "");
    bbs.Write("KELVORN/BBS_AD.TXT", "Call the Kelvorn Test BBS\r\n");
    bbs.WriteDirFile("BBS/DL/DIR1", {{"HEADER", "T.A.G.'s own record", 0, 0, 0x11},
                                     {"FOO     .ZIP", "A fine upload", 1, 0, 0x5A}});
    bbs.Write("src/README.TXT", "Read me first.\r\n");
    ASSERT_EQ(std::system(("cd '" + bbs.Host("src") + "' && zip -q '" +
                           bbs.Host("BBS/DL/FOO.ZIP") + "' README.TXT")
                              .c_str()),
              0);
    fs::remove_all(bbs.Host("src"));
  }

  // The environment of the board's post-upload script, with env on top.
  EnvList Settings(const EnvList& env) const {
    EnvList all = {{"DOS_PATH", OnStandInDrive(kDosbinHost)},
                   {"KELVORN_CLAMAV_DB", kEicarDb},
                   {"KELVORN_ZIP_COMMENT", "C:\\KELVORN\\BBS_AD.TXT"},
                   {"KELVORN_CHILD_LOG", host_ / "programs.log"},
                   {"KELVORN_QUIET", ""}};
    all.insert(all.end(), env.begin(), env.end());
    return all;
  }

  ChildResult Kvorn(const std::vector<std::string>& args, const EnvList& env = {}) {
    bbs.WriteConfig(config);
    ChildResult r = RunChild(KVORN695_PATH, args, bbs.root(), bbs.StartDirHost(), Settings(env));
    EXPECT_TRUE(r.exited) << r.output;
    return r;
  }

  ChildResult Upload(const std::string& port, const EnvList& env) {
    return Kvorn({"0", port, "2", "C:\\BBS\\DL\\", "FOO.ZIP", "DIR1"}, env);
  }

  // A host PATH on which the Debian tool left_out is missing.
  std::string ToolsWithout(const std::string& left_out) const {
    return tools::testing::ToolsDirWithout(host_ / ("tools-without-" + left_out), left_out);
  }

  TagBbs bbs;
  platform::TempDir host_;  // outside every drive: the child log, the tool directories
  common::Config config = DefaultConfig();
};

TEST_F(HostSetUpTest, HelpAndVersionAnswerAtTheShellAndLeaveNoFile) {
  platform::TempDir empty;
  struct Case {
    const char* option;
    std::string starts;
  } cases[] = {
      {"--help", "Usage: kvorn695 SPEED PORT USER UPLOAD-DIR FILE DIR-FILE\n"},
      {"--version", "kvorn695 (Kelvorn) 6.95\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ChildResult r = RunChild(KVORN695_PATH, {c.option}, empty.path(), empty.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.substr(0, c.starts.size()), c.starts) << r.output;
    EXPECT_TRUE(fs::is_empty(empty.path()));
  }
  // Anything else is still a command line of the BBS: the wrong one here.
  ChildResult r = RunChild(KVORN695_PATH, {"--help", "me"}, bbs.root(), bbs.StartDirHost());
  EXPECT_TRUE(r.exited);
  EXPECT_TRUE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

TEST_F(HostSetUpTest, CheckPassesOnTheDemoSetUpAndFailsOnTheLineOfWhatIsWrong) {
  const std::string no_signatures = host_.MakeDir("no-signatures");
  const std::string socket = host_ / "no-clamd.sock";
  const std::string without_lsar = ToolsWithout("lsar");
  struct Case {
    const char* what;
    EnvList env;
    std::string virus_dir;           // the setting, when the case changes it
    std::vector<std::string> fails;  // the FAIL lines, in order
  } cases[] = {
      {"the demo's set-up", {}, "", {}},
      {"the signatures removed", {{"KELVORN_CLAMAV_DB", no_signatures}}, "",
       {"FAIL  SCAN.EXE: clamscan loads no virus signatures from " + no_signatures +
        " (run freshclam, or set KELVORN_CLAMAV_DB)"}},
      {"lsar off the PATH", {{"PATH", without_lsar}}, "",
       {"FAIL  PKUNZIP.EXE: lsar is missing (Debian package unar)",
        "FAIL  ARJ.EXE: lsar is missing (Debian package unar)",
        "FAIL  LHA.EXE: lsar is missing (Debian package unar)",
        "FAIL  PKXARC.COM: lsar is missing (Debian package unar)",
        "FAIL  PAK.EXE: lsar is missing (Debian package unar)",
        "FAIL  ZOO.EXE: lsar is missing (Debian package unar)",
        "FAIL  SCAN.EXE: lsar is missing (Debian package unar)",
        "FAIL  PKZIP.EXE: lsar is missing (Debian package unar)",
        "FAIL  ZN.EXE: lsar is missing (Debian package unar)"}},
      {"a drive unmapped", {}, "E:\\VIRUS",
       {"FAIL  drive E: is not mapped (set KELVORN_DRIVES), but VirusDir names E:\\VIRUS"}},
      {"a clamd that does not answer", {{"KELVORN_CLAMD", socket}}, "",
       {"FAIL  SCAN.EXE: clamd at " + socket + " does not answer"}},
      {"a serial wiring that does not open", {{"KELVORN_COM2", "tty:/nonexistent/ttyS1"}}, "",
       {"FAIL  COM2: KELVORN_COM2=tty:/nonexistent/ttyS1 cannot be opened: No such file or "
        "directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config.VirusDir = c.virus_dir.empty() ? "C:\\VIRUS" : c.virus_dir;
    bbs.WriteConfig(config);
    const auto before = Snapshot(bbs.root());
    ChildResult r = Kvorn({"--check"}, c.env);
    std::vector<std::string> fails;
    std::vector<std::string> lines = Lines(r.output);
    for (const std::string& line : lines) {
      if (line.rfind("FAIL  ", 0) == 0) fails.push_back(line);
    }
    EXPECT_EQ(fails, c.fails) << r.output;
    EXPECT_EQ(r.status, c.fails.empty() ? 0 : 1) << r.output;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.fails.empty() ? "Every check passed."
                                            : "Some checks failed: see the FAIL lines.");
    // What it looked at is all there in the passing set-up.
    for (const char* seen : {"ok    KVORN695.DAT is C:\\KELVORN\\KVORN695.DAT",
                             "ok    STATUS.DAT is C:\\BBS\\STATUS.DAT",
                             "ok    USER.LST is C:\\BBS\\GFILES\\USER.LST",
                             "ok    the log's directory C:\\BBS\\GFILES is there (LogFileName "
                             "C:\\BBS\\GFILES\\SYSOP.LOG)",
                             "ok    TRASHCAN.FIL is C:\\BBS\\GFILES\\TRASHCAN.FIL"}) {
      EXPECT_TRUE(Has(lines, seen)) << seen << "\n" << r.output;
    }
    // A check writes nothing DOS-side: no error report, no log.
    EXPECT_EQ(Snapshot(bbs.root()), before);
  }
}

// Every file a run writes needs its directory: a setting that names a file in
// a missing one fails the check on its own line, as TRASHCAN.FIL does when it
// is missing itself.
TEST_F(HostSetUpTest, CheckFailsOnEveryFileSettingWhoseDirectoryIsMissing) {
  const std::string plain_file = host_.Write("console.txt", "");
  const std::string fifo = host_ / "console.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    void (*change)(common::Config&, TagBbs&);
    EnvList env;
    std::string fail;  // "" when the check passes
  } cases[] = {
      {"the bulletin",
       [](common::Config& c, TagBbs&) {
         c.UseVirusBulletin = true;
         c.VirusBulletinFile = "C:\\BBS\\KELVORN\\VIRIUSER.BUL ";
       },
       {},
       "FAIL  the bulletin's directory C:\\BBS\\KELVORN is not found (VirusBulletinFile "
       "C:\\BBS\\KELVORN\\VIRIUSER.BUL )"},
      {"the bulletin off", [](common::Config& c, TagBbs&) {
         c.UseVirusBulletin = false;
         c.VirusBulletinFile = "C:\\BBS\\KELVORN\\VIRIUSER.BUL";
       }, {}, ""},
      {"the log", [](common::Config& c, TagBbs&) { c.LogFileName = "C:\\NODIR\\SYSOP.LOG"; }, {},
       "FAIL  the log's directory C:\\NODIR is not found (LogFileName C:\\NODIR\\SYSOP.LOG)"},
      {"the user message file",
       [](common::Config& c, TagBbs&) {
         c.LogToUserMsg = true;
         c.LogUserMsgFile = "MSGS\\USER1.MSG";
       },
       {},
       "FAIL  the user message file's directory C:\\BBS\\GFILES\\MSGS is not found "
       "(LogUserMsgFile C:\\BBS\\GFILES\\MSGS\\USER1.MSG)"},
      {"TRASHCAN.FIL", [](common::Config&, TagBbs& b) { b.Remove("BBS/GFILES/TRASHCAN.FIL"); }, {},
       "FAIL  TRASHCAN.FIL is not found: C:\\BBS\\GFILES\\TRASHCAN.FIL"},
      {"the ARJ comment file",
       [](common::Config& c, TagBbs&) {
         c.AddArjComments = true;
         c.ArjCommentFile = "C:\\NODIR\\BBS_AD.TXT";
       },
       {},
       "FAIL  the ARJ comment file is not found: C:\\NODIR\\BBS_AD.TXT"},
      {"the child log", nullptr, {{"KELVORN_CHILD_LOG", "/nonexistent/programs.log"}},
       "FAIL  KELVORN_CHILD_LOG's directory /nonexistent is not found "
       "(KELVORN_CHILD_LOG=/nonexistent/programs.log)"},
      {"a console that is a plain file", nullptr, {{"KELVORN_CONSOLE", plain_file}},
       "FAIL  KELVORN_CONSOLE=" + plain_file + " is not a terminal, a FIFO or none"},
      {"a console that is missing", nullptr, {{"KELVORN_CONSOLE", "/nonexistent/tty1"}},
       "FAIL  KELVORN_CONSOLE=/nonexistent/tty1 cannot be used (No such file or directory)"},
      {"a console that is a FIFO", nullptr, {{"KELVORN_CONSOLE", fifo}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagBbs board;
    fs::copy(bbs.root(), board.root(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    common::Config changed = config;
    if (c.change != nullptr) c.change(changed, board);
    board.WriteConfig(changed);
    ChildResult r = RunChild(KVORN695_PATH, {"--check"}, board.root(), board.StartDirHost(),
                             Settings(c.env));
    std::vector<std::string> fails;
    for (const std::string& line : Lines(r.output)) {
      if (line.rfind("FAIL  ", 0) == 0) fails.push_back(line);
    }
    EXPECT_EQ(fails, c.fail.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.fail})
        << r.output;
    EXPECT_EQ(r.status, c.fail.empty() ? 0 : 1);
  }
  EXPECT_EQ(ReadHostFile(plain_file), "");  // looked at, never written
}

TEST_F(HostSetUpTest, CheckWithoutTheSettingsStillChecksTheOutsidePrograms) {
  bbs.Remove("KELVORN/KVORN695.DAT");
  ChildResult r = RunChild(KVORN695_PATH, {"--check"}, bbs.root(), bbs.StartDirHost(),
                           Settings({}));
  std::vector<std::string> lines = Lines(r.output);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(lines, "FAIL  KVORN695.DAT is not found: C:\\KELVORN\\KVORN695.DAT")) << r.output;
  EXPECT_TRUE(Has(lines, "ok    SCAN.EXE: clamscan loads 1 signature from " + kEicarDb +
                             " and finds the EICAR test string"))
      << r.output;
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

// Each host-side cause gives its one line on standard error, and the run
// leaves the DOS side exactly as the same run with KELVORN_QUIET=1, which
// says nothing.
TEST_F(HostSetUpTest, EachHostSideFaultIsOneLineOnStandardErrorAndNothingElse) {
  const std::string no_signatures = host_.MakeDir("no-signatures");
  const std::string socket = host_ / "no-clamd.sock";
  struct Case {
    const char* cause;
    EnvList env;
    std::string port;
    std::string line;  // "" for none
  } cases[] = {
      {"nothing wrong", {}, "0", ""},
      {"a drive named by DOS_PATH is not mapped", {{"DOS_PATH", "E:\\;" + OnStandInDrive(kDosbinHost)}},
       "0", "kvorn695: drive E: is not mapped (set KELVORN_DRIVES)"},
      {"a host tool is missing", {{"PATH", ToolsWithout("unzip")}}, "0",
       "kvorn695: PKUNZIP.EXE: unzip is missing (Debian package unzip)"},
      {"the scanner has no signatures", {{"KELVORN_CLAMAV_DB", no_signatures}}, "0",
       "kvorn695: SCAN.EXE: clamscan loaded no virus signatures from " + no_signatures +
           " (run freshclam, or set KELVORN_CLAMAV_DB): every scan fails"},
      {"clamd does not answer", {{"KELVORN_CLAMD", socket}}, "0",
       "kvorn695: SCAN.EXE: clamd at " + socket +
           " does not answer: clamscan scans, loading the signatures every time"},
      {"the console cannot be opened", {{"KELVORN_CONSOLE", "/nonexistent/tty1"}}, "0",
       "kvorn695: KELVORN_CONSOLE=/nonexistent/tty1 cannot be used (No such file or directory): "
       "no console"},
      {"the child log cannot be opened", {{"KELVORN_CHILD_LOG", "/nonexistent/programs.log"}}, "0",
       "kvorn695: cannot open the child log /nonexistent/programs.log: No such file or directory"},
      {"the serial wiring cannot be opened", {{"KELVORN_COM2", "tty:/nonexistent/ttyS1"}}, "2",
       "kvorn695: cannot open the serial wiring KELVORN_COM2=tty:/nonexistent/ttyS1: No such "
       "file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    std::map<std::string, std::string> dos_side[2];
    for (int quiet = 0; quiet < 2; ++quiet) {
      TagBbs board;
      bbs.WriteConfig(config);
      fs::copy(bbs.root(), board.root(), fs::copy_options::recursive |
                                             fs::copy_options::overwrite_existing);
      EnvList env = c.env;
      env.emplace_back("KELVORN_QUIET", quiet ? "1" : "");
      // The ledger's rows differ run by run (their ids); the DOS side compared is the board's.
      env.emplace_back("KELVORN_LEDGER", "off");
      ChildResult r = RunChild(KVORN695_PATH, {"0", c.port, "2", "C:\\BBS\\DL\\", "FOO.ZIP", "DIR1"},
                               board.root(), board.StartDirHost(), Settings(env));
      ASSERT_TRUE(r.exited) << r.output;
      EXPECT_EQ(r.status, 0) << r.output;
      if (quiet) {
        EXPECT_EQ(r.output, "");
      } else if (c.line.empty()) {
        EXPECT_EQ(r.output, "");
      } else {
        EXPECT_EQ(Lines(r.output), std::vector<std::string>{c.line});
      }
      dos_side[quiet] = Snapshot(board.root());
    }
    EXPECT_EQ(dos_side[0], dos_side[1]);
  }
}

// KELVORN_CONSOLE never makes a file: a name that is no terminal or FIFO is
// one line on standard error and the run goes on without a console; a FIFO
// that nobody reads is no console for that run and never holds it up; one
// that is read receives the drawing.
TEST_F(HostSetUpTest, TheConsoleIsATerminalAFifoOrNone) {
  const std::string missing = host_ / "console.out";
  ChildResult r = Upload("0", {{"KELVORN_CONSOLE", missing}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Lines(r.output), std::vector<std::string>{"kvorn695: KELVORN_CONSOLE=" + missing +
                                                      " cannot be used (No such file or "
                                                      "directory): no console"});
  EXPECT_FALSE(fs::exists(missing));

  const std::string fifo = host_ / "console.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = Upload("0", {{"KELVORN_CONSOLE", fifo}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");

  // A reader: the status screen's drawing arrives, its texts in UTF-8.
  const int reading = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  std::string drawn;
  std::atomic<bool> run_over{false};
  std::thread reader([&] {
    for (;;) {
      pollfd ready = {reading, POLLIN, 0};
      (void)poll(&ready, 1, 50);
      char buffer[4096];
      const ssize_t n = read(reading, buffer, sizeof buffer);
      if (n > 0) {
        drawn.append(buffer, static_cast<std::size_t>(n));
      } else if (run_over) {
        break;
      }
    }
  });
  r = Upload("0", {{"KELVORN_CONSOLE", fifo}});
  run_over = true;
  reader.join();
  close(reading);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(drawn.find("Current Activity Window") != std::string::npos) << drawn.size();
}

// Without jlha, LHA.EXE cannot write: the conversion to LZH fails as an
// archiver that cannot run, and the upload stays as it came.
TEST_F(HostSetUpTest, ConversionToLzhWithoutItsWriterKeepsTheUpload) {
  config.ConvertFormat = "LZH";
  config.AddZipComments = false;
  const std::string zip_before = ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP"));
  ChildResult r = Upload("0", {{"PATH", ToolsWithout("jlha")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Lines(r.output),
            std::vector<std::string>{"kvorn695: LHA.EXE: jlha is missing (Debian package jlha-utils)"});
  EXPECT_TRUE(Has(bbs.LogLines(), C(7) + "  Error Converting " + C(2) +
                                      "FOO.LZH [DosExitCode=4 DosError=0]"))
      << ReadHostFile(bbs.Host("BBS/GFILES/SYSOP.LOG"));
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP")), zip_before);
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/FOO.LZH")));
  std::vector<finishing::DirRecord> records = bbs.DirRecords("BBS/DL/DIR1");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(finishing::DirFileName(records[1]), "FOO     .ZIP");
}

}  // namespace
}  // namespace kelvorn_test
