// SCAN.EXE against a clamd that misbehaves in ways a real one is hard to
// make misbehave: a small server of the test's own on a TCP port of
// 127.0.0.1 that speaks clamd's session protocol, takes every file as a
// stream of chunks, answers the question of limits and formats as an
// alerting clamd does, and answers the scan's files as each case says.
// However clamd fails, the scan fails: never clean.
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/upload_budget.h"
#include "tools/scan_clamd.h"
#include "tools/scan_probes.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

// How the server answers a file of the scan (not the question's streams).
enum class Answer { kOk, kFound, kError, kNonsense, kSilence, kHangUp };

class ScriptedClamd {
 public:
  explicit ScriptedClamd(Answer answer) : answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedClamd() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  int scanned() const { return scanned_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p = {listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Talk(fd);
      close(fd);
    }
  }
  // Reads exactly n bytes, or fails when the client goes or the test ends.
  bool ReadBytes(int fd, std::string* out, std::size_t n) {
    while (out->size() < n && !stop_) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char block[65536];
      const ssize_t got = recv(fd, block, std::min(sizeof block, n - out->size()), 0);
      if (got <= 0) return false;
      out->append(block, std::size_t(got));
    }
    return out->size() == n;
  }
  bool ReadCommand(int fd, std::string* command) {
    command->clear();
    std::string c;
    for (;;) {
      c.clear();
      if (!ReadBytes(fd, &c, 1)) return false;
      if (c[0] == '\0') return true;
      *command += c;
    }
  }
  bool ReadStream(int fd, std::string* data) {
    data->clear();
    for (;;) {
      std::string length;
      if (!ReadBytes(fd, &length, 4)) return false;
      const uint32_t n = uint32_t(uint8_t(length[0])) << 24 | uint32_t(uint8_t(length[1])) << 16 |
                         uint32_t(uint8_t(length[2])) << 8 | uint32_t(uint8_t(length[3]));
      if (n == 0) return true;
      std::string chunk;
      if (!ReadBytes(fd, &chunk, n)) return false;
      *data += chunk;
    }
  }
  void Reply(int fd, int id, const std::string& text) {
    const std::string line = std::to_string(id) + ": " + text + std::string(1, '\0');
    (void)send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }
  void Talk(int fd) {
    std::string command, data;
    int id = 0;
    while (ReadCommand(fd, &command)) {
      if (command == "zIDSESSION") continue;
      ++id;
      if (command == "zPING") {
        Reply(fd, id, "PONG");
        continue;
      }
      if (command != "zINSTREAM" || !ReadStream(fd, &data)) return;
      if (data == RecursionProbe()) {
        Reply(fd, id, "stream: Heuristics.Limits.Exceeded.MaxRecursion FOUND");
      } else if (data == EicarTestString()) {
        Reply(fd, id, "stream: Eicar-Signature FOUND");
      } else if (data.find(EicarTestString()) != std::string::npos) {
        Reply(fd, id, "stream: OK");  // reads no archive
      } else {
        ++scanned_;
        switch (answer_) {
          case Answer::kOk: Reply(fd, id, "stream: OK"); break;
          case Answer::kFound: Reply(fd, id, "stream: Scripted.Virus FOUND"); break;
          case Answer::kError: Reply(fd, id, "stream: INSTREAM size limit exceeded. ERROR"); break;
          case Answer::kNonsense: Reply(fd, id, "what?"); break;
          case Answer::kSilence: while (!stop_) usleep(10000); return;
          case Answer::kHangUp: return;
        }
      }
    }
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> scanned_{0};
};

class ScanClamdTest : public StandInTest {};

TEST_F(ScanClamdTest, WhateverAClamdAnswersOtherThanOkIsNeverClean) {
  struct Case {
    Answer answer;
    int code;
  } cases[] = {
      {Answer::kOk, 0},       {Answer::kFound, 1},   {Answer::kError, 2},
      {Answer::kNonsense, 2}, {Answer::kHangUp, 2},  {Answer::kSilence, 2},
  };
  // clamscan has no signatures here: a result other than 2 came from clamd.
  setenv("KELVORN_CLAMAV_DB", C("NONE.HDB").c_str(), 1);
  for (int i = 0; i < 40; ++i) Write("DL/WORK/F" + std::to_string(i) + ".DAT", SampleText(3000 + i, i));
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    ScriptedClamd clamd(c.answer);
    ASSERT_NE(clamd.port(), 0);
    setenv("KELVORN_CLAMD", clamd.address().c_str(), 1);
    // An answer that never comes ends with the upload's time.
    platform::UploadBudget budget = platform::BudgetFromEnvironment();
    budget.deadline_ms = platform::MonotonicMs() + 1500;
    const std::string run = "run" + std::to_string(int(c.answer));
    dir_.MakeDir(run);
    const std::string budget_file = dir_.Write(run + "/budget", platform::BudgetText(budget));
    setenv("KELVORN_BUDGET", budget_file.c_str(), 1);
    EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause C:\\DL\\WORK"), c.code);
    EXPECT_GT(clamd.scanned(), 0);  // the question was answered, the files sent
    unsetenv("KELVORN_BUDGET");
  }
  unsetenv("KELVORN_CLAMD");
}

TEST(ClamdAddressTest, ASettingIsASocketPathOrHostAndPort) {
  struct Case {
    const char* setting;
    bool valid, local;
    const char* host;
    const char* port;
  } cases[] = {
      {"/run/clamav/clamd.ctl", true, true, "", ""},
      {"localhost:3310", true, false, "localhost", "3310"},
      {"[::1]:3310", true, false, "::1", "3310"},
      {"clamd.local", false, false, "", ""},
      {"host:", false, false, "", ""},
      {":3310", false, false, "", ""},
      {"host:33x0", false, false, "", ""},
      {"", false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const ClamdAddress a = ClamdAddressOf(c.setting);
    EXPECT_EQ(a.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(a.local, c.local);
    if (!c.local) {
      EXPECT_EQ(a.host, c.host);
      EXPECT_EQ(a.port, c.port);
    }
  }
}

}  // namespace
}  // namespace tools::testing
