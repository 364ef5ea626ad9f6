// A new installation made with kelvcfg as a SysOp makes it: the first-run
// questionnaire answered screen by screen on a board without KVORN695.DAT,
// the data file and NoScan.Lst it leaves, and kvorn695 processing an upload
// with them.
#include <filesystem>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "common/pstring.h"
#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "setup/kelvcfg_test_fixture.h"
#include "tests/board_run.h"
#include "tests/upload_dir.h"

namespace kelvorn_test {
namespace {

namespace f = common::config_field;

// A field emptied and text typed into it, ended with ENTER.
std::string Retype(std::string_view text) {
  return std::string(130, '\x7f') + std::string(text) + "\r";
}
std::string Confirm(std::string_view value) {
  return "\"" + std::string(value) + "\", is this correct [Y/n]?";
}

// One screen of the run: the keys typed there and rows its last frame shows.
struct Screen {
  std::vector<std::string> keys;
  std::vector<std::string> shows;
};

const std::string kSentinel = "KELVORN_DEFAULT_WORK_DIRECTORY";

// Every screen of the first run in the questionnaire's order, each ending in
// a clear of the whole screen, and so in a frame of its own.
// clang-format off
const std::vector<Screen> kFirstRun = {
    {{"c:\\bbs\\\r"},
     {" Please enter the \"Full Path\" to you BBS directory? : c:\\bbs\\",
      "DataFile not found... Please Wait While I create one...Done!"}},
    {{"\r", "\r"}, {"                    <Example> C:\\BBS", Confirm("C:\\BBS")}},  // 2
    {{Retype("c:\\bbs\\gfiles\\kelvorn.log"), "\r"},                                // 3
     {"Example: C:\\BBS\\GFILES\\SYSOP.LOG", Confirm("C:\\BBS\\GFILES\\KELVORN.LOG")}},
    {{"y", "12\r"},  // 4
     {"Kelvorn will write an optional C:\\BBS\\GFILES\\USER#.MSG file.",
      "Please enter the User # to send the log to>12"}},
    {{"\r"}, {"Should Kelvorn do CRC Checking [Y/n]?>"}},         // 11
    {{"n"}, {"Should Kelvorn check for nested files [Y/n]?>"}},  // 12
    {{"y"}, {"Convert Uploads [Y/n]?"}},                          // 13
    {{Retype("arj"), "\r"},                                        // 14
     {"Kelvorn convert the Uploads to? (ZIP, ARJ or LZH)", Confirm("ARJ")}},
    {{"n"}, {"C:\\BBS\\GFILES\\KELVORN.LOG File.", "Allow Gif File Compression [Y/n]?"}},  // 15
    {{"n"}, {"Allow ZIPcomments [Y/n]?"}},                       // 18
    {{"n"}, {"Allow ARJcomments [Y/n]?"}},                       // 21
    {{"y"}, {"Allow Kelvorn to Change SL's and DSL's [Y/n]?"}},  // 23
    {{"5\r", "7\r", "\r"},                                        // 24
     {"What SL (Security Level)? - 5", "What DSL (Download Security Level)? - 7",
      "\"SL = 5 DSL = 7\" is this correct [Y/n]?"}},
    {{"200\r", "\r"}, {"\"Exempt SL = 200\" is this correct [Y/n]?"}},                   // 25
    {{"y"}, {"\"Kelvorn Test BBS\", except the exempt users.",                          // 26
             "Should Kelvorn create a Bulletin [Y/n]?>"}},
    {{Retype("c:\\bbs\\viri.bul"), "\r"}, {Confirm("C:\\BBS\\VIRI.BUL")}},              // 27
    {{Retype("d"), "\r"},                                                                // 5
     {"                    Example: C:\\BBS\\UPLOADS\\SCANWORK", Confirm(kSentinel)}},
    {{Retype("c:\\bbs\\work\\cvt"), "\r"},                                               // 6
     {"                    Example: C:\\BBS\\UPLOADS\\CVT_WORK", Confirm("C:\\BBS\\WORK\\CVT")}},
    {{Retype("d"), "\r"}, {"                    Example: D:\\BBS\\VIRUS", Confirm("C:\\VIRUS")}},  // 7
    {{"\r", "\r"}, {"                    Example: D:\\BBS\\BAD-CRC", Confirm("C:\\BAD-CRC")}},   // 8
    {{"y"},  // 28
     {"C:\\BBS\\ALT\\",
      "Do you want to utilize the NOSCAN feature [Y/n]?Making a NEW NoScan.Lst File..."}},
    {{"c:\\bbs\\private\r"}, {"Directory #1 = c:\\bbs\\private"}},  // the NoScan.Lst editor
    {{"\r"}, {"Directory #2 ="}},
    {{"n"}, {"Do you want Kelvorn to scan the KV-TRASH.DEL file [Y/n]?"}},  // 29
    {{"y"}, {"Do you want Kelvorn to scan the KV-TRASH.CAN file [Y/n]?"}},  // 30
    {{"y", Retype("^3Already here^9!")},                                  // 31
     {"Kelvorn will allow you to append all files uploaded to \"Kelvorn Test BBS\"",
      "to your C:\\BBS\\ALT\\TRASHCAN.FIL. This will prevent another",
      "Changes - ^3Already here^9!"}},
    {{"n"}, {"Should Kelvorn send \"^P Color Codes\" to the logfile. [Y/n]?>"}},  // 9
    {{"n"}, {"Should Kelvorn send \"Beeps\" to the console. [Y/n]?>"}},           // 10
    {{"\x7f" "10\r"}, {"What is your MAGIC number (0=Disabled) : 10"}},           // 32
    {{"\r"}, {"<Hit Enter>"}},                                                    // the title
    {{std::string(setup_test::kEsc)},                                             // the main menu
     {"[4] Name of the Logfile       : C:\\BBS\\GFILES\\KELVORN.LOG",
      "[6] Work directory #1         : KELVORN_DEFAULT_WORK_DIRECTORY"}},
};
// clang-format on

std::span<uint8_t> Bytes(std::string& s) {
  return std::span(reinterpret_cast<uint8_t*>(s.data()), s.size());
}

// The data file the answers above make: the new file as it was created (no
// BBS known yet), each answer written over it (a shorter text leaves the
// bytes after it as they were), every other byte as created.
std::string ExpectedDataFile() {
  std::string r = setup_test::NewFileRecord();
  auto text = [&r](common::TextField field, std::string_view value) {
    common::WritePString(Bytes(r), field, value);
  };
  auto word = [&r](std::size_t offset, uint16_t value) {
    common::WriteWord(Bytes(r), offset, value);
  };
  text(f::kSysOpName, "Test SysOp");
  text(f::kBbsName, "Kelvorn Test BBS");
  text(f::kBbsPath, "C:\\BBS");
  text(f::kGfilesPath, "C:\\BBS\\GFILES\\");
  text(f::kAltfilePath, "C:\\BBS\\ALT\\");
  text(f::kLogFileName, "C:\\BBS\\GFILES\\KELVORN.LOG");
  r[435] = 1;  // CheckCrc
  r[436] = 0;  // NestingSearch
  r[439] = 1;  // ConvertUploads
  text(f::kConvertFormat, "ARJ");
  r[444] = 0;  // CompressGifs, its program and switches as they were
  r[609] = 0;  // AddZipComments
  r[774] = 0;  // AddArjComments
  text(f::kVirusBulletinFile, "C:\\BBS\\VIRI.BUL");
  r[1033] = 1;  // AddToTrashCanFil
  text(f::kTrashCanFilPath, "C:\\BBS\\ALT\\TRASHCAN.FIL");
  text(f::kTrashCanFilText, "^3Already here^9!");
  r[1292] = 1;  // UseVirusBulletin
  r[1293] = 1;  // LogToUserMsg
  text(f::kLogUserMsgFile, "USER12.MSG");
  word(1550, 10);   // FilePointsMagic
  r[1554] = ' ';    // ConsoleBeeps off
  r[1555] = 'N';    // UseColorCodes
  r[1556] = 1;      // ChangeSecurity
  word(1557, 200);  // ExemptSl
  word(1559, 5);    // VirusSl
  word(1561, 7);    // VirusDsl
  text(f::kWorkDir1, kSentinel);
  text(f::kWorkDir2, "C:\\BBS\\WORK\\CVT");
  r[1821] = 1;  // UseNoScan
  r[1822] = 0;  // UseTrashDel
  r[1823] = 1;  // UseTrashCan
  text(f::kVirusDir, "C:\\VIRUS");
  text(f::kBadCrcDir, "C:\\BAD-CRC");
  return r;
}

// The board of the end-to-end tests without its KVORN695.DAT: a new
// installation. C:\BBS\WORK holds the conversion's work directory.
class KelvcfgFirstRunTest : public testing::Test {
 protected:
  void SetUp() override {
    board.bbs.Remove("KELVORN/KVORN695.DAT");
    board.bbs.MakeDir("BBS/ALT");
    board.bbs.MakeDir("BBS/WORK");
    board.bbs.Write("BBS/ALT/TRASHCAN.FIL", "");
  }

  // kelvcfg run with every screen's keys; its exit status.
  ChildResult FirstRun() {
    std::vector<std::string> keys;
    for (const Screen& s : kFirstRun) keys.insert(keys.end(), s.keys.begin(), s.keys.end());
    setup_test::Kelvcfg k(board.bbs.root());
    EXPECT_TRUE(k.Type(keys));
    return k.Finish();
  }

  BoardRun board;
};

TEST_F(KelvcfgFirstRunTest, TheScreensComeInTheirOrderAndMakeTheDataFileAndNoScanList) {
  ChildResult r = FirstRun();
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.output;

  const std::vector<setup_test::Frame> frames =
      setup_test::ReadFrames(board.bbs.Host("frames.dump"));
  // The new file's line, a frame per screen, and the closing screen.
  ASSERT_EQ(frames.size(), kFirstRun.size() + 2);
  EXPECT_EQ(frames[0].Line(1), "Kvorn695.Dat file not found...");
  for (std::size_t i = 0; i < kFirstRun.size(); ++i) {
    for (const std::string& row : kFirstRun[i].shows) {
      EXPECT_EQ(setup_test::FindFrameWithRow({frames[i + 1]}, row), 0)
          << "screen " << i << " (frame " << i + 1 << ") does not show: " << row;
    }
  }
  EXPECT_EQ(frames.back().Line(12), "                      Thank You for using Kelvorn v6.95");

  const std::string saved = ReadHostFile(board.bbs.Host("KELVORN/KVORN695.DAT"));
  const std::string expected = ExpectedDataFile();
  ASSERT_EQ(saved.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(static_cast<uint8_t>(saved[i]), static_cast<uint8_t>(expected[i])) << "byte " << i;
  }
  EXPECT_EQ(ReadHostFile(board.bbs.Host("KELVORN/NoScan.Lst")),
            "C:\\\r\nC:\\BBS\\\r\nC:\\BBS\\GFILES\\\r\nC:\\BBS\\ALT\\\r\nc:\\bbs\\private\\\r\n");
  // The directory test made and removed the conversion's work directory.
  EXPECT_FALSE(board.Exists("BBS/WORK/CVT"));
}

TEST_F(KelvcfgFirstRunTest, Kvorn695ProcessesAnUploadWithTheFilesItMade) {
  if (!board.ToolsBuilt()) GTEST_SKIP() << "the stand-ins are not built";
  ChildResult setup = FirstRun();
  ASSERT_EQ(setup.status, 0) << setup.output;

  board.CleanZip("FOO.ZIP");
  WriteUploadDir(board.bbs, "FOO     .ZIP", 9);
  ChildResult r = RunChild(KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", "FOO.ZIP", "DIR1"},
                           board.bbs.root(), board.bbs.StartDirHost(),
                           {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                            {"KELVORN_CLAMAV_DB", kBoardSignatures},
                            {"KELVORN_CHILD_LOG", board.bbs.Host("child.log")},
                            {"KELVORN_QUIET", "1"}});
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output << board.ChildLog();

  // The log where the questionnaire put it, without colour codes, and its
  // copy in user 12's message file.
  const std::vector<std::string> log = ReadCrLfLines(board.bbs.Host("BBS/GFILES/KELVORN.LOG"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "  Kelvorn ran completely without errors...");
  EXPECT_FALSE(AnyHas(log, "\x03"));
  EXPECT_FALSE(board.Exists("BBS/GFILES/SYSOP.LOG"));
  EXPECT_TRUE(AnyHas(ReadCrLfLines(board.bbs.Host("BBS/GFILES/USER12.MSG")),
                     "Kelvorn ran completely without errors..."));
  // Converted to ARJ in the work directory chosen, which is gone again; the
  // DIR entry has the new name and the file points of the MAGIC number 10.
  EXPECT_TRUE(board.Exists("BBS/DL/FOO.ARJ"));
  EXPECT_FALSE(board.Exists("BBS/DL/FOO.ZIP"));
  EXPECT_FALSE(board.Exists("BBS/WORK/CVT"));
  const finishing::DirRecord entry = UploadDirEntry(board.bbs);
  EXPECT_EQ(finishing::DirFileName(entry), "FOO     .ARJ");
  EXPECT_GT(finishing::DirBlocks(entry), 10u);
  EXPECT_EQ(finishing::DirFilePoints(entry), finishing::DirBlocks(entry) / 10);
  // TRASHCAN.FIL in the ALTFILE directory has the upload with the text.
  const std::vector<std::string> trash = ReadCrLfLines(board.bbs.Host("BBS/ALT/TRASHCAN.FIL"));
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].substr(0, 3), "FOO");
  EXPECT_NE(trash[0].find("Already here"), std::string::npos);
}

}  // namespace
}  // namespace kelvorn_test
