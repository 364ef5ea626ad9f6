/*
 * Draws a whole menu from State, waits for one key and runs the screen that belongs to it, over
 * and over until a key that leaves. MainMenu calls OptionsMenu on ENTER and OptionsMenu returns on
 * ENTER, so switching back and forth never nests deeper than one call. Both draw functions read
 * State.Config anew on each pass, so whatever an entry's screen leaves there shows at the next
 * draw. Leaving the options menu saves nothing by itself; SaveSettings is called on the way out of
 * the main menu.
 */
#include "setup/menus.h"

#include <string_view>

#include "platform/screen.h"
#include "setup/data_file.h"
#include "setup/dos_shell.h"
#include "setup/field_editor.h"
#include "setup/question_screens.h"
#include "setup/screen_helpers.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

// Callers pass a finished test instead of the stored value, because the settings differ in what
// counts as on: for most it is any nonzero value, for ConsoleBeeps only 7 and for UseColorCodes
// only a capital 'Y'.
std::string YesNo(bool yes) { return yes ? "Yes" : "No"; }

// The colours are set before the screen is cleared, because clearing fills the cells with the
// current attribute; the other way round the empty cells would keep the colours of the screen
// before. Three rows are written, so the caller's first line lands on row 4, still in white.
void StartMenu(std::string_view name) {
  platform::TextBackground(color::kBlack);
  platform::TextColor(color::kWhite);
  platform::ClrScr();
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn(State.Config.VersionText + " Config Creator \"" + std::string(name) + "\"");
  platform::ConsoleWriteLn();
}

// The upper-case character of the next key.
char MenuKey() {
  // The low byte of a BIOS key is its character and the high byte its scan code. A function key
  // has 0 as its character, which matches no entry in either menu.
  const char ch = static_cast<char>(ReadBiosKey() & 0xFF);
  // Only 'a' to 'z' are changed, so digits, ENTER and Esc pass through as they are: 'd' (0x64)
  // becomes 'D' (0x44). The menus therefore need a case for the capital letter only.
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// The ARJ comment line: a file named without a drive is looked for in each
// upload directory. The bracketed form is shown only for a flag of exactly 1.
void WriteArjCommentLine(const Settings& s) {
  if (s.AddArjComments == 0) return;
  // The length is tested first, so that the second character is read only when there is one. An
  // empty name and "A" count as having no drive; "c:\ad.txt" has its colon at index 1.
  const bool no_drive = s.ArjCommentFile.size() < 2 || s.ArjCommentFile[1] != ':';
  if (s.AddArjComments == 1 && no_drive) {
    platform::ConsoleWriteLn("Path to ARJ Comment file    : [Current Upload Directory] \\" +
                             s.ArjCommentFile);
  } else {
    platform::ConsoleWriteLn("Path to ARJ Comment file    : " + s.ArjCommentFile);
  }
}

}  // namespace

// The number of rows is fixed: an entry that is off still takes its line, which keeps the prompt
// on row 17. Key 2 has no entry.
void DrawMainMenu() {
  const Settings& s = State.Config;
  StartMenu("Main Menu");
  platform::ConsoleWriteLn("\"" + s.BbsName + "\" Running T.A.G. v" + State.Status.TagVersion +
                           (State.Status.MultiNode != 0 ? " in Multi-Node" : " in Single-Node"));
  platform::ConsoleWriteLn(std::string(77, '-'));
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn("[1] SysOp Name                : " + s.SysOpName);
  platform::ConsoleWriteLn("[3] Path to your BBS          : " + s.BbsPath);
  platform::ConsoleWriteLn("[4] Name of the Logfile       : " + s.LogFileName);
  platform::ConsoleWriteLn(s.LogToUserMsg != 0
                               ? "[5] Log output to USER#.MSG   : Yes - " + s.LogUserMsgFile
                               : std::string("[5] Log output to USER#.MSG   : No"));
  platform::ConsoleWriteLn("[6] Work directory #1         : " + s.WorkDir1);
  platform::ConsoleWriteLn("[7] Work directory #2         : " + s.WorkDir2);
  platform::ConsoleWriteLn("[8] Virused File Directory    : " + s.VirusDir);
  platform::ConsoleWriteLn("[9] Bad-Crc File Directory    : " + s.BadCrcDir);
  platform::ConsoleWriteLn("[D] DOS Command / DOS Shell");
  platform::ConsoleWriteLn();
  // Set after the last entry, so that only the prompt is coloured. The prompt is written without a
  // line end and the cursor stays behind it.
  platform::TextColor(color::kYellow);
  platform::ConsoleWrite("Enter Selection [?] to Change, [ENTER]=Options Menu, Hit [Esc] when done.");
}

// Detail lines appear only while their feature is on, so the rows below them move. With all of
// them off the prompt is on row 20; with only the two of TrashCan.Fil it is on row 22.
void DrawOptionsMenu() {
  const Settings& s = State.Config;
  StartMenu("Options Menu");
  platform::ConsoleWriteLn("[1] Use ^P Codes in the Log : " + YesNo(s.UseColorCodes == 'Y'));
  platform::ConsoleWriteLn("[2] Send beeps to console   : " + YesNo(s.ConsoleBeeps == 7));
  platform::ConsoleWriteLn("[3] Check CRC in uploads    : " + YesNo(s.CheckCrc != 0));
  platform::ConsoleWriteLn("[4] Allow Nesting Search    : " + YesNo(s.NestingSearch != 0));
  // The format is joined to the same line, so turning conversion on does not move the entries
  // below.
  platform::ConsoleWriteLn("[5] Convert Uploads         : " + YesNo(s.ConvertUploads != 0) +
                           (s.ConvertUploads != 0
                                ? ", Uploads will be converted to ." + s.ConvertFormat + " format."
                                : ""));
  platform::ConsoleWriteLn("[6] Compress GIF Uploads    : " + YesNo(s.CompressGifs != 0));
  if (s.CompressGifs != 0) {
    platform::ConsoleWriteLn("GifUtility Path and EXE     : " + s.GifUtilityPath);
    platform::ConsoleWriteLn("Switches for the GifUtility : " + s.GifUtilitySwitches);
  }
  platform::ConsoleWriteLn("[7] Add ZipComments         : " + YesNo(s.AddZipComments != 0));
  if (s.AddZipComments != 0) {
    platform::ConsoleWriteLn("ZipComment Program          : " + s.ZipCommentProgram);
    platform::ConsoleWriteLn("ZipCom program Switches     : " + s.ZipCommentSwitches);
  }
  platform::ConsoleWriteLn("[8] Add ARJComments         : " + YesNo(s.AddArjComments != 0));
  // Called without a test here, because the function writes nothing while AddArjComments is zero.
  WriteArjCommentLine(s);
  platform::ConsoleWriteLn("[9] Allow SL/DSL changes    : " + YesNo(s.ChangeSecurity != 0) +
                           (s.ChangeSecurity != 0
                                ? ", New GSL=" + IntText(s.VirusSl) + ", New DSL=" +
                                      IntText(s.VirusDsl) + ", Exempt SL=" + IntText(s.ExemptSl)
                                : ""));
  // The number serves as its own switch: zero means disabled, and another value is shown itself in
  // place of a Yes.
  platform::ConsoleWriteLn("[0] File Points Calculator  : " +
                           (s.FilePointsMagic != 0 ? IntText(s.FilePointsMagic)
                                                   : std::string("File Points Are DISABLED]")));
  platform::ConsoleWriteLn("[B] Use Viri Bulletin       : " + YesNo(s.UseVirusBulletin != 0));
  if (s.UseVirusBulletin != 0) {
    platform::ConsoleWriteLn("Viri Bulletin File          : " + s.VirusBulletinFile);
  }
  platform::ConsoleWriteLn("[C] Use the KV-TRASH.CAN    : " + YesNo(s.UseTrashCan != 0));
  platform::ConsoleWriteLn("[D] Use the KV-TRASH.DEL    : " + YesNo(s.UseTrashDel != 0));
  platform::ConsoleWriteLn("[N] Allow NoScan Feature    : " + YesNo(s.UseNoScan != 0));
  if (s.AddToTrashCanFil != 0) {
    platform::ConsoleWriteLn("[E] Add to the TrashCan.Fil : Yes");
    platform::ConsoleWriteLn("Path and File to add to is  : " + s.TrashCanFilPath);
    platform::ConsoleWriteLn("Text to add after filename  : " + s.TrashCanFilText);
  } else {
    platform::ConsoleWriteLn("[E] Add to the TrashCan.Fil : No");
  }
  platform::ConsoleWriteLn();
  platform::TextColor(color::kCyan);
  platform::ConsoleWrite("Enter Selection [?] to Change, [ENTER]=Main Menu");
}

void MainMenu() {
  for (;;) {
    DrawMainMenu();
    // Each break leaves only the switch, so the loop goes on and the menu is drawn again over
    // whatever the entry's screen left behind. Only a return ends the loop.
    switch (MenuKey()) {
      case '1': SysOpNameScreen(); break;
      case '3': BbsDirectoryScreen(); break;
      case '4': LogFileScreen(); break;
      case '5': UserMessageFileScreen(); break;
      case '6': WorkDir1Screen(); break;
      case '7': WorkDir2Screen(); break;
      case '8': VirusDirScreen(); break;
      case '9': BadCrcDirScreen(); break;
      case 'D': DosShell(); break;
      case '\r': OptionsMenu(); break;
      case '\x1b':
        // Has to come before the return, since this is the only way out of the loop and no other
        // line here saves.
        SaveSettings();
        return;
      default: break;
    }
  }
}

// Esc has no case here and only draws the menu again. Leaving the configuration from this menu
// takes ENTER, back into the loop of MainMenu, and then Esc.
void OptionsMenu() {
  for (;;) {
    DrawOptionsMenu();
    switch (MenuKey()) {
      case '1': ColorCodesScreen(); break;
      case '2': ConsoleBeepsScreen(); break;
      case '3': CrcTestScreen(); break;
      case '4': NestingScreen(); break;
      case '5': ConversionScreen(); break;
      case '6': GifCompressionScreen(); break;
      case '7': ZipCommentsScreen(); break;
      case '8': ArjCommentsScreen(); break;
      case '9': SecurityChangeScreen(); break;
      case '0': FilePointsScreen(); break;
      case 'B': VirusBulletinScreen(); break;
      case 'C': TrashCanScreen(); break;
      // The same key opens the DOS shell in the main menu. Each menu has its own set of keys, so a
      // new letter must be unused only within its own switch, and its menu line has to be added to
      // the matching draw function.
      case 'D': TrashDelScreen(); break;
      case 'N': NoScanScreen(); break;
      case 'E': TrashCanFilScreen(); break;
      case '\r': return;
      default: break;
    }
  }
}

}  // namespace setup
