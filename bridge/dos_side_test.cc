#include "bridge/dos_side.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/fault_hook.h"
#include "platform/test_temp_dir.h"

namespace bridge {
namespace {

TEST(BridgeBatch, NamesTheSpoolAsTheNodeSeesIt) {
  const std::string bat = BridgeBatch("D:\\KV\\SPOOL", 0);
  EXPECT_EQ(bat.find("{{"), std::string::npos);
  EXPECT_EQ(bat.rfind("@ECHO OFF\r\n", 0), 0u);
  EXPECT_NE(bat.find("ECHO KELVBRIDGE REQUEST>D:\\KV\\SPOOL\\NODE%KVNODE%.TMP\r\n"),
            std::string::npos);
  EXPECT_NE(bat.find("REN D:\\KV\\SPOOL\\NODE%KVNODE%.TMP NODE%KVNODE%.REQ\r\n"),
            std::string::npos);
  // RESCAN refreshes the current drive only: the spool's is made current.
  EXPECT_NE(bat.find("IF EXIST Z:\\RESCAN.COM D:\r\n"), std::string::npos);
  // Every line ends in CR LF, as DOS reads batch files.
  for (std::size_t at = 0; (at = bat.find('\n', at)) != std::string::npos; ++at) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(bat[at - 1], '\r') << "line end at " << at;
  }
  EXPECT_EQ(bat.substr(bat.size() - 2), "\r\n");
  // Nodes of a shared spool say who they are.
  EXPECT_NE(bat.find("\r\nIF \"%KVNODE%\"==\"\" SET KVNODE=1\r\n"), std::string::npos);
}

// A spool of one node speaks for that node, whatever KVNODE says; at the
// root of a drive every name has one backslash before it.
TEST(BridgeBatch, SpeaksForTheOneNodeOfItsSpool) {
  const std::string bat = BridgeBatch("S:\\", 3);
  EXPECT_NE(bat.find("\r\nSET KVNODE=3\r\n"), std::string::npos);
  EXPECT_EQ(bat.find("IF \"%KVNODE%\"==\"\""), std::string::npos);
  EXPECT_NE(bat.find("ECHO KELVBRIDGE REQUEST>S:\\NODE%KVNODE%.TMP\r\n"), std::string::npos);
  EXPECT_NE(bat.find("S:\\KVID.COM >S:\\KVID%KVNODE%.BAT\r\n"), std::string::npos);
  EXPECT_EQ(bat.find("S:\\\\"), std::string::npos);
}

TEST(IsDosSpoolPath, TakesWhatDosCanNameAsItStands) {
  struct Case {
    const char* path;
    bool ok;
  };
  const Case cases[] = {
      {"C:\\KELVORN\\SPOOL", true}, {"C:\\", true},          {"D:\\A.B\\C_1$", true},
      {"C:\\LONGSPOOLNAME", false}, {"C:\\SPOOL.TEXT", false}, {"C:\\MY SPOOL", false},
      {"C:\\A\\\\B", false},        {"C:\\SPOOL.", false},      {"C:SPOOL", false},
      {"c:\\SPOOL", false},         {"", false},                {"C:\\A+B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDosSpoolPath(c.path), c.ok) << c.path;
}

TEST(InstallDosSide, WritesTheFilesAndPutsBackWhatWasChanged) {
  platform::TempDir spool;
  SpoolDir dir;
  ASSERT_EQ(OpenSpoolDir(spool.path(), &dir), "");
  ASSERT_EQ(InstallDosSide(dir, "C:\\KELVORN\\SPOOL", 0), "");
  EXPECT_EQ(spool.Read("KVEXIT.COM"), ExitProgram());
  EXPECT_EQ(spool.Read("KVPAUSE.COM"), PauseProgram());
  EXPECT_EQ(spool.Read("KVID.COM"), IdProgram());
  EXPECT_EQ(spool.Read("KVBRIDGE.BAT"), BridgeBatch("C:\\KELVORN\\SPOOL", 0));

  spool.Write("KVEXIT.COM", "broken");
  struct stat before;
  ASSERT_EQ(stat((spool / "KVPAUSE.COM").c_str(), &before), 0);
  ASSERT_EQ(InstallDosSide(dir, "C:\\KELVORN\\SPOOL", 0), "");
  EXPECT_EQ(spool.Read("KVEXIT.COM"), ExitProgram());
  struct stat after;
  ASSERT_EQ(stat((spool / "KVPAUSE.COM").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "a file that is right is left alone";
  EXPECT_FALSE(std::filesystem::exists(spool / "KVEXIT.NEW"));

  // A spool path that changed is written into the batch file.
  ASSERT_EQ(InstallDosSide(dir, "E:\\SPOOL", 2), "");
  EXPECT_EQ(spool.Read("KVBRIDGE.BAT"), BridgeBatch("E:\\SPOOL", 2));
  CloseSpoolDir(&dir);
}

TEST(InstallDosSide, SaysWhenTheSpoolCannotBeWritten) {
  platform::TempDir spool;
  SpoolDir dir;
  ASSERT_EQ(OpenSpoolDir(spool.path(), &dir), "");
  ASSERT_EQ(platform::SetFaultRulesForTest("create:*/KVEXIT.NEW:1+:ENOSPC"), 0);
  EXPECT_EQ(InstallDosSide(dir, "C:\\SPOOL", 0),
            spool.path() + "/KVEXIT.NEW: No space left on device");
  (void)platform::SetFaultRulesForTest("");
  EXPECT_FALSE(std::filesystem::exists(spool / "KVEXIT.NEW"));
  CloseSpoolDir(&dir);
}

}  // namespace
}  // namespace bridge
