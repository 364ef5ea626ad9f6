// kelvcfg's options run as a SysOp's script runs them: the settings printed
// and changed without the screen, the check of what they name, help,
// version and a wrong command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "common/pstring.h"
#include "setup/kelvcfg_test_fixture.h"

namespace setup_test {
namespace {

namespace f = common::config_field;

// The two streams are kept apart so that a test can demand an empty one while it compares the
// other exactly. Tests assert exited before they judge what a run left behind; the status of -1
// matches no expected one.
struct OptionsResult {
  bool exited = false;
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// kelvcfg with args in the BBS's start directory, its standard input at its
// end: an option that fell through to the full-screen program would halt.
OptionsResult RunOptions(const SetupBbs& bbs, const std::vector<std::string>& args,
                         const EnvList& env = {}) {
  // The shell is there only to send standard error to a file of its own. With -c the word after
  // the script becomes $0, here kelvcfg's path, and what follows becomes "$@", whose quotes keep
  // an argument with blanks whole. exec puts kelvcfg in the shell's place, so the exit status is
  // its own.
  std::vector<std::string> sh = {"-c", "exec \"$0\" \"$@\" 2>'" + bbs.Host("stderr.txt") + "'",
                                 KELVCFG_PATH};
  sh.insert(sh.end(), args.begin(), args.end());
  // A run that draws the screen leaves frames.dump behind, so the file's absence shows that an
  // option did its work without it.
  EnvList settings = {{"KELVORN_SCREEN_DUMP", bbs.Host("frames.dump")}};
  settings.insert(settings.end(), env.begin(), env.end());
  const ChildResult r =
      kelvorn_test::RunChild("/bin/sh", sh, bbs.root(), bbs.StartDirHost(), settings);
  // stderr.txt is read only here, after the child has ended, when it holds everything kelvcfg
  // wrote.
  return {r.exited, r.status, r.output, bbs.Read("stderr.txt")};
}

// Empty text gives no lines and a blank line gives an empty string. A missing last newline goes
// unnoticed: "a\nb" and "a\nb\n" both give two lines, so tests that care compare the text itself.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// This is a view of the string's own storage, not a copy: writing through it changes s, and it
// holds only until s is resized or assigned anew.
std::span<uint8_t> Bytes(std::string& s) {
  return std::span(reinterpret_cast<uint8_t*>(s.data()), s.size());
}

TEST(PrintTest, ShowsEverySettingAsNameIsValueInRecordOrder) {
  SetupBbs bbs;
  // The version text is older than the program's 6.95, so the first expected line shows that
  // printing gives the stored text and does not bring it up to date.
  std::string data = InstalledDataFile("Kelvorn Version 6.93");
  data[f::kAddArjComments] = 2;  // any yes byte is shown as it is
  bbs.Write("KELVORN/KVORN695.DAT", data);
  // File modes do not stop root, so under root it is the comparison of the file's bytes below that
  // shows nothing was written.
  ASSERT_EQ(chmod(bbs.Host("KELVORN/KVORN695.DAT").c_str(), 0444), 0);  // read, never written
  const OptionsResult r = RunOptions(bbs, {"--print"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> expected = {
      "VersionText=Kelvorn Version 6.93",
      "SysOpName=Test SysOp",
      "BbsName=Kelvorn Test BBS",
      "BbsPath=C:\\BBS",
      "GfilesPath=C:\\BBS\\GFILES\\",
      "AltfilePath=C:\\BBS\\ALT\\",
      "LogFileName=C:\\BBS\\GFILES\\SYSOP.LOG",
      "CheckCrc=1",
      "NestingSearch=1",
      "ConvertUploads=0",
      "ConvertFormat=ARJ",
      "CompressGifs=0",
      "GifUtilityPath=c:\\utils\\archives\\giflite.exe ",
      "GifUtilitySwitches=/o /t -9 -b",
      "AddZipComments=0",
      "ZipCommentProgram=c:\\utils\\archives\\zn.exe ",
      "ZipCommentSwitches=/O ",
      "AddArjComments=2",
      "ArjCommentFile=c:\\utils\\archives\\bbs_ad.txt",
      "VirusBulletinFile=c:\\bbs\\kelvorn\\viriuser.bul ",
      "AddToTrashCanFil=1",
      "TrashCanFilPath=c:\\bbs\\gfiles\\trashcan.fil",
      "TrashCanFilText=~^3Sorry but file already exists here^9!",
      "UseVirusBulletin=0",
      "LogToUserMsg=0",
      "LogUserMsgFile=USER1.MSG",
      "FilePointsMagic=0",
      "ConsoleBeeps=7",
      "UseColorCodes=Y",
      "ChangeSecurity=1",
      "ExemptSl=255",
      "VirusSl=1",
      "VirusDsl=1",
      "WorkDir1=Kelvorn_Default_Work_Directory",
      "WorkDir2=Kelvorn_Default_Work_Directory",
      "UseNoScan=1",
      "UseTrashDel=0",
      "UseTrashCan=0",
      "VirusDir=C:\\VIRUS",
      "BadCrcDir=C:\\BAD-CRC",
  };
  // Comparing the whole list checks names, order and number of lines at once. Trailing blanks
  // count too, as in GifUtilityPath, whose stored value ends in one.
  EXPECT_EQ(LinesOf(r.out), expected);
  EXPECT_EQ(bbs.DataFile(), data);
  EXPECT_FALSE(bbs.Exists("frames.dump"));  // the screen was never used
}

TEST(SetTest, ChangesOnlyTheNamedSettingsAndWhatTheSaveRulesWrite) {
  SetupBbs bbs;
  // The old version text must be replaced by the save, while "Old SysOp", which no argument names,
  // must come through unchanged.
  std::string old = InstalledDataFile("Kelvorn Version 6.93", "Old SysOp");
  // The 80 bytes get the low byte of their offset, 186 (1210 - 1024) up to 255 and then 0 to 9, so
  // no two are alike and a shifted or cleared byte shows. The cleared byte at 1209 and the cleared
  // word at 1290 border this range, which catches a clearing that goes one byte too far.
  for (std::size_t i = 1210; i < 1290; ++i) old[i] = static_cast<char>(i);  // kept as read
  old[1209] = 9;                                                            // written as 0
  common::WriteWord(Bytes(old), 1290, 0x1234);                              // written as 0
  common::WriteWord(Bytes(old), 1552, 0x5678);                              // written as 0
  // The record is 1984 bytes long, so the file holds two, 3968 bytes; a save that cut the file to
  // one record or wrote into the second would fail the comparison.
  std::string second(1984, 'Z');
  bbs.Write("KELVORN/KVORN695.DAT", old + second);
  // This name differs from the BbsName in the data file, so taking it over from STATUS.DAT, as a
  // start with the screen does, would show as changed bytes.
  bbs.WriteStatus({.bbs_name = "Another Name"});  // not looked at
  // The arguments pass through the same conversions as typed answers: "d" stands for the default
  // work directory, "yes" becomes 1, a setting's name matches in any case, "zip" is stored in
  // capitals, and "12" becomes USER12.MSG.
  const OptionsResult r = RunOptions(
      bbs, {"--set", "WorkDir1=d", "ConvertUploads=yes", "convertformat=zip", "VirusSl=3",
            "LogUserMsgFile=12", "TrashCanFilText=Gone \u00e9"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // What is expected starts as a copy of the old bytes and gets only the known changes, so a
  // difference anywhere else is a failure.
  std::string expected = old + second;  // the second record as it was
  // The view ends with the first record and points into expected, which must not change its size
  // while e is in use.
  auto e = Bytes(expected).first(1984);
  // No argument names the version text; every save writes the program's own.
  common::WritePString(e, f::kVersionText, "Kelvorn Version 6.95");
  common::WritePString(e, f::kWorkDir1, "KELVORN_DEFAULT_WORK_DIRECTORY");
  e[f::kConvertUploads] = 1;
  common::WritePString(e, f::kConvertFormat, "ZIP");
  common::WriteWord(e, f::kVirusSl, 3);
  common::WritePString(e, f::kLogUserMsgFile, "USER12.MSG");
  // The é arrives as two bytes of UTF-8 and is stored as the single byte 0x82, its place in code
  // page 437: seven bytes typed, six stored.
  common::WritePString(e, f::kTrashCanFilText, "Gone \x82");
  e[1209] = 0;
  common::WriteWord(e, 1290, 0);
  common::WriteWord(e, 1552, 0);
  const std::string saved = bbs.DataFile();
  // The loop indexes expected by the size of saved, so unequal sizes must end the test here.
  ASSERT_EQ(saved.size(), expected.size());
  // Going byte by byte makes a failure name the offset, which can be looked up in the record's
  // layout.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(static_cast<uint8_t>(saved[i]), static_cast<uint8_t>(expected[i])) << "byte " << i;
  }
}

TEST(SetTest, NothingIsSavedWhenOneValueIsRefused) {
  SetupBbs bbs;
  // The directory exists, so C:\A is refused for its length alone: it has exactly 4 characters and
  // more than 4 are needed.
  bbs.MakeDir("A");
  const std::string data = InstalledDataFile();
  bbs.Write("KELVORN/KVORN695.DAT", data);
  // The first setting is acceptable on purpose: were settings saved one at a time, SysOpName would
  // already be "New" when the second is refused. The other three are refused for different
  // reasons, and all are reported in the order given, not just the first.
  const OptionsResult r = RunOptions(
      bbs, {"--set", "SysOpName=New", "WorkDir2=c:\\a", "CheckCrc=perhaps", "BbsName=Mine"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      LinesOf(r.err),
      (std::vector<std::string>{
          "kelvcfg: WorkDir2=c:\\a: \"C:\\A\" is not an acceptable directory: it must exist (with "
          "more than 4 characters), or be one that can be made on a named drive",
          "kelvcfg: CheckCrc=perhaps: takes yes or no (Y, N, 1 or 0)",
          "kelvcfg: BbsName=Mine: no question screen sets it: it is taken from the BBS's "
          "STATUS.DAT "
          "at every start of kelvcfg",
          "kelvcfg: nothing saved"}));
  EXPECT_EQ(bbs.DataFile(), data);
  // Testing whether a directory is acceptable must not remove one that was there before.
  EXPECT_TRUE(bbs.Exists("A"));
}

TEST(SetTest, AWriteThatFailsEndsWithItsError) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  // The value is a good one, so only the injected ENOSPC, the error of a full disk, can end the
  // run. The exit status is the number that the runtime error message gives.
  const OptionsResult r = RunOptions(
      bbs, {"--set", "CheckCrc=0"}, {{"KELVORN_FAULTS", "kelvcfg/write:*/KVORN695.DAT:1+:ENOSPC"}});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.err.find("Runtime error 101"), std::string::npos) << r.err;
  // The old settings must survive whole, neither cut short nor partly overwritten.
  EXPECT_EQ(bbs.DataFile(), InstalledDataFile());
}

struct DataFileCase {
  const char* name;
  std::vector<std::string> args;
  // Maps file name to content. An empty map means a start directory without a data file, and the
  // test then also checks that none was made.
  std::map<std::string, std::string> files;  // below C:\KELVORN
  std::string error;                         // the line on standard error
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DataFileCase. It makes failures show the case's name instead of the struct's raw bytes.
void PrintTo(const DataFileCase& c, std::ostream* os) { *os << c.name; }

class UnusableDataFileTest : public ::testing::TestWithParam<DataFileCase> {};

TEST_P(UnusableDataFileTest, IsSaidAndNothingIsMade) {
  const DataFileCase& c = GetParam();
  SetupBbs bbs;
  for (const auto& [name, content] : c.files) bbs.Write("KELVORN/" + name, content);
  const OptionsResult r = RunOptions(bbs, c.args);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  // Equality, not a search, so a second message or a missing newline fails as well.
  EXPECT_EQ(r.err, c.error + "\n");
  for (const auto& [name, content] : c.files) EXPECT_EQ(bbs.Read("KELVORN/" + name), content);
  // A failed --print or --set must not leave a new data file behind, since the next start would
  // then no longer count as a first run.
  if (c.files.empty()) {
    EXPECT_FALSE(bbs.Exists("KELVORN/KVORN695.DAT"));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableDataFileTest,
    ::testing::Values(
        DataFileCase{"NoneToPrint", {"--print"}, {},
                     "kelvcfg: no KVORN695.DAT in C:\\KELVORN: run kelvcfg without options there to make one"},
        DataFileCase{"NoneToSet", {"--set", "CheckCrc=1"}, {},
                     "kelvcfg: no KVORN695.DAT in C:\\KELVORN: run kelvcfg without options there to make one"},
        DataFileCase{"AnOlderVersionsFile", {"--print"}, {{"KVORN693.DAT", InstalledDataFile()}},
                     "kelvcfg: no KVORN695.DAT in C:\\KELVORN: run kelvcfg without options there to take "
                     "over KVORN693.DAT"},
        DataFileCase{"NoWholeRecord", {"--set", "CheckCrc=1"}, {{"KVORN695.DAT", std::string(100, 'x')}},
                     "kelvcfg: C:\\KELVORN\\KVORN695.DAT holds no whole record; nothing changed: run "
                     "kelvcfg without options there, which keeps its bytes as KVORN695.BAK and takes "
                     "the settings it holds whole"}),
    [](const auto& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(CommandLineTest, HelpAndVersion) {
  // No data file is written here, so both options must work without one, and the last check shows
  // that they do not make one.
  SetupBbs bbs;
  const OptionsResult help = RunOptions(bbs, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Only the options' spellings are looked for, so the wording of the help may change freely.
  for (const char* option : {"--print", "--set NAME=VALUE ...", "--check", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const OptionsResult version = RunOptions(bbs, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kelvcfg (Kelvorn) 6.95\n");
  EXPECT_FALSE(bbs.Exists("KELVORN/KVORN695.DAT"));
}

TEST(CommandLineTest, AWrongCommandLineGivesTheUsageOnStandardError) {
  const std::string usage =
      "Usage: kelvcfg [--print | --set NAME=VALUE ... | --check | --help | --version]";
  // The last two cases are the edges of Name=value: no equals sign at all, and an empty name
  // before it.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "kelvcfg: unknown option '--bogus'"},
      {{"C:\\BBS"}, "kelvcfg: unknown option 'C:\\BBS'"},
      {{"--print", "extra"}, "kelvcfg: '--print' takes no arguments"},
      {{"--set"}, "kelvcfg: --set needs at least one Name=value"},
      {{"--set", "CheckCrc"}, "kelvcfg: --set takes Name=value, not 'CheckCrc'"},
      {{"--set", "=1"}, "kelvcfg: --set takes Name=value, not '=1'"},
  };
  for (const auto& [args, error] : cases) {
    // Each case gets a BBS of its own, so nothing that one run leaves can affect the next. The
    // data file is a good one, which leaves the command line as the only reason to stop.
    SetupBbs bbs;
    bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
    const OptionsResult r = RunOptions(bbs, args);
    ASSERT_TRUE(r.exited) << error;
    // Status 2 is for a command line that is itself wrong; a refused value or an unusable data
    // file gives 1, so a script can tell them apart.
    EXPECT_EQ(r.status, 2) << error;
    EXPECT_EQ(r.out, "") << error;
    EXPECT_EQ(r.err, error + "\n" + usage + "\n");
    EXPECT_EQ(bbs.DataFile(), InstalledDataFile()) << error;
  }
}

// --check on the test BBS with a data file changed by change.
struct CheckCase {
  const char* name;
  // May alter the BBS's files, the data file's bytes, or both. An empty function (nullptr) leaves
  // everything as it is.
  std::function<void(SetupBbs&, std::string&)> change;
  std::vector<std::string> failed;  // the FAIL lines, in order
  // May be left out of a case, which then expects nothing on standard error.
  std::string err{};                // the host diagnostics on standard error
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, SaysEachCheckOnALineAndFailsOnlyWhenOneFails) {
  const CheckCase& c = GetParam();
  SetupBbs bbs;
  // With the ALT directory and TRASHCAN.FIL in place the unchanged settings pass every check, as
  // the case AllThere shows, so the FAIL lines of the other cases come from their own change.
  bbs.MakeDir("BBS/ALT");
  bbs.Write("BBS/GFILES/TRASHCAN.FIL", "OLDFILE\r\n");
  std::string data = InstalledDataFile();
  // This must come after the files above are made, since some cases remove them, and before the
  // data file is written, since others edit its bytes. The test for an empty function is needed
  // because calling one throws.
  if (c.change) c.change(bbs, data);
  bbs.Write("KELVORN/KVORN695.DAT", data);
  const OptionsResult r = RunOptions(bbs, {"--check"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, c.failed.empty() ? 0 : 1) << r.out;
  EXPECT_EQ(r.err, c.err);
  std::vector<std::string> lines = LinesOf(r.out);
  // back and pop_back are undefined on an empty vector, so a run without output has to stop here.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            c.failed.empty() ? "Every check passed." : "Some checks failed: see the FAIL lines.");
  // The summary line carries neither prefix, so it is taken off before the loop sorts the lines.
  lines.pop_back();
  std::vector<std::string> failed;
  for (const std::string& line : lines) {
    if (line.starts_with("FAIL  ")) {
      failed.push_back(line);
    } else {
      EXPECT_TRUE(line.starts_with("ok    ")) << line;
    }
  }
  // The whole list must match, so a FAIL line too many is caught as well as a missing one.
  EXPECT_EQ(failed, c.failed) << r.out;
  EXPECT_EQ(bbs.DataFile(), data);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTest,
    ::testing::Values(
        CheckCase{"AllThere", nullptr, {}},
        CheckCase{"NoStatusDat",
                  [](SetupBbs& bbs, std::string&) { std::filesystem::remove(bbs.Host("BBS/STATUS.DAT")); },
                  {"FAIL  STATUS.DAT not found at C:\\BBS\\Status.Dat: file not found"}},
        CheckCase{"AStatusDatCutShort",
                  [](SetupBbs& bbs, std::string&) { bbs.Write("BBS/STATUS.DAT", std::string(3000, '\0')); },
                  {"FAIL  STATUS.DAT holds no whole record: C:\\BBS\\Status.Dat"}},
        CheckCase{"ABbsPathThatIsNotThere",
                  [](SetupBbs&, std::string& d) {
                    // One wrong path gives two FAIL lines, because STATUS.DAT is looked for below
                    // BbsPath and the path is also checked for itself.
                    common::WritePString(Bytes(d), f::kBbsPath, "C:\\TAG");
                  },
                  {"FAIL  STATUS.DAT not found at C:\\TAG\\Status.Dat: BbsPath C:\\TAG does not exist",
                   "FAIL  BbsPath C:\\TAG does not exist"}},
        CheckCase{"NoAltfileDirectory",
                  [](SetupBbs& bbs, std::string&) { std::filesystem::remove(bbs.Host("BBS/ALT")); },
                  {"FAIL  AltfilePath C:\\BBS\\ALT\\ does not exist"}},
        // As kvorn695 --check has it: the file itself must be there.
        CheckCase{"NoTrashCanFil",
                  [](SetupBbs& bbs, std::string&) { std::filesystem::remove(bbs.Host("BBS/GFILES/TRASHCAN.FIL")); },
                  {"FAIL  TRASHCAN.FIL is not found: c:\\bbs\\gfiles\\trashcan.fil (AddToTrashCanFil is on)"}},
        CheckCase{"NoTrashCanFilWhileItIsOff",
                  [](SetupBbs& bbs, std::string& d) {
                    std::filesystem::remove(bbs.Host("BBS/GFILES/TRASHCAN.FIL"));
                    // The same file is missing as in the case before, but with the feature off it
                    // is not asked for, so nothing fails.
                    d[f::kAddToTrashCanFil] = 0;
                  },
                  {}},
        CheckCase{"AnUnmappedDrive",
                  [](SetupBbs&, std::string& d) {
                    // The unmapped drive is told twice: in the FAIL line and as a diagnostic on
                    // standard error, which is why this case fills err.
                    common::WritePString(Bytes(d), f::kVirusDir, "D:\\VIRUS");
                  },
                  {"FAIL  VirusDir D:\\VIRUS cannot be made: D:\\VIRUS is on a drive that is not mapped "
                   "(set KELVORN_DRIVES)"},
                  "kelvcfg: drive D: is not mapped (set KELVORN_DRIVES)\n"},
        CheckCase{"AWorkDirectoryWithoutItsParent",
                  [](SetupBbs&, std::string& d) {
                    // The message names C:\WORK, the missing parent, and not the work directory
                    // itself: that one may be absent as long as it can be made.
                    common::WritePString(Bytes(d), f::kWorkDir2, "C:\\WORK\\CVT");
                  },
                  {"FAIL  WorkDir2 C:\\WORK\\CVT cannot be made: C:\\WORK does not exist"}},
        CheckCase{"TheLogsDirectory",
                  [](SetupBbs&, std::string& d) {
                    // Only the directory part is checked: C:\LOGS is reported, and the log file's
                    // own absence is not.
                    common::WritePString(Bytes(d), f::kLogFileName, "C:\\LOGS\\SYSOP.LOG");
                  },
                  {"FAIL  the directory of LogFileName C:\\LOGS does not exist"}},
        CheckCase{"AFeaturesFileOnlyWhenTheFeatureIsOn",
                  [](SetupBbs&, std::string& d) {
                    // Turning the feature on is what brings VirusBulletinFile into the check; with
                    // the 0 it is installed with, the same missing directory goes unreported.
                    d[f::kUseVirusBulletin] = 1;  // in C:\BBS\KELVORN, not there
                    d[f::kCompressGifs] = 0;      // C:\UTILS\ARCHIVES is not there either
                  },
                  {"FAIL  the directory of VirusBulletinFile C:\\bbs\\kelvorn does not exist"}}),
    [](const auto& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(CheckTest, NoDataFileIsTheOnlyLine) {
  // Without a data file there are no paths to check, so the one FAIL line is followed directly by
  // the summary.
  SetupBbs bbs;
  const OptionsResult r = RunOptions(bbs, {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "FAIL  no KVORN695.DAT in C:\\KELVORN: run kelvcfg without options there to make one\n"
            "Some checks failed: see the FAIL lines.\n");
}

TEST(SetTest, AShortDataFileIsLeftAsItIsAndSaid) {
  SetupBbs bbs;
  // One byte less than the 1984 of a whole record, the smallest shortage there can be.
  const std::string cut = InstalledDataFile().substr(0, 1983);
  bbs.Write("KELVORN/KVORN695.DAT", cut);
  const OptionsResult r = RunOptions(bbs, {"--set", "CheckCrc=no"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds no whole record; nothing changed"), std::string::npos) << r.err;
  EXPECT_EQ(bbs.DataFile(), cut);
  // A start without options is what keeps a short file's bytes as KVORN695.BAK; --set must refuse
  // without beginning that repair.
  EXPECT_FALSE(bbs.Exists("KELVORN/KVORN695.BAK"));
}

}  // namespace
}  // namespace setup_test
