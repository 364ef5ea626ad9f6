// What the stand-ins say about the host tools they need: a missing one is a
// line for the SysOp with its Debian package, said once however often it is
// met, and "NAME --check" reports each stand-in's set-up, the scanner's with
// the EICAR test string made in memory.

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_exec.h"
#include "tools/host_tools.h"
#include "tools/standins.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

class HostToolsTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    const char* path = getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    unsetenv("KELVORN_QUIET");
    setenv("KELVORN_CLAMAV_DB", kEicarDb.c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // Takes tool off the host PATH the stand-ins look along.
  void RemoveFromPath(std::string_view tool) {
    setenv("PATH", ToolsDirWithout(dir_ / ("without-" + std::string(tool)), tool).c_str(), 1);
  }

  // The lines a stand-in's check printed, and its exit code in *code.
  std::vector<std::string> Check(std::string_view program, std::string_view tail, int* code) {
    const std::string before = Log();
    *code = Run(program, tail);
    std::vector<std::string> lines;
    std::string text = Log().substr(before.size());
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  const std::string kEicarDb = std::string(KELVORN_SOURCE_DIR) + "/tools/signatures/eicar.hdb";
  std::string saved_path_;
};

TEST_F(HostToolsTest, AMissingToolIsOneLineWithItsPackageHoweverOftenItIsMet) {
  RemoveFromPath("unzip");
  Write("DL/UP.ZIP", StoredZip({{"A.TXT", "a"}}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\UP.ZIP"), 4);
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\UP.ZIP"), 4);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tools_tests: PKUNZIP.EXE: unzip is missing (Debian package unzip)\n");
  // The stand-in's own message still goes where its output goes.
  EXPECT_NE(Log().find("PKUNZIP.EXE: unzip is not installed"), std::string::npos) << Log();

  // KELVORN_QUIET=1 silences it; the same fault said afterwards shows it
  // was not said before.
  Write("SRC/A.TXT", "a");
  ASSERT_TRUE(Tool({"arj", "a", "-y", C("DL/UP.ARJ"), C("SRC/A.TXT")}));
  RemoveFromPath("arj");
  setenv("KELVORN_QUIET", "1", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\UP.ARJ"), 4);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  unsetenv("KELVORN_QUIET");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\UP.ARJ"), 4);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tools_tests: ARJ.EXE: arj is missing (Debian package arj)\n");
}

TEST_F(HostToolsTest, EveryToolAStandInRunsHasItsPackage) {
  for (const StandIn& s : AllStandIns()) {
    for (std::string_view tool : HostToolsOf(s.dos_name)) {
      EXPECT_FALSE(DebianPackageOf(tool).empty()) << s.dos_name << " " << tool;
    }
    EXPECT_FALSE(HostToolsOf(s.dos_name).empty()) << s.dos_name;
  }
  EXPECT_EQ(DebianPackageOf(kLzhWriter), "jlha-utils");
}

TEST_F(HostToolsTest, EachStandInChecksTheToolsItRuns) {
  struct Case {
    const char* program;
    const char* line;
  } cases[] = {
      {"PKUNZIP.EXE", "ok    PKUNZIP.EXE: lsar, unar and unzip are installed"},
      {"ZOO.EXE", "ok    ZOO.EXE: lsar and unar are installed"},
      {"GIFLITE.EXE", "ok    GIFLITE.EXE: gifsicle is installed"},
      {"2JPG.EXE", "ok    2JPG.EXE: convert is installed"},
      {"COMMAND.COM", "ok    COMMAND.COM: /bin/sh is installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    int code = -1;
    EXPECT_EQ(Check(c.program, "--check", &code), std::vector<std::string>{c.line});
    EXPECT_EQ(code, 0);
  }
  RemoveFromPath("lsar");
  int code = -1;
  EXPECT_EQ(Check("ZOO.EXE", "--check", &code),
            std::vector<std::string>{"FAIL  ZOO.EXE: lsar is missing (Debian package unar)"});
  EXPECT_EQ(code, 1);
}

TEST_F(HostToolsTest, TheLzhWriterIsNeededOnlyWhereLzhIsWritten) {
  if (platform::FindHostProgram("lhasa").empty()) GTEST_SKIP() << "lhasa is not installed";
  RemoveFromPath("jlha");
  int code = -1;
  EXPECT_EQ(Check("LHA.EXE", "--check", &code),
            (std::vector<std::string>{"ok    LHA.EXE: lsar, unar, lhasa and 7z are installed",
                                      "--    LHA.EXE: jlha is missing (Debian package jlha-utils): "
                                      "LZH archives are read, not written"}));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Check("LHA.EXE", "--check a", &code),
            (std::vector<std::string>{"ok    LHA.EXE: lsar, unar, lhasa and 7z are installed",
                                      "FAIL  LHA.EXE: jlha is missing (Debian package jlha-utils)"}));
  EXPECT_EQ(code, 1);

  // Writing without it fails as a tool that is not there, and leaves nothing.
  MakeDir("DL/$CVT$");
  Write("DL/$CVT$/A.TXT", "a");
  EXPECT_EQ(Run("LHA.EXE", " a C:\\DL\\FOO.LZH C:\\DL\\$CVT$\\*.*"), 4);
  EXPECT_EQ(Names("DL"), std::vector<std::string>{"$CVT$"});
  EXPECT_EQ(Read("DL/$CVT$/A.TXT"), "a");
}

TEST_F(HostToolsTest, TheScannerCheckFindsTheEicarStringFromMemoryAndWritesNothingNearUploads) {
  const std::string tmp = dir_.MakeDir("tmp");
  setenv("TMPDIR", tmp.c_str(), 1);
  MakeDir("DL");
  int code = -1;
  EXPECT_EQ(Check("SCAN.EXE", "--check", &code),
            (std::vector<std::string>{"ok    SCAN.EXE: clamscan, lsar and unar are installed",
                                      "ok    SCAN.EXE: clamscan loads 1 signature from " + kEicarDb +
                                          " and finds the EICAR test string",
                                      "ok    SCAN.EXE: clamscan reads ZIP, ARJ, LZH and 7-Zip here "
                                      "(asked with test samples); SCAN.EXE opens RAR, ARC, PAK and "
                                      "ZOO itself"}));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Names(""), std::vector<std::string>{"DL"});
  EXPECT_TRUE(Names("DL").empty());
  // clamscan's copy went with its private directory.
  EXPECT_EQ(platform::LeftInTemp(tmp), std::vector<std::string>{});

  Write("EMPTY.HDB", "");
  setenv("KELVORN_CLAMAV_DB", C("EMPTY.HDB").c_str(), 1);
  EXPECT_EQ(Check("SCAN.EXE", "--check", &code),
            (std::vector<std::string>{"ok    SCAN.EXE: clamscan, lsar and unar are installed",
                                      "FAIL  SCAN.EXE: clamscan loads no virus signatures from " +
                                          C("EMPTY.HDB") +
                                          " (run freshclam, or set KELVORN_CLAMAV_DB)"}));
  EXPECT_EQ(code, 1);
  setenv("KELVORN_CLAMAV_DB", C("NONE.HDB").c_str(), 1);
  EXPECT_EQ(Check("SCAN.EXE", "--check", &code),
            (std::vector<std::string>{"ok    SCAN.EXE: clamscan, lsar and unar are installed",
                                      "FAIL  SCAN.EXE: the signature database KELVORN_CLAMAV_DB=" +
                                          C("NONE.HDB") + " is missing"}));
  EXPECT_EQ(code, 1);
  unsetenv("TMPDIR");
}

TEST_F(HostToolsTest, TheCommentProgramChecksItsCommentFile) {
  int code = -1;
  std::vector<std::string> lines = Check("ZN.EXE", "--check", &code);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "FAIL  ZN.EXE: KELVORN_ZIP_COMMENT names no comment file");
  EXPECT_EQ(code, 1);
  Write("AD.TXT", "Call us\r\n");
  setenv("KELVORN_ZIP_COMMENT", "C:\\AD.TXT", 1);
  lines = Check("ZN.EXE", "--check", &code);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "ok    ZN.EXE: the comment file C:\\AD.TXT can be read");
  EXPECT_EQ(code, 0);
}

TEST_F(HostToolsTest, KelvtoolByItsOwnNameChecksEveryStandIn) {
  Write("AD.TXT", "Call us\r\n");
  setenv("KELVORN_ZIP_COMMENT", "C:\\AD.TXT", 1);
  // The program itself, reached by a link on drive C:.
  std::filesystem::create_symlink(KELVORN_BUILD_DIR "/tools/kelvtool", C("KELVTOOL"));
  const std::string kelvtool = "C:\\KELVTOOL";
  const std::string before = Log();
  platform::ExecResult r = platform::Exec(kelvtool, "--check");
  EXPECT_EQ(r.dos_error, 0);
  EXPECT_EQ(r.exit_code, 0) << Log();
  const std::string lines = Log().substr(before.size());
  for (const StandIn& s : AllStandIns()) {
    EXPECT_NE(lines.find("ok    " + std::string(s.dos_name) + ": "), std::string::npos)
        << s.dos_name << "\n" << lines;
  }
  EXPECT_EQ(lines.find("FAIL"), std::string::npos) << lines;
}

}  // namespace
}  // namespace tools::testing
