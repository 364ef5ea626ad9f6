#include "screening/quarantine.h"

#include <filesystem>

#include "platform/fault_hook.h"
#include "services/run_record.h"
#include "screening/screening_test_fixture.h"

namespace screening {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::ReadHostFile;
using services::State;

class QuarantineTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
  }
  void TearDown() override {
    platform::SetFaultRulesForTest("");
    ScreeningTest::TearDown();
  }
};

TEST_F(QuarantineTest, AMoveReplacesAnOlderFileOfTheNameAndLeavesNothingElse) {
  struct Case {
    const char* name;
    const char* faults;  // "" : VIRUS on the upload's file system
    bool read_only;      // the upload: a rename takes it all the same
  } cases[] = {
      {"by rename", "", true},
      {"by copy, from another file system", "rename:*/VIRUS/*:1:EXDEV", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bbs.Host("VIRUS"));
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
    bbs.Write("VIRUS/FOO.ZIP", "an older upload of the same name");
    if (c.read_only) {
      std::filesystem::permissions(bbs.Host("BBS/DL/FOO.ZIP"), std::filesystem::perms(0444));
    }
    ASSERT_EQ(platform::SetFaultRulesForTest(c.faults), 0);
    const Removal removal = TakeUploadOffOffer(State.VirusDir);
    EXPECT_EQ(removal.kind, Removal::Kind::Moved);
    EXPECT_EQ(removal.path, "C:\\VIRUS\\FOO.ZIP");
    EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
    EXPECT_EQ(ReadHostFile(bbs.Host("VIRUS/FOO.ZIP")), "the upload");
    EXPECT_EQ(Files("VIRUS"), std::vector<std::string>{"FOO.ZIP"});
    // Nothing logged: the caller says "moved to" once it is there.
    EXPECT_TRUE(Log().empty());
  }
}

// The temporary names are other runs' moves in progress, or what killed ones
// left: none is ever written over, and when the ten DOS names are taken a
// longer one is used, and said.
TEST_F(QuarantineTest, TakenTemporaryNamesAreNeverOverwritten) {
  struct Case {
    const char* name;
    const char* faults;
  } cases[] = {
      {"by rename", ""},
      {"by copy, from another file system", "rename:*/VIRUS/*:1:EXDEV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bbs.Host("VIRUS"));
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
    bbs.Write("VIRUS/FOO.ZIP", "an older upload of the same name");
    std::vector<std::string> expected = {"FOO.$Q"};
    bbs.Write("VIRUS/FOO.$Q", "another run's");
    for (int i = 1; i <= 9; ++i) {
      const std::string name = "FOO.$Q" + std::to_string(i);
      bbs.Write("VIRUS/" + name, "another run's");
      expected.push_back(name);
    }
    expected.push_back("FOO.ZIP");
    ASSERT_EQ(platform::SetFaultRulesForTest(c.faults), 0);
    const Removal removal = TakeUploadOffOffer(State.VirusDir);
    platform::SetFaultRulesForTest("");
    EXPECT_EQ(removal.kind, Removal::Kind::Moved);
    EXPECT_EQ(removal.path, "C:\\VIRUS\\FOO.ZIP");
    EXPECT_EQ(ReadHostFile(bbs.Host("VIRUS/FOO.ZIP")), "the upload");
    EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
    EXPECT_EQ(Files("VIRUS"), expected);
    for (const std::string& name : expected) {
      if (name != "FOO.ZIP") {
        EXPECT_EQ(ReadHostFile(bbs.Host("VIRUS/" + name)), "another run's");
      }
    }
    EXPECT_EQ(Log(), std::vector<std::string>{C(7) + "  C:\\VIRUS\\FOO.$Q to .$Q9 are taken: "
                                                     "C:\\VIRUS\\FOO.$Q10 used"});
  }
}

// The record of the run hears of the temporary name before the upload goes
// there, and of the end of the move.
TEST_F(QuarantineTest, TheRecordIsToldTheTemporaryNameAndTheEnd) {
  static std::vector<std::string> told;
  told.clear();
  static const services::RunRecorder recorder = {
      nullptr, nullptr, [](std::string_view temp) { told.emplace_back(temp); }, nullptr, nullptr};
  services::InstallRunRecorder(&recorder);
  bbs.Write("VIRUS/FOO.$Q", "another run's");
  const Removal removal = TakeUploadOffOffer(State.VirusDir);
  services::InstallRunRecorder(nullptr);
  EXPECT_EQ(removal.kind, Removal::Kind::Moved);
  EXPECT_EQ(told, (std::vector<std::string>{"C:\\VIRUS\\FOO.$Q1", ""}));
}

TEST_F(QuarantineTest, ACopyThatFailsKeepsTheOlderFileAndHoldsTheUpload) {
  bbs.Write("VIRUS/FOO.ZIP", "an older upload of the same name");
  ASSERT_EQ(platform::SetFaultRulesForTest("rename:*/VIRUS/*:1+:EXDEV;write:*/VIRUS/*:1+:ENOSPC"),
            0);
  const Removal removal = TakeUploadOffOffer(State.VirusDir);
  EXPECT_EQ(removal.kind, Removal::Kind::Held);
  EXPECT_EQ(removal.path, "C:\\BAD-CRC\\FOO.ZIP");
  EXPECT_EQ(ReadHostFile(bbs.Host("BAD-CRC/FOO.ZIP")), "the upload");
  EXPECT_EQ(ReadHostFile(bbs.Host("VIRUS/FOO.ZIP")), "an older upload of the same name");
  EXPECT_EQ(Files("VIRUS"), std::vector<std::string>{"FOO.ZIP"});
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       C(7) + "  FOO.ZIP could not be moved to C:\\VIRUS\\FOO.ZIP (error 101)",
                       C(8) + "  FOO.ZIP held in C:\\BAD-CRC\\FOO.ZIP"}));
}

TEST_F(QuarantineTest, AnUploadThatNoDirectoryTakesIsRenamedOffOfferOrSaidToBeStillThere) {
  struct Case {
    const char* name;
    const char* faults;
    Removal::Kind kind;
    std::string path;
    const char* left;  // the file left in the upload directory
  } cases[] = {
      {"renamed", "rename:*/VIRUS/*:1+:EROFS;create:*/VIRUS/*:1+:EROFS;"
                  "rename:*/BAD-CRC/*:1+:EROFS;create:*/BAD-CRC/*:1+:EROFS",
       Removal::Kind::Renamed, "C:\\BBS\\DL\\FOO.ZIP.HELD", "FOO.ZIP.HELD"},
      {"still on offer", "rename:*:1+:EROFS;create:*/VIRUS/*:1+:EROFS;create:*/BAD-CRC/*:1+:EROFS",
       Removal::Kind::StillOnOffer, "", "FOO.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    for (const char* f : {"BBS/DL/FOO.ZIP.HELD", "KELVORN/KELVORN.ERR"}) bbs.Remove(f);
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
    ASSERT_EQ(platform::SetFaultRulesForTest(c.faults), 0);
    const Removal removal = TakeUploadOffOffer(State.VirusDir);
    platform::SetFaultRulesForTest("");
    EXPECT_EQ(removal.kind, c.kind);
    if (!c.path.empty()) {
      EXPECT_EQ(removal.path, c.path);
    }
    EXPECT_EQ(ReadHostFile(bbs.Host(std::string("BBS/DL/") + c.left)), "the upload");
    EXPECT_EQ(Files("VIRUS"), std::vector<std::string>{});
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back(), C(8) + "  FOO.ZIP " + RemovalText(removal));
    // One report says it all, with the error of the first move.
    std::vector<std::string> report = bbs.ErrorReportLines();
    ASSERT_FALSE(report.empty());
    const std::string failure = "FOO.ZIP could not be moved to C:\\VIRUS\\FOO.ZIP (error ";
    EXPECT_NE(log[0].find(failure), std::string::npos) << log[0];
    const std::string error = log[0].substr(log[0].find(failure) + failure.size());
    EXPECT_EQ(report.back(), "[Error=" + error.substr(0, error.size() - 1) + "]  [Quarantine] " +
                                 failure + error + "; " + RemovalText(removal));
  }
}

}  // namespace
}  // namespace screening
