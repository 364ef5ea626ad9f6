// kvorn695 with the real stand-ins, ClamAV and a caller on the line, for
// every way in which the checks of an upload can stop short: the upload is
// held in BadCrcDir with texts that say why (KELVORN_UNSCANNED=keep leaves
// it where the failed step left it). Also the quarantine of damaged and
// infected uploads on full disks, and a DIR file that cannot take its
// update, on real small file systems.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"
#include "tests/caller_line.h"
#include "tests/kvorn_child.h"
#include "tests/standin_runs.h"
#include "tests/upload_dir.h"

namespace kelvorn_test {
namespace {

// What the caller is told of a held upload, and of a damaged one.
std::string HeldText(const std::string& name) {
  return " " + name + " could not be checked completely: the SysOp will check it before it is "
                      "offered.";
}
const std::string kDamagedText = "Your upload is damaged.";

// A tmpfs of size_kb mounted at a host directory for the life of the
// object, as a small disk of its own. ok() is false where the machine
// refuses the mount (no root, no mount rights).
class SmallDisk {
 public:
  // size_kb 0: no disk, the directory only.
  SmallDisk(const std::string& dir, int size_kb) : dir_(dir) {
    std::filesystem::create_directories(dir);
    const std::string options = "size=" + std::to_string(size_kb) + "k";
    ok_ = size_kb > 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return ok_; }

  // Fills the disk with a file FILLER until no more than leave bytes are
  // free (whole pages: a write that needs a new page then fails).
  void Fill(int64_t leave = 0) const {
    int fd = open((dir_ + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (Free() > leave && write(fd, block.data(), block.size()) == ssize_t(block.size())) {
    }
    close(fd);
  }
  int64_t Free() const {
    struct statvfs fs {};
    if (statvfs(dir_.c_str(), &fs) != 0) return 0;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  }

 private:
  std::string dir_;
  bool ok_ = false;
};

#define REQUIRE_SMALL_DISK(disk)                                                    \
  if (!(disk).ok()) {                                                               \
    GTEST_SKIP() << "this machine refuses to mount a tmpfs, so no small disk here"; \
  }

struct RunResult {
  ChildResult child;
  std::string caller;  // all the caller received
};

// A BBS with the upload directory C:\BBS\DL\ and its DIR file DIR1, the
// caller texts in the start directory, the stand-ins on the DOS PATH, a
// caller without ANSI on COM2.
class HoldTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    bbs.Write("KELVORN/NOVIRI.MSG", "Thank you, the upload is clean.\r\n");
    bbs.Write("KELVORN/BAD-CRC.MSG", kDamagedText + "\r\n");
    bbs.Write("KELVORN/YESVIRI.MSG", "Virus found!\r\n");
    config.UseVirusBulletin = false;
    config.ChangeSecurity = false;
  }

  void Source(const std::string& name, const std::string& content) { bbs.Write("src/" + name, content); }
  // archive (below C:\) made by zip (or tool) from members of src/.
  void Zip(const std::string& archive, const std::vector<std::string>& members,
           const std::string& tool = "zip -j -q") {
    std::string command = "cd '" + bbs.Host("src") + "' && " + tool + " '" + bbs.Host(archive) + "'";
    for (const std::string& m : members) command += " '" + m + "'";
    HostOutput(command + " >/dev/null 2>&1");
    ASSERT_TRUE(HostFileExists(bbs.Host(archive))) << command;
  }
  // The upload name in C:\BBS\DL\ made by zip (or tool) from members of
  // src/, with its DIR entry of 9 blocks; returns its bytes.
  std::string Upload(const std::string& name, const std::vector<std::string>& members,
                     const std::string& tool = "zip -j -q") {
    Zip("BBS/DL/" + name, members, tool);
    WriteUploadDir(bbs, finishing::PadDirName(name), 9);
    return Read("BBS/DL/" + name);
  }

  RunResult Run(const std::string& name, EnvList env = {}, const std::string& dir_file = "DIR1") {
    bbs.WriteConfig(config);
    CallerLine caller;
    EXPECT_TRUE(caller.ok());
    caller.StartReading();
    EnvList settings = {{"DOS_PATH", kDosbin},
                        {"KELVORN_CLAMAV_DB", kSignatures},
                        {"KELVORN_COM2", "fd:" + std::to_string(caller.LineForChild())},
                        {"KELVORN_REBOOT_COMMAND", "touch '" + bbs.Host("REBOOTED") + "'"},
                        {"KELVORN_CHILD_LOG", bbs.Host("child.log")}};
    settings.insert(settings.end(), env.begin(), env.end());
    RunResult r;
    r.child = RunChild(KVORN695_PATH, {"2400", "2", "2", "C:\\BBS\\DL\\", name, dir_file},
                       bbs.root(), bbs.StartDirHost(), settings);
    caller.CloseLine();
    EXPECT_TRUE(caller.WaitForEnd());
    r.caller = caller.Received();
    EXPECT_TRUE(r.child.exited) << r.child.output;
    return r;
  }

  bool Exists(std::string_view name) const { return HostFileExists(bbs.Host(name)); }
  std::string Read(std::string_view name) const { return ReadHostFile(bbs.Host(name)); }
  std::string ChildLog() const { return Read("child.log"); }

  // Back to the BBS as it was before a run, for the next run of a table.
  void Reset() {
    for (const char* dir : {"BAD-CRC", "VIRUS", "BBS/DL"}) {
      for (const auto& e : std::filesystem::directory_iterator(bbs.Host(dir), ec_)) {
        std::filesystem::remove_all(e.path(), ec_);
      }
    }
    for (const char* file : {"BBS/GFILES/SYSOP.LOG", "KELVORN/KELVORN.ERR", "child.log"}) {
      bbs.Remove(file);
    }
    bbs.Write("BBS/GFILES/SHORTMSG.DAT", "");
  }

  // The log's closing line of an aborted run.
  void ExpectAborted() const {
    std::vector<std::string> log = bbs.LogLines();
    ASSERT_GE(log.size(), 2u) << ChildLog();
    EXPECT_EQ(log[log.size() - 2], C(7) + "  Kelvorn encountered an error and aborted...");
  }

  // The last error report in KELVORN.ERR is report, and so is the last
  // short message for the SysOp (cut to its 160 characters).
  void ExpectLastReport(const std::string& report) const {
    std::vector<std::string> reports = bbs.ErrorReportLines();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), report);
    std::vector<ShortMessage> messages = bbs.ShortMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back().text, report.substr(0, 160));
    EXPECT_EQ(messages.back().user, 1);
  }

  // A run that held the upload name (its bytes upload) for reason with the
  // report code code: checked on the upload directory, BadCrcDir, the DIR
  // record, the log, KELVORN.ERR, SHORTMSG.DAT and the caller's text.
  void ExpectHeld(const RunResult& r, const std::string& name, const std::string& upload,
                  const std::string& reason, int code) const {
    EXPECT_EQ(r.child.status, 0) << r.child.output;
    EXPECT_FALSE(Exists("BBS/DL/" + name));
    EXPECT_EQ(Read("BAD-CRC/" + name), upload);
    finishing::DirRecord entry = UploadDirEntry(bbs);
    EXPECT_EQ(finishing::DirFileName(entry), finishing::PadDirName(name));
    EXPECT_EQ(finishing::DirBlocks(entry), 0);

    std::vector<std::string> log = bbs.LogLines();
    EXPECT_TRUE(Has(log, C(7) + "  " + name + " not scanned: " + reason)) << ChildLog();
    EXPECT_TRUE(Has(log, C(2) + "  " + name + C(3) + " held for the SysOp in " + C(2) +
                             "C:\\BAD-CRC\\" + name));
    EXPECT_FALSE(AnyHas(log, "CRC Error"));
    ExpectAborted();

    const std::string report = "[Error=" + std::to_string(code) + "]  [Not Scanned] C:\\BBS\\DL\\" +
                               name + ": " + reason + "; moved to C:\\BAD-CRC\\" + name;
    ExpectLastReport(report);

    EXPECT_TRUE(Contains(r.caller, HeldText(name))) << r.caller;
    EXPECT_FALSE(Contains(r.caller, kDamagedText));
  }

  // The same run with KELVORN_UNSCANNED=keep: the upload stays on offer with
  // its DIR entry refreshed, as the failed step alone leaves it.
  void ExpectKept(const RunResult& r, const std::string& name, const std::string& upload) const {
    EXPECT_EQ(r.child.status, 0) << r.child.output;
    EXPECT_EQ(Read("BBS/DL/" + name), upload);
    EXPECT_FALSE(Exists("BAD-CRC/" + name));
    EXPECT_EQ(finishing::DirBlocks(UploadDirEntry(bbs)),
              finishing::BlocksOfSize(static_cast<int64_t>(upload.size())));
    EXPECT_FALSE(AnyHas(bbs.LogLines(), " not scanned: "));
    ExpectAborted();
    EXPECT_FALSE(AnyHas(bbs.ErrorReportLines(), "[Not Scanned]"));
    EXPECT_FALSE(Contains(r.caller, "could not be checked"));
    EXPECT_FALSE(Contains(r.caller, kDamagedText));
  }

  TagBbs bbs;
  common::Config config = DefaultConfig();
  std::error_code ec_;
};

// One way in which the checks stop short.
struct Cause {
  const char* name;
  // Makes the upload and returns its name; may add settings to env.
  std::function<std::string(HoldTest&, EnvList&)> prepare;
  const char* reason;  // of the "not scanned: " line
  int code;            // of the hold's report
  // What else a run of this cause shows, held or kept.
  std::function<void(const HoldTest&, const RunResult&, bool held)> also;
};

// A text that does not pack small, so that a byte limit or a full disk
// meets it.
std::string Noise(std::size_t size) {
  std::string text;
  for (uint32_t x = 1; text.size() < size;) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

// C:\HOSTBIN: every program of the host's /usr/bin but lsar, as a host PATH.
std::string HostPathWithoutLsar(const TagBbs& bbs) {
  const std::string dir = bbs.MakeDir("HOSTBIN");
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/bin", ec)) {
    if (e.path().filename() != "lsar") {
      std::filesystem::create_symlink(e.path(), dir + "/" + e.path().filename().string(), ec);
    }
  }
  return dir;
}

// A stand-in that missed lsar: not condemned, in either mode (a sound upload
// is no damaged one), and the missing host program named on standard error
// and in KELVORN.ERR.
// program: as the stand-in names itself; reported: as kvorn695 runs it, when
// that differs (Pkunzip.exe).
void ExpectToolNamedNotCondemned(const HoldTest& fixture, const RunResult& r,
                                 const std::string& program, const std::string& reported = "") {
  EXPECT_FALSE(AnyHas(fixture.bbs.LogLines(), "CRC Error"));
  EXPECT_FALSE(Contains(r.caller, "Bad CRC"));
  EXPECT_TRUE(Contains(r.child.output,
                       "kvorn695: " + program + ": lsar is missing (Debian package unar)"))
      << r.child.output;
  EXPECT_TRUE(Has(fixture.bbs.ErrorReportLines(),
                  "[Error=4]  [Program Exit] " + (reported.empty() ? program : reported) +
                      ": lsar is not installed"));
}

class HeldForEachCause : public HoldTest, public testing::WithParamInterface<Cause> {};

TEST_P(HeldForEachCause, AndKeptWhereItIsWithKeep) {
  const Cause& cause = GetParam();
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KELVORN_UNSCANNED=keep" : "held by default");
    Reset();
    EnvList env;
    const std::string name = cause.prepare(*this, env);
    const std::string upload = Read("BBS/DL/" + name);
    if (keep) env.push_back({"KELVORN_UNSCANNED", "keep"});
    RunResult r = Run(name, env);
    if (keep) {
      ExpectKept(r, name, upload);
    } else {
      ExpectHeld(r, name, upload, cause.reason, cause.code);
    }
    if (cause.also) cause.also(*this, r, !keep);
  }
}

// Nothing told the caller that the upload was scanned clean.
void NoCleanScanClaimed(const HoldTest&, const RunResult& r, bool) {
  EXPECT_FALSE(Contains(r.caller, "No Virus was detected in - "));
  EXPECT_FALSE(Contains(r.caller, "the upload is clean"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HeldForEachCause,
    testing::Values(
        Cause{"ExtractionRefusedByTheByteLimit",
              [](HoldTest& fixture, EnvList& env) {
                fixture.Source("BIG.TXT", Noise(20000));
                fixture.Upload("FOO.ZIP", {"BIG.TXT"});
                env.push_back({"KELVORN_MAX_BYTES", "1000"});
                return std::string("FOO.ZIP");
              },
              "it could not be extracted: Pkunzip.exe ended with exit code 3: refused: the "
              "members declare more bytes than the limit of 1000",
              3, NoCleanScanClaimed},
        Cause{"ScannerWithAnEmptyDatabase",
              [](HoldTest& fixture, EnvList& env) {
                fixture.Source("README.TXT", "read me\r\n");
                fixture.Upload("FOO.ZIP", {"README.TXT"});
                // A database directory without a single signature in it, as
                // ClamAV is installed before its first update.
                env.push_back({"KELVORN_CLAMAV_DB", fixture.bbs.MakeDir("emptydb")});
                return std::string("FOO.ZIP");
              },
              "the virus scan of FOO.ZIP did not end: SCAN.EXE ended with code 2: the scan failed",
              2,
              [](const HoldTest& fixture, const RunResult& r, bool held) {
                NoCleanScanClaimed(fixture, r, held);
                EXPECT_TRUE(Contains(r.caller, "Error Scanning File..."));
                EXPECT_TRUE(Contains(r.child.output,
                                     "kvorn695: SCAN.EXE: clamscan loaded no virus signatures"))
                    << r.child.output;
              }},
        Cause{"ScanExeNotOnTheDosPath",
              [](HoldTest& fixture, EnvList& env) {
                fixture.Source("README.TXT", "read me\r\n");
                fixture.Upload("FOO.ZIP", {"README.TXT"});
                fixture.bbs.MakeDir("TOOLS");
                std::error_code ec;
                for (const auto& e :
                     std::filesystem::directory_iterator(KELVORN_BUILD_DIR "/dosbin")) {
                  const std::string n = e.path().filename().string();
                  if (n != "SCAN.EXE") {
                    std::filesystem::create_symlink(e.path(), fixture.bbs.Host("TOOLS/" + n), ec);
                  }
                }
                env.push_back({"DOS_PATH", "C:\\TOOLS"});
                return std::string("FOO.ZIP");
              },
              "SCAN.EXE is not in the DOS PATH", 22,
              [](const HoldTest& fixture, const RunResult& r, bool held) {
                NoCleanScanClaimed(fixture, r, held);
                EXPECT_TRUE(Has(fixture.bbs.LogLines(),
                                C(7) + "   ERROR - SCAN.EXE was not found in your DOS PATH.\x07"));
                // The scanner's own notices come first, in both modes.
                std::vector<ShortMessage> messages = fixture.bbs.ShortMessages();
                ASSERT_GE(messages.size(), 2u);
                EXPECT_EQ(messages[1].text, C(3) + "[SCAN.EXE not found in DOS PATH - Please "
                                                   "check this at once or Kelvorn will not run!");
              }},
        Cause{"EicarNineZipsDeepWithoutTheScannerLookingInside",
              [](HoldTest& fixture, EnvList& env) {
                fixture.Source("EICAR.COM", kEicar);
                std::string inner = "EICAR.COM";
                for (int level = 9; level >= 1; --level) {
                  const std::string zip = "N" + std::to_string(level) + ".ZIP";
                  fixture.Zip("src/" + zip, {inner});
                  inner = zip;
                }
                fixture.Upload("DEEP.ZIP", {"N1.ZIP"});
                env.push_back({"KELVORN_SCAN_ARCHIVES", "0"});
                return std::string("DEEP.ZIP");
              },
              "Nested search stopped: N9.ZIP lies deeper than 8 levels and was not scanned", 1,
              [](const HoldTest& fixture, const RunResult& r, bool) {
                EXPECT_FALSE(fixture.Exists("REBOOTED"));
                EXPECT_FALSE(fixture.Exists("VIRUS/DEEP.ZIP"));
                EXPECT_TRUE(Has(fixture.bbs.LogLines(), C(9) + "  Nested File N8.ZIP Found in Level "
                                                         "[8] and Processed..."))
                    << r.caller;
              }},
        Cause{"NestedArchiveThatCannotBeExtracted",
              [](HoldTest& fixture, EnvList&) {
                fixture.Source("BROKEN.ZIP", "this is no archive at all, whatever its name says");
                fixture.Source("README.TXT", "read me\r\n");
                fixture.Upload("OUTER.ZIP", {"README.TXT", "BROKEN.ZIP"});
                return std::string("OUTER.ZIP");
              },
              "the nested archive BROKEN.ZIP could not be extracted: Pkunzip.exe ended with exit "
              "code 1: not a readable ZIP archive",
              1,
              [](const HoldTest& fixture, const RunResult&, bool) {
                // The search went on over the rest, as it does after a failure.
                EXPECT_TRUE(Has(fixture.bbs.LogLines(), C(9) + "  Nested File BROKEN.ZIP Found in "
                                                         "Level [1] and Processed..."));
              }},
        // The stand-ins read ZIP, ARJ and LZH headers themselves, ARC
        // through lsar already for the archive test.
        Cause{"LsarMissingFromTheHostPathAtTheArchiveTest",
              [](HoldTest& fixture, EnvList& env) {
                fixture.Source("README.TXT", "read me\r\n");
                fixture.Upload("FOO.ARC", {"README.TXT"}, "arc a");
                env.push_back({"PATH", HostPathWithoutLsar(fixture.bbs)});
                return std::string("FOO.ARC");
              },
              "the archive test did not run: PKXARC.COM could not run: lsar is not installed", 4,
              [](const HoldTest& fixture, const RunResult& r, bool) {
                ExpectToolNamedNotCondemned(fixture, r, "PKXARC.COM");
              }},
        // A ZIP of a method this program does not decode itself passes its
        // test without lsar and is extracted through it.
        Cause{"LsarMissingFromTheHostPathAtTheExtraction",
              [](HoldTest& fixture, EnvList& env) {
                std::string text;
                for (int i = 0; i < 500; ++i) text += "read me\r\n";
                fixture.Source("README.TXT", text);
                fixture.Upload("FOO.ZIP", {"README.TXT"}, "zip -q -Z bzip2");
                env.push_back({"PATH", HostPathWithoutLsar(fixture.bbs)});
                return std::string("FOO.ZIP");
              },
              "it could not be extracted: Pkunzip.exe could not run: lsar is not installed", 4,
              [](const HoldTest& fixture, const RunResult& r, bool) {
                ExpectToolNamedNotCondemned(fixture, r, "PKUNZIP.EXE", "Pkunzip.exe");
              }}),
    [](const testing::TestParamInfo<Cause>& cause) { return std::string(cause.param.name); });

TEST_F(HoldTest, DiskTooFullToExtract) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KELVORN_UNSCANNED=keep" : "held by default");
    Reset();
    SmallDisk disk(bbs.Host("BBS/DL"), 512);
    REQUIRE_SMALL_DISK(disk);
    // 300 KB that pack to a few hundred bytes, on a disk with 64 KB free.
    Source("ZEROS.DAT", std::string(300000, '\0'));
    const std::string upload = Upload("FOO.ZIP", {"ZEROS.DAT"});
    disk.Fill(64 * 1024);
    EnvList env;
    if (keep) env.push_back({"KELVORN_UNSCANNED", "keep"});
    RunResult r = Run("FOO.ZIP", env);
    if (keep) {
      ExpectKept(r, "FOO.ZIP", upload);
    } else {
      ExpectHeld(r, "FOO.ZIP", upload,
                 "it could not be extracted: Pkunzip.exe ended with exit code 1: cannot write the "
                 "members (disk full?)",
                 1);
    }
    EXPECT_FALSE(Exists("BBS/DL/$VSCAN$"));
  }
}

TEST_F(HoldTest, AnUploadThatKvTrashDelDeletesEndsTheRunAsAMissingOne) {
  config.UseTrashDel = true;
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KELVORN_UNSCANNED=keep" : "held by default");
    Reset();
    bbs.Write("KELVORN/KV-TRASH.DEL", "*.ZIP\r\n");
    Source("README.TXT", "read me\r\n");
    Upload("FOO.ZIP", {"README.TXT"});
    EnvList env;
    if (keep) env.push_back({"KELVORN_UNSCANNED", "keep"});
    RunResult r = Run("FOO.ZIP", env);

    EXPECT_EQ(r.child.status, 0) << r.child.output;
    EXPECT_FALSE(Contains(r.child.output, "Runtime error")) << r.child.output;
    EXPECT_FALSE(Exists("BBS/DL/FOO.ZIP"));
    EXPECT_FALSE(Exists("BAD-CRC/FOO.ZIP"));
    std::vector<std::string> log = bbs.LogLines();
    const std::vector<std::string> part = {
        "  C:\\BBS\\DL\\FOO.ZIP Deleted",
        C(3) + "  FOO.ZIP was deleted by a KV-TRASH.DEL line",
        C(2) + "  FOO.ZIP Not Found Kelvorn Aborted",
    };
    EXPECT_NE(std::search(log.begin(), log.end(), part.begin(), part.end()), log.end())
        << ChildLog();
    EXPECT_FALSE(AnyHas(log, "moved to"));
    EXPECT_FALSE(AnyHas(log, "Check CRC"));
    ExpectAborted();
    std::vector<std::string> reports = bbs.ErrorReportLines();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "[Error=2]  [C:\\BBS\\DL\\FOO.ZIP] File Not Found...");
    EXPECT_FALSE(Contains(r.caller, "Testing CRC"));
    EXPECT_FALSE(Contains(r.caller, kDamagedText));
    EXPECT_EQ(finishing::DirBlocks(UploadDirEntry(bbs)), 0);
  }
}

// How a test makes a directory a full disk: a real small file system, or the
// machine layer's fault hook (which needs no mount rights).
enum class FullDisk { kSmallDisk, kFaultHook };

std::string FullDiskName(FullDisk how) {
  return how == FullDisk::kSmallDisk ? "a full tmpfs" : "the fault hook";
}

// A damaged or infected upload whose quarantine directory is a full disk of
// its own: the partial copy is removed, the upload still leaves the upload
// directory, and the texts say where it went.
TEST_F(HoldTest, AFullQuarantineDiskNeverLeavesTheUploadOnOffer) {
  struct Case {
    const char* name;
    bool infected;
    std::vector<std::string> full;  // directories below C:\ that are full disks
    std::string where;              // where the upload ends up, below C:\ .
    std::string outcome;            // RemovalText of it
  } cases[] = {
      {"infected, VIRUS full", true, {"VIRUS"}, "BAD-CRC/UP.ZIP", "held in C:\\BAD-CRC\\UP.ZIP"},
      {"infected, VIRUS and BAD-CRC full", true, {"VIRUS", "BAD-CRC"}, "BBS/DL/UP.ZIP.HELD",
       "renamed to C:\\BBS\\DL\\UP.ZIP.HELD, off offer"},
      {"damaged, BAD-CRC full", false, {"BAD-CRC"}, "BBS/DL/UP.ZIP.HELD",
       "renamed to C:\\BBS\\DL\\UP.ZIP.HELD, off offer"},
  };
  for (const FullDisk how : {FullDisk::kFaultHook, FullDisk::kSmallDisk}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", by " + FullDiskName(how));
      Reset();
      std::filesystem::remove(bbs.Host("REBOOTED"), ec_);
      std::vector<std::unique_ptr<SmallDisk>> disks;
      std::string faults;
      for (const std::string& dir : c.full) {
        if (how == FullDisk::kSmallDisk) {
          disks.push_back(std::make_unique<SmallDisk>(bbs.Host(dir), 64));
          REQUIRE_SMALL_DISK(*disks.back());
          disks.back()->Fill();
        } else {
          // Another file system, and full.
          faults += "rename:*/" + dir + "/*:1+:EXDEV;write:*/" + dir + "/*:1+:ENOSPC;";
        }
      }
      Source("EICAR.COM", kEicar);
      Source("README.TXT", Noise(4000));
      std::string upload = Upload("UP.ZIP", {c.infected ? "EICAR.COM" : "README.TXT"});
      if (!c.infected) {
        for (std::size_t i = upload.size() / 2; i < upload.size() / 2 + 30; ++i) upload[i] ^= 0x55;
        bbs.Write("BBS/DL/UP.ZIP", upload);
      }
      RunResult r = Run("UP.ZIP", {{"KELVORN_FAULTS", faults}});

      EXPECT_EQ(r.child.status, c.infected ? 24 : 0) << r.child.output << ChildLog();
      EXPECT_FALSE(Exists("BBS/DL/UP.ZIP"));
      EXPECT_EQ(Read(c.where), upload);
      // No partial copy anywhere.
      for (const std::string& dir : c.full) {
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(bbs.Host(dir))) {
          left.push_back(e.path().filename().string());
        }
        EXPECT_EQ(left, how == FullDisk::kSmallDisk ? std::vector<std::string>{"FILLER"}
                                                    : std::vector<std::string>{})
            << dir;
      }
      const std::string first = c.infected ? "VIRUS" : "BAD-CRC";
      std::vector<std::string> log = bbs.LogLines();
      const std::string failure =
          "UP.ZIP could not be moved to C:\\" + first + "\\UP.ZIP (error 101)";
      EXPECT_TRUE(Has(log, C(7) + "  " + failure)) << ChildLog();
      EXPECT_TRUE(Has(log, C(8) + "  UP.ZIP " + c.outcome));
      // Nothing claims a move that did not happen.
      EXPECT_FALSE(AnyHas(log, "moved to " + C(2) + "C:\\" + first));
      EXPECT_FALSE(AnyHas(log, "C:\\BBS\\DL\\UP.ZIP Deleted"));
      const std::string report = "[Error=101]  [Quarantine] " + failure + "; " + c.outcome;
      EXPECT_TRUE(Has(bbs.ErrorReportLines(), report));
      std::vector<ShortMessage> messages = bbs.ShortMessages();
      EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                              [&](const ShortMessage& m) { return m.text == report; }));
      EXPECT_EQ(finishing::DirBlocks(UploadDirEntry(bbs)), 0);
      if (c.infected) {
        EXPECT_TRUE(Exists("REBOOTED"));
        EXPECT_TRUE(Contains(r.caller, "Virus found!"));
      } else {
        EXPECT_TRUE(Contains(r.caller, kDamagedText));
      }
    }
  }
}

// The conversion renamed the upload and deleted the original; the disk of
// TRASHCAN.FIL is full, so the run stops there with a run-time error. The
// DIR entry already names the new archive.
TEST_F(HoldTest, ADirEntryNamesTheConvertedUploadEvenWhenTheRunStopsAfterTheConversion) {
  config.ConvertUploads = true;
  config.ConvertFormat = "ARJ";
  config.AddToTrashCanFil = true;
  config.TrashCanFilPath = "C:\\FULL\\TRASHCAN.FIL";
  // A list that ends on a page boundary: on a full tmpfs the next line
  // needs a new page.
  std::string lines;
  while (lines.size() < 4096) lines += "OLDNAME   ~^3Sorry but file already exists here^9!\r\n";
  lines.resize(4096 - 2);
  lines += "\r\n";
  for (const FullDisk how : {FullDisk::kFaultHook, FullDisk::kSmallDisk}) {
    SCOPED_TRACE("by " + FullDiskName(how));
    Reset();
    SmallDisk disk(bbs.Host("FULL"), how == FullDisk::kSmallDisk ? 64 : 0);
    if (how == FullDisk::kSmallDisk) REQUIRE_SMALL_DISK(disk);
    bbs.Write("FULL/TRASHCAN.FIL", lines);
    if (how == FullDisk::kSmallDisk) disk.Fill();
    Source("README.TXT", Noise(3000));
    Upload("FOO.ZIP", {"README.TXT"});
    RunResult r = Run("FOO.ZIP", {{"KELVORN_FAULTS", how == FullDisk::kFaultHook
                                                         ? "write:*/TRASHCAN.FIL:1+:ENOSPC"
                                                         : ""}});

    EXPECT_EQ(r.child.status, 101) << r.child.output << ChildLog();
    EXPECT_TRUE(Contains(r.child.output, "Runtime error 101"));
    EXPECT_FALSE(Exists("BBS/DL/FOO.ZIP"));
    ASSERT_TRUE(Exists("BBS/DL/FOO.ARJ"));
    finishing::DirRecord entry = UploadDirEntry(bbs);
    EXPECT_EQ(finishing::DirFileName(entry), "FOO     .ARJ");
    EXPECT_EQ(finishing::DirBlocks(entry),
              finishing::BlocksOfSize(static_cast<int64_t>(Read("BBS/DL/FOO.ARJ").size())));
    EXPECT_EQ(Read("FULL/TRASHCAN.FIL"), lines);
  }
}

// The DIR file cannot take the update of the upload's entry: its disk is
// full and the entry straddles a page that was never written (a hole), so
// the write needs a new page; or the fault hook fails the write.
TEST_F(HoldTest, ADirEntryThatCannotBeWrittenIsReportedAndTheRunAborts) {
  // Records 0 to 27; record 27 holds the upload's entry and crosses the
  // 4096-byte page boundary 127 bytes in, after its name, description and
  // blocks; the page after the boundary is a hole.
  constexpr std::size_t kEntry = 27;
  std::vector<DirEntryFields> records(kEntry + 1, DirEntryFields{"", "", 0, 0, 0});
  records[kEntry] = {"FOO     .ZIP", "A fine upload", 9, 0, 0};
  const std::string bytes = DirFileBytes(records);
  for (const FullDisk how : {FullDisk::kFaultHook, FullDisk::kSmallDisk}) {
    SCOPED_TRACE("by " + FullDiskName(how));
    Reset();
    SmallDisk disk(bbs.Host("BBS/DATA"), how == FullDisk::kSmallDisk ? 64 : 0);
    if (how == FullDisk::kSmallDisk) REQUIRE_SMALL_DISK(disk);
    bbs.Write("BBS/DATA/DIR1", bytes.substr(0, 4096));
    std::filesystem::resize_file(bbs.Host("BBS/DATA/DIR1"), bytes.size());
    if (how == FullDisk::kSmallDisk) disk.Fill();
    Source("README.TXT", "read me\r\n");
    Zip("BBS/DL/FOO.ZIP", {"README.TXT"});
    RunResult r = Run("FOO.ZIP",
                      {{"KELVORN_FAULTS",
                        how == FullDisk::kFaultHook ? "write:*/BBS/DATA/DIR1:1+:ENOSPC" : ""}},
                      "`DIR1");

    EXPECT_EQ(r.child.status, 0) << r.child.output << ChildLog();
    EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP"));
    std::vector<std::string> log = bbs.LogLines();
    EXPECT_TRUE(Has(log, "[101]Error Writing - C:\\BBS\\DATA\\DIR1")) << ChildLog();
    EXPECT_FALSE(AnyHas(log, "ran completely without errors"));
    ExpectAborted();
    ExpectLastReport(
        "[Error=101]  [Writing C:\\BBS\\DATA\\DIR1] DIR entry of FOO.ZIP not updated");
    std::vector<ShortMessage> messages = bbs.ShortMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              "On March 05, 1992 at 09:05:07 the following Kelvorn error occured:");
  }
}

}  // namespace
}  // namespace kelvorn_test
