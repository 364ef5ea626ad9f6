// kelvcfg's question screens, one routine per setting screen, each opened
// by its menu key or by the first-run questionnaire and working on State's
// settings, and the questionnaire that builds a new installation's
// configuration in its fixed order.
//
// What each screen makes of an answer is in entry_rules.h. A feature's
// screen runs the screens of its details (its follow-ups) after it; a
// follow-up returns at once, showing nothing, while its feature is off, and
// answering no leaves the details as they were.
#pragma once

namespace setup {

// Main menu.
void SysOpNameScreen();        // [1] SysOpName
void BbsDirectoryScreen();     // [3] BbsPath
void LogFileScreen();          // [4] LogFileName
void UserMessageFileScreen();  // [5] LogToUserMsg, LogUserMsgFile
void WorkDir1Screen();         // [6] WorkDir1
void WorkDir2Screen();         // [7] WorkDir2
void VirusDirScreen();         // [8] VirusDir
void BadCrcDirScreen();        // [9] BadCrcDir

// Options menu; the screens after a feature's question are its follow-ups.
void ColorCodesScreen();    // [1] UseColorCodes
void ConsoleBeepsScreen();  // [2] ConsoleBeeps
void CrcTestScreen();       // [3] CheckCrc
void NestingScreen();       // [4] NestingSearch
void ConversionScreen();    // [5] ConvertUploads, then ConversionFormatScreen
void ConversionFormatScreen();
void GifCompressionScreen();  // [6] CompressGifs, then the program and switches
void GifProgramScreen();
void GifSwitchesScreen();
void ZipCommentsScreen();  // [7] AddZipComments, then the program and switches
void ZipCommentProgramScreen();
void ZipCommentSwitchesScreen();
void ArjCommentsScreen();  // [8] AddArjComments, then the comment file
void ArjCommentFileScreen();
void SecurityChangeScreen();  // [9] ChangeSecurity, then the levels
void VirusLevelsScreen();
void ExemptLevelScreen();
void FilePointsScreen();     // [0] FilePointsMagic
void VirusBulletinScreen();  // [B] UseVirusBulletin, then the bulletin file
void BulletinFileScreen();
void TrashCanScreen();     // [C] UseTrashCan
void TrashDelScreen();     // [D] UseTrashDel
void NoScanScreen();       // [N] UseNoScan, then EditNoScanList
void TrashCanFilScreen();  // [E] AddToTrashCanFil and its text

// The questions a new installation is taken through, ending with
// SaveSettings.
void FirstRunQuestionnaire();

}  // namespace setup
