// kelvbridge at the host boundary: everything in a request comes from the
// DOS side, so a request reaches nothing beyond the node's drives and the
// board's upload areas, an upload it names never stays on offer unchecked,
// a spool that is replaced or full neither crosses answers nor spins, and a
// node's request never runs as another node's. The real kelvbridge and
// kvorn695 on the sample board; a script in kvorn695's place where a test
// counts its runs.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "gtest/gtest.h"

namespace bridge_test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// kvorn695's stand-in: counts its runs, and notes each --recover with its values.
std::string CountingProgram(const Board& board) {
  return board.WriteScript("counting", "if [ \"$1\" = --recover ]; then echo \"$*\" >> '" +
                                           board.root() + "/recoveries'; exit 0; fi\n"
                                           "echo run >> '" + board.root() + "/runs'\nexit 0\n");
}

// The CPU time process pid has used, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 0; i < 13 && fields >> field; ++i) {
    if (i == 11 || i == 12) ticks += std::stoll(field);  // utime, stime
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(KelvbridgeBoundary, RefusesValuesTagCouldNotGiveAndKvorn695NeverRunsForThem) {
  struct Case {
    std::vector<std::string> values;
    std::string refusal;
    bool held;  // the upload is sound and there: kvorn695 --recover holds it
  };
  const Case cases[] = {
      {{"2400", "1", "3", "C:\\BBS\\DL\\", "X.ZIP"},
       "the request has 5 values; kvorn695 takes six", true},
      {{"2400;id", "1", "3", "C:\\BBS\\DL\\", "X.ZIP", "UPLOADS.DIR"}, "the speed is not a number",
       true},
      {{"2400", "COM1", "3", "C:\\BBS\\DL\\", "X.ZIP", "UPLOADS.DIR"}, "the port is not a number",
       true},
      {{"2400", "1", "3 4", "C:\\BBS\\DL\\", "X.ZIP", "UPLOADS.DIR"},
       "the user number is not a number", true},
      {{"2400", "1", "3", "C:\\BBS\\DL\\", "X.ZIP", "..\\..\\UP.DIR"}, "the DIR file is not a DOS name",
       true},
      {{"2400", "1", "3", "C:\\BBS\\DL\\", "..\\X.ZIP", "UPLOADS.DIR"}, "the file name is not a DOS name",
       false},
      {{"2400", "1", "3", "C:\\BBS\\DL\\", "CON", "UPLOADS.DIR"}, "the file name is not a DOS name",
       false},
      {{"2400", "1", "3", "C:\\BBS\\..\\KELVORN\\", "X.ZIP", "UPLOADS.DIR"},
       "the upload directory is not a directory DOS could name", false},
      {{"2400", "1", "3", "Z:\\TMP\\", "X.ZIP", "UPLOADS.DIR"},
       "the upload directory Z:\\TMP\\ is on no drive of the node", false},
      {{"2400", "1", "3", "C:\\NOWHERE\\", "X.ZIP", "UPLOADS.DIR"},
       "the upload directory C:\\NOWHERE\\ does not exist", false},
      {{"2400", "1", "3", "C:\\BBS\\LEAK\\", "X.ZIP", "UPLOADS.DIR"},
       "the upload directory C:\\BBS\\LEAK\\ leads off the node's drives", false},
      {{"2400", "1", "3", "C:\\KELVORN\\", "X.ZIP", "UPLOADS.DIR"},
       "the upload directory C:\\KELVORN\\ is the start directory, not an upload area", false},
      {{"2400", "1", "3", "C:\\kelvorn\\spool\\", "X.ZIP", "UPLOADS.DIR"},
       "is the spool, not an upload area", false},
      {{"2400", "1", "3", "C:\\BBS\\GFILES\\", "X.ZIP", "UPLOADS.DIR"},
       "is GFILES, not an upload area", false},
      {{"2400", "1", "3", "C:\\VIRUS\\", "X.ZIP", "UPLOADS.DIR"}, "is VirusDir, not an upload area",
       false},
      {{"2400", "1", "3", "C:\\BAD-CRC\\", "X.ZIP", "UPLOADS.DIR"},
       "is BadCrcDir, not an upload area", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Board board;
    for (const char* dir : {"BBS/DL", "KELVORN", "KELVORN/SPOOL", "BBS/GFILES", "VIRUS", "BAD-CRC"}) {
      std::filesystem::create_directories(board.Host(dir));
      WriteHostFile(board.Host(std::string(dir) + "/X.ZIP"), "an upload");
    }
    std::filesystem::create_directories(board.root() + "/outside");
    std::filesystem::create_symlink(board.root() + "/outside", board.Host("BBS/LEAK"));
    const std::string conf = board.WriteNode(1, "", CountingProgram(board));
    board.Request(1, c.values);
    kelvorn_test::ChildResult r = RunOnce(board, {conf});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string answer = board.Answer(1);
    EXPECT_TRUE(Contains(answer, "REM RESULT=ERROR\r\nREM STATUS=255\r\n")) << answer;
    EXPECT_TRUE(Contains(answer, "ECHO KVBRIDGE: the request was refused, kvorn695 did not run: "))
        << answer;
    EXPECT_TRUE(Contains(answer, c.refusal)) << answer;
    EXPECT_FALSE(std::filesystem::exists(board.root() + "/runs")) << "kvorn695 ran";
    const std::string recoveries = kelvorn_test::ReadHostFile(board.root() + "/recoveries");
    if (c.held) {
      EXPECT_EQ(recoveries, "--recover C:\\BBS\\DL\\ X.ZIP " +
                                std::string(c.values.size() == 6 && c.values[5] == "UPLOADS.DIR"
                                                ? "UPLOADS.DIR"
                                                : "") +
                                "\n");
    } else {
      EXPECT_EQ(recoveries, "");
    }
    EXPECT_TRUE(board.RequestFiles().empty());
  }
}

// With the real kvorn695: a directory of the host beyond the node's drives
// is neither touched nor copied onto the board.
TEST(KelvbridgeBoundary, AHostDirectoryBeyondTheDrivesStaysUntouched) {
  Board board;
  const std::string secret = board.root() + "/SECRET";
  std::filesystem::create_directories(secret);
  WriteHostFile(secret + "/SHADOW.ZIP", "root:x:0:0");
  std::filesystem::create_symlink(secret, board.Host("BBS/SECRET"));
  const std::string conf = board.WriteNode(1);
  board.Request(1, {"2400", "1", "3", "C:\\BBS\\SECRET\\", "SHADOW.ZIP", "UPLOADS.DIR"});
  board.Request(2, {"0", "0", "3", "Z:\\" , "SHADOW.ZIP", "UPLOADS.DIR"});
  kelvorn_test::ChildResult r = RunOnce(board, {conf, board.WriteNode(2)});
  EXPECT_EQ(r.status, 0) << r.output;
  for (int n : {1, 2}) EXPECT_TRUE(Contains(board.Answer(n), "KVEXIT.COM 255\r\n")) << board.Answer(n);
  EXPECT_EQ(kelvorn_test::ReadHostFile(secret + "/SHADOW.ZIP"), "root:x:0:0");
  for (const char* dir : {"BAD-CRC", "VIRUS"}) {
    EXPECT_FALSE(board.Exists(std::string(dir) + "/SHADOW.ZIP")) << dir;
  }
}

// A refused request whose upload is the board's: kvorn695's own recovery
// holds it, so it is not left on offer unchecked, whichever value was
// refused.
TEST(KelvbridgeBoundary, ARefusedRequestsUploadIsHeldByKvorn695sRecovery) {
  struct Case {
    std::string port, dir_file, refusal;
    bool entry_updated;  // the DIR entry says 0 blocks; else it is as it was
  };
  const Case cases[] = {
      {"COM1", "UPLOADS.DIR", "the port is not a number: COM1", true},
      {"1", "..\\UPLOADS.DIR", "the DIR file is not a DOS name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Board board;
    board.Upload("BBS/DL", "FROGGER.ARJ", {{"FROGGER.DOC", "Help the frog across.\r\n"}});
    const std::string dir_file = kelvorn_test::ReadHostFile(board.Host("BBS/DL/UPLOADS.DIR"));
    const std::string conf = board.WriteNode(1);
    board.Request(1, {"2400", c.port, "3", "C:\\BBS\\DL\\", "FROGGER.ARJ", c.dir_file});
    kelvorn_test::ChildResult r = RunOnce(board, {conf});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Contains(board.Answer(1), c.refusal)) << board.Answer(1);
    EXPECT_TRUE(Contains(board.Answer(1), "kvorn695 --recover ran")) << board.Answer(1) << r.output;
    EXPECT_FALSE(board.Exists("BBS/DL/FROGGER.ARJ")) << r.output;
    EXPECT_TRUE(board.Exists("BAD-CRC/FROGGER.ARJ")) << r.output;
    const std::vector<std::string> log =
        kelvorn_test::ReadCrLfLines(board.Host("BBS/GFILES/SYSOP.LOG"));
    EXPECT_TRUE(kelvorn_test::AnyHas(log, "C:\\BBS\\DL\\FROGGER.ARJ was never checked")) << r.output;
    // A DIR file is opened only where the request named a sound one.
    EXPECT_FALSE(kelvorn_test::AnyHas(log, "Error Accessing")) << r.output;
    EXPECT_EQ(kelvorn_test::AnyHas(log, "C:\\BBS\\DL\\FROGGER.ARJ: no DIR file was named for it, "
                                        "no DIR entry was touched"),
              !c.entry_updated);
    const std::string dir_file_after = kelvorn_test::ReadHostFile(board.Host("BBS/DL/UPLOADS.DIR"));
    EXPECT_EQ(dir_file_after == dir_file, !c.entry_updated);
    EXPECT_EQ(dir_file_after.size(), dir_file.size());
  }
}

// A kvorn695 killed in the middle of its run: by the time the node reads
// its 255, kvorn695's recovery has held the upload.
TEST(KelvbridgeBoundary, ARunThatDiedIsAnsweredWithItsUploadAlreadyHeld) {
  Board board;
  board.Upload("BBS/DL", "FROGGER.ARJ", {{"FROGGER.DOC", "Help the frog across.\r\n"}});
  BackgroundBridge bridge(board, {board.WriteNode(1, "KELVORN_FAULTS=kill:VirusScanStep:1\n")});
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();
  board.Request(1, Board::Values("BBS/DL", "FROGGER.ARJ"));
  ASSERT_TRUE(WaitFor([&] { return !board.Answer(1).empty(); })) << bridge.Log();
  // Looked at the moment the answer is there.
  EXPECT_TRUE(board.Exists("BAD-CRC/FROGGER.ARJ")) << bridge.Log();
  EXPECT_FALSE(board.Exists("BBS/DL/FROGGER.ARJ"));
  const std::string answer = board.Answer(1);
  EXPECT_TRUE(Contains(answer, "REM STATUS=255\r\n")) << answer;
  EXPECT_TRUE(Contains(answer, "kvorn695 was ended by signal 9 (SIGKILL); kvorn695 --recover ran"))
      << answer;
  EXPECT_EQ(bridge.Stop(), 0);
}

// A full spool: the answer is tried again less and less often, the cause
// said once, the processor left alone; a spool that takes it again gets it.
TEST(KelvbridgeBoundary, AnAnswerTheSpoolDoesNotTakeIsTriedAgainQuietly) {
  Board board;
  const std::string conf = board.WriteNode(1, "", CountingProgram(board));
  setenv("KELVORN_FAULTS", "kelvbridge/create:*/NODE1.NEW:1+:ENOSPC", 1);
  BackgroundBridge bridge(board, {conf});
  unsetenv("KELVORN_FAULTS");
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();
  board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
  ASSERT_TRUE(WaitFor([&] { return Contains(bridge.Log(), "the answer cannot be written"); }))
      << bridge.Log();
  const double cpu_before = CpuSeconds(bridge.pid());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_LT(CpuSeconds(bridge.pid()) - cpu_before, 0.5);
  const std::string log = bridge.Log();
  EXPECT_EQ(Count(log, "the answer cannot be written"), 1) << log;
  EXPECT_LT(Count(log, "\n"), 12) << log;
  EXPECT_TRUE(Contains(log, "NODE1.NEW: No space left on device")) << log;
  EXPECT_EQ(board.Answer(1), "");
  EXPECT_EQ(bridge.Stop(), 0);
}

TEST(KelvbridgeBoundary, AnAnswerIsWrittenOnceTheSpoolTakesIt) {
  Board board;
  const std::string conf = board.WriteNode(1, "", CountingProgram(board));
  // A directory where the answer's new file must go: no answer can be made.
  std::filesystem::create_directories(board.SpoolFile("NODE1.NEW"));
  BackgroundBridge bridge(board, {conf});
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();
  board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
  ASSERT_TRUE(WaitFor([&] { return Contains(bridge.Log(), "the answer cannot be written"); }))
      << bridge.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(board.Answer(1), "");
  std::filesystem::remove(board.SpoolFile("NODE1.NEW"));
  ASSERT_TRUE(WaitFor([&] { return !board.Answer(1).empty(); }, 20)) << bridge.Log();
  EXPECT_TRUE(Contains(board.Answer(1), "REM STATUS=0\r\n")) << board.Answer(1);
  EXPECT_TRUE(WaitFor([&] { return board.RequestFiles().empty(); }));
  EXPECT_EQ(Count(bridge.Log(), "the answer cannot be written"), 1) << bridge.Log();
  EXPECT_EQ(bridge.Stop(), 0);
}

// A spool removed and made anew is another spool: the bridge that locked
// the old one stops serving it, leaves what appears in the new one alone,
// and a second bridge may serve the new one.
TEST(KelvbridgeBoundary, ABridgeWhoseSpoolWasReplacedStopsServingIt) {
  Board board;
  const std::string conf = board.WriteNode(1, "", CountingProgram(board));
  BackgroundBridge first(board, {conf});
  ASSERT_TRUE(first.Ready()) << first.Log();
  std::filesystem::rename(board.spool(), board.Host("KELVORN/OLDSPOOL"));
  std::filesystem::create_directories(board.spool());
  board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
  ASSERT_TRUE(WaitFor([&] { return first.Ended(); }, 20)) << first.Log();
  EXPECT_EQ(first.Wait(), 1) << first.Log();
  EXPECT_TRUE(Contains(first.Log(), "is no longer the spool this bridge locked")) << first.Log();
  EXPECT_TRUE(std::filesystem::exists(board.SpoolFile("NODE1.REQ")));
  EXPECT_FALSE(std::filesystem::exists(board.root() + "/runs"));

  kelvorn_test::ChildResult second = RunOnce(board, {conf});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(Contains(board.Answer(1), "REM STATUS=0\r\n")) << board.Answer(1);
}

// Each node its own spool: a request in node 1's spool that names node 2
// is no request of node 2, and node 2's restart never runs for it.
TEST(KelvbridgeBoundary, ANodeCannotActAsAnotherThroughItsOwnSpool) {
  Board board;
  const std::string restarted = board.root() + "/restarted2";
  const std::string virus = board.WriteScript("virus", "[ \"$1\" = --recover ] || exit 24\n");
  const std::string node1 = board.WriteNode(1, "", virus, "", "KELVORN/NODE1");
  const std::string node2 = board.WriteNode(
      2, "RESTART_COMMAND=touch '" + restarted + "'\n", virus, "", "KELVORN/NODE2");
  board.RawRequest(2, bridge::RequestText(Board::Values("BBS/DL", "X.ZIP"), "C:\\"), "KELVORN/NODE1");
  kelvorn_test::ChildResult r = RunOnce(board, {node1, node2});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Contains(kelvorn_test::ReadHostFile(board.Host("KELVORN/NODE1/NODE2.BAT")),
                       "ECHO KVBRIDGE: no node 2 is set up for the spool C:\\KELVORN\\NODE1"))
      << r.output;
  EXPECT_FALSE(std::filesystem::exists(restarted)) << r.output;
  // Each spool's batch file speaks for its own node.
  EXPECT_TRUE(Contains(kelvorn_test::ReadHostFile(board.Host("KELVORN/NODE2/KVBRIDGE.BAT")),
                       "\r\nSET KVNODE=2\r\n"));
}

TEST(KelvbridgeBoundary, SaysItsVersion) {
  Board board;
  kelvorn_test::ChildResult r = kelvorn_test::RunChild(kKelvbridge, {"--version"}, board.c(), board.root());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "kelvbridge (Kelvorn) 6.95\n");
}

}  // namespace
}  // namespace bridge_test
