#include "demo/caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace demo {

namespace {

// The cursor-position query an ANSI terminal answers with its position.
constexpr std::string_view kAnsiProbe = "\x1b[6n";
constexpr std::string_view kCursorReport = "\x1b[12;1R";

int Fail(const std::string& what) {
  std::fprintf(stderr, "caller: %s: %s\n", what.c_str(), std::strerror(errno));
  return 2;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool PublishPort(const std::string& port_file, int port) {
  const std::string temp = port_file + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, std::to_string(port) + "\n");
  ok = close(fd) == 0 && ok;
  return ok && rename(temp.c_str(), port_file.c_str()) == 0;
}

// Records the call on line until the far end closes it.
int Converse(int line, int record, bool answers_ansi) {
  std::string tail;  // the last bytes seen, to find a query split over reads
  char buffer[4096];
  for (;;) {
    ssize_t n = read(line, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) return 0;
    if (n < 0) return Fail("reading the line");
    if (n == 0) return 0;
    if (!WriteAll(record, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      return Fail("writing the record");
    }
    if (!answers_ansi) continue;
    tail.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = tail.find(kAnsiProbe)) != std::string::npos;) {
      // A terminal that has gone away cannot answer; the recording goes on.
      WriteAll(line, kCursorReport);
      tail.erase(0, at + kAnsiProbe.size());
    }
    if (tail.size() > kAnsiProbe.size()) tail.erase(0, tail.size() - (kAnsiProbe.size() - 1));
  }
}

}  // namespace

int RunCaller(const CallerOptions& options) {
  // A line the far end has closed is an error status, not the end of us.
  std::signal(SIGPIPE, SIG_IGN);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return Fail("listening on 127.0.0.1");
  }
  int record = open(options.record_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (record < 0) {
    close(listener);
    return Fail("opening " + options.record_file);
  }
  if (!PublishPort(options.port_file, ntohs(address.sin_port))) {
    close(listener);
    close(record);
    return Fail("writing " + options.port_file);
  }

  pollfd waiting{listener, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, options.accept_timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    close(listener);
    close(record);
    if (ready == 0) {
      std::fprintf(stderr, "caller: nobody connected\n");
      return 1;
    }
    return Fail("waiting for the call");
  }
  int line = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (line < 0) {
    close(record);
    return Fail("accepting the call");
  }
  int result = Converse(line, record, options.answers_ansi);
  close(line);
  if (close(record) != 0 && result == 0) result = Fail("closing the record");
  return result;
}

}  // namespace demo
