#include "run/configuration.h"

#include "services/log.h"
#include "tests/run_test_fixture.h"

namespace run {

using services::ColorCode;
using services::RunState;
using services::RunTest;
using services::State;
namespace {

using ConfigurationTest = RunTest;

TEST_F(ConfigurationTest, DefaultWorkDirectoriesGoBelowTheUploadDirectory) {
  struct Case {
    const char* stored;
    std::string work1, work2;
  } cases[] = {
      {"Kelvorn_Default_Work_Directory", "C:\\BBS\\DL\\$VSCAN$", "C:\\BBS\\DL\\$CVT$"},
      {"KELVORN_DEFAULT_WORK_DIRECTORY", "C:\\BBS\\DL\\$VSCAN$", "C:\\BBS\\DL\\$CVT$"},
      {"kelvorn_default_work_directory", "C:\\BBS\\DL\\$VSCAN$", "C:\\BBS\\DL\\$CVT$"},
      {"d:\\work", "D:\\WORK", "D:\\WORK"},
      {"KELVORN_DEFAULT_WORK_DIRECTORY ", "KELVORN_DEFAULT_WORK_DIRECTORY ",
       "KELVORN_DEFAULT_WORK_DIRECTORY "},
  };
  for (const Case& c : cases) {
    State.UploadPath = "c:\\bbs\\dl\\";
    State.WorkDir1 = c.stored;
    State.WorkDir2 = c.stored;
    NormaliseConfiguration();
    EXPECT_EQ(State.WorkDir1, c.work1) << c.stored;
    EXPECT_EQ(State.WorkDir2, c.work2) << c.stored;
  }
}

TEST_F(ConfigurationTest, DefaultWorkDirectoryKeeps128Characters) {
  State.UploadPath = "C:\\" + std::string(124, 'D') + "\\";
  State.WorkDir1 = "Kelvorn_Default_Work_Directory";
  NormaliseConfiguration();
  EXPECT_EQ(State.WorkDir1, State.UploadPath.substr(0, 128));
}

TEST_F(ConfigurationTest, PathsAndNamesAreUpperCased) {
  State.BbsPath = "c:\\bbs";
  State.UploadName = "foo.zip";
  State.UploadPath = "c:\\bbs\\dl\\";
  State.LogFileName = "c:\\bbs\\gfiles\\sysop.log";
  State.ConvertFormat = "zip";
  State.ZipCommentProgram = "c:\\zn.exe ";
  State.GifUtilityPath = "c:\\giflite.exe";
  State.ArjCommentFile = "c:\\ad.txt";
  State.DirFileText = "@dir1";
  State.GifUtilitySwitches = "/o /t";  // not a path: stays as stored
  State.UploadNameAtStart = "foo.zip";
  NormaliseConfiguration();
  EXPECT_EQ(State.BbsPath, "C:\\BBS");
  EXPECT_EQ(State.UploadName, "FOO.ZIP");
  EXPECT_EQ(State.UploadPath, "C:\\BBS\\DL\\");
  EXPECT_EQ(State.LogFileName, "C:\\BBS\\GFILES\\SYSOP.LOG");
  EXPECT_EQ(State.ConvertFormat, "ZIP");
  EXPECT_EQ(State.ZipCommentProgram, "C:\\ZN.EXE ");
  EXPECT_EQ(State.GifUtilityPath, "C:\\GIFLITE.EXE");
  EXPECT_EQ(State.ArjCommentFile, "C:\\AD.TXT");
  EXPECT_EQ(State.DirFileText, "@DIR1");
  EXPECT_EQ(State.GifUtilitySwitches, "/o /t");
  EXPECT_EQ(State.UploadNameAtStart, "foo.zip");
}

TEST_F(ConfigurationTest, GifToJpgWhenThePathNames2JpgExe) {
  struct Case {
    const char* path;
    bool gif_to_jpg;
  } cases[] = {
      {"C:\\UTIL\\2JPG.EXE", true},
      {"c:\\util\\2jpg.exe", true},  // upper-cased first
      {"C:\\2JPG.EXE.OLD\\GIFLITE.EXE", true},
      {"C:\\UTIL\\GIFLITE.EXE", false},
      {"C:\\UTIL\\2JPG.COM", false},
  };
  for (const Case& c : cases) {
    State.GifUtilityPath = c.path;
    NormaliseConfiguration();
    EXPECT_EQ(State.GifToJpg, c.gif_to_jpg) << c.path;
  }
}

TEST_F(ConfigurationTest, RelativeProgramSettingsAreTakenFromTheStartDirectory) {
  struct Case {
    const char* path;
    const char* resolved;
  } cases[] = {
      {"ZN.EXE", "C:\\KELVORN\\ZN.EXE"},
      {"UTILS\\ZN.EXE ", "C:\\KELVORN\\UTILS\\ZN.EXE"},
      {"..\\UTILS\\ZN.EXE", "C:\\UTILS\\ZN.EXE"},
      {"\\UTILS\\ZN.EXE", "C:\\UTILS\\ZN.EXE"},
      {"C:ZN.EXE", "C:\\KELVORN\\ZN.EXE"},
      {"c:\\utils\\zn.exe ", "C:\\UTILS\\ZN.EXE "},  // full: as stored, upper-cased
      {"", ""},
      {"   ", "   "},
      {"Q:ZN.EXE", "Q:ZN.EXE"},  // an unmapped drive
  };
  for (const Case& c : cases) {
    State.StartDir = "C:\\KELVORN";
    State.ZipCommentProgram = c.path;
    State.GifUtilityPath = c.path;
    NormaliseConfiguration();
    EXPECT_EQ(State.ZipCommentProgram, c.resolved) << c.path;
    EXPECT_EQ(State.GifUtilityPath, c.resolved) << c.path;
  }
  EXPECT_EQ(FromStartDir("ZN.EXE", "C:\\"), "C:\\ZN.EXE");
}

TEST_F(ConfigurationTest, ColourCodesGoOnlyForACapitalN) {
  struct Case {
    char use_color_codes;
    bool kept;
  } cases[] = {{'Y', true}, {'N', false}, {'n', true}, {'y', true}, {'\0', true}, {'X', true}};
  for (const Case& c : cases) {
    State = RunState{};
    State.UseColorCodes = c.use_color_codes;
    NormaliseConfiguration();
    for (int n = 0; n < 10; ++n) {
      const std::string expected = c.kept ? std::string{'\x03', static_cast<char>('0' + n)} : "";
      EXPECT_EQ(ColorCode(n), expected)
          << "UseColorCodes " << int(c.use_color_codes) << " code " << n;
    }
  }
}

}  // namespace
}  // namespace run
