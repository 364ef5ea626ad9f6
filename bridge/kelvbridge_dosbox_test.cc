// The bridge with a board in the DOSBox that Debian ships, run headless:
// the board's upload batch file calls KVBRIDGE.BAT inside the emulator,
// kelvbridge runs kvorn695 on the host, and the batch file sees kvorn695's
// exit status as its errorlevel. Skipped, and said so, where dosbox is not
// installed (make test installs it).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "bridge/dos_side.h"
#include "gtest/gtest.h"

namespace bridge_test {
namespace {

// The dosbox program on the PATH, "" when there is none.
std::string DosboxProgram() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/dosbox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

#define REQUIRE_DOSBOX()                                                                       \
  const std::string dosbox = DosboxProgram();                                                  \
  if (dosbox.empty()) {                                                                        \
    GTEST_SKIP() << "dosbox is not installed (Debian package dosbox; make test installs it): " \
                    "the bridge under DOSBox is not tested";                                    \
  }

// DOS text: the lines with CR LF.
std::string Dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

struct DosboxRun {
  bool ended = false;  // ended by itself within the time allowed
  std::string log;     // what dosbox printed
};

// Runs dosbox headless, without sound, with a dosbox.conf whose autoexec
// is autoexec (written in work); kills it after seconds.
DosboxRun RunDosbox(const std::string& dosbox, const std::string& work,
                    const std::vector<std::string>& autoexec, int seconds = 45) {
  std::vector<std::string> conf = {
      "[sdl]", "output=surface", "[dosbox]", "memsize=16", "[cpu]", "core=normal",
      // A fixed speed leaves the host's processors to the other tests.
      "cycles=10000", "[mixer]", "nosound=true", "[sblaster]", "sbtype=none", "[gus]",
      "gus=false", "[speaker]", "pcspeaker=false", "tandy=off", "disney=false", "[midi]",
      "mpu401=none", "[serial]", "serial1=disabled", "serial2=disabled", "[autoexec]"};
  conf.insert(conf.end(), autoexec.begin(), autoexec.end());
  std::string text;
  for (const std::string& l : conf) text += l + "\n";
  const std::string conf_path = work + "/dosbox.conf";
  WriteHostFile(conf_path, text);
  const std::string log_path = work + "/dosbox.log";

  DosboxRun run;
  pid_t pid = fork();
  if (pid == 0) {
    // DOSBox keeps its own settings below HOME: the test's, not the user's.
    setenv("HOME", work.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int out = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execl(dosbox.c_str(), dosbox.c_str(), "-conf", conf_path.c_str(), "-exit",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  run.ended = WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, seconds);
  if (!run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  run.log = kelvorn_test::ReadHostFile(log_path);
  return run;
}

// Two nodes at once, each in its own DOSBox with its spool on a drive of
// its own (S:), as the board is set up by default: T.A.G.'s batch file
// sees kvorn695's status for a clean, an infected and a damaged upload.
TEST(KelvbridgeUnderDosbox, TheBoardsBatchFileSeesKvorn695sStatusAsItsErrorlevel) {
  REQUIRE_DOSBOX();
  Board board;
  board.Upload("BBS/DL", "FROGGER.ARJ", {{"FROGGER.DOC", "Help the frog across.\r\n"}});
  board.Upload("BBS/DL", "COOLGAME.ZIP", {{"SETUP.COM", kEicar}, {"READ.ME", "Cool.\r\n"}});
  board.Upload("BBS/DL2", "TETRIS2.ARJ", {{"TETRIS.DOC", "Falling blocks.\r\n"}});
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + " of the modem's manual.\r\n";
  board.Upload("BBS/DL2", "MODEMFIX.ZIP", {{"MODEM.TXT", text}});
  {
    // Damaged in the middle of its one member's data: its test fails.
    std::fstream zip(board.Host("BBS/DL2/MODEMFIX.ZIP"), std::ios::in | std::ios::out | std::ios::binary);
    zip.seekp(200);
    zip.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
  }
  // T.A.G.'s post-upload batch file, which here also notes the errorlevel
  // it sees (DOSBox has no FOR, so IF ERRORLEVEL tells it).
  WriteHostFile(board.Host("BBS/UPLOAD.BAT"),
                Dos({"@ECHO OFF",
                     "CALL S:\\KVBRIDGE.BAT %1 %2 %3 %4 %5 %6",
                     "SET LV=other",
                     "IF NOT ERRORLEVEL 1 SET LV=0",
                     "IF ERRORLEVEL 24 IF NOT ERRORLEVEL 25 SET LV=24",
                     "IF ERRORLEVEL 255 SET LV=255",
                     "ECHO %LV% %KVRESULT%>%LVFILE%"}));
  std::vector<std::string> confs;
  for (int n : {1, 2}) {
    const std::string spool = board.root() + "/spool" + std::to_string(n);
    std::filesystem::create_directories(board.root() + "/n" + std::to_string(n));
    confs.push_back(board.WriteNode(
        n, "RESTART_COMMAND=echo restart of node " + std::to_string(n) + " >> '" + board.root() + "/restarts'\n",
        kKvorn695, "C=" + board.c() + ";D=" + kDosbin + ";S=" + spool, spool));
  }
  BackgroundBridge bridge(board, confs);
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();

  auto node = [&](int n, const std::string& area, const std::string& first, const std::string& second) {
    const std::string ns = std::to_string(n);
    return RunDosbox(dosbox, board.root() + "/n" + ns,
                     {"mount c " + board.c(),
                      "mount s " + board.root() + "/spool" + ns,
                      "c:",
                      "cd \\BBS",
                      "SET LVFILE=C:\\LEVEL" + ns + "A.TXT",
                      "CALL C:\\BBS\\UPLOAD.BAT 2400 1 3 C:\\BBS\\" + area + "\\ " + first + " UPLOADS.DIR",
                      "SET LVFILE=C:\\LEVEL" + ns + "B.TXT",
                      "CALL C:\\BBS\\UPLOAD.BAT 2400 1 3 C:\\BBS\\" + area + "\\ " + second + " UPLOADS.DIR",
                      "CD>C:\\CD" + ns + ".TXT",
                      "exit"},
                     120);
  };
  DosboxRun run1, run2;
  std::thread other([&] { run2 = node(2, "DL2", "TETRIS2.ARJ", "MODEMFIX.ZIP"); });
  run1 = node(1, "DL", "FROGGER.ARJ", "COOLGAME.ZIP");
  other.join();
  ASSERT_TRUE(run1.ended) << "dosbox of node 1 did not end in time\n" << run1.log << bridge.Log();
  ASSERT_TRUE(run2.ended) << "dosbox of node 2 did not end in time\n" << run2.log << bridge.Log();
  EXPECT_EQ(bridge.Stop(), 0);

  // The clean uploads: converted to ZIP and listed under their new names.
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("LEVEL1A.TXT")), "0 DONE\r\n") << bridge.Log();
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("LEVEL2A.TXT")), "0 DONE\r\n") << bridge.Log();
  EXPECT_TRUE(board.Exists("BBS/DL/FROGGER.ZIP"));
  EXPECT_FALSE(board.Exists("BBS/DL/FROGGER.ARJ"));
  EXPECT_TRUE(board.Exists("BBS/DL2/TETRIS2.ZIP"));
  const std::vector<std::string> listed = board.Listed("BBS/DL");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "FROGGER .ZIP"), listed.end());

  // The infected one: quarantined, node 1 restarted, 24 seen.
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("LEVEL1B.TXT")), "24 RESTART\r\n") << bridge.Log();
  EXPECT_TRUE(board.Exists("VIRUS/COOLGAME.ZIP"));
  EXPECT_FALSE(board.Exists("BBS/DL/COOLGAME.ZIP"));
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.root() + "/restarts"), "restart of node 1\n");

  // The damaged one: in BadCrcDir, off offer, the run ended as runs end.
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("LEVEL2B.TXT")), "0 DONE\r\n") << bridge.Log();
  EXPECT_TRUE(board.Exists("BAD-CRC/MODEMFIX.ZIP")) << bridge.Log();
  EXPECT_FALSE(board.Exists("BBS/DL2/MODEMFIX.ZIP"));

  // Each node is left on its own drive and directory.
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("CD1.TXT")), "C:\\BBS\r\n");
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("CD2.TXT")), "C:\\BBS\r\n");
}

// A node whose request no bridge takes says so after a while, once, and
// goes on waiting until a bridge answers. (DOSBox shows no screen here:
// KVSAID, set by the line that says it, tells that it was said.)
TEST(KelvbridgeUnderDosbox, ANodeSaysWhenNoBridgeTakesItsRequestAndWaitsOn) {
  REQUIRE_DOSBOX();
  Board board;
  const std::string spool = board.root() + "/spool1";
  std::filesystem::create_directories(spool);
  {
    bridge::SpoolDir dir;
    ASSERT_EQ(bridge::OpenSpoolDir(spool, &dir), "");
    ASSERT_EQ(bridge::InstallDosSide(dir, "S:\\", 1), "");
    bridge::CloseSpoolDir(&dir);
  }
  WriteHostFile(board.Host("BBS/UPLOAD.BAT"),
                Dos({"@ECHO OFF", "CALL S:\\KVBRIDGE.BAT %1 %2 %3 %4 %5 %6",
                     "SET LV=other", "IF ERRORLEVEL 7 IF NOT ERRORLEVEL 8 SET LV=seven",
                     "ECHO %LV% [%KVSAID%]>C:\\LEVEL.TXT"}));
  const std::string program = board.WriteScript("seven", "exit 7\n");
  const std::string conf =
      board.WriteNode(1, "", program, "C=" + board.c() + ";D=" + kDosbin + ";S=" + spool, spool);
  DosboxRun run;
  std::thread node([&] {
    run = RunDosbox(dosbox, board.root(),
                    {"mount c " + board.c(), "mount s " + spool, "c:", "cd \\BBS",
                     "CALL C:\\BBS\\UPLOAD.BAT 0 0 3 C:\\BBS\\DL\\ X.ZIP UPLOADS.DIR", "exit"},
                    120);
  });
  // The node says it after some ten seconds; the bridge comes later.
  const bool requested = WaitFor([&] { return std::filesystem::exists(spool + "/NODE1.REQ"); }, 30);
  std::this_thread::sleep_for(std::chrono::seconds(20));
  kelvorn_test::ChildResult r = RunOnce(board, {conf});
  node.join();
  EXPECT_TRUE(requested) << run.log;
  EXPECT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(run.ended) << run.log;
  EXPECT_EQ(kelvorn_test::ReadHostFile(board.Host("LEVEL.TXT")), "seven [1]\r\n") << run.log;
}

// KVEXIT.COM, which every answer ends with: the errorlevel of its command
// line, modulo 256; 255 without a number.
TEST(KelvbridgeUnderDosbox, KvexitEndsWithTheErrorlevelItIsGiven) {
  REQUIRE_DOSBOX();
  platform::TempDir work;
  work.MakeDir("C");
  bridge::SpoolDir dir;
  ASSERT_EQ(bridge::OpenSpoolDir(work / "C", &dir), "");
  ASSERT_EQ(bridge::InstallDosSide(dir, "C:\\", 0), "");
  bridge::CloseSpoolDir(&dir);
  struct Case {
    const char* tail;
    int level;
  };
  const Case cases[] = {{"0", 0}, {"24", 24}, {"  7", 7}, {"255", 255}, {"300", 44}, {"", 255},
                        {"x", 255}};
  std::vector<std::string> lines = {"@ECHO OFF"};
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = "L" + std::to_string(++n);
    const std::string level = std::to_string(c.level);
    lines.push_back("C:\\KVEXIT.COM " + std::string(c.tail));
    // DOS takes ERRORLEVEL numbers modulo 256: 255 has nothing above it.
    const std::string below_next =
        c.level == 255 ? "" : " IF NOT ERRORLEVEL " + std::to_string(c.level + 1);
    lines.push_back("IF ERRORLEVEL " + level + below_next + " GOTO " + label);
    lines.push_back("ECHO [" + std::string(c.tail) + "] not " + level + ">>C:\\SEEN.TXT");
    lines.push_back(":" + label);
  }
  lines.push_back("ECHO done>>C:\\SEEN.TXT");
  WriteHostFile(work / "C/CASES.BAT", Dos(lines));
  DosboxRun run = RunDosbox(dosbox, work.path(), {"mount c " + (work / "C"), "c:", "CALL CASES.BAT", "exit"});
  ASSERT_TRUE(run.ended) << run.log;
  // Only the final line: no case saw another level.
  EXPECT_EQ(work.Read("C/SEEN.TXT"), "done\r\n") << run.log;
}

}  // namespace
}  // namespace bridge_test
