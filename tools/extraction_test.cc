// Extraction against hostile archives: what an upload may hold to escape the
// target directory, plant a link, hide a member or fill the disk.

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/test_support.h"

namespace tools::testing {
namespace {

class ExtractionTest : public StandInTest {
 protected:
  int Unzip(const std::string& name) {
    return Run("Pkunzip.exe", " -O C:\\DL\\" + name + " C:\\DL\\$VSCAN$");
  }
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("DL/$VSCAN$");
  }
  // True when nothing but regular files lie in the work directory.
  bool OnlyRegularFiles() {
    std::vector<platform::HostEntry> entries;
    platform::HostListDirectory(C("DL/$VSCAN$"), &entries);
    for (const auto& e : entries) {
      if (e.kind != platform::HostKind::kRegular) return false;
    }
    return true;
  }
};

TEST_F(ExtractionTest, HostileNamesLandFlatUnderDosNamesAndNothingEscapes) {
  std::string outside = dir_.path();  // the host directory that holds drive C:
  Write("DL/$VSCAN$/README.TXT", "was here first");
  Write("DL/EVIL.ZIP",
        StoredZip({
            {"../X", "dot dot"},
            {"/TMP/X", "absolute"},
            {outside + "/ABS.TXT", "absolute into the test directory"},
            {"A/B/C.TXT", "deep"},
            {"LINK", outside + "/LINKED.TXT", 0120777},
            {"LINK", "written through the link?"},
            {"D", outside, 0120777},
            {"D/ESCAPE.TXT", "written through the directory link?"},
            {"one/SAME.TXT", "first same"},
            {"two/same.txt", "second same"},
            {"DUP.TXT", "first dup"},
            {"DUP.TXT", "second dup"},
            {"my File name.txt", "blanks and lower case"},
            {"PIPE", "", 0010644},
            {"readme.txt", "not over the file that was there"},
            {"con.txt", "a device name"},
        }));
  EXPECT_EQ(Unzip("EVIL.ZIP"), 0);

  EXPECT_EQ(Names("DL/$VSCAN$"),
            (std::vector<std::string>{"ABS.TXT", "C.TXT", "CON_.TXT", "D", "DUP.TXT", "DUP~1.TXT",
                                      "ESCAPE.TXT", "LINK", "LINK~1", "MY_FILE_.TXT",
                                      "README.TXT", "README~1.TXT", "SAME.TXT", "SAME~1.TXT", "X",
                                      "X~1"}));
  EXPECT_TRUE(OnlyRegularFiles());
  EXPECT_EQ(Read("DL/$VSCAN$/X"), "dot dot");
  EXPECT_EQ(Read("DL/$VSCAN$/X~1"), "absolute");
  EXPECT_EQ(Read("DL/$VSCAN$/C.TXT"), "deep");
  // A link is its text, written as a plain file: never followed, never made.
  EXPECT_EQ(Read("DL/$VSCAN$/LINK"), outside + "/LINKED.TXT");
  EXPECT_EQ(Read("DL/$VSCAN$/LINK~1"), "written through the link?");
  EXPECT_EQ(Read("DL/$VSCAN$/D"), outside);
  EXPECT_EQ(Read("DL/$VSCAN$/SAME.TXT"), "first same");
  EXPECT_EQ(Read("DL/$VSCAN$/SAME~1.TXT"), "second same");
  EXPECT_EQ(Read("DL/$VSCAN$/DUP.TXT"), "first dup");
  EXPECT_EQ(Read("DL/$VSCAN$/DUP~1.TXT"), "second dup");
  EXPECT_EQ(Read("DL/$VSCAN$/MY_FILE_.TXT"), "blanks and lower case");
  EXPECT_EQ(Read("DL/$VSCAN$/README.TXT"), "was here first");
  EXPECT_EQ(Read("DL/$VSCAN$/README~1.TXT"), "not over the file that was there");

  // Nothing outside the target: not beside it, not above the drive.
  EXPECT_EQ(Names("DL"), (std::vector<std::string>{"$VSCAN$", "EVIL.ZIP"}));
  EXPECT_EQ(Names(""), (std::vector<std::string>{"DL"}));
  std::vector<platform::HostEntry> top;
  platform::HostListDirectory(outside, &top);
  for (const auto& e : top) EXPECT_TRUE(e.name == "c" || e.name == "child.log") << e.name;
}

TEST_F(ExtractionTest, AZipBombOverTheByteLimitIsRefusedAndLeavesNothing) {
  std::string zeros(3 << 20, '\0');
  Write("SRC/ZEROS.DAT", zeros);
  ASSERT_TRUE(Tool({"zip", "-q", "-j", C("DL/BOMB.ZIP"), C("SRC/ZEROS.DAT")}));
  ASSERT_LT(Read("DL/BOMB.ZIP").size(), 50000u);

  setenv("KELVORN_MAX_BYTES", "1048576", 1);
  EXPECT_EQ(Unzip("BOMB.ZIP"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
  EXPECT_NE(Log().find("refused"), std::string::npos) << Log();

  unsetenv("KELVORN_MAX_BYTES");  // under the default limit it is just a file
  EXPECT_EQ(Unzip("BOMB.ZIP"), 0);
  EXPECT_EQ(Read("DL/$VSCAN$/ZEROS.DAT").size(), zeros.size());
}

TEST_F(ExtractionTest, TooManyMembersAreRefused) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 5; ++i) members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  Write("DL/MANY.ZIP", StoredZip(members));
  setenv("KELVORN_MAX_MEMBERS", "4", 1);
  EXPECT_EQ(Unzip("MANY.ZIP"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
  setenv("KELVORN_MAX_MEMBERS", "5", 1);
  EXPECT_EQ(Unzip("MANY.ZIP"), 0);
  EXPECT_EQ(Names("DL/$VSCAN$").size(), 5u);
}

TEST_F(ExtractionTest, MoreDataThanDeclaredIsCutOffAtTheLimitAndRemoved) {
  setenv("KELVORN_MAX_BYTES", "1048576", 1);
  // A ZIP read here whose deflated member declares 1000 bytes and holds
  // 3 MiB: no more than the declared size is ever written, and the member
  // counts as damaged.
  Write("SRC/ZEROS.DAT", std::string(3 << 20, '\0'));
  ASSERT_TRUE(Tool({"zip", "-q", "-j", C("DL/LIAR.ZIP"), C("SRC/ZEROS.DAT")}));
  std::string zip = Read("DL/LIAR.ZIP");
  for (std::size_t at : {std::size_t(22), zip.find("PK\x01\x02") + 24}) {
    zip.replace(at, 4, std::string("\xe8\x03\x00\x00", 4));
  }
  Write("DL/LIAR.ZIP", zip);
  Write("DL/$VSCAN$/SEEN.TXT", "there before");
  EXPECT_EQ(Unzip("LIAR.ZIP"), 1);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"SEEN.TXT"}));
  EXPECT_NE(Log().find("damaged member: ZEROS.DAT"), std::string::npos) << Log();

  // An extractor that writes far more than the listing declares, as a lying
  // archive could make unar do: the limit holds while the data streams.
  std::string fake = dir_.Write("fakebin/unar", "#!/bin/sh\nexec head -c 5000000 /dev/zero\n");
  ASSERT_TRUE(Tool({"chmod", "755", fake}));
  std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  Write("DL/SMALL.ZOO", StoredZoo({{"A.TXT", "a"}, {"B.TXT", "b"}}));
  EXPECT_EQ(Run("ZOO.EXE", " -extract C:\\DL\\SMALL.ZOO C:\\DL\\$VSCAN$"), 3);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"SEEN.TXT"}));
  EXPECT_EQ(Names("DL"), (std::vector<std::string>{"$VSCAN$", "LIAR.ZIP", "SMALL.ZOO"}));
}

TEST_F(ExtractionTest, DeclaredSizesThatOverflowWhenAddedAreStillRefused) {
  // Sizes of 4 GB each in a ZIP read here: refused before a byte is written.
  Write("DL/BIG.ZIP", StoredZip({{"A.TXT", "a", 0100644, 4000000000},
                                 {"B.TXT", "b", 0100644, 4000000000}}));
  EXPECT_EQ(Unzip("BIG.ZIP"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());

  // Sizes of 4 EiB each, as lsar may list them: their sum does not fit in
  // 64 bits, and must not wrap round to a small number.
  std::string listing =
      "{\"lsarFormatName\":\"Zoo\",\"lsarContents\":["
      "{\"XADIndex\":0,\"XADFileName\":\"A.TXT\",\"XADFileSize\":4000000000000000000},"
      "{\"XADIndex\":1,\"XADFileName\":\"B.TXT\",\"XADFileSize\":4000000000000000000},"
      "{\"XADIndex\":2,\"XADFileName\":\"C.TXT\",\"XADFileSize\":4000000000000000000}]}";
  std::string fake = dir_.Write("fakebin/lsar", "#!/bin/sh\ncat <<'EOF'\n" + listing + "\nEOF\n");
  ASSERT_TRUE(Tool({"chmod", "755", fake}));
  std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  Write("DL/HUGE.ZOO", StoredZoo({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}}));
  EXPECT_EQ(Run("ZOO.EXE", " -extract C:\\DL\\HUGE.ZOO C:\\DL\\$VSCAN$"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
  EXPECT_NE(Log().find("refused"), std::string::npos) << Log();
}

TEST_F(ExtractionTest, ADamagedArchiveFailsButItsSoundMembersAreThereForTheScanner) {
  std::string zip = StoredZip({{"GOOD.TXT", "sound member"}, {"BAD.TXT", SampleText(500, 3)},
                               {"LAST.TXT", "after the damage"}});
  std::size_t bad_data = zip.find("BAD.TXT") + 7 + 100;  // inside BAD.TXT's stored data
  Write("DL/HALF.ZIP", Damaged(zip, bad_data));
  EXPECT_EQ(Unzip("HALF.ZIP"), 1);
  EXPECT_EQ(Read("DL/$VSCAN$/GOOD.TXT"), "sound member");
  EXPECT_EQ(Read("DL/$VSCAN$/LAST.TXT"), "after the damage");
  EXPECT_TRUE(OnlyRegularFiles());
}

TEST_F(ExtractionTest, NestedArchivesKeepTheirExtensionWhenRenamed) {
  std::string inner = StoredZip({{"INNER.ZIP", "not really"}});
  Write("DL/$VSCAN$/INNER.ZIP", inner);
  EXPECT_EQ(Run("Pkunzip.exe", " -O C:\\DL\\$VSCAN$\\INNER.ZIP C:\\DL\\$VSCAN$"), 0);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"INNER.ZIP", "INNER~1.ZIP"}));
  EXPECT_EQ(Read("DL/$VSCAN$/INNER.ZIP"), inner);
}

}  // namespace
}  // namespace tools::testing
