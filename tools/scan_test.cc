// SCAN.EXE over clamscan with the small EICAR database, run with the tail
// kvorn695 builds: " /a /Nomem /Nopause " and a directory or a file.

#include <stdlib.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/host_exec.h"
#include "platform/upload_budget.h"
#include "tools/scan_clamd.h"
#include "tools/scan_test_archives.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

// The standard antivirus test file: public test data, harmless.
const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class ScanTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    setenv("KELVORN_CLAMAV_DB", (std::string(KELVORN_SOURCE_DIR) + "/tools/signatures/eicar.hdb").c_str(), 1);
    Write("DL/$VSCAN$/README.TXT", "nothing to see here\r\n");
    Write("DL/$VSCAN$/PROGRAM.EXE", SampleText(5000, 9));
  }
  int Scan(const std::string& what) { return Run("SCAN.EXE", " /a /Nomem /Nopause " + what); }

  // EICAR.COM inside INNER.ZIP inside OUTER.ZIP, in the work directory.
  void PutNestedEicar() {
    Write("SRC/EICAR.COM", kEicar);
    ASSERT_TRUE(Tool({"zip", "-q", "-j", C("SRC/INNER.ZIP"), C("SRC/EICAR.COM")}));
    ASSERT_TRUE(Tool({"zip", "-q", "-j", C("DL/$VSCAN$/OUTER.ZIP"), C("SRC/INNER.ZIP")}));
  }
};

TEST_F(ScanTest, TheEicarFileIsFoundAloneAndTwoArchivesDeep) {
  ASSERT_EQ(kEicar.size(), 68u);
  Write("DL/EICAR.COM", kEicar);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
  PutNestedEicar();
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 1);
}

TEST_F(ScanTest, WithoutArchiveScanningOnlyTheNestedSearchCanFindIt) {
  PutNestedEicar();
  setenv("KELVORN_SCAN_ARCHIVES", "0", 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
  Write("DL/$VSCAN$/EICAR.COM", kEicar);  // loose files are still scanned
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 1);
}

TEST_F(ScanTest, NoSignaturesIsAFailureNeverClean) {
  Write("EMPTY.HDB", "");
  MakeDir("NODB");
  for (const std::string& db : {C("NONE.HDB"), C("EMPTY.HDB"), C("NODB")}) {
    setenv("KELVORN_CLAMAV_DB", db.c_str(), 1);
    EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 2) << db;
  }
}

TEST_F(ScanTest, AMissingTargetOrTailIsAFailure) {
  EXPECT_EQ(Scan("C:\\DL\\NOTHERE"), 2);
  EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause "), 2);
}

// Which formats ClamAV reads is asked only when an archive it decides about
// is met (a RAR under a name the nested search takes), once a run, and of
// clamscan only where its database loads cheaply; else the list holds.
TEST_F(ScanTest, WhatClamavReadsIsAskedOnlyWhenItMattersAndOnceARun) {
  const std::string run_dir = dir_.MakeDir("run");
  dir_.Write("run/budget", platform::BudgetText(platform::BudgetFromEnvironment()));
  setenv("KELVORN_BUDGET", (run_dir + "/budget").c_str(), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
  EXPECT_FALSE(std::filesystem::exists(run_dir + "/scanner-reads"));
  Write("DL/$VSCAN$/INNER.ZIP", StoredRar4({{"EICAR.COM", kEicar}}));
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 1);
  EXPECT_EQ(dir_.Read("run/scanner-reads"), "clamd=\nrar=0\n7z=1\nprobed=1\n");

  // The file is the run's: what it says holds for the rest of the run.
  std::filesystem::remove(run_dir + "/scanner-reads");
  dir_.Write("run/scanner-reads", "clamd=\nrar=1\n7z=1\nprobed=1\n");
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);  // ClamAV itself does not read the RAR

  // A database too large to load once more for the question: the list.
  std::filesystem::remove(run_dir + "/scanner-reads");
  const std::string db = dir_.MakeDir("bigdb");
  Tool({"cp", std::string(KELVORN_SOURCE_DIR) + "/tools/signatures/eicar.hdb", db});
  std::string junk;
  for (int i = 0; junk.size() < (std::size_t(5) << 20); ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%032x:%d:Kelvorn.Junk.%d\n", i + 1, 1000000 + i, i);
    junk += line;
  }
  dir_.Write("bigdb/junk.hdb", junk);
  setenv("KELVORN_CLAMAV_DB", db.c_str(), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 1);
  EXPECT_EQ(dir_.Read("run/scanner-reads"), "clamd=\nrar=0\n7z=1\nprobed=0\n");
  unsetenv("KELVORN_BUDGET");
}

TEST_F(ScanTest, AClamdThatDoesNotAnswerLeavesTheScanToClamscan) {
  Write("DL/EICAR.COM", kEicar);
  setenv("KELVORN_CLAMD", C("no-clamd.sock").c_str(), 1);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
}

// A clamd of the test's own, on a socket in the test directory, with the
// EICAR database and the given settings; stopped when the test ends.
// Skipped where clamd is not installed.
class ClamdScanTest : public ScanTest {
 protected:
  void TearDown() override { Stop(); }
  // Starts clamd; its socket, or "" when it did not come up.
  std::string Start(const std::string& name, const std::string& settings) {
    Stop();
    std::string db = dir_.MakeDir("clamdb");
    Tool({"cp", std::string(KELVORN_SOURCE_DIR) + "/tools/signatures/eicar.hdb", db});
    const std::string socket = dir_ / (name + ".sock");
    pid_file_ = dir_ / (name + ".pid");
    dir_.Write(name + ".conf", "LocalSocket " + socket + "\nDatabaseDirectory " + db +
                                   "\nPidFile " + pid_file_ + "\nTemporaryDirectory " +
                                   dir_.path() + "\nLogFile " + (dir_ / (name + ".log")) + "\n" +
                                   settings);
    if (!Tool({"clamd", "--config-file=" + (dir_ / (name + ".conf"))})) return "";
    for (int i = 0; i < 300; ++i) {
      if (ClamdPings(ClamdAddressOf(socket), platform::MonotonicMs() + 1000)) return socket;
      Tool({"sleep", "0.1"});
    }
    return "";
  }
  void Stop() {
    if (pid_file_.empty()) return;
    std::string pid = ReadHost(pid_file_);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (!pid.empty()) Tool({"kill", pid});
    pid_file_.clear();
  }
  static std::string ReadHost(const std::string& path) {
    std::string out;
    Tool({"cat", path}, "", &out);
    return out;
  }
  std::string pid_file_;
};

TEST_F(ClamdScanTest, AnAnsweringClamdThatReportsItsLimitsDoesTheScan) {
  if (platform::FindHostProgram("clamd").empty()) GTEST_SKIP() << "clamd is not installed";
  const std::string socket = Start("alerting", "AlertExceedsMax yes\n");
  ASSERT_FALSE(socket.empty());
  // clamscan with this database would fail: a result shows clamd scanned.
  setenv("KELVORN_CLAMAV_DB", C("NONE.HDB").c_str(), 1);
  setenv("KELVORN_CLAMD", socket.c_str(), 1);
  Write("DL/EICAR.COM", kEicar);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
  PutNestedEicar();
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 1);

  // The set-up check asks it too, with the test string from memory.
  EXPECT_EQ(Run("SCAN.EXE", "--check"), 1);  // clamscan's own database is missing
  EXPECT_NE(Log().find("ok    SCAN.EXE: clamd at " + socket +
                       " answers and finds the EICAR test string\n"),
            std::string::npos)
      << Log();
}

// Within one run (the budget's directory names it), clamd is asked once
// whether it answers and reports its limits, and which formats it reads:
// the scans after that take the run's answer. SCAN.EXE speaks to clamd
// itself, so no clamdscan is needed.
TEST_F(ClamdScanTest, ClamdIsAskedOncePerRunAndNeedsNoClamdscan) {
  if (platform::FindHostProgram("clamd").empty()) GTEST_SKIP() << "clamd is not installed";
  const std::string socket = Start("alerting", "AlertExceedsMax yes\n");
  ASSERT_FALSE(socket.empty());
  setenv("KELVORN_CLAMD", socket.c_str(), 1);
  const std::string path = std::string(getenv("PATH"));
  setenv("PATH", ToolsDirWithout(dir_ / "tools", "clamdscan").c_str(), 1);
  // clamscan with this database would fail: a result shows clamd scanned.
  setenv("KELVORN_CLAMAV_DB", C("NONE.HDB").c_str(), 1);
  Write("DL/EICAR.COM", kEicar);

  const std::string run_dir = dir_.MakeDir("run");
  dir_.Write("run/budget", platform::BudgetText(platform::BudgetFromEnvironment()));
  setenv("KELVORN_BUDGET", (run_dir + "/budget").c_str(), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);
  PutNestedEicar();
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 1);
  EXPECT_EQ(dir_.Read("run/scanner-clamd"), "clamd=" + socket + "\nstate=4\n");
  EXPECT_EQ(dir_.Read("run/scanner-reads"), "clamd=" + socket + "\nrar=0\n7z=1\nprobed=1\n");

  // The run's answer holds: told that this clamd keeps quiet about its
  // limits, the run leaves the scan to clamscan (which has no signatures).
  std::filesystem::remove(run_dir + "/scanner-clamd");
  dir_.Write("run/scanner-clamd", "clamd=" + socket + "\nstate=3\n");
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 2);

  // Facts of another clamd are not taken for this one's.
  setenv("KELVORN_CLAMAV_DB", (std::string(KELVORN_SOURCE_DIR) + "/tools/signatures/eicar.hdb").c_str(), 1);
  setenv("KELVORN_CLAMD", (dir_ / "no-clamd.sock").c_str(), 1);
  std::filesystem::remove(run_dir + "/scanner-clamd");
  dir_.Write("run/scanner-clamd", "clamd=" + socket + "\nstate=4\n");
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);  // clamscan scans
  unsetenv("KELVORN_BUDGET");
  setenv("PATH", path.c_str(), 1);
}

// Many files go to clamd in one session, several at a time: a virus is
// found wherever it lies among them, and every file counts.
TEST_F(ClamdScanTest, EveryFileOfAManyFileScanIsAnswered) {
  if (platform::FindHostProgram("clamd").empty()) GTEST_SKIP() << "clamd is not installed";
  const std::string socket = Start("alerting", "AlertExceedsMax yes\n");
  ASSERT_FALSE(socket.empty());
  setenv("KELVORN_CLAMD", socket.c_str(), 1);
  setenv("KELVORN_CLAMAV_DB", C("NONE.HDB").c_str(), 1);
  for (int i = 0; i < 300; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "DL/MANY/F%05d.DAT", i);
    Write(name, SampleText(200 + i, uint32_t(i)));
  }
  EXPECT_EQ(Scan("C:\\DL\\MANY"), 0);
  for (const char* at : {"DL/MANY/F00000.DAT", "DL/MANY/F00150.DAT", "DL/MANY/F00299.DAT",
                         "DL/MANY/SUB/DEEPER/LAST.COM"}) {
    SCOPED_TRACE(at);
    const std::string saved = std::filesystem::exists(C(at)) ? ReadHost(C(at)) : "";
    Write(at, kEicar);
    EXPECT_EQ(Scan("C:\\DL\\MANY"), 1);
    if (saved.empty()) {
      std::filesystem::remove(C(at));
    } else {
      Write(at, saved);
    }
  }
  EXPECT_EQ(Scan("C:\\DL\\MANY"), 0);
}

// A clamd that stops answering in the middle of a run leaves the rest of
// the run's scans to clamscan: never a failed scan for it, never clean.
TEST_F(ClamdScanTest, AClamdThatStopsDuringARunLeavesTheRestToClamscan) {
  if (platform::FindHostProgram("clamd").empty()) GTEST_SKIP() << "clamd is not installed";
  const std::string socket = Start("stopping", "AlertExceedsMax yes\n");
  ASSERT_FALSE(socket.empty());
  setenv("KELVORN_CLAMD", socket.c_str(), 1);
  const std::string run_dir = dir_.MakeDir("run");
  dir_.Write("run/budget", platform::BudgetText(platform::BudgetFromEnvironment()));
  setenv("KELVORN_BUDGET", (run_dir + "/budget").c_str(), 1);
  Write("DL/EICAR.COM", kEicar);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);
  EXPECT_EQ(dir_.Read("run/scanner-clamd"), "clamd=" + socket + "\nstate=4\n");
  Stop();
  for (int i = 0; i < 100 && std::filesystem::exists(socket); ++i) {
    Tool({"sleep", "0.05"});
  }
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);
  EXPECT_EQ(Scan("C:\\DL\\$VSCAN$"), 0);
  unsetenv("KELVORN_BUDGET");
}

// A clamd that passes what lies beyond its limits as clean is not used.
TEST_F(ClamdScanTest, AClamdThatKeepsQuietAboutItsLimitsLeavesTheScanToClamscan) {
  if (platform::FindHostProgram("clamd").empty()) GTEST_SKIP() << "clamd is not installed";
  const std::string socket = Start("quiet", "");
  ASSERT_FALSE(socket.empty());
  setenv("KELVORN_CLAMD", socket.c_str(), 1);
  Write("DL/EICAR.COM", kEicar);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 1);  // by clamscan, with the EICAR database
  setenv("KELVORN_CLAMAV_DB", C("NONE.HDB").c_str(), 1);
  EXPECT_EQ(Scan("C:\\DL\\EICAR.COM"), 2);  // clamscan, not clamd, scanned
}

}  // namespace
}  // namespace tools::testing
