#include "demo/caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/test_temp_dir.h"

namespace demo {
namespace {

using namespace std::chrono_literals;

// The port the caller published, once it is there (0 after 5 seconds).
int WaitForPort(const platform::TempDir& dir) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = dir.Read("port");
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

int Dial(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Send(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What arrives on fd within a second, up to n bytes.
std::string Receive(int fd, std::size_t n) {
  std::string got;
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buffer[64];
  while (got.size() < n) {
    ssize_t r = read(fd, buffer, sizeof buffer);
    if (r <= 0) break;
    got.append(buffer, static_cast<std::size_t>(r));
  }
  return got;
}

CallerOptions OptionsIn(const platform::TempDir& dir) {
  CallerOptions o;
  o.port_file = dir / "port";
  o.record_file = dir / "received";
  o.accept_timeout_ms = 5000;
  return o;
}

TEST(CallerTest, RecordsTheCallAndAnswersTheAnsiProbe) {
  platform::TempDir dir;
  auto caller = std::async(std::launch::async, RunCaller, OptionsIn(dir));
  const int port = WaitForPort(dir);
  ASSERT_GT(port, 0);
  const int line = Dial(port);
  ASSERT_GE(line, 0);
  // The query split over two writes is still a query.
  Send(line, "Welcome\r\n\x1b[");
  std::this_thread::sleep_for(50ms);
  Send(line, "6n");
  EXPECT_EQ(Receive(line, 7), "\x1b[12;1R");
  Send(line, "\x1b[6n\x1b[6n");
  EXPECT_EQ(Receive(line, 14), "\x1b[12;1R\x1b[12;1R");
  close(line);
  ASSERT_EQ(caller.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(caller.get(), 0);
  EXPECT_EQ(dir.Read("received"), "Welcome\r\n\x1b[6n\x1b[6n\x1b[6n");
}

TEST(CallerTest, AnOldTerminalDoesNotAnswer) {
  platform::TempDir dir;
  CallerOptions options = OptionsIn(dir);
  options.answers_ansi = false;
  auto caller = std::async(std::launch::async, RunCaller, options);
  const int port = WaitForPort(dir);
  ASSERT_GT(port, 0);
  const int line = Dial(port);
  ASSERT_GE(line, 0);
  Send(line, "\x1b[6n");
  timeval limit{0, 300000};
  setsockopt(line, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte;
  EXPECT_LT(read(line, &byte, 1), 1);
  close(line);
  ASSERT_EQ(caller.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(caller.get(), 0);
  EXPECT_EQ(dir.Read("received"), "\x1b[6n");
}

TEST(CallerTest, NobodyCallingEndsAfterTheTimeout) {
  platform::TempDir dir;
  CallerOptions options = OptionsIn(dir);
  options.accept_timeout_ms = 50;
  EXPECT_EQ(RunCaller(options), 1);
  EXPECT_GT(std::stoi(dir.Read("port")), 0);
}

TEST(CallerTest, ARecordThatCannotBeWrittenIsAnError) {
  platform::TempDir dir;
  CallerOptions options = OptionsIn(dir);
  options.record_file = dir / "no/such/dir/received";
  EXPECT_EQ(RunCaller(options), 2);
}

}  // namespace
}  // namespace demo
