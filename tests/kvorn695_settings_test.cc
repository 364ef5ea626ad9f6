// kvorn695 with damaged settings and lists, run whole with the real
// stand-ins: a list that is a device or a directory, a work directory that
// is blank or names a directory whose files must stay, and a relative
// program setting while a step has left the upload directory current.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

// Longer than any of these runs takes; a run still going then is stuck.
constexpr int kStuckMs = 60000;

class SettingsRunTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    SwitchListsAndConversionOn();
  }

  // Runs kvorn695 on FOO.ZIP, a clean upload listed in DIR1.
  ChildResult RunFooZip() {
    CleanZip("FOO.ZIP");
    AddDirEntry("FOO     .ZIP");
    ChildResult r = RunUpload("FOO.ZIP", {}, kStuckMs);
    EXPECT_TRUE(r.exited) << "stuck, killed: " << r.output;
    return r;
  }
};

TEST_F(SettingsRunTest, AListThatIsADeviceOrADirectoryIsAMissingList) {
  const char* lists[] = {"NoScan.Lst",  "KV-TRASH.DEL", "KV-TRASH.CAN",
                         "NOCNVRT.LST", "NOCNVRT.FIL",  "ComntDir.Lst"};
  for (const char* name : lists) {
    for (bool device : {true, false}) {
      SCOPED_TRACE(std::string(name) + (device ? " as /dev/zero" : " as a directory"));
      const std::string list = bbs.Host(std::string("KELVORN/") + name);
      if (device) {
        std::filesystem::create_symlink("/dev/zero", list);
      } else {
        std::filesystem::create_directory(list);
      }
      ChildResult r = RunFooZip();
      EXPECT_EQ(r.status, 0) << r.output << ChildLog();
      std::vector<std::string> log = bbs.LogLines();
      EXPECT_TRUE(Has(log, C(7) + "  C:\\KELVORN\\" + name +
                               " is not an ordinary file, taken as a missing list"));
      EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");
      EXPECT_TRUE(Exists("BBS/DL/FOO.ARJ")) << "converted, as without the list";
      EXPECT_FALSE(AnyHas(log, "ARJLogo successfully added")) << "ComntDir.Lst lists nothing";

      std::filesystem::remove_all(list);
      bbs.Remove("BBS/DL/FOO.ARJ");
      bbs.Remove("BBS/DL/FOO.ZIP");
      bbs.Remove("BBS/GFILES/SYSOP.LOG");
      bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}});
    }
  }
}

TEST_F(SettingsRunTest, AWorkDirectorySettingNeverEmptiesTheStartOrTheUploadDirectory) {
  const std::string kDefault = "Kelvorn_Default_Work_Directory";
  struct Case {
    const char* what;
    std::string work1, work2;
    std::string refused;  // the log line of the refusal
  } cases[] = {
      {"WorkDir2 empty", kDefault, "", "\"\" refused: it names no directory"},
      {"WorkDir2 blanks", kDefault, "    ", "\"    \" refused: it names no directory"},
      {"WorkDir1 empty", "", kDefault, "\"\" refused: it names no directory"},
      {"WorkDir1 blanks", "   ", kDefault, "\"   \" refused: it names no directory"},
      {"WorkDir2 the start directory", kDefault, "C:\\KELVORN",
       "\"C:\\KELVORN\" refused: it is the start directory"},
      {"WorkDir1 the start directory", "c:\\kelvorn", kDefault,
       "\"C:\\KELVORN\" refused: it is the start directory"},
      {"WorkDir2 the upload directory", kDefault, "C:\\BBS\\DL",
       "\"C:\\BBS\\DL\" refused: it is the upload directory"},
  };
  bbs.Write("KELVORN/NoScan.Lst", "C:\\BBS\\SYSOP\\\r\n");
  bbs.Write("KELVORN/KV-TRASH.DEL", "FILES.BBS\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Write("BBS/DL/OLD.ZIP", "an earlier upload");
    config.WorkDir1 = c.work1;
    config.WorkDir2 = c.work2;
    ChildResult r = RunFooZip();
    EXPECT_EQ(r.status, 0) << r.output << ChildLog();
    // Everything in the start directory and the area's files are still there.
    for (const char* name : {"KELVORN/KVORN695.DAT", "KELVORN/NoScan.Lst", "KELVORN/KV-TRASH.DEL",
                             "KELVORN/BBS_AD.TXT", "BBS/DL/OLD.ZIP", "BBS/DL/DIR1"}) {
      EXPECT_TRUE(Exists(name)) << name;
    }
    // The work that needs the directory is not done, and the run says why.
    // Without its scan the upload is held; without its conversion it stays.
    const bool scan_refused = c.work1 != kDefault;
    EXPECT_FALSE(Exists("BBS/DL/FOO.ARJ"));
    EXPECT_EQ(Exists("BAD-CRC/FOO.ZIP"), scan_refused);
    EXPECT_EQ(Exists("BBS/DL/FOO.ZIP"), !scan_refused);
    std::vector<std::string> log = bbs.LogLines();
    EXPECT_TRUE(Has(log, C(7) + "  Work directory " + c.refused)) << ChildLog();
    EXPECT_EQ(LastLogVerdict(), C(7) + "  Kelvorn encountered an error and aborted...");
    EXPECT_TRUE(AnyHas(bbs.ErrorReportLines(), c.refused.substr(c.refused.find(": it "))))
        << Read("KELVORN/KELVORN.ERR");

    bbs.Remove("BBS/DL/FOO.ARJ");
    bbs.Remove("BBS/DL/FOO.ZIP");
    bbs.Remove("BAD-CRC/FOO.ZIP");
    bbs.Remove("BBS/GFILES/SYSOP.LOG");
    bbs.Remove("KELVORN/KELVORN.ERR");
    bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}});
  }
}

TEST_F(SettingsRunTest, ARelativeProgramSettingIsTakenFromTheStartDirectory) {
  struct Case {
    const char* setting;
    const char* in_start_dir;  // where the setting leads, below C:\KELVORN
  } cases[] = {
      {"GIFLITE.EXE", "GIFLITE.EXE"},
      {"TOOLS\\GIFLITE.EXE", "TOOLS/GIFLITE.EXE"},
      {"ZN.EXE", "ZN.EXE"},
      {"TOOLS\\ZN.EXE", "TOOLS/ZN.EXE"},
  };
  config.ConvertUploads = false;
  config.AddArjComments = false;
  bbs.Write("KELVORN/ComntDir.Lst", "C:\\BBS\\DL\\\r\n");
  bbs.Write("KELVORN/KV-TRASH.DEL", "FILES.BBS\r\n");  // its step leaves C:\BBS\DL current
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const bool gif = std::string(c.setting).find("GIFLITE") != std::string::npos;
    // The program the setting means, and one of the same relative name in
    // the upload directory, which KV-TRASH.DEL's step leaves current.
    const std::string ran = bbs.Host("ran.txt");
    bbs.WriteScript(std::string("KELVORN/") + c.in_start_dir, "echo start >> '" + ran + "'\n");
    bbs.WriteScript(std::string("BBS/DL/") + c.in_start_dir, "echo upload >> '" + ran + "'\n");
    config.CompressGifs = gif;
    config.GifUtilityPath = gif ? c.setting : "C:\\NONE\\GIFLITE.EXE";
    config.AddZipComments = !gif;
    config.ZipCommentProgram = gif ? "C:\\NONE\\ZN.EXE" : c.setting;
    std::string upload = "FOO.ZIP";
    if (gif) {
      upload = "PIC.GIF";
      bbs.Write("BBS/DL/PIC.GIF", "GIF89a" + NoiseBytes(500, 3));
    } else {
      CleanZip(upload);
    }
    AddDirEntry(upload);
    ChildResult r = RunUpload(upload, {}, kStuckMs);
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(Read("ran.txt"), "start\n") << ChildLog();

    bbs.Remove("ran.txt");
    bbs.Remove("BBS/DL/" + upload);
    std::filesystem::remove_all(bbs.Host("BBS/DL/TOOLS"));
    bbs.Remove(std::string("BBS/DL/") + c.in_start_dir);
    bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}});
  }
}

}  // namespace
}  // namespace kelvorn_test
