#include "bridge/dos_side.h"

#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"

namespace bridge {
namespace {

TEST(BridgeBatch, NamesTheSpoolAsTheNodeSeesIt) {
  const std::string bat = BridgeBatch("D:\\KV\\SPOOL");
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
  ASSERT_EQ(InstallDosSide(spool.path(), "C:\\KELVORN\\SPOOL"), "");
  EXPECT_EQ(spool.Read("KVEXIT.COM"), ExitProgram());
  EXPECT_EQ(spool.Read("KVPAUSE.COM"), PauseProgram());
  EXPECT_EQ(spool.Read("KVBRIDGE.BAT"), BridgeBatch("C:\\KELVORN\\SPOOL"));

  spool.Write("KVEXIT.COM", "broken");
  struct stat before;
  ASSERT_EQ(stat((spool / "KVPAUSE.COM").c_str(), &before), 0);
  ASSERT_EQ(InstallDosSide(spool.path(), "C:\\KELVORN\\SPOOL"), "");
  EXPECT_EQ(spool.Read("KVEXIT.COM"), ExitProgram());
  struct stat after;
  ASSERT_EQ(stat((spool / "KVPAUSE.COM").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "a file that is right is left alone";
  EXPECT_FALSE(std::filesystem::exists(spool / "KVEXIT.NEW"));

  // A spool path that changed is written into the batch file.
  ASSERT_EQ(InstallDosSide(spool.path(), "E:\\SPOOL"), "");
  EXPECT_EQ(spool.Read("KVBRIDGE.BAT"), BridgeBatch("E:\\SPOOL"));
}

TEST(InstallDosSide, SaysWhenTheSpoolCannotBeWritten) {
  platform::TempDir dir;
  EXPECT_NE(InstallDosSide(dir / "missing", "C:\\SPOOL"), "");
}

}  // namespace
}  // namespace bridge
