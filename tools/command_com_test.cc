// COMMAND.COM: the setup utility's DOS shell.

#include <string>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

using CommandComTest = StandInTest;

TEST_F(CommandComTest, RunsOneCommandInTheCurrentDirectory) {
  MakeDir("BBS");
  ASSERT_EQ(platform::ChangeDir("C:\\BBS"), 0);
  EXPECT_EQ(Run("COMMAND.COM", "/C echo  hello  world > OUT.TXT"), 0);
  EXPECT_EQ(Read("BBS/OUT.TXT"), "hello world\n");
  EXPECT_EQ(Run("COMMAND.COM", "/c exit 3"), 3);
  EXPECT_EQ(Run("COMMAND.COM", "/C"), 0);
  EXPECT_EQ(Run("COMMAND.COM", "/X nothing"), 2);
}

TEST_F(CommandComTest, WithoutATailItIsAShellThatEndsWithItsInput) {
  // Muted, the shell's input is /dev/null: it ends at once, as after "exit".
  EXPECT_EQ(Run("COMMAND.COM", ""), 0);
}

}  // namespace
}  // namespace tools::testing
