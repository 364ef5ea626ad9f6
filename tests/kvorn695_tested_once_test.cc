// A whole run tests the upload once: its extractions for the scan and for
// the conversion take the verdict of the CRC test while the upload stays as
// it was tested, and the marks end with the run.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

constexpr int kStuckMs = 60000;

class TestedOnceRunTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
      if (HostFileExists(std::string(dir) + "/arj")) real_arj_ = std::string(dir) + "/arj";
    }
    if (real_arj_.empty()) GTEST_SKIP() << "arj is not installed";
  }

  // A program in front of the real arj that counts the tests it runs.
  std::string CountingArj() {
    bbs.Write("fakebin/arj", "#!/bin/sh\n[ \"$1\" = t ] && echo t >> '" + bbs.Host("arj-tests") +
                                 "'\nexec " + real_arj_ + " \"$@\"\n");
    std::filesystem::permissions(bbs.Host("fakebin/arj"), std::filesystem::perms(0755));
    return bbs.Host("fakebin") + ":" + std::string(getenv("PATH"));
  }
  long ArjTests() const {
    if (!Exists("arj-tests")) return 0;
    const std::string text = Read("arj-tests");
    return long(std::count(text.begin(), text.end(), 't'));
  }

  std::string real_arj_;
};

TEST_F(TestedOnceRunTest, AnArjUploadConvertedToZipIsTestedOnce) {
  config.CheckCrc = true;
  config.ConvertUploads = true;
  config.ConvertFormat = "ZIP";
  Pack("arj a -y", "BBS/DL/GAME.ARJ",
       {{"README.TXT", "Read me first.\r\n"}, {"GAME.EXE", NoiseBytes(3000, 5)}});
  AddDirEntry("GAME    .ARJ");
  const std::string tmp = bbs.MakeDir("tmp");
  ChildResult r = RunUpload("GAME.ARJ", {{"PATH", CountingArj()}, {"TMPDIR", tmp}}, kStuckMs);
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output << ChildLog();
  EXPECT_TRUE(Exists("BBS/DL/GAME.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_EQ(ArjTests(), 1) << ChildLog();
  // The run's marks went with it.
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
    EXPECT_EQ(entry.path().filename().string().rfind("kvtested", 0), std::string::npos)
        << entry.path();
  }
}

}  // namespace
}  // namespace kelvorn_test
