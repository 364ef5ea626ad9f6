// The guards of the extraction, each with a case that shows what it keeps
// from happening: a member whose checksum lies is left out, what the target
// holds already is never written over or through, and the extraction's
// private directory never stays in the target, however the extraction ends.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/test_support.h"

namespace tools::testing {
namespace {

class ExtractionGuardsTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("DL/$VSCAN$");
  }
  void TearDown() override { unsetenv("KELVORN_MAX_MEMBERS"); }
  int Unzip(const std::string& name) {
    return Run("Pkunzip.exe", " -O C:\\DL\\" + name + " C:\\DL\\$VSCAN$");
  }
};

// The data is whole, but the checksum in both headers says otherwise: the
// member is not what the archive claims, and is left out.
TEST_F(ExtractionGuardsTest, AMemberWhoseChecksumDoesNotMatchIsLeftOut) {
  std::string zip = StoredZip({{"LIAR.TXT", "the data as it is"}, {"TRUE.TXT", "sound"}});
  ASSERT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
  zip[14] = char(zip[14] ^ 0x55);  // the local header's CRC-32 of the first member
  const std::size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  zip[central + 16] = char(zip[central + 16] ^ 0x55);  // and the central directory's
  Write("DL/LIAR.ZIP", zip);
  EXPECT_EQ(Unzip("LIAR.ZIP"), 1);
  EXPECT_EQ(Names("DL/$VSCAN$"), std::vector<std::string>{"TRUE.TXT"});
  EXPECT_EQ(Read("DL/$VSCAN$/TRUE.TXT"), "sound");
}

// A file of a member's name in the target, in any letter case, and a link
// there, stay as they are; the member comes out under a name of its own.
TEST_F(ExtractionGuardsTest, WhatTheTargetHoldsIsNeverWrittenOverOrThrough) {
  Write("SECRET/PASSWD", "outside the work directory");
  Write("DL/$VSCAN$/readme.txt", "there before");
  ASSERT_EQ(symlink(C("SECRET/PASSWD").c_str(), C("DL/$VSCAN$/LINK.TXT").c_str()), 0);
  Write("DL/TWO.ZIP", StoredZip({{"README.TXT", "the member"}, {"LINK.TXT", "through the link"}}));
  EXPECT_EQ(Unzip("TWO.ZIP"), 0);
  EXPECT_EQ(Read("DL/$VSCAN$/readme.txt"), "there before");
  EXPECT_EQ(Read("SECRET/PASSWD"), "outside the work directory");
  EXPECT_TRUE(std::filesystem::is_symlink(C("DL/$VSCAN$/LINK.TXT")));
  std::vector<std::string> contents;
  for (const std::string& name : Names("DL/$VSCAN$")) {
    if (!std::filesystem::is_symlink(C("DL/$VSCAN$/" + name))) {
      contents.push_back(Read("DL/$VSCAN$/" + name));
    }
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"the member", "there before", "through the link"}));
}

TEST_F(ExtractionGuardsTest, ThePrivateDirectoryNeverStaysInTheTarget) {
  std::string damaged = StoredZip({{"A.TXT", "sound"}, {"B.TXT", SampleText(400, 5)}});
  damaged[damaged.find("B.TXT") + 5 + 50] ^= char(0xFF);
  Write("DL/SOUND.ZIP", StoredZip({{"A.TXT", "sound"}}));
  Write("DL/DAMAGED.ZIP", damaged);
  Write("DL/MANY.ZIP", StoredZip({{"A.TXT", "x"}, {"B.TXT", "x"}, {"C.TXT", "x"}}));
  Write("DL/MANY.ZOO", StoredZoo({{"A.TXT", "x"}, {"B.TXT", "x"}, {"C.TXT", "x"}}));
  Write("DL/NOTHING.ZIP", "PK\x03\x04 and nothing that follows");
  struct Case {
    const char* program;
    const char* archive;
    int code;
  } cases[] = {
      {"Pkunzip.exe", "SOUND.ZIP", 0},  {"Pkunzip.exe", "DAMAGED.ZIP", 1},
      {"Pkunzip.exe", "MANY.ZIP", 3},   {"ZOO.EXE", "MANY.ZOO", 3},
      {"Pkunzip.exe", "NOTHING.ZIP", 1},
  };
  setenv("KELVORN_MAX_MEMBERS", "2", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string tail = std::string(c.program) == "ZOO.EXE"
                                 ? std::string(" -extract C:\\DL\\") + c.archive + " C:\\DL\\$VSCAN$"
                                 : std::string(" -O C:\\DL\\") + c.archive + " C:\\DL\\$VSCAN$";
    EXPECT_EQ(Run(c.program, tail), c.code);
    for (const std::string& name : Names("DL/$VSCAN$")) {
      EXPECT_NE(name.rfind("kv", 0), 0u) << name;  // no private directory left
      EXPECT_FALSE(std::filesystem::is_directory(C("DL/$VSCAN$/" + name))) << name;
    }
    (void)platform::HostRemoveTree(C("DL/$VSCAN$"));
    MakeDir("DL/$VSCAN$");
  }
}

}  // namespace
}  // namespace tools::testing
