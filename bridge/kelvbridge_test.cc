// kelvbridge end to end, without an emulator: the real program serving the
// spool of a board made as the demo makes its sample board, running the
// real kvorn695 and stand-ins, or a script in kvorn695's place where a test
// decides how a run goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "bridge/spool.h"
#include "gtest/gtest.h"

namespace bridge_test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A stand-in for kvorn695 that counts its runs in the file runs and ends
// with 7; its recoveries (--recover) it counts in recoveries.
std::string CountingProgram(const Board& board) {
  return board.WriteScript("counting", "if [ \"$1\" = --recover ]; then echo \"$*\" >> '" +
                                           board.root() + "/recoveries'; exit 0; fi\n"
                                           "echo run >> '" + board.root() + "/runs'\nexit 7\n");
}
int Recoveries(const Board& board) {
  std::string runs = kelvorn_test::ReadHostFile(board.root() + "/recoveries");
  return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
}
int Runs(const Board& board) {
  std::string runs = kelvorn_test::ReadHostFile(board.root() + "/runs");
  return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
}

TEST(Kelvbridge, AnswersTwoNodesAtOnceAndBothUploadsAreProcessed) {
  Board board;
  board.Upload("BBS/DL", "FROGGER.ARJ", {{"FROGGER.DOC", "Help the frog across.\r\n"}});
  board.Upload("BBS/DL2", "TETRIS2.ARJ", {{"TETRIS.DOC", "Falling blocks.\r\n"}});
  BackgroundBridge bridge(board, {board.WriteNode(1), board.WriteNode(2)});
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();
  // The DOS side is in the spool for the nodes to run.
  for (const char* name : {"KVBRIDGE.BAT", "KVEXIT.COM", "KVPAUSE.COM"}) {
    EXPECT_TRUE(std::filesystem::exists(board.SpoolFile(name))) << name;
  }

  board.Request(1, Board::Values("BBS/DL", "FROGGER.ARJ"));
  board.Request(2, Board::Values("BBS/DL2", "TETRIS2.ARJ"));
  ASSERT_TRUE(WaitFor([&] { return !board.Answer(1).empty() && !board.Answer(2).empty(); }))
      << bridge.Log();
  for (int n : {1, 2}) {
    EXPECT_TRUE(Contains(board.Answer(n), "REM RESULT=DONE\r\nREM STATUS=0\r\n")) << board.Answer(n);
    EXPECT_TRUE(Contains(board.Answer(n), "C:\\KELVORN\\SPOOL\\KVEXIT.COM 0\r\n"));
  }
  // Converted to the board's ZIP and listed under the new name.
  EXPECT_TRUE(board.Exists("BBS/DL/FROGGER.ZIP"));
  EXPECT_FALSE(board.Exists("BBS/DL/FROGGER.ARJ"));
  EXPECT_TRUE(board.Exists("BBS/DL2/TETRIS2.ZIP"));
  EXPECT_EQ(board.Listed("BBS/DL").back(), "FROGGER .ZIP");
  EXPECT_EQ(board.Listed("BBS/DL2").back(), "TETRIS2 .ZIP");
  EXPECT_TRUE(WaitFor([&] { return board.RequestFiles().empty(); }));
  EXPECT_EQ(bridge.Stop(), 0);
  EXPECT_TRUE(Contains(bridge.Log(), "node 2: C:\\BBS\\DL2\\TETRIS2.ARJ: kvorn695 ended with status 0"))
      << bridge.Log();
  // Nodes of one spool can act as each other, and the log says so.
  EXPECT_TRUE(Contains(bridge.Log(), "the nodes 1, 2 share the spool " + board.spool() +
                                         ": a program on any of them can make requests as any other"))
      << bridge.Log();
}

// The ledger's rows name the node the bridge ran kvorn695 for: its NODE, or
// what its settings name, never a value of kelvbridge's own environment.
TEST(Kelvbridge, TheLedgerNamesTheNodeOfTheRun) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 here";
  struct Case {
    const char* setting;
    const char* node;
  };
  const Case cases[] = {{"", "3"}, {"KELVORN_NODE=EAST-3\n", "EAST-3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Board board;
    board.Upload("BBS/DL", "FROGGER.ARJ", {{"FROGGER.DOC", "Help the frog across.\r\n"}});
    board.Request(3, Board::Values("BBS/DL", "FROGGER.ARJ"));
    kelvorn_test::ChildResult r =
        kelvorn_test::RunChild(kKelvbridge, {"--once", board.WriteNode(3, c.setting)}, board.c(),
                               board.root(), {{"KELVORN_NODE", "99"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Contains(board.Answer(3), "REM STATUS=0\r\n")) << board.Answer(3) << r.output;
    EXPECT_EQ(kelvorn_test::HostOutput("sqlite3 '" + board.Host("KELVORN/KELVORN.DB") +
                                       "' 'SELECT node, file, outcome FROM runs'"),
              std::string(c.node) + "|FROGGER.ARJ|clean\n");
  }
}

TEST(Kelvbridge, RunsTheNodesAtTheSameTime) {
  Board board;
  // Each run waits until both have started: run one after the other, the
  // first would give up and end with 1.
  const std::string both = board.WriteScript(
      "both", "touch \"" + board.root() + "/started-$5\"\n"
              "i=0\n"
              "while [ $i -lt 400 ]; do\n"
              "  [ -e '" + board.root() + "/started-A' ] && [ -e '" + board.root() +
                  "/started-B' ] && exit 0\n"
              "  sleep 0.05; i=$((i+1))\n"
              "done\n"
              "exit 1\n");
  board.Request(1, Board::Values("BBS/DL", "A"));
  board.Request(2, Board::Values("BBS/DL2", "B"));
  kelvorn_test::ChildResult r =
      RunOnce(board, {board.WriteNode(1, "", both), board.WriteNode(2, "", both)});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Contains(board.Answer(1), "REM STATUS=0\r\n")) << board.Answer(1) << r.output;
  EXPECT_TRUE(Contains(board.Answer(2), "REM STATUS=0\r\n")) << board.Answer(2);
}

TEST(Kelvbridge, HandlesARequestWrittenWhileItWasStoppedWhenItStarts) {
  Board board;
  board.Upload("BBS/DL", "FROGGER.ARJ", {{"FROGGER.DOC", "Help the frog across.\r\n"}});
  board.Request(1, Board::Values("BBS/DL", "FROGGER.ARJ"), "D:\\");
  kelvorn_test::ChildResult r = RunOnce(board, {board.WriteNode(1)});
  EXPECT_EQ(r.status, 0) << r.output;
  // The node's drive is made current again before the errorlevel is set.
  EXPECT_TRUE(Contains(board.Answer(1), "SET KVRESULT=DONE\r\nD:\r\nC:\\KELVORN\\SPOOL\\KVEXIT.COM 0\r\n"))
      << board.Answer(1);
  EXPECT_TRUE(board.Exists("BBS/DL/FROGGER.ZIP"));
  EXPECT_TRUE(board.RequestFiles().empty());
  EXPECT_TRUE(kelvorn_test::AnyHas(kelvorn_test::ReadCrLfLines(board.Host("BBS/GFILES/SYSOP.LOG")),
                                   "Kelvorn ran completely without errors..."));
}

// What a bridge left in the spool when it stopped at each point of a run:
// the request is run exactly when kvorn695 never started for it, and
// answered once.
TEST(Kelvbridge, FinishesWhatAStoppedBridgeLeftExactlyOnce) {
  struct Case {
    const char* what;
    std::vector<const char*> files;  // left in the spool: WRK, RUN, BAT
    int runs;
    int recoveries;  // kvorn695 --recover holds what a run that ended early left
    const char* answer;  // a part of the answer; "" for none
  };
  const Case cases[] = {
      {"claimed, not started", {"WRK"}, 1, 0, "REM STATUS=7\r\n"},
      {"started, no answer", {"WRK", "RUN"}, 0, 1,
       "REM kelvbridge was stopped while kvorn695 ran for this request"},
      {"answered, not cleared away", {"WRK", "RUN", "BAT"}, 0, 0, "the answer it had"},
      {"cleared away but for the marker", {"RUN"}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    const std::string conf = board.WriteNode(1, "", CountingProgram(board));
    std::filesystem::create_directories(board.spool());
    for (const char* ext : c.files) {
      const std::string text = std::string(ext) == "WRK" ? bridge::RequestText(Board::Values("BBS/DL", "X.ZIP"), "C:\\")
                               : std::string(ext) == "BAT" ? "the answer it had"
                                                            : "999999 1\n";  // a process long gone
      WriteHostFile(board.SpoolFile(std::string("NODE1.") + ext), text);
    }
    kelvorn_test::ChildResult r = RunOnce(board, {conf});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Runs(board), c.runs) << r.output;
    EXPECT_EQ(Recoveries(board), c.recoveries) << r.output;
    if (*c.answer == '\0') {
      EXPECT_EQ(board.Answer(1), "");
    } else {
      EXPECT_TRUE(Contains(board.Answer(1), c.answer)) << board.Answer(1);
    }
    EXPECT_TRUE(board.RequestFiles().empty());
    // A second start finds nothing more to do.
    EXPECT_EQ(RunOnce(board, {conf}).status, 0);
    EXPECT_EQ(Runs(board), c.runs);
    EXPECT_EQ(Recoveries(board), c.recoveries);
  }
}

TEST(Kelvbridge, WaitsForAKvorn695ThatTheStoppedBridgeLeftRunning) {
  Board board;
  const std::string conf = board.WriteNode(1, "", CountingProgram(board));
  std::filesystem::create_directories(board.spool());
  pid_t left = fork();
  if (left == 0) {
    execl("/bin/sleep", "sleep", "1.5", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(left, 0);
  std::chrono::steady_clock::time_point ended;
  std::thread reaper([&] {
    int status;
    waitpid(left, &status, 0);
    ended = std::chrono::steady_clock::now();
  });
  WriteHostFile(board.SpoolFile("NODE1.WRK"),
                                  bridge::RequestText(Board::Values("BBS/DL", "X.ZIP"), ""));
  WriteHostFile(board.SpoolFile("NODE1.RUN"), bridge::RunMarkerText(left));
  kelvorn_test::ChildResult r = RunOnce(board, {conf});
  const auto answered = std::chrono::steady_clock::now();
  reaper.join();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "node 1: the kvorn695 started by the last bridge still runs"))
      << r.output;
  EXPECT_GE(answered, ended);
  EXPECT_TRUE(Contains(board.Answer(1), "REM RESULT=ERROR\r\nREM STATUS=255\r\n")) << board.Answer(1);
  EXPECT_EQ(Runs(board), 0);
  EXPECT_EQ(Recoveries(board), 1);
  EXPECT_TRUE(board.RequestFiles().empty());
}

TEST(Kelvbridge, AnswersARequestItCannotUseWithAnError) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"KELVBRIDGE REQUEST\r\nID=7A\r\nPARAM=\"0\"\r\n", "the request ends before its END line"},
      {"GARBAGE\r\n", "the request does not begin with the line KELVBRIDGE REQUEST"},
      {"KELVBRIDGE REQUEST\r\nID=7A\r\nPARAM=0\r\nEND\r\n", "line 3: the value is not in double quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Board board;
    const std::string conf = board.WriteNode(1, "", CountingProgram(board));
    std::filesystem::create_directories(board.spool());
    board.RawRequest(1, c.text);
    kelvorn_test::ChildResult r = RunOnce(board, {conf});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string answer = board.Answer(1);
    EXPECT_TRUE(Contains(answer, "REM RESULT=ERROR\r\nREM STATUS=255\r\n")) << answer;
    EXPECT_TRUE(Contains(answer, "ECHO KVBRIDGE: the request cannot be used: " + c.reason)) << answer;
    EXPECT_TRUE(Contains(answer, "SET KVRESULT=ERROR\r\nC:\\KELVORN\\SPOOL\\KVEXIT.COM 255\r\n"));
    EXPECT_TRUE(Contains(r.output, "node 1: the request cannot be used: " + c.reason)) << r.output;
    EXPECT_EQ(Runs(board), 0);
    EXPECT_TRUE(board.RequestFiles().empty());
  }
}

TEST(Kelvbridge, AnswersANodeThatIsNotSetUp) {
  Board board;
  const std::string conf = board.WriteNode(1, "", CountingProgram(board));
  std::filesystem::create_directories(board.spool());
  board.Request(7, Board::Values("BBS/DL", "X.ZIP"));
  kelvorn_test::ChildResult r = RunOnce(board, {conf});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Contains(board.Answer(7), "ECHO KVBRIDGE: no node 7 is set up for the spool "
                                        "C:\\KELVORN\\SPOOL (KVNODE names the node)\r\n"))
      << board.Answer(7);
  EXPECT_TRUE(Contains(board.Answer(7), "KVEXIT.COM 255\r\n"));
  EXPECT_EQ(Runs(board), 0);
  EXPECT_TRUE(board.RequestFiles().empty());
}

TEST(Kelvbridge, RestartsTheNodeAfterAVirusAndSaysSo) {
  Board board;
  board.Upload("BBS/DL", "COOLGAME.ZIP", {{"SETUP.COM", kEicar}, {"READ.ME", "Cool.\r\n"}});
  const std::string restarted = board.root() + "/restarted";
  const std::string conf =
      board.WriteNode(1, "RESTART_COMMAND=sleep 0.2; echo node $KELVORN_CLOCK > '" + restarted + "'\n");
  board.Request(1, Board::Values("BBS/DL", "COOLGAME.ZIP"));
  // kvorn695 itself never restarts anything under the bridge, whatever the
  // bridge's own environment holds.
  const std::string leaked = board.root() + "/leaked";
  kelvorn_test::ChildResult r = kelvorn_test::RunChild(
      kKelvbridge, {"--once", conf}, board.c(), board.root(),
      {{"KELVORN_REBOOT_COMMAND", "touch '" + leaked + "'"}});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string answer = board.Answer(1);
  EXPECT_TRUE(Contains(answer, "REM RESULT=RESTART\r\nREM STATUS=24\r\n")) << answer;
  EXPECT_TRUE(Contains(answer, "REM kvorn695 found a virus and ended with status 24; the node's "
                               "restart command ran\r\n"))
      << answer;
  EXPECT_TRUE(Contains(answer, "SET KVRESULT=RESTART\r\n"));
  EXPECT_TRUE(Contains(answer, "KVEXIT.COM 24\r\n"));
  // The restart ran before the answer was written, with the node's settings.
  EXPECT_EQ(kelvorn_test::ReadHostFile(restarted), "node 1992-03-05T09:05:07\n");
  EXPECT_FALSE(std::filesystem::exists(leaked));
  EXPECT_TRUE(board.Exists("VIRUS/COOLGAME.ZIP"));
  EXPECT_FALSE(board.Exists("BBS/DL/COOLGAME.ZIP"));
}

TEST(Kelvbridge, SaysHowTheRestartWent) {
  struct Case {
    std::string setting;
    std::string said;
  };
  const Case cases[] = {
      {"", "; no restart command is set for this node\r\n"},
      {"RESTART_COMMAND=exit 3\n", "; the node's restart command failed (status 3)\r\n"},
  };
  for (const Case& c : cases) {
    Board board;
    const std::string conf = board.WriteNode(1, c.setting, board.WriteScript("virus", "exit 24\n"));
    std::filesystem::create_directories(board.spool());
    board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
    kelvorn_test::ChildResult r = RunOnce(board, {conf});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Contains(board.Answer(1), "status 24" + c.said)) << board.Answer(1);
    EXPECT_TRUE(Contains(board.Answer(1), "KVEXIT.COM 24\r\n"));
  }
}

TEST(Kelvbridge, GivesKvorn695TheValuesAsTheLineSettingSays) {
  struct Case {
    const char* setting;
    const char* args;
  };
  const Case cases[] = {
      {"", "0 0 3 C:\\BBS\\DL\\ FOO.ARJ UPLOADS.DIR|"},  // local: the emulator keeps the line
      {"LINE=local\n", "0 0 3 C:\\BBS\\DL\\ FOO.ARJ UPLOADS.DIR|"},
      {"LINE=wired\nKELVORN_COM1=tcp:127.0.0.1:9\n", "2400 1 3 C:\\BBS\\DL\\ FOO.ARJ UPLOADS.DIR|tcp:127.0.0.1:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Board board;
    const std::string args = board.root() + "/args";
    const std::string conf = board.WriteNode(
        1, c.setting,
        board.WriteScript("echo-args", "echo \"$*|$KELVORN_COM1\" > '" + args + "'\n"
                                       "[ \"$(pwd)\" = '" + board.Host("KELVORN") + "' ] || exit 9\n"));
    std::filesystem::create_directories(board.spool());
    board.Request(1, Board::Values("BBS/DL", "FOO.ARJ"));
    kelvorn_test::ChildResult r = RunOnce(board, {conf});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(kelvorn_test::ReadHostFile(args), std::string(c.args) + "\n");
    EXPECT_TRUE(Contains(board.Answer(1), "REM STATUS=0\r\n")) << board.Answer(1);
  }
}

TEST(Kelvbridge, AnswersRunsThatWentWrong) {
  struct Case {
    const char* what;
    const char* script;
    bool remove_start_dir;
    const char* said;
  };
  const Case cases[] = {
      {"killed", "kill -KILL $$\n", false, "kvorn695 was ended by signal 9 (SIGKILL)"},
      {"no start directory", "exit 0\n", true,
       "kvorn695 cannot be started: the start directory "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    // A start directory of its own, which can go away while the bridge runs.
    const std::string start_dir = board.root() + "/start";
    std::filesystem::create_directories(start_dir);
    std::string conf = board.WriteNode(1, "", board.WriteScript("program", c.script));
    std::string text = kelvorn_test::ReadHostFile(conf);
    const std::string usual = "START_DIR=" + board.Host("KELVORN") + "\n";
    text.replace(text.find(usual), usual.size(), "START_DIR=" + start_dir + "\n");
    WriteHostFile(conf, text);
    BackgroundBridge bridge(board, {conf});
    ASSERT_TRUE(bridge.Ready()) << bridge.Log();
    if (c.remove_start_dir) std::filesystem::remove(start_dir);
    board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
    ASSERT_TRUE(WaitFor([&] { return !board.Answer(1).empty(); })) << bridge.Log();
    EXPECT_TRUE(Contains(board.Answer(1), "REM STATUS=255\r\nREM UPLOAD=C:\\BBS\\DL\\X.ZIP\r\n"))
        << board.Answer(1);
    EXPECT_TRUE(Contains(board.Answer(1), std::string("ECHO KVBRIDGE: ") + c.said)) << board.Answer(1);
    EXPECT_TRUE(WaitFor([&] { return board.RequestFiles().empty(); }));
    EXPECT_EQ(bridge.Stop(), 0);
  }
}

TEST(Kelvbridge, LetsTheRunInProgressFinishWhenStopped) {
  Board board;
  const std::string conf =
      board.WriteNode(1, "", board.WriteScript("slow", "echo still working >&2\nsleep 1\nexit 5\n"));
  BackgroundBridge bridge(board, {conf});
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();
  board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(board.SpoolFile("NODE1.RUN")); }));
  bridge.Signal(SIGTERM);
  EXPECT_EQ(bridge.Wait(), 0);
  EXPECT_TRUE(Contains(board.Answer(1), "REM RESULT=DONE\r\nREM STATUS=5\r\n")) << board.Answer(1);
  EXPECT_TRUE(board.RequestFiles().empty());
  const std::string log = bridge.Log();
  EXPECT_TRUE(Contains(log, "stopping on signal 15 (SIGTERM); waiting for 1 run(s) to end")) << log;
  // What the run prints reaches the bridge's log under the node's name.
  EXPECT_TRUE(Contains(log, "kelvbridge: node 1: still working\n")) << log;
}

TEST(Kelvbridge, ServesASpoolByPolling) {
  Board board;
  const std::string conf = board.WriteNode(1, "WATCH=poll\n", CountingProgram(board));
  BackgroundBridge bridge(board, {conf});
  ASSERT_TRUE(bridge.Ready()) << bridge.Log();
  EXPECT_TRUE(Contains(bridge.Log(), "(C:\\KELVORN\\SPOOL), watched by a poll")) << bridge.Log();
  board.Request(1, Board::Values("BBS/DL", "X.ZIP"));
  ASSERT_TRUE(WaitFor([&] { return !board.Answer(1).empty(); })) << bridge.Log();
  EXPECT_TRUE(Contains(board.Answer(1), "REM STATUS=7\r\n"));
  EXPECT_EQ(bridge.Stop(), 0);
}

TEST(Kelvbridge, EndsWithTheReasonWhenItCannotBeSetUp) {
  Board board;
  struct Case {
    std::vector<std::string> confs;
    std::string said;
  };
  const Case cases[] = {
      {{board.WriteNode(1, "", board.root() + "/no-such-program")},
       "KVORN695 " + board.root() + "/no-such-program is not a program that can be run"},
      {{board.WriteNode(2, "", kKvorn695, "C=/nowhere")},
       "SPOOL " + board.spool() + " is on none of the node's drives (KELVORN_DRIVES)"},
      {{board.WriteNode(3), board.WriteNode(3)}, "node 3 is set up twice for " + board.spool()},
  };
  for (const Case& c : cases) {
    kelvorn_test::ChildResult r = RunOnce(board, c.confs);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(Contains(r.output, c.said)) << r.output;
  }

  BackgroundBridge first(board, {board.WriteNode(1)});
  ASSERT_TRUE(first.Ready()) << first.Log();
  kelvorn_test::ChildResult second = RunOnce(board, {board.WriteNode(1)});
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(Contains(second.output, board.spool() + ": another kelvbridge serves this spool"))
      << second.output;
  EXPECT_EQ(first.Stop(), 0);
}

}  // namespace
}  // namespace bridge_test
