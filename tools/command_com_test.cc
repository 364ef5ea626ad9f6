// COMMAND.COM: internal commands, programs along the DOS PATH, and no host
// shell for anything it is asked.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/test_processes.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

class CommandComTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("BIN");
    MakeDir("BBS");
    setenv("DOS_PATH", "C:\\BIN", 1);
    ASSERT_EQ(platform::ChangeDir("C:\\BBS"), 0);
  }
  void TearDown() override { unsetenv("DOS_PATH"); }

  // A host script in C:\BIN that records its arguments, one a line.
  std::string Script(const std::string& name) {
    const std::string path =
        Write("BIN/" + name, "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > " + C("ARGS.TXT") + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(CommandComTest, InternalCommandsAndRedirection) {
  Write("BBS/IN.TXT", "one\r\ntwo\r\n");
  struct Case {
    std::string tail;
    int code;
    std::string file, content;  // below C:\; "" for none
  } cases[] = {
      {"/C echo  hello  world > OUT.TXT", 0, "BBS/OUT.TXT", " hello  world\n"},
      {"/C ECHO again>>OUT.TXT", 0, "BBS/OUT.TXT", " hello  world\nagain\n"},
      {"/C echo. > EMPTY.TXT", 0, "BBS/EMPTY.TXT", "\n"},
      {"/C type IN.TXT > COPY.TXT", 0, "BBS/COPY.TXT", "one\ntwo\n"},
      {"/C md NEW", 0, "", ""},
      {"/C cd NEW", 0, "", ""},
      {"/C rd NEW", 0, "", ""},
      {"/C del COPY.TXT", 0, "", ""},
      {"/C del COPY.TXT", 2, "", ""},
      {"/C cd \\NOWHERE", 2, "", ""},
      {"/C rem anything | at all", 2, "", ""},  // no pipes
      {"/c exit", 0, "", ""},
      {"/c exit 3", 3, "", ""},
      {"/C", 0, "", ""},
      {"/X nothing", 2, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("COMMAND.COM", c.tail), c.code) << c.tail;
    if (!c.file.empty()) {
      EXPECT_EQ(Read(c.file), c.content) << c.tail;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(C("BBS/NEW")));
  EXPECT_FALSE(std::filesystem::exists(C("BBS/COPY.TXT")));
}

TEST_F(CommandComTest, AProgramGetsTheRestOfTheLineAsItsTail) {
  // A host program named by the SysOp gets its words; the tail reaches
  // COMMAND.COM whole, so nothing typed is lost on the way.
  platform::AllowHostProgram(Script("TOOL.EXE"));
  EXPECT_EQ(Run("COMMAND.COM", "/C tool a    b/x > OUT.TXT"), 0);
  EXPECT_EQ(Read("ARGS.TXT"), "[a]\n[b/x]\n");
  EXPECT_EQ(Run("COMMAND.COM", "/C C:\\BIN\\TOOL.EXE \"q  r\""), 0);
  EXPECT_EQ(Read("ARGS.TXT"), "[\"q]\n[r\"]\n");
  // A read-only file is not written by a redirection, as DOS refuses it.
  const std::string read_only = Write("BBS/RO.TXT", "kept");
  chmod(read_only.c_str(), 0444);
  EXPECT_EQ(Run("COMMAND.COM", "/C tool c > RO.TXT"), 2);
  EXPECT_EQ(Run("COMMAND.COM", "/C echo c > RO.TXT"), 2);
  EXPECT_EQ(Read("BBS/RO.TXT"), "kept");
}

TEST_F(CommandComTest, NothingElseRunsAndNoHostShellIsAsked) {
  // What a DOS-side setting may ask of it: a script on a drive, a host
  // command, shell syntax. None of it runs.
  Script("EVIL.EXE");
  const std::string marker = C("MARKER");
  for (const std::string& tail : std::vector<std::string>{"/C evil", "/C C:\\BIN\\EVIL.EXE x", "/C id>" + marker,
                                 "/C touch " + marker, "/C echo x; touch " + marker + " >NUL"}) {
    (void)Run("COMMAND.COM", tail);
    EXPECT_FALSE(std::filesystem::exists(C("ARGS.TXT"))) << tail;
    EXPECT_FALSE(std::filesystem::exists(marker)) << tail;
  }
  EXPECT_EQ(Run("COMMAND.COM", "/C evil"), 2);
  EXPECT_NE(Log().find("Bad command or file name"), std::string::npos);
}

TEST_F(CommandComTest, WithoutATailItReadsCommandsUntilItsInputEnds) {
  // Muted, its input is /dev/null: it ends at once, as after "exit".
  EXPECT_EQ(Run("COMMAND.COM", ""), 0);
}

}  // namespace
}  // namespace tools::testing
