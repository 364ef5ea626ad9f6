#include "platform/diagnostics.h"

#include <stdlib.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/process.h"
#include "platform/test_processes.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

TEST(DiagnosticsTest, OneLineOnStandardErrorOncePerText) {
  unsetenv("KELVORN_QUIET");
  testing::internal::CaptureStderr();
  HostDiagnostic("drive C: is not mapped (set KELVORN_DRIVES)");
  HostDiagnostic("drive C: is not mapped (set KELVORN_DRIVES)");
  HostDiagnostic("lsar is missing (Debian package unar)");
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "platform_tests: drive C: is not mapped (set KELVORN_DRIVES)\n"
                 "platform_tests: lsar is missing (Debian package unar)\n");
}

TEST(DiagnosticsTest, QuietSilencesThem) {
  setenv("KELVORN_QUIET", "1", 1);
  testing::internal::CaptureStderr();
  HostDiagnostic("clamd at /run/clamav/clamd.ctl does not answer");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("KELVORN_QUIET");
}

// A child run muted has its standard error dropped or in the child log; its
// diagnostics reach the SysOp all the same, through this program, once.
TEST(DiagnosticsTest, AMutedChildsLinesAreSaidByThisProgramOnce) {
  unsetenv("KELVORN_QUIET");
  TempDir dir;
  const std::string script = dir.Write(
      "TOOL.EXE",
      "#!/bin/sh\n"
      "echo 'TOOL.EXE: lsar is missing (Debian package unar)' >&\"$KELVORN_DIAGNOSTIC_FD\"\n"
      "echo 'TOOL.EXE: its own message'\n"
      "echo 'TOOL.EXE: on its standard error' >&2\n");
  chmod(script.c_str(), 0755);
  AllowHostProgram(script);
  InitDrives("C=" + dir.path());
  setenv("KELVORN_CHILD_LOG", (dir / "child.log").c_str(), 1);
  SetChildOutputMuted(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Exec("C:\\TOOL.EXE", "").exit_code, 0);
  EXPECT_EQ(Exec("C:\\TOOL.EXE", "").exit_code, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  SetChildOutputMuted(false);
  unsetenv("KELVORN_CHILD_LOG");
  EXPECT_EQ(said, "platform_tests: TOOL.EXE: lsar is missing (Debian package unar)\n");
  EXPECT_EQ(dir.Read("child.log"),
            "TOOL.EXE: its own message\nTOOL.EXE: on its standard error\n"
            "TOOL.EXE: its own message\nTOOL.EXE: on its standard error\n");
}

}  // namespace
}  // namespace platform
