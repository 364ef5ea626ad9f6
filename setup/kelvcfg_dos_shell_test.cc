// The DOS shell of kelvcfg's main menu: one command, or the interactive
// interpreter, run with the console and left back in the menu.
#include <gtest/gtest.h>

#include "setup/kelvcfg_test_fixture.h"

namespace setup_test {
namespace {

// The frame of the main menu the shell ran from: the last one before the
// closing screen.
Frame ShellFrame(const SetupBbs& bbs) {
  const std::vector<Frame> frames = bbs.Frames();
  if (frames.size() < 3) return {std::string(4000, ' ')};
  return frames[frames.size() - 3];
}

TEST(DosShellTest, ACommandRunsInTheStartDirectoryAndPauses) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  ChildResult r = RunKelvcfg(bbs, {"\r", "d", "echo hello > OUT.TXT\r", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/OUT.TXT"), "hello\n");
  const Frame f = ShellFrame(bbs);
  EXPECT_EQ(f.Line(17), "Enter Selection [?] to Change, [ENTER]=Options Menu, Hit [Esc] when done.");
  EXPECT_EQ(f.Line(19), " Hit <RETURN> to Shell to DOS");
  EXPECT_EQ(f.Line(20), " DOS command? -> echo hello > OUT.TXT");
  EXPECT_EQ(f.Line(21), "---- Hit ENTER ----");
  for (int x = 1; x <= 30; ++x) EXPECT_EQ(f.Attr(x, 19) & 0xF0, 0x40) << x;  // on red
  for (int x = 1; x <= 17; ++x) EXPECT_EQ(f.Attr(x, 20), 0x1E) << x;  // yellow on blue
  for (int x = 1; x <= 20; ++x) EXPECT_EQ(f.Attr(x, 21), 0x8F) << x;  // blinking white
  // The menu came back after the pause, and only after it.
  const std::vector<Frame> frames = bbs.Frames();
  EXPECT_EQ(frames[frames.size() - 2].Line(2), "Kelvorn Version 6.95 Config Creator \"Main Menu\"");
}

struct FailureCase {
  const char* name;
  EnvList env;
  std::string command;
  std::string message;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DosShellFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DosShellFailureTest, IsReportedWithoutAPause) {
  const FailureCase& c = GetParam();
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  // No key for a pause: the Esc goes to the menu.
  ChildResult r = RunKelvcfg(bbs, {"\r", "D", c.command + "\r", std::string(kEsc)}, c.env);
  ASSERT_EQ(r.status, 0) << r.output;
  const Frame f = ShellFrame(bbs);
  EXPECT_EQ(f.Line(20), " DOS command? -> " + c.command);
  EXPECT_EQ(f.Line(21), c.message);
  EXPECT_EQ(f.Line(22), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosShellFailureTest,
    ::testing::Values(FailureCase{"ACommandThatFails", {}, "exit 3", "Error Executing Your Command"},
                      FailureCase{"ACommandKilledByASignal", {}, "kill -TERM $$",
                                  "Error Executing Your Command"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(DosShellTest, TheLineReachesTheShellAsTyped) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  // Neither the setting COMSPEC names nor a split at blanks stands between
  // the typed line and the host shell.
  ChildResult r = RunKelvcfg(bbs, {"\r", "d", "printf \"[%s]\\n\" \"a    b\" > OUT.TXT\r", "\r",
                                   std::string(kEsc)},
                             {{"DOS_COMSPEC", "C:\\NOPE\\COMMAND.COM"}});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/OUT.TXT"), "[a    b]\n");
}

TEST(DosShellTest, TheLineTakesNoMoreThan79Characters) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  // Typed on past the field's end: the rest beeps and is not taken, so the
  // line that runs is the one on the screen.
  const std::string command = "echo " + std::string(63, 'a') + " > LONG.TXT";
  ChildResult r =
      RunKelvcfg(bbs, {"\r", "d", command + "; rm -f LONG.TXT\r", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/LONG.TXT"), std::string(63, 'a') + "\n");
  EXPECT_EQ(ShellFrame(bbs).Line(20), " DOS command? -> " + command.substr(0, 63));
}

TEST(DosShellTest, ALongCommandRunsWhole) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  // 79 characters: a cut to 79 with "/C " in front would lose "TXT".
  const std::string command = "echo " + std::string(63, 'a') + " > LONG.TXT";
  ASSERT_EQ(command.size(), 79u);
  ChildResult r = RunKelvcfg(bbs, {"\r", "d", command + "\r", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/LONG.TXT"), std::string(63, 'a') + "\n");
}

TEST(DosShellTest, TheInteractiveInterpreterRunsUntilExit) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  Kelvcfg k(bbs);
  ASSERT_TRUE(k.Type({"\r", "d", "\r"}));
  // The interpreter reads what is typed once it runs.
  ASSERT_TRUE(k.WaitForChildRun());
  k.WriteRaw("echo inside > INSIDE.TXT\nexit\n");
  ASSERT_TRUE(k.Type({std::string(kEsc)}));
  ChildResult r = k.Finish();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/INSIDE.TXT"), "inside\n");
  const Frame f = ShellFrame(bbs);
  EXPECT_EQ(f.Line(20), " DOS command? ->");
  EXPECT_EQ(f.Line(22), "Type \"Exit\" to return to Kelvorn v6.95 Setup");
  for (int x = 1; x <= 44; ++x) EXPECT_EQ(f.Attr(x, 22), 0x8F) << x;
  EXPECT_EQ(f.Line(23), "");  // no pause after the interpreter
}

}  // namespace
}  // namespace setup_test
