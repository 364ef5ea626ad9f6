/*
 * Checks deleting and copying single files on the emulated drives, comparing real file contents
 * with the log, the message line and the error report. EraseFile reports its failures and returns,
 * so it is called directly. CopyFile ends the program on any I/O error, so its failures are run in
 * a child process by EXPECT_EXIT, which checks the exit code and the runtime error text.
 */
#include "screening/file_routines.h"
#include "platform/drives.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "screening/screening_test_fixture.h"
#include "tests/message_line.h"

namespace screening {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::MessageText;
using kelvorn_test::ReadHostFile;

// Since 4096 * 131 is a multiple of 256, i * 131 alone would make all 4096-byte blocks alike.
// Adding i / 4096 shifts each block by one (byte 0 is 0, byte 4096 is 1), so a repeated or swapped
// block shows up.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return bytes;
}

class FileRoutineTest : public ScreeningTest {};

TEST_F(FileRoutineTest, EraseFileDeletesAndLogs) {
  bbs.Write("BBS/DL/JUNK.TXT", "junk");
  // A value that EraseFile does not set itself, so the 0 below must come from the deletion.
  services::State.RunExitCode = 7;
  EraseFile("C:\\BBS\\DL\\JUNK.TXT");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/JUNK.TXT")));
  EXPECT_EQ(Log(), std::vector<std::string>{"  C:\\BBS\\DL\\JUNK.TXT Deleted"});
  EXPECT_EQ(MessageText(), "File C:\\BBS\\DL\\JUNK.TXT deleted...");
  EXPECT_EQ(services::State.RunExitCode, 0);
}

TEST_F(FileRoutineTest, EraseFileOfAMissingFileDoesNothing) {
  services::State.RunExitCode = 7;
  EraseFile("C:\\BBS\\DL\\NONE.TXT");
  EraseFile("C:\\NODIR\\NONE.TXT");
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

TEST_F(FileRoutineTest, EraseFileLeavesAReadOnlyFileWholeAndReportsIt) {
  bbs.Write("BBS/DL/KEEP.TXT", "kept");
  // Reading is still allowed, so EraseFile gets past its opening check and fails when it tries to
  // cut the file.
  std::filesystem::permissions(bbs.Host("BBS/DL/KEEP.TXT"), std::filesystem::perms(0444));
  services::State.RunExitCode = 7;
  EraseFile("C:\\BBS\\DL\\KEEP.TXT");
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/KEEP.TXT")), "kept");
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(services::State.RunExitCode, 7);
  std::vector<std::string> report = bbs.ErrorReportLines();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "[Error=5]  [Deleting C:\\BBS\\DL\\KEEP.TXT] ");
}

TEST_F(FileRoutineTest, EraseFileNeverEmptiesTheTargetOfALink) {
  bbs.Write("BBS/KEEP.ZIP", "an upload");
  std::filesystem::create_symlink(bbs.Host("BBS/KEEP.ZIP"), bbs.Host("BBS/DL/LINK.ZIP"));
  EraseFile("C:\\BBS\\DL\\LINK.ZIP");
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/KEEP.ZIP")), "an upload");
}

TEST_F(FileRoutineTest, CopyFileCopiesEveryByteOverAnyOldFile) {
  services::State.UploadName = "FOO.ZIP";
  struct Case {
    std::size_t size;
  } cases[] = {{0}, {1}, {4096}, {4097}, {10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    bbs.Write("BBS/DL/SRC.BIN", Pattern(c.size));
    bbs.Write("VIRUS/DST.BIN", std::string(20000, 'x'));  // longer than every copy
    CopyFile("C:\\BBS\\DL\\SRC.BIN", "C:\\VIRUS\\DST.BIN");
    EXPECT_EQ(ReadHostFile(bbs.Host("VIRUS/DST.BIN")), Pattern(c.size));
    // The name shown is the upload's, whatever is copied.
    EXPECT_EQ(MessageText(), "Copying FOO.ZIP " + std::to_string(c.size) + " bytes...");
  }
}

TEST_F(FileRoutineTest, CopyFileFailuresEndTheProgramWithARuntimeError) {
  bbs.Write("BBS/DL/SRC.BIN", Pattern(100));
  struct Case {
    const char* what;
    const char* source;
    const char* destination;
    int code;
  } cases[] = {
      {"missing source", "C:\\BBS\\DL\\NONE.BIN", "C:\\VIRUS\\DST.BIN", 2},
      {"no destination directory", "C:\\BBS\\DL\\SRC.BIN", "C:\\NODIR\\DST.BIN", 3},
      {"disk full", "C:\\BBS\\DL\\SRC.BIN", "V:\\FULL", 101},
  };
  // Maps V: to the host's /dev, so V:\FULL is /dev/full, which opens but refuses every write for
  // lack of space.
  platform::InitDrives("C=" + bbs.root() + ";V=/dev");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(CopyFile(c.source, c.destination), testing::ExitedWithCode(c.code),
                "Runtime error " + std::to_string(c.code));
  }
}

TEST_F(FileRoutineTest, ACopyCutShortByAFullDiskIsAWriteError) {
  bbs.Write("BBS/DL/SRC.BIN", Pattern(10000));
  auto copy_with_room_for_5000_bytes = [] {
    // Without this the signal sent on passing the size limit would kill the process before the
    // write could return its error.
    signal(SIGXFSZ, SIG_IGN);
    // The first block of 4096 bytes fits; of the second only 904 do. The limit applies to the
    // child process alone.
    struct rlimit limit = {5000, 5000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CopyFile("C:\\BBS\\DL\\SRC.BIN", "C:\\BAD-CRC\\DST.BIN");
  };
  bbs.MakeDir("BAD-CRC");
  EXPECT_EXIT(copy_with_room_for_5000_bytes(), testing::ExitedWithCode(101), "Runtime error 101");
}

}  // namespace
}  // namespace screening
