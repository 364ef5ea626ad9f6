#include "setup/question_screens.h"

#include "platform/clock.h"
#include "platform/screen.h"
#include "setup/data_file.h"
#include "setup/list_editors.h"
#include "setup/screen_patterns.h"
#include "setup/setup_state.h"

namespace setup {

void SysOpNameScreen() {
  Settings& s = State.Config;
  EntryScreen({"Who is the SysOp of \"" + s.BbsName + "\"?", ""},
              {.width = 36, .capacity = 36}, s.SysOpName);
}

void BbsDirectoryScreen() {
  // The path is not tested here: the next start looks for STATUS.DAT there
  // and asks again when it is not found.
  EntryScreen({"Please enter the complete Drive and Path of your BBS directory, without",
               "a trailing backslash ('\\'), or Kelvorn will read your BBS files wrong.",
               "                    <Example> C:\\BBS"},
              {.width = 80, .capacity = 80, .upcase = true, .strip_backslashes = true},
              State.Config.BbsPath);
}

void LogFileScreen() {}
void UserMessageFileScreen() {}
void WorkDir1Screen() {}
void WorkDir2Screen() {}
void VirusDirScreen() {}
void BadCrcDirScreen() {}

void ColorCodesScreen() {}
void ConsoleBeepsScreen() {}
void CrcTestScreen() {}
void NestingScreen() {}
void ConversionScreen() {}
void ConversionFormatScreen() {}
void GifCompressionScreen() {}
void GifProgramScreen() {}
void GifSwitchesScreen() {}
void ZipCommentsScreen() {}
void ZipCommentProgramScreen() {}
void ZipCommentSwitchesScreen() {}
void ArjCommentsScreen() {}
void ArjCommentFileScreen() {}
void SecurityChangeScreen() {}
void VirusLevelsScreen() {}
void ExemptLevelScreen() {}
void FilePointsScreen() {}
void VirusBulletinScreen() {}
void BulletinFileScreen() {}
void TrashCanScreen() {}
void TrashDelScreen() {}

void NoScanScreen() {
  Settings& s = State.Config;
  YesNoScreen({"Kelvorn can leave some upload directories alone: when an upload lands in",
               "a NOSCAN directory, Kelvorn stops at once and returns to T.A.G. before",
               "anything is tested, scanned or converted. Such directories are listed in",
               "NoScan.Lst in the Kelvorn directory, one per line, and you can add to it",
               "now. Your BBS's own directories are never upload directories, so these",
               "entries are included automatically:",
               "",
               "C:\\",
               s.BbsPath + "\\",
               s.GfilesPath,
               s.AltfilePath},
              "Do you want to utilize the NOSCAN feature [Y/n]?", s.UseNoScan);
  EditNoScanList();
}

void TrashCanFilScreen() {}

void FirstRunQuestionnaire() {
  ReadStatusDat();
  // After STATUS.DAT, so that the log file's default is in the GFILES
  // directory just read.
  FillDefaults(&State.Config, &State.RecordImage);
  platform::TextBackground(0);
  platform::ConsoleWrite("DataFile not found... Please Wait While I create one...");
  platform::Delay(1000);
  platform::ConsoleWriteLn("Done!");

  BbsDirectoryScreen();
  ReadStatusDat();  // BbsPath may have changed
  LogFileScreen();
  UserMessageFileScreen();
  CrcTestScreen();
  NestingScreen();
  ConversionScreen();
  GifCompressionScreen();
  ZipCommentsScreen();
  ArjCommentsScreen();
  SecurityChangeScreen();
  VirusBulletinScreen();
  WorkDir1Screen();
  WorkDir2Screen();
  VirusDirScreen();
  BadCrcDirScreen();
  NoScanScreen();
  TrashDelScreen();
  TrashCanScreen();
  TrashCanFilScreen();
  ColorCodesScreen();
  ConsoleBeepsScreen();
  FilePointsScreen();
  SaveSettings();
}

}  // namespace setup
