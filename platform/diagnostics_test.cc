#include "platform/diagnostics.h"

#include <stdlib.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
