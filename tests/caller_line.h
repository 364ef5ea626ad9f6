// For tests: a caller on a real line, a socket pair. The program's end of the
// line goes to the serial layer (WireSerialPortForTest) or to a child
// (KELVORN_COMn=fd:N); the test is the caller at the other end, reading what
// arrives, answering the ANSI probe if asked to, and sending bytes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kelvorn_test {

// Polls done every millisecond for at most limit_ms; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int limit_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline constexpr std::string_view kAnsiProbe = "\x1b[6n\r";

class CallerLine {
 public:
  CallerLine() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      caller_ = sv[0];
      line_ = sv[1];
    }
  }
  ~CallerLine() {
    StopReading();
    if (caller_ >= 0) close(caller_);
    CloseLine();
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  bool ok() const { return caller_ >= 0; }

  // The program's end. TakeLine hands it over for good (the serial layer
  // closes it); LineForChild leaves it open in this process and lets a child
  // inherit it, to be closed with CloseLine once the child is done.
  int TakeLine() {
    const int fd = line_;
    line_ = -1;
    return fd;
  }
  int LineForChild() {
    fcntl(line_, F_SETFD, 0);
    return line_;
  }
  void CloseLine() {
    if (line_ >= 0) close(line_);
    line_ = -1;
  }
  // A second descriptor of the program's end, e.g. to fill the line until
  // the modem reports clear-to-send off.
  int DupLine() const { return fcntl(line_, F_DUPFD_CLOEXEC, 0); }

  // Reads everything that arrives, in the background, until the program's
  // end is closed. With an answer, sends it once the ANSI probe has come.
  void StartReading(std::string answer_to_probe = "") {
    answer_ = std::move(answer_to_probe);
    reader_ = std::thread([this] { ReadLoop(); });
  }
  void StopReading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    stop_ = false;
  }
  // Waits (at most limit_ms) until the program's end has been closed and all
  // it sent has been read.
  bool WaitForEnd(int limit_ms = 10000) {
    return WaitUntil([this] { return ended_.load(); }, limit_ms);
  }

  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  bool WaitForReceived(std::size_t count, int limit_ms = 5000) {
    return WaitUntil([&] { return Received().size() >= count; }, limit_ms);
  }

  // Without a reader thread: what arrives within ms.
  std::string ReadFor(int ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 5) == 1) {
        char buffer[4096];
        const ssize_t n = read(caller_, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return got;
  }

  void Send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(caller_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // The caller stops sending (a half close): the program's modem sees the
  // connection end once what was sent has been read.
  void ShutdownSending() { shutdown(caller_, SHUT_WR); }

 private:
  void ReadLoop() {
    bool answered = answer_.empty();
    while (!stop_) {
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 10) != 1) continue;
      char buffer[4096];
      const ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
      if (!answered && received_.find(kAnsiProbe) != std::string::npos) {
        answered = true;
        Send(answer_);
      }
    }
  }

  int caller_ = -1;
  int line_ = -1;
  std::string answer_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::mutex mutex_;
  std::string received_;
};

}  // namespace kelvorn_test
