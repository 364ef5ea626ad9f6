// kvorn695's appends to the text files it shares with T.A.G. and the other
// nodes (the log, TRASHCAN.FIL, KELVORN.ERR): what a DOS reader sees, which
// is everything before the first end-of-file mark.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"
#include "tests/sample_uploads.h"
#include "tests/upload_dir.h"

namespace kelvorn_test {
namespace {

const std::string kDosbinHost = KELVORN_BUILD_DIR "/dosbin";

// The lines of a text file as DOS programs read them: up to the first
// end-of-file mark.
std::vector<std::string> DosLines(const std::string& host_path) {
  const std::string text = ReadHostFile(host_path);
  return CrLfLines(text.substr(0, text.find('\x1a')));
}

TEST(SharedFilesTest, AppendsLandBeforeEveryEndOfFileMark) {
  if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
  // How editors and other programs leave the end of a text file.
  const std::vector<std::string> tails = {"", "\x1a", "\x1a\x1a\x1a\x1a\x1a\x1a",
                                          "\x1a"
                                          "text no reader ever saw\r\n\x1a\x1a"};
  for (const std::string& tail : tails) {
    SCOPED_TRACE(testing::PrintToString(tail));
    TagBbs bbs;
    bbs.Write("BBS/GFILES/SYSOP.LOG", "An old log line\r\n" + tail);
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "OLDNAME    Sorry\r\n" + tail);
    std::string report;
    for (const std::string& line : kReportHeader) report += line + "\r\n";
    bbs.Write("KELVORN/KELVORN.ERR", report + "[Error=5] an old report\r\n" + tail);
    bbs.Write("BBS/DL/PIC.GIF", OptimalGif());
    WriteUploadDir(bbs, "PIC     .GIF", 1);
    for (const char* upload : {"PIC.GIF", "MISSING.ZIP"}) {
      ChildResult r =
          RunChild(KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", upload, "DIR1"}, bbs.root(),
                   bbs.StartDirHost(),
                   {{"DOS_PATH", OnStandInDrive(kDosbinHost)},
                    {"KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb"}});
      EXPECT_TRUE(r.exited) << r.output;
    }

    const std::vector<std::string> log = DosLines(bbs.Host("BBS/GFILES/SYSOP.LOG"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "An old log line");
    EXPECT_TRUE(Has(log, C(2) + "  Kelvorn ran completely without errors..."));
    EXPECT_TRUE(Has(log, C(2) + "  MISSING.ZIP Not Found Kelvorn Aborted"));
    EXPECT_EQ(log.back(), C(5) + std::string(77, '-') + C(1));
    EXPECT_EQ(DosLines(bbs.Host("BBS/GFILES/TRASHCAN.FIL")),
              (std::vector<std::string>{"OLDNAME    Sorry",
                                        "PIC        \x07\x03"
                                        "3Sorry but file already exists here\x03"
                                        "9!"}));
    const std::vector<std::string> reports = DosLines(bbs.Host("KELVORN/KELVORN.ERR"));
    EXPECT_TRUE(Has(reports, "[Error=5] an old report"));
    EXPECT_EQ(reports.back(), "[Error=2]  [C:\\BBS\\DL\\MISSING.ZIP] File Not Found...");
  }
}

}  // namespace
}  // namespace kelvorn_test
