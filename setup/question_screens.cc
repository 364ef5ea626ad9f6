/*
 * Puts the setup questions on the screen and the answers into State.Config. Yes/no questions go
 * through YesNoScreen and most texts through EntryScreen, which gets the setting by reference and
 * a rule that judges the entry; levels, file points and a few typed lines are read by other means.
 * A feature's screen calls its detail screens without looking at the answer, because those test
 * the feature's byte themselves and return when it is 0. Settings stay in memory until
 * SaveSettings, while NoScan.Lst is written by its own editor.
 */
#include "setup/question_screens.h"

#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/data_file.h"
#include "setup/entry_rules.h"
#include "setup/field_editor.h"
#include "setup/list_editors.h"
#include "setup/screen_helpers.h"
#include "setup/screen_patterns.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

// Returns a reference, so a screen that binds Settings& or passes a member on changes the live
// settings, and later screens see the change at once. Binding the result to a plain Settings would
// edit a copy and lose the answer.
Settings& Config() { return State.Config; }

const char* const kEnterD = "Enter D for the Kelvorn Default Directory...";

}  // namespace

// Main menu.

void SysOpNameScreen() {
  EntryScreen({"Who is the SysOp of \"" + Config().BbsName + "\"?", ""}, entry_rule::kSysOpName,
              Config().SysOpName);
}

// GfilesPath and the other values taken from STATUS.DAT keep their old contents when this returns.
// A caller that needs those of the new directory has to run ReadStatusDat afterwards, as
// FirstRunQuestionnaire does.
void BbsDirectoryScreen() {
  // The path is not tested here: the next start looks for STATUS.DAT there
  // and asks again when it is not found.
  EntryScreen({"Please enter the complete Drive and Path of your BBS directory, without",
               "a trailing backslash ('\\'), or Kelvorn will read your BBS files wrong.",
               "                    <Example> C:\\BBS"},
              entry_rule::kBbsPath, Config().BbsPath);
}

void LogFileScreen() {
  Settings& s = Config();
  // The example line is a copy made before the entry loop starts. When the user rejects an entry
  // and the screen is drawn again, it still shows the file name that was set on arrival.
  EntryScreen({"Kelvorn can write its log into any valid file name you choose. SYSOP.LOG",
               "is suggested: Kelvorn writes T.A.G.'s ^P colour codes into the log, and",
               "T.A.G. shows them in colour when you read SYSOP.LOG on the BBS.",
               "Enter the full path and file name of the log.", "Example: " + s.LogFileName},
              entry_rule::kLogFileName, s.LogFileName);
}

void UserMessageFileScreen() {
  Settings& s = Config();
  const bool yes =
      YesNoScreen({"Kelvorn will write an optional " + s.GfilesPath + "USER#.MSG file.",
                   "Every log line then also goes to the message file of that user,",
                   "who can read the log of the uploads when logging on."},
                  "Would you like to use this feature [Y/n]?>", s.LogToUserMsg);
  if (!yes) return;
  // Ends the question's line, which YesNoScreen leaves open, so that the prompt starts on a row of
  // its own.
  platform::ConsoleWriteLn();
  platform::ConsoleWrite("Please enter the User # to send the log to>");
  // The line is converted once, with no confirmation and no second try, so UserMessageFileOf has
  // to produce the setting from whatever was typed, an empty line included.
  s.LogUserMsgFile = UserMessageFileOf(platform::ReadLineEcho());
}

void WorkDir1Screen() {
  EntryScreen({"Kelvorn can scan the uploads in a work directory of your choice, for",
               "example on a drive with more room than the upload drive. Work directories",
               "are removed after each use and made again at every run.",
               "                    Example: C:\\BBS\\UPLOADS\\SCANWORK", kEnterD},
              entry_rule::kWorkDir, Config().WorkDir1);
}

void WorkDir2Screen() {
  EntryScreen({"The same for the work directory in which Kelvorn converts the uploads.",
               "                    Example: C:\\BBS\\UPLOADS\\CVT_WORK", kEnterD},
              entry_rule::kWorkDir, Config().WorkDir2);
}

void VirusDirScreen() {
  EntryScreen({"Infected uploads are moved here (default C:\\VIRUS, made when needed).",
               "                    Example: D:\\BBS\\VIRUS", kEnterD},
              entry_rule::kVirusDir, Config().VirusDir);
}

void BadCrcDirScreen() {
  EntryScreen({"Uploads failing the CRC test go here (default C:\\BAD-CRC, made when needed).",
               "                    Example: D:\\BBS\\BAD-CRC", kEnterD},
              entry_rule::kBadCrcDir, Config().BadCrcDir);
}

// Options menu.

void ColorCodesScreen() {
  YesNoScreen({"Kelvorn can write T.A.G.'s ^P colour codes into the log file, so that the",
               "log shows in colour when you read it from within T.A.G.",
               "Answer no when you read the log with another program, which shows the",
               "codes as odd characters."},
              "Should Kelvorn send \"^P Color Codes\" to the logfile. [Y/n]?>",
              Config().UseColorCodes, kColorCodeValues.yes, kColorCodeValues.no);
}

// ConsoleBeeps holds a character, not a flag: the chosen byte is sent to the console as it stands.
// Building the string with a length of 1 sends one character even for a byte of 0, where a C
// string would be empty.
void ConsoleBeepsScreen() {
  Settings& s = Config();
  YesNoScreen({"Kelvorn can beep on the local console when it finds a virus or a file",
               "that fails the CRC test, and before it restarts the machine after a",
               "virus. Answer no for a quiet console, for example when the BBS runs",
               "where people sleep."},
              "Should Kelvorn send \"Beeps\" to the console. [Y/n]?>", s.ConsoleBeeps,
              kBeepValues.yes, kBeepValues.no);
  // The character itself: a yes is heard at once.
  platform::ConsoleWriteLn(std::string(1, static_cast<char>(s.ConsoleBeeps)));
}

void CrcTestScreen() {
  YesNoScreen({"Kelvorn can test the CRC of every upload with its archiver, which takes",
               "the place of T.A.G.'s FILETEST.BAT. A file that fails the test is moved",
               "into C:\\BAD-CRC\\, which Kelvorn makes automatically, and the caller is",
               "told. The directory can be changed on the main menu."},
              "Should Kelvorn do CRC Checking [Y/n]?>", Config().CheckCrc);
}

void NestingScreen() {
  YesNoScreen(
      {"Nesting means that Kelvorn looks for archives inside the uploaded archive.",
       "A caller can pack an infected file into an archive, pack that archive into",
       "another one and upload the result: a virus scanner that only looks at the",
       "first level never sees the virus.",
       "With nesting on, Kelvorn extracts every archive it finds inside the upload,",
       "level by level, and scans what comes out of each for viruses, so that no",
       "virus can hide deep inside an upload.",
       "It takes a little longer for uploads that hold archives, and is strongly", "recommended."},
      "Should Kelvorn check for nested files [Y/n]?>", Config().NestingSearch);
}

void ConversionScreen() {
  YesNoScreen({"Kelvorn can convert every upload to one archive format, ARJ, ZIP or LZH,",
               "so that all the files of your BBS are in the same format: complete file",
               "maintenance with no work for you."},
              "Convert Uploads [Y/n]?", Config().ConvertUploads);
  // Called after a no as well; ConversionFormatScreen reads the byte just stored and returns
  // without drawing anything.
  ConversionFormatScreen();
}

void ConversionFormatScreen() {
  // Tests for 0 and not for 1, so a setting that holds another byte, such as 2, counts as switched
  // on.
  if (Config().ConvertUploads == 0) return;
  EntryScreen({"Now that you decided to use the conversion feature what format should",
               "Kelvorn convert the Uploads to? (ZIP, ARJ or LZH)", ""},
              entry_rule::kConvertFormat, Config().ConvertFormat);
}

void GifCompressionScreen() {
  Settings& s = Config();
  YesNoScreen({"Kelvorn can compress uploaded GIF pictures with an outside program such",
               "as GifLite.Exe or Gif2Jpg.Exe. The size of each picture before and after",
               "its compression is written to the log, which is your", s.LogFileName + " File."},
              "Allow Gif File Compression [Y/n]?", s.CompressGifs);
  // Starts a chain: the program screen calls the switches screen itself, so calling
  // GifSwitchesScreen here too would ask for the switches twice.
  GifProgramScreen();
}

void GifProgramScreen() {
  if (Config().CompressGifs == 0) return;
  EntryScreen({"Enter the full drive, path and file name of the GIF compression program.",
               "Kelvorn runs it for every GIF upload.",
               "        <Example> c:\\utils\\archives\\giflite.exe"},
              entry_rule::kProgram, Config().GifUtilityPath);
  GifSwitchesScreen();
}

void GifSwitchesScreen() {
  // GifProgramScreen has made this test already, but the header also offers this screen by itself,
  // so it needs its own silent return while the feature is off.
  if (Config().CompressGifs == 0) return;
  EntryScreen({"Enter the switches the GIF compression program needs. Its documentation",
               "gives them; Kelvorn passes them to the program together with the name",
               "of the picture.", "    An Example for GIFLITE.EXE could be - /o /t -9 -b"},
              entry_rule::kSwitches, Config().GifUtilitySwitches);
}

// The directories are not asked for here: the text only announces ComntDir.Lst, and nothing in
// this chain calls EditComntDirList. NoScanScreen differs, as it runs its list editor on the spot.
void ZipCommentsScreen() {
  YesNoScreen({"Kelvorn can add a ZIP comment, an advertisement for your BBS, to the ZIP",
               "files uploaded to the directories you choose. An outside program such as",
               "ZipNote writes it; you name it on the next screens. The directories are",
               "listed in ComntDir.Lst, which you fill in when you leave this setup.",
               "Uploads in other directories are left as they are."},
              "Allow ZIPcomments [Y/n]?", Config().AddZipComments);
  ZipCommentProgramScreen();
}

void ZipCommentProgramScreen() {
  if (Config().AddZipComments == 0) return;
  EntryScreen({"Enter the full drive, path and file name of the program that adds ZIP",
               "comments. Kelvorn runs it for every ZIP upload in the directories of",
               "ComntDir.Lst.", "            <Example> c:\\utils\\archives\\zn.exe"},
              entry_rule::kProgram, Config().ZipCommentProgram);
  // EntryScreen returns only once the program path is accepted and confirmed, so the switches are
  // never asked for a refused path. Opening ZipCommentProgramScreen on its own leads on to them as
  // well.
  ZipCommentSwitchesScreen();
}

void ZipCommentSwitchesScreen() {
  if (Config().AddZipComments == 0) return;
  EntryScreen(
      {"Enter the switches the ZIP comment program needs. Its documentation",
       "gives them; Kelvorn passes them to the program together with the name", "of the upload."},
      entry_rule::kSwitches, Config().ZipCommentSwitches);
}

void ArjCommentsScreen() {
  YesNoScreen({"Kelvorn can add ARJ comments to uploaded ARJ files in the same way.",
               "ARJ itself writes the comment, so no outside program is needed: you only",
               "name the file that holds the comment."},
              "Allow ARJcomments [Y/n]?", Config().AddArjComments);
  ArjCommentFileScreen();
}

void ArjCommentFileScreen() {
  if (Config().AddArjComments == 0) return;
  EntryScreen({"Enter the file that holds the ARJ comment, in one of two ways:", "",
               "either the full drive, path and file name of one comment file, which is",
               "then added to every ARJ upload,", "",
               "or only a file name, without drive or path: Kelvorn then takes the file",
               "of that name from the directory of each upload, so that every upload",
               "directory can have a comment of its own.", "",
               "        <Example> c:\\utils\\archives\\bbs_ad.txt or just bbs_ad.txt"},
              entry_rule::kFile, Config().ArjCommentFile);
}

void SecurityChangeScreen() {
  YesNoScreen({"Kelvorn can give users who upload an infected file a new security level",
               "(SL) and download security level (DSL), for example to keep them out of",
               "the BBS until you have talked to them. You choose both levels, and the",
               "SL from which users are exempt, on the next screens."},
              "Allow Kelvorn to Change SL's and DSL's [Y/n]?", Config().ChangeSecurity);
  // Five ENTERs go through both detail screens with the defaults: SL, DSL, confirmation, exempt
  // SL, confirmation.
  VirusLevelsScreen();
}

void VirusLevelsScreen() {
  Settings& s = Config();
  if (s.ChangeSecurity == 0) return;
  // The order counts twice: a[0] and a[1] in the confirmation and levels[0] and levels[1] below
  // are matched to these prompts by position. Swapping the rows without the indices would store
  // the DSL as the SL.
  static constexpr PlainAnswer kAnswers[] = {
      {"What SL (Security Level)? - ", kVirusLevelRule},
      {"What DSL (Download Security Level)? - ", kVirusLevelRule}};
  const std::vector<int16_t> levels =
      PlainEntryScreen({"Now we need to know what SL and DSL to give users that upload",
                        "VIRUSED files to Kelvorn... The default is 1 if you hit <ENTER>."},
                       kAnswers, [](const Lines& a) {
                         // Shows the texts and not the converted numbers, so an entry that its
                         // rule changes on conversion still appears here as typed. An empty entry
                         // has already been replaced by the rule's default text.
                         return "\"SL = " + a[0] + " DSL = " + a[1] + "\" is this correct [Y/n]?";
                       });
  s.VirusSl = levels[0];
  s.VirusDsl = levels[1];
  ExemptLevelScreen();
}

void ExemptLevelScreen() {
  Settings& s = Config();
  if (s.ChangeSecurity == 0) return;
  static constexpr PlainAnswer kAnswers[] = {
      {"What's the Exempt Security Level? - ", kExemptLevelRule}};
  // One prompt gives a vector of one number, and [0] copies it out before the temporary vector is
  // destroyed. The old ExemptSl is not offered: an empty line gives the default, not the previous
  // level.
  s.ExemptSl = PlainEntryScreen(
      {"Users with this SL or higher are exempt: their levels are never changed,",
       "even when they upload an infected file. Give it to the users you trust,",
       "such as your co-SysOps. Users below it get the new SL and DSL.",
       "Without SL/DSL changes the exempt level is 255.", "The default is 255 if you hit <ENTER>.",
       ""},
      kAnswers,
      [](const Lines& a) { return "\"Exempt SL = " + a[0] + "\" is this correct [Y/n]?"; })[0];
}

void FilePointsScreen() {
  Settings& s = Config();
  ScreenHeader();
  for (const char* line :
       {"Kelvorn can give every upload file points by its size: T.A.G. counts a",
        "file in blocks of 128 bytes, and the file points of an upload are its",
        "blocks divided by your MAGIC number.", "",
        "A file of 128,000 bytes has 1000 blocks. With the MAGIC number 1000 it",
        "gets one file point, with 500 it gets two, with 100 it gets ten.", "",
        "Kelvorn writes the file points into the upload's entry of the DIR file,",
        "and T.A.G. charges them for each download of the file.", "",
        "A MAGIC number of 0 disables file points."}) {
    platform::ConsoleWriteLn(line);
  }
  platform::ConsoleWrite("What is your MAGIC number (0=Disabled) : ");
  // The label is empty because the prompt is already on the line. The current number is the
  // starting text, so a plain ENTER hands the same digits back. Five characters allow up to 99999,
  // more than 16 bits hold, so the field alone does not bound the number. No confirmation follows.
  const std::string typed = EditField("", 5, State.InputColor, IntText(s.FilePointsMagic));
  // What the file held, not the value shown: a number that cannot be read
  // undoes changes since the last save.
  s.FilePointsMagic = FilePointsMagicOf(
      typed, common::ReadWord(State.RecordImage.bytes, common::config_field::kFilePointsMagic));
}

void VirusBulletinScreen() {
  Settings& s = Config();
  YesNoScreen({"Kelvorn can keep a bulletin of every user who uploads an infected file to",
               "\"" + s.BbsName + "\", except the exempt users.",
               "For each such upload it writes the user's handle, real name, phone",
               "number and address, with a SysOp comment, so that you and your users",
               "know who sent a virus.",
               "Without SL/DSL changes the exempt level is 255: only users of SL 255",
               "are left out of the bulletin."},
              "Should Kelvorn create a Bulletin [Y/n]?>", s.UseVirusBulletin);
  BulletinFileScreen();
}

void BulletinFileScreen() {
  if (Config().UseVirusBulletin == 0) return;
  // Accepting the entry can create the file's directory, but only its last level:
  // C:\BULLETIN\V.BUL makes C:\BULLETIN, while C:\NOPE\DEEP\V.BUL is refused when C:\NOPE does not
  // exist. After a refusal the field starts again from the old file name.
  EntryScreen({"Enter the full drive, path and file name of the bulletin text file. It is",
               "made when the first virus uploader is written into it.",
               "           <Example> c:\\bbs\\kelvorn\\viriuser.bul"},
              entry_rule::kBulletinFile, Config().VirusBulletinFile);
}

void TrashCanScreen() {
  YesNoScreen({"A second list, KV-TRASH.CAN, only alerts you: when a file inside an",
               "archived upload has a name from that list, Kelvorn tells you in the log.",
               "Nothing is removed or changed.",
               "List one file name per line in KV-TRASH.CAN in the Kelvorn directory,",
               "for example the names of hacking tools you want to know about."},
              "Do you want Kelvorn to scan the KV-TRASH.CAN file [Y/n]?", Config().UseTrashCan);
}

// This screen and TrashCanScreen look alike but set different bytes, UseTrashDel and UseTrashCan.
// Mixing them up would turn a list that only gives a message in the log into one that deletes
// uploads.
void TrashDelScreen() {
  YesNoScreen({"Kelvorn can delete the files named in KV-TRASH.DEL (\"Delete if found\")",
               "from the upload directory. A caller could otherwise upload a file with",
               "the name of one of T.A.G.'s own files, overwrite it and take over your",
               "BBS. List one file name per line in KV-TRASH.DEL in the Kelvorn", "directory.",
               "Deleting the wrong names loses uploads, so read the documentation before",
               "you switch this on.", "If you are not sure, answer no."},
              "Do you want Kelvorn to scan the KV-TRASH.DEL file [Y/n]?", Config().UseTrashDel);
}

void NoScanScreen() {
  Settings& s = Config();
  YesNoScreen({"Kelvorn can leave some upload directories alone: when an upload lands in",
               "a NOSCAN directory, Kelvorn stops at once and returns to T.A.G. before",
               "anything is tested, scanned or converted. Such directories are listed in",
               "NoScan.Lst in the Kelvorn directory, one per line, and you can add to it",
               "now. Your BBS's own directories are never upload directories, so these",
               "entries are included automatically:", "", "C:\\", s.BbsPath + "\\", s.GfilesPath,
               s.AltfilePath},
              "Do you want to utilize the NOSCAN feature [Y/n]?", s.UseNoScan);
  // Called after either answer, and returns at once when UseNoScan is off. Added entries are on
  // disk when their screens are left, so they remain even if the settings are never saved.
  EditNoScanList();
}

void TrashCanFilScreen() {
  Settings& s = Config();
  const bool yes =
      YesNoScreen({"Kelvorn will allow you to append all files uploaded to \"" + s.BbsName + "\"",
                   "to your " + s.AltfilePath + "TRASHCAN.FIL. This will prevent another",
                   "caller from uploading the same file again: T.A.G. refuses an upload",
                   "whose name is in TRASHCAN.FIL and shows the caller the text you enter",
                   "next. Kelvorn adds the name of each upload it has processed."},
                  "Would you like to use this feature [Y/n]?>", s.AddToTrashCanFil);
  // After a no neither the path nor the text is touched, so the earlier text is offered again
  // after a later yes.
  if (!yes) return;
  s.TrashCanFilPath = TrashCanFilPathOf(s);
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn();
  for (const char* line : {"Enter the text T.A.G. shows to a caller whose upload is listed in",
                           "TRASHCAN.FIL already. It is written after the file name.", "",
                           "^# before a text (# a digit from 0 to 9) becomes T.A.G.'s ^P colour",
                           "code of that number, and ~ becomes a beep.", "",
                           "Example: ~^3Sorry but file already exists here^9!"}) {
    platform::ConsoleWriteLn(line);
  }
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn();
  // The old text serves twice, as the field's starting contents and as the second argument of
  // TrashCanFilTextOf, and is replaced only after both uses. The field takes 45 characters, and
  // its ENTER ends the screen without a confirmation.
  s.TrashCanFilText = TrashCanFilTextOf(
      EditField("Changes - ", 45, State.InputColor, s.TrashCanFilText), s.TrashCanFilText);
}

// Builds the settings in memory: defaults first, the answers over them, one save at the end. The
// feature screens run their own detail screens, so listing those here as well would ask the same
// questions twice.
void FirstRunQuestionnaire() {
  ReadStatusDat();
  // After STATUS.DAT, so that the log file's default is in the GFILES
  // directory just read.
  FillDefaults(&State.Config, &State.RecordImage);
  platform::TextBackground(color::kBlack);
  platform::ConsoleWrite("DataFile not found... Please Wait While I create one...");
  // Only gives time to read the message; the settings are written by SaveSettings after the last
  // question.
  platform::Delay(1000);
  platform::ConsoleWriteLn("Done!");

  // Has to come before the second ReadStatusDat, which depends on the BbsPath given here.
  // UserMessageFileScreen and NoScanScreen then show the GfilesPath that was read.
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
  // An I/O error on NoScan.Lst ends the program inside this call, before SaveSettings, and the
  // answers given so far are lost with it.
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
