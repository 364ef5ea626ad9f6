#include "finishing/conversion.h"

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "platform/drives.h"
#include "services/run_state.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using kelvorn_test::C;
using kelvorn_test::Has;
using kelvorn_test::AnyHas;

using services::State;

// The archivers on the DOS PATH (C:\BIN) are scripts that record each call
// as "NAME arguments" in calls.txt; the packer leaves the new archive in the
// directory it runs in, the extractor a member in the work directory.
class ConvertTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    setenv("DOS_PATH", "C:\\BIN", 1);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("BBS/DL/GAME.ARJ", "the upload");
    State.ConvertUploads = true;
    State.ConvertFormat = "ZIP";
    State.WorkDir2 = "C:\\BBS\\DL\\$CVT$";
    State.UploadKind = services::FileKind::Archive;
    State.UploadName = "GAME.ARJ";
    State.UploadNameAtStart = "game.arj";
    State.DirFilePath = "C:\\BBS\\DL\\DIR1";
    bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0}, {"GAME    .ARJ", "A game", 40, 0}});
    Extractor("ARJ.EXE", 0);
    Packer("PKZIP.EXE", 0);
  }

  std::string Record() const {
    return "printf '%s %s\\n' \"${0##*/}\" \"$*\" >> '" + bbs.Host("calls.txt") + "'\n";
  }
  void Extractor(std::string_view name, int exit_code) const {
    bbs.WriteScript("BIN/" + std::string(name),
                    Record() + "echo member > '" + bbs.Host("BBS/DL/$CVT$/MEMBER.TXT") +
                        "'\nexit " + std::to_string(exit_code) + "\n");
  }
  // The new archive is the argument that ends in the target extension.
  void Packer(std::string_view name, int exit_code) const {
    bbs.WriteScript("BIN/" + std::string(name),
                    Record() +
                        "for a; do case \"$a\" in *.ZIP|*.LZH|*.ARJ) echo packed > "
                        "\"${a##*\\\\}\";; esac; done\nexit " +
                        std::to_string(exit_code) + "\n");
  }
  std::string Calls() const { return kelvorn_test::ReadHostFile(bbs.Host("calls.txt")); }
  bool Exists(std::string_view name) const { return kelvorn_test::HostFileExists(bbs.Host(name)); }
};

TEST_F(ConvertTest, RepacksTheUploadAndGoesOnUnderTheNewName) {
  ConvertStep();
  EXPECT_EQ(Calls(),
            "ARJ.EXE e -y C:\\BBS\\DL\\GAME.ARJ C:\\BBS\\DL\\$CVT$\\\n"
            "PKZIP.EXE C:\\BBS\\DL\\GAME.ZIP C:\\BBS\\DL\\$CVT$\\*.*\n");
  EXPECT_EQ(State.UploadName, "GAME.ZIP");
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_TRUE(Exists("BBS/DL/GAME.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
  // The DIR entry names the new archive at once, before any later step can
  // stop the run.
  std::vector<DirRecord> records = bbs.DirRecords("BBS/DL/DIR1");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(DirFileName(records[1]), "GAME    .ZIP");
  EXPECT_EQ(DirBlocks(records[1]), 1);
  // The success line names the upload as T.A.G. passed it.
  EXPECT_TRUE(Has(bbs.LogLines(), C(9) + "  Kelvorn " + C(1) + "Converted " + C(3) +
                                       "game.arj" + C(9) + " To " + C(3) + "ZIP Format!"));
  EXPECT_EQ(State.ActivityRow, 6);  // the conversion's label alone: the DIR update is quiet
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(ConvertTest, EachFormatHasItsArchiver) {
  struct Case {
    std::string format, upload, extractor, packer, calls;
  };
  const Case cases[] = {
      {"LZH", "GAME.ARJ", "ARJ.EXE", "LHA.EXE",
       "ARJ.EXE e -y C:\\BBS\\DL\\GAME.ARJ C:\\BBS\\DL\\$CVT$\\\n"
       "LHA.EXE a C:\\BBS\\DL\\GAME.LZH C:\\BBS\\DL\\$CVT$\\*.*\n"},
      {"ARJ", "GAME.ZIP", "PKUNZIP.EXE", "ARJ.EXE",
       "PKUNZIP.EXE -O C:\\BBS\\DL\\GAME.ZIP C:\\BBS\\DL\\$CVT$\n"
       "ARJ.EXE a -e -y C:\\BBS\\DL\\GAME.ARJ C:\\BBS\\DL\\$CVT$\\*.*\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    bbs.Remove("calls.txt");
    bbs.Write("BBS/DL/" + c.upload, "the upload");
    State.ConvertFormat = c.format;
    State.UploadName = c.upload;
    State.KeepGoing = true;
    Extractor(c.extractor, 0);
    Packer(c.packer, 0);
    ConvertStep();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(State.UploadName, "GAME." + c.format);
    EXPECT_FALSE(Exists("BBS/DL/" + c.upload));
  }
}

TEST_F(ConvertTest, SkipsSilently) {
  struct Case {
    const char* what;
    bool convert;
    services::FileKind kind;
    std::string format, upload;
  };
  const Case cases[] = {
      {"switched off", false, services::FileKind::Archive, "ZIP", "GAME.ARJ"},
      {"GIF picture", true, services::FileKind::GifPicture, "ZIP", "GAME.ARJ"},
      {"no archive", true, services::FileKind::Other, "ZIP", "GAME.ARJ"},
      {"unknown format", true, services::FileKind::Archive, "RAR", "GAME.ARJ"},
      {"format in small letters", true, services::FileKind::Archive, "zip", "GAME.ARJ"},
      {"already the target format", true, services::FileKind::Archive, "ZIP", "GAME.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State.ConvertUploads = c.convert;
    State.UploadKind = c.kind;
    State.ConvertFormat = c.format;
    State.UploadName = c.upload;
    ConvertStep();
    EXPECT_TRUE(bbs.LogLines().empty());
    EXPECT_FALSE(Exists("calls.txt"));
    EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
    EXPECT_EQ(State.UploadName, c.upload);
    EXPECT_EQ(State.ActivityRow, 4);
    EXPECT_TRUE(State.KeepGoing);
  }
}

TEST_F(ConvertTest, DirectoryListComparesWholeUpperCasedLines) {
  struct Case {
    std::string list;
    bool listed;
  };
  const Case cases[] = {
      {"c:\\bbs\\dl\\\r\n", true},
      {"c:\\bbs\\dl\r\n", false},
      {" C:\\BBS\\DL\\\r\n", false},
      {"C:\\BBS\\DL\\ \r\n", false},
      {"\r\nC:\\BBS\\GAMES\\\r\nC:\\BBS\\DL\\", true},
      {"\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    bbs.Write("KELVORN/NOCNVRT.LST", c.list);
    EXPECT_EQ(NoConvertLstNames("C:\\KELVORN\\NOCNVRT.LST", "C:\\BBS\\DL\\"), c.listed);
  }
  EXPECT_FALSE(NoConvertLstNames("C:\\KELVORN\\MISSING.LST", "C:\\BBS\\DL\\"));
}

TEST_F(ConvertTest, NameListMatchesExactlyThenBySubstringFromTheFirstCaret) {
  struct Case {
    std::string list, name;
    bool listed;
  };
  const std::string list = "GAME.ZIP\r\n^DEMO\r\nDOC\r\n";
  const Case cases[] = {
      {list, "GAME.ZIP", true},
      {list, "DEMO1.ARJ", true},
      // DOC comes after the caret line, so substring mode holds for it too.
      {list, "MYDOCS.ZIP", true},
      {list, "OTHER.ARJ", false},
      // GAME.ZIP before the caret line is matched exactly only.
      {list, "MYGAME.ZIP", false},
      {"DOC\r\n^DEMO\r\n", "MYDOCS.ZIP", false},
      {"game.zip\r\n", "GAME.ZIP", true},
      {";GAME.ZIP\r\n", "GAME.ZIP", false},
      {";\r\n", "GAME.ZIP", false},
      {"^DEMO\r\n\r\n", "OTHER.ARJ", true},
      {"^\r\n", "OTHER.ARJ", true},
      {"\r\nGAME.ZIP\r\n", "OTHER.ARJ", false},
      {"GAME.ZIP", "GAME.ZIP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list + " / " + c.name);
    bbs.Write("KELVORN/NOCNVRT.FIL", c.list);
    EXPECT_EQ(NoConvertFilNames("C:\\KELVORN\\NOCNVRT.FIL", c.name), c.listed);
  }
  EXPECT_FALSE(NoConvertFilNames("C:\\KELVORN\\MISSING.FIL", "GAME.ZIP"));
}

TEST_F(ConvertTest, ListedUploadsKeepTheirFormat) {
  struct Case {
    const char* what;
    std::string lst, fil, line;
  };
  const Case cases[] = {
      {"directory", "C:\\BBS\\DL\\\r\n", "", "NOCNVRT.LST"},
      {"name", "", "GAME.ARJ\r\n", "NOCNVRT.FIL"},
      {"both: the directory counts", "C:\\BBS\\DL\\\r\n", "GAME.ARJ\r\n", "NOCNVRT.LST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("KELVORN/NOCNVRT.LST", c.lst);
    bbs.Write("KELVORN/NOCNVRT.FIL", c.fil);
    ConvertStep();
    EXPECT_EQ(bbs.LogLines(), (std::vector<std::string>{C(2) + "  C:\\BBS\\DL\\GAME.ARJ was not "
                                                        "converted. See the " + c.line}));
    EXPECT_FALSE(Exists("calls.txt"));
    EXPECT_TRUE(Exists("BBS/DL/GAME.ARJ"));
    EXPECT_EQ(State.UploadName, "GAME.ARJ");
    EXPECT_TRUE(State.KeepGoing);
    EXPECT_EQ(State.ActivityRow, 4);
  }
}

TEST_F(ConvertTest, ATakenTargetNameStopsTheConversionAndTouchesNoFile) {
  // Another upload's archive, with a name in small letters on the host.
  bbs.Write("BBS/DL/game.zip", "someone else's archive");
  ConvertStep();
  EXPECT_FALSE(Exists("calls.txt"));
  EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/game.zip")), "someone else's archive");
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/GAME.ARJ")), "the upload");
  EXPECT_EQ(State.UploadName, "GAME.ARJ");
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_EQ(bbs.LogLines(),
            (std::vector<std::string>{C(2) + "  C:\\BBS\\DL\\GAME.ARJ was not converted: "
                                             "C:\\BBS\\DL\\GAME.ZIP exists already"}));
}

TEST_F(ConvertTest, ADirectoryOfTheTargetNameCountsAsTaken) {
  bbs.Write("BBS/DL/GAME.ZIP/INSIDE.TXT", "x");
  ConvertStep();
  EXPECT_FALSE(Exists("calls.txt"));
  EXPECT_TRUE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "exists already"));
}

TEST_F(ConvertTest, AFailedArchiverKeepsTheUpload) {
  Packer("PKZIP.EXE", 1);
  ConvertStep();
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/GAME.ARJ")), "the upload");
  EXPECT_EQ(State.UploadName, "GAME.ARJ");
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
  EXPECT_TRUE(Has(bbs.LogLines(), C(7) + "  Error Converting " + C(2) +
                                       "GAME.ZIP [DosExitCode=1 DosError=0]"));
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(ConvertTest, AnArchiverNotOnThePathKeepsTheUpload) {
  bbs.Remove("BIN/PKZIP.EXE");
  ConvertStep();
  EXPECT_TRUE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_EQ(State.UploadName, "GAME.ARJ");
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_TRUE(Has(bbs.LogLines(), C(7) + "  Error Converting " + C(2) +
                                       "GAME.ZIP [DosExitCode=0 DosError=0]"));
}

TEST_F(ConvertTest, AFailedExtractionRunsNoArchiver) {
  Extractor("ARJ.EXE", 3);
  ConvertStep();
  EXPECT_EQ(Calls(), "ARJ.EXE e -y C:\\BBS\\DL\\GAME.ARJ C:\\BBS\\DL\\$CVT$\\\n");
  EXPECT_TRUE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_EQ(State.UploadName, "GAME.ARJ");
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
  EXPECT_TRUE(Has(bbs.LogLines(), C(7) + "  Error Converting " + C(2) +
                                       "GAME.ARJ [DosExitCode=3 DosError=0]"));
}

TEST_F(ConvertTest, ALongNameDeletesTheUploadItselfNotItsShortForm) {
  bbs.Write("BBS/DL/LONGERNAME.ARJ", "the upload");
  bbs.Write("BBS/DL/LONGERNA.ARJ", "another upload");
  State.UploadName = "LONGERNAME.ARJ";
  ConvertStep();
  EXPECT_EQ(State.UploadName, "LONGERNA.ZIP");
  EXPECT_TRUE(Exists("BBS/DL/LONGERNA.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/LONGERNAME.ARJ"));
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/LONGERNA.ARJ")), "another upload");
}

TEST_F(ConvertTest, AFailureGivesTheUploadItsOwnLongNameBack) {
  bbs.Write("BBS/DL/LONGERNAME.ARJ", "the upload");
  State.UploadName = "LONGERNAME.ARJ";
  Packer("PKZIP.EXE", 2);
  ConvertStep();
  EXPECT_EQ(State.UploadName, "LONGERNAME.ARJ");
  EXPECT_TRUE(Exists("BBS/DL/LONGERNAME.ARJ"));
}

}  // namespace
}  // namespace finishing
