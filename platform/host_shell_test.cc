// The setup utility's DOS shell on the host: the typed line reaches the
// shell whole, in the current DOS directory.
#include "platform/host_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

class HostShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    tmp_.Write("WORK/.keep", "");
    InitDrives("C=" + tmp_.path());
    ASSERT_EQ(ChangeDir("C:\\WORK"), kOk);
  }
  TempDir tmp_;
};

struct LineCase {
  const char* name;
  std::string line;  // code page 437
  int exit_code;
  std::string written;  // what OUT.TXT holds afterwards
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class HostShellLineTest : public HostShellTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(HostShellLineTest, RunsTheLineAsTyped) {
  const LineCase& c = GetParam();
  const ExecResult r = RunHostShell(c.line);
  EXPECT_EQ(r.dos_error, 0);
  EXPECT_EQ(r.exit_kind, 0);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(tmp_.Read("WORK/OUT.TXT"), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostShellLineTest,
    ::testing::Values(
        // Blanks inside quotes are the shell's to keep: the line is not split.
        LineCase{"QuotedBlanksStay", "printf \"[%s]\\n\" \"a    b\" > OUT.TXT", 0, "[a    b]\n"},
        LineCase{"TabsStay", "printf 'x\ty' > OUT.TXT", 0, "x\ty"},
        LineCase{"CodePage437AsUtf8", "printf 'caf\x82' > OUT.TXT", 0, "caf\xc3\xa9"},
        LineCase{"TheExitCode", "echo ran > OUT.TXT; exit 3", 3, "ran\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(HostShellTest, ACurrentDirectoryThatIsGoneIsPathNotFound) {
  tmp_.Write("GONE/.keep", "");
  ASSERT_EQ(ChangeDir("C:\\GONE"), kOk);
  ASSERT_EQ(unlink((tmp_ / "GONE/.keep").c_str()), 0);
  ASSERT_EQ(rmdir((tmp_ / "GONE").c_str()), 0);
  const ExecResult r = RunHostShell("echo never > OUT.TXT");
  EXPECT_EQ(r.dos_error, kPathNotFound);
}

}  // namespace
}  // namespace platform
