#include "screening/trash_lists.h"

#include "platform/drives.h"
#include "screening/screening_test_fixture.h"
#include "tests/step_end.h"

namespace screening {
namespace {

using services::State;

const std::string kNoScanMatch =
    "  " + C(3) + "NoScan.Lst Match Found. UpLoad Directory Not Processed";

using TrashListsTest = ScreeningTest;

TEST_F(TrashListsTest, NoScanLineMatchesOnlyTheWholeUploadPath) {
  struct Case {
    const char* list;
    bool match;
  } cases[] = {
      {"c:\\bbs\\dl\\\r\n", true},                     // upper-cased before the comparison
      {"C:\\BBS\\UP\\\r\nC:\\BBS\\DL\\\r\n", true},    // any line, not only the first
      {"C:\\BBS\\DL\\", true},                         // a last line without its line end
      {"C:\\BBS\\DL\r\n", false},                      // the trailing backslash is needed
      {"C:\\BBS\\DL\\ \r\n", false},                   // blanks are not trimmed
      {" C:\\BBS\\DL\\\r\n", false},
      {"\r\n\r\n", false},                             // empty lines never match
      {"C:\\BBS\\\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("KELVORN/NoScan.Lst", c.list);
    if (c.match) {
      // The run ends; a written log leaves exit code 0.
      EXPECT_EXIT(kelvorn_test::FinishIfEnded(NoScanStep()), testing::ExitedWithCode(0), "");
      ASSERT_FALSE(Log().empty());
      EXPECT_EQ(Log()[0], kNoScanMatch);
    } else {
      EXPECT_EQ(NoScanStep(), services::StepOutcome::kGoOn);
      EXPECT_TRUE(Log().empty());
      EXPECT_TRUE(State.KeepGoing);
    }
  }
}

TEST_F(TrashListsTest, NoScanWithoutListGoesOn) {
  EXPECT_EQ(NoScanStep(), services::StepOutcome::kGoOn);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(TrashListsTest, NoScanLineLongerThan255IsCutAndStillCompared) {
  // The first 255 characters are the line; the rest of it is skipped, so
  // the next line is read as a line of its own.
  bbs.Write("KELVORN/NoScan.Lst", std::string(300, 'X') + "\r\nC:\\BBS\\DL\\\r\n");
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(NoScanStep()), testing::ExitedWithCode(0), "");
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0], kNoScanMatch);
}

class TrashDelTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    State.UseTrashDel = true;
    State.UploadName = "FOO.EXE";
    for (const char* name : {"FOO.EXE", "OLD.EXE", "README.TXT", "X.COM", "KEEP.COM"}) {
      bbs.Write(std::string("BBS/DL/") + name, "data");
    }
    bbs.Write("DOS/X.COM", "dos");
    bbs.Write("DOS/FORMAT.COM", "dos");
  }
  static std::string Match(const std::string& name) {
    return C(3) + "  Match found while scanning the KV-TRASH.DEL file " + C(7) + ":" + C(9) + name;
  }
  std::vector<std::string> MatchLines() const {
    std::vector<std::string> matches;
    for (const std::string& line : Log()) {
      if (line.find("KV-TRASH.DEL file") != std::string::npos) matches.push_back(line);
    }
    return matches;
  }
};

TEST_F(TrashDelTest, EachLineDeletesWhatItFindsInTheUploadDirectory) {
  struct Case {
    const char* list;
    std::vector<std::string> left;
    std::vector<std::string> matches;
    bool upload_deleted;  // then the run ends as for a missing upload
  } cases[] = {
      // Every ordinary .EXE goes, the upload itself and older uploads too.
      {"*.exe\r\n", {"KEEP.COM", "README.TXT", "X.COM"}, {Match("FOO.EXE"), Match("OLD.EXE")},
       true},
      // A line with a directory searches there; only the names found are
      // used, in the upload directory; C:\DOS is not touched.
      {"C:\\DOS\\*.COM\r\n", {"FOO.EXE", "KEEP.COM", "OLD.EXE", "README.TXT"}, {Match("X.COM")},
       false},
      {"NOTHING.*\r\n\r\nreadme.txt\r\n", {"FOO.EXE", "KEEP.COM", "OLD.EXE", "X.COM"},
       {Match("README.TXT")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    for (const char* name : {"FOO.EXE", "OLD.EXE", "README.TXT", "X.COM", "KEEP.COM"}) {
      bbs.Write(std::string("BBS/DL/") + name, "data");
    }
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("KELVORN/KV-TRASH.DEL", c.list);
    if (c.upload_deleted) {
      EXPECT_EXIT(kelvorn_test::FinishIfEnded(TrashDelStep()), testing::ExitedWithCode(0), "");
      EXPECT_TRUE(Logged(C(3) + "  FOO.EXE was deleted by a KV-TRASH.DEL line"));
      EXPECT_TRUE(Logged(C(2) + "  FOO.EXE Not Found Kelvorn Aborted"));
      EXPECT_FALSE(kelvorn_test::AnyHas(Log(), "moved to"));
    } else {
      EXPECT_EQ(TrashDelStep(), services::StepOutcome::kGoOn);
      // The step leaves the upload directory current.
      EXPECT_EQ(platform::CurrentDir(0), "C:\\BBS\\DL");
      EXPECT_FALSE(kelvorn_test::AnyHas(Log(), "Not Found"));
    }
    EXPECT_EQ(Files("BBS/DL"), c.left);
    EXPECT_EQ(MatchLines(), c.matches);
    EXPECT_EQ(Files("DOS"), (std::vector<std::string>{"FORMAT.COM", "X.COM"}));
  }
}

TEST_F(TrashDelTest, HiddenFilesStay) {
  if (!MakeHidden("C:\\BBS\\DL\\OLD.EXE")) GTEST_SKIP() << "no DOS attributes here";
  bbs.Write("KELVORN/KV-TRASH.DEL", "*.EXE\r\n");
  // The upload FOO.EXE went, which ends the run.
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(TrashDelStep()), testing::ExitedWithCode(0), "");
  EXPECT_EQ(Files("BBS/DL"), (std::vector<std::string>{"KEEP.COM", "OLD.EXE", "README.TXT",
                                                        "X.COM"}));
  EXPECT_EQ(MatchLines(), std::vector<std::string>{Match("FOO.EXE")});
}

TEST_F(TrashDelTest, NameFoundElsewhereDeletesNoHiddenFileOfThatName) {
  if (!MakeHidden("C:\\BBS\\DL\\X.COM")) GTEST_SKIP() << "no DOS attributes here";
  bbs.Write("KELVORN/KV-TRASH.DEL", "C:\\DOS\\*.COM\r\n");
  EXPECT_EQ(TrashDelStep(), services::StepOutcome::kGoOn);
  EXPECT_EQ(Files("BBS/DL"),
            (std::vector<std::string>{"FOO.EXE", "KEEP.COM", "OLD.EXE", "README.TXT", "X.COM"}));
  EXPECT_TRUE(MatchLines().empty());
}

TEST_F(TrashDelTest, SwitchOffOrNoListDeletesNothing) {
  bbs.Write("KELVORN/KV-TRASH.DEL", "*.*\r\n");
  State.UseTrashDel = false;
  EXPECT_EQ(TrashDelStep(), services::StepOutcome::kGoOn);
  EXPECT_EQ(Files("BBS/DL").size(), 5u);
  State.UseTrashDel = true;
  bbs.Remove("KELVORN/KV-TRASH.DEL");
  EXPECT_EQ(TrashDelStep(), services::StepOutcome::kGoOn);
  EXPECT_EQ(Files("BBS/DL").size(), 5u);
  EXPECT_TRUE(Log().empty());
}

class TrashCanTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    State.UseTrashCan = true;
    bbs.Write("BBS/DL/$VSCAN$/COMMAND.COM", "x");
    bbs.Write("BBS/DL/$VSCAN$/README.TXT", "x");
    bbs.Write("DOS/COMMAND.COM", "dos");
    bbs.Write("DOS/FORMAT.COM", "dos");
    ASSERT_EQ(platform::ChangeDir("C:\\BBS"), 0);
  }
  static std::string Match(const std::string& name) {
    return C(3) + "  Match found while scanning the KV-TRASH.CAN file" + C(7) + ":" + C(9) + name;
  }
};

TEST_F(TrashCanTest, ReportsListedMembersAndDeletesNothing) {
  struct Case {
    const char* list;
    std::vector<std::string> log;
  } cases[] = {
      {"command.com\r\n", {Match("COMMAND.COM")}},
      {"*.*\r\n", {Match("COMMAND.COM"), Match("README.TXT")}},
      // Names found in another directory count only when the work directory
      // holds them.
      {"C:\\DOS\\*.COM\r\n", {Match("COMMAND.COM")}},
      {"\r\nNOPE.EXE\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("KELVORN/KV-TRASH.CAN", c.list);
    TrashCanStep();
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(Files("BBS/DL/$VSCAN$"), (std::vector<std::string>{"COMMAND.COM", "README.TXT"}));
    EXPECT_EQ(platform::CurrentDir(0), "C:\\BBS");
  }
}

TEST_F(TrashCanTest, WorkDirectoryThatCannotBeEnteredIsNotReplacedByAnother) {
  // The current directory holds a listed name; it must not be reported.
  std::filesystem::remove_all(bbs.Host("BBS/DL/$VSCAN$"));
  bbs.Write("BBS/COMMAND.COM", "x");
  bbs.Write("KELVORN/KV-TRASH.CAN", "COMMAND.COM\r\n");
  TrashCanStep();
  EXPECT_EQ(Log(), std::vector<std::string>{C(7) + "  C:\\BBS\\DL\\$VSCAN$ not found, "
                                                   "KV-TRASH.CAN not checked"});
  EXPECT_EQ(platform::CurrentDir(0), "C:\\BBS");
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(TrashCanTest, OnlyArchiveUploadsAreChecked) {
  bbs.Write("KELVORN/KV-TRASH.CAN", "*.*\r\n");
  State.UploadKind = services::FileKind::GifPicture;
  TrashCanStep();
  State.UploadKind = services::FileKind::Other;
  TrashCanStep();
  EXPECT_TRUE(Log().empty());
}

TEST_F(TrashCanTest, MatchNameIsCutTo75Characters) {
  ReportTrashCanMatch(std::string(80, 'N'));
  EXPECT_EQ(Log(), std::vector<std::string>{Match(std::string(75, 'N'))});
}

}  // namespace
}  // namespace screening
