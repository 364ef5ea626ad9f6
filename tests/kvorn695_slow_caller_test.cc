// kvorn695 with a caller who reads too slowly or not at all, on a line that
// holds little (a small send buffer, as a modem line holds little): the run
// ends within the serial layer's bounds all the same. These take the real
// bounds (30 s stalled, 60 s slow), so they carry the label "soak".
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/serial_hw.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

class SoakSlowCallerTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    // A notice longer than the line holds, so the caller's pace matters.
    std::string notice;
    while (notice.size() < 3000) notice += "Thank you, the upload is clean.\r\n";
    bbs.Write("KELVORN/NOVIRI.MSG", notice);
    CleanZip("FOO.ZIP");
    AddDirEntry("FOO     .ZIP");
  }

  // Runs FOO.ZIP with a caller on COM2 who takes one byte every
  // byte_every_ms (never when 0); returns the run's wall time in seconds.
  double RunWithCaller(int byte_every_ms, ChildResult* result) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const int small = 4096;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    fcntl(sv[1], F_SETFD, 0);  // the child's end of the line
    std::atomic<bool> stop{false};
    std::thread caller([&] {
      while (!stop) {
        const int pause_ms = byte_every_ms > 0 ? byte_every_ms : 50;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        char byte;
        if (byte_every_ms > 0) (void)recv(sv[0], &byte, 1, MSG_DONTWAIT);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    // Well beyond both bounds: a run still going then is held by its caller.
    *result = RunOnCom2("FOO.ZIP", {{"KELVORN_COM2", "fd:" + std::to_string(sv[1])}}, 150000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    caller.join();
    close(sv[0]);
    close(sv[1]);
    return seconds;
  }

  ChildResult RunOnCom2(const std::string& name, const EnvList& env, int kill_after_ms) {
    bbs.WriteConfig(config);
    EnvList settings = {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                        {"KELVORN_CLAMAV_DB", kBoardSignatures},
                        {"KELVORN_CHILD_LOG", bbs.Host("child.log")},
                        {"KELVORN_QUIET", "1"}};
    settings.insert(settings.end(), env.begin(), env.end());
    return RunChild(KVORN695_PATH, {"2400", "2", "2", "C:\\BBS\\DL\\", name, "DIR1"}, bbs.root(),
                    bbs.StartDirHost(), settings, kill_after_ms);
  }
};

constexpr double kMargin = 25;  // the run's own work, on a loaded machine

TEST_F(SoakSlowCallerTest, ACallerWhoNeverReadsHoldsTheRunForTheStallLimitAtMost) {
  ChildResult r;
  const double seconds = RunWithCaller(0, &r);
  EXPECT_TRUE(r.exited) << "held by the caller: " << r.output;
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(seconds, platform::kSerialStallLimitMs / 1000.0 + kMargin);
  EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");
}

TEST_F(SoakSlowCallerTest, ACallerReadingAByteASecondHoldsTheRunForTheWaitBudgetAtMost) {
  ChildResult r;
  const double seconds = RunWithCaller(1000, &r);
  EXPECT_TRUE(r.exited) << "held by the caller: " << r.output;
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(seconds, platform::kSerialWaitBudgetMs / 1000.0 + kMargin);
  EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");
}

}  // namespace
}  // namespace kelvorn_test
