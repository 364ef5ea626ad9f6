/*
 * Talks to a clamd over a local or TCP socket, in one session that carries many numbered requests.
 * A setting is parsed into an address, Open connects and starts the session, the Send methods
 * queue requests, and Receive matches each reply to its request by number. The count of requests
 * sent is what those numbers are checked against, so it has to stay in step with clamd's own. The
 * socket does not block: a call that finds it not ready waits in poll, up to the one deadline
 * given to Open.
 */
#include "tools/scan_clamd.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_error.h"

namespace tools {
namespace {

// The bytes of a file sent to a clamd over TCP, a chunk at a time.
constexpr std::size_t kStreamChunk = std::size_t(64) << 10;
// Longer than any reply of clamd's: more without a NUL is no clamd.
constexpr std::size_t kMaxReply = 4096;

// Waits until fd is ready for events, or the deadline (0: none) passes.
bool WaitFor(int fd, short events, int64_t deadline_ms) {
  // A wait is cut into polls of at most 60000 ms, which keeps the timeout within an int: 150000 ms
  // left makes polls of 60000, 60000 and 30000. After a timeout or a signal the time left is
  // worked out again.
  for (;;) {
    int timeout = -1;
    if (deadline_ms != 0) {
      const int64_t left = deadline_ms - platform::MonotonicMs();
      if (left <= 0) return false;
      timeout = int(std::min<int64_t>(left, 60000));
    }
    pollfd p = {fd, events, 0};
    const int n = poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// A connected stream socket to address, or -1.
int Connect(const ClamdAddress& address, int64_t deadline_ms) {
  // Takes over fd: it is either returned connected or closed here.
  auto finish = [&](int fd, const sockaddr* to, socklen_t length) {
    if (connect(fd, to, length) == 0) return fd;
    int error = errno;
    if (error == EINPROGRESS && WaitFor(fd, POLLOUT, deadline_ms)) {
      // Writable means only that the attempt is over; SO_ERROR holds its result, 0 when connected.
      socklen_t size = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0) return fd;
    }
    close(fd);
    return -1;
  };
  if (address.local) {
    sockaddr_un to = {};
    to.sun_family = AF_UNIX;
    // The path needs room for its ending zero, which the copy below includes: with Linux's 108
    // bytes, 107 is the longest path.
    if (address.path.size() >= sizeof to.sun_path) return -1;
    std::memcpy(to.sun_path, address.path.c_str(), address.path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd < 0 ? -1 : finish(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) return -1;
  int connected = -1;
  // The addresses of the host are tried in turn until one connects, all under the same deadline.
  for (addrinfo* a = found; a != nullptr && connected < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd >= 0) connected = finish(fd, a->ai_addr, a->ai_addrlen);
  }
  freeaddrinfo(found);
  return connected;
}

void PutBigEndian32(std::string* out, uint32_t v) {
  // The highest byte goes first: a full chunk of 65536 becomes 00 01 00 00.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xFF));
}

}  // namespace

ClamdAddress ClamdAddressOf(const std::string& setting) {
  ClamdAddress a;
  if (!setting.empty() && setting[0] == '/') {
    a.valid = a.local = true;
    a.path = setting;
    return a;
  }
  // The last colon splits host and port, so [::1]:3310 gives [::1] and 3310. The brackets then
  // come off, as getaddrinfo takes the bare address.
  const std::size_t colon = setting.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == setting.size()) return a;
  a.host = setting.substr(0, colon);
  a.port = setting.substr(colon + 1);
  if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']') {
    a.host = a.host.substr(1, a.host.size() - 2);
  }
  a.valid = std::all_of(a.port.begin(), a.port.end(), [](char c) { return c >= '0' && c <= '9'; });
  return a;
}

ClamdSession::~ClamdSession() {
  if (fd_ >= 0) close(fd_);
}

bool ClamdSession::Open(const ClamdAddress& address, int64_t deadline_ms) {
  // A session can be opened again. The count and the buffer start afresh because clamd numbers
  // each session from 1, and a leftover reply would be taken for a new one.
  if (fd_ >= 0) close(fd_);
  deadline_ms_ = deadline_ms;
  local_ = address.local;
  sent_ = 0;
  timed_out_ = false;
  buffer_.clear();
  fd_ = address.valid ? Connect(address, deadline_ms) : -1;
  // The length of 11 takes in the literal's ending zero, which closes a command that starts with
  // z. The other commands are sent the same way.
  return fd_ >= 0 && SendAll(std::string_view("zIDSESSION", 11));
}

bool ClamdSession::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that could end the
    // process. A send may take only part of the bytes; the loop goes on with the rest.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(std::size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLOUT, deadline_ms_)) {
        timed_out_ = true;
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// zINSTREAM: chunks of a 4-byte big-endian length and the bytes, then a
// chunk of length 0. From memory when fd is -1, else from the file.
bool ClamdSession::SendStream(int fd, std::string_view data) {
  if (fd_ < 0 || !SendAll(std::string_view("zINSTREAM", 10))) return false;
  std::string chunk;
  std::string block(fd >= 0 ? kStreamChunk : 0, '\0');
  // The empty piece at the end of the data is sent as well, as the closing chunk: 100000 bytes go
  // as 65536, 34464 and 0.
  for (int64_t offset = 0;;) {
    std::string_view piece;
    if (fd < 0) {
      piece = data.substr(std::min(data.size(), std::size_t(offset)), kStreamChunk);
    } else {
      ssize_t n;
      do {
        n = pread(fd, block.data(), block.size(), offset);
      } while (n < 0 && errno == EINTR);
      // The stream stays without its closing chunk, so this session cannot carry another request.
      if (n < 0) return false;
      piece = std::string_view(block.data(), std::size_t(n));
    }
    chunk.clear();
    PutBigEndian32(&chunk, uint32_t(piece.size()));
    chunk += piece;
    if (!SendAll(chunk)) return false;
    if (piece.empty()) break;
    offset += int64_t(piece.size());
  }
  // Counted once the whole request is out, as Receive refuses numbers above sent_.
  ++sent_;
  return true;
}

// A local clamd reads the stream's data and the commands after it from
// one buffer, and takes a descriptor that arrives while it still reads a
// stream for a protocol error: so a local clamd gets descriptors only, the
// bytes in memory as a file in memory of their own.
bool ClamdSession::SendBytes(std::string_view data) {
  if (!local_) return SendStream(-1, data);
  const int file = memfd_create("kvscan", MFD_CLOEXEC);
  if (file < 0) return false;
  bool ok = true;
  for (std::string_view left = data; ok && !left.empty();) {
    const ssize_t n = write(file, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) left.remove_prefix(std::size_t(n));
  }
  // The file can be closed straight after sending, because the message gives clamd a reference of
  // its own.
  ok = ok && SendDescriptor(file);
  close(file);
  return ok;
}

// The descriptor stays the caller's to close.
bool ClamdSession::SendDescriptor(int file) {
  // The command, then one byte that carries the descriptor, as clamd takes
  // them.
  if (fd_ < 0 || !SendAll(std::string_view("zFILDES", 8))) return false;
  char dummy = 0;
  iovec iov = {&dummy, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &file, sizeof file);
  for (;;) {
    // With a single byte there is no partial send: it went with the descriptor, or nothing did and
    // the same message can be sent again.
    const ssize_t n = sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, deadline_ms_)) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) timed_out_ = true;
    return false;
  }
  ++sent_;
  return true;
}

int ClamdSession::SendFile(const std::string& path) {
  if (fd_ < 0) return platform::kWriteError;
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps a FIFO from
  // hanging the open. The type is then checked on the open descriptor, so the file checked is the
  // file sent.
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return platform::kFileNotFound;
  struct stat st;
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(file);
    return platform::kFileNotFound;
  }
  bool ok;
  if (local_) {
    ok = SendDescriptor(file);
  } else {
    ok = SendStream(file, "");
  }
  close(file);
  // kFileNotFound means that nothing was sent and the session can go on; after kWriteError a
  // request may be half sent.
  return ok ? platform::kOk : platform::kWriteError;
}

bool ClamdSession::SendPing() {
  if (fd_ < 0 || !SendAll(std::string_view("zPING", 6))) return false;
  ++sent_;
  return true;
}

bool ClamdSession::Receive(std::size_t* request, std::string* text) {
  if (fd_ < 0) return false;
  std::size_t end;
  // One recv may bring several replies: what follows the first zero stays in buffer_ for the next
  // call.
  while ((end = buffer_.find('\0')) == std::string::npos) {
    if (buffer_.size() > kMaxReply) return false;
    char block[4096];
    const ssize_t n = recv(fd_, block, sizeof block, 0);
    if (n > 0) {
      buffer_.append(block, std::size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLIN, deadline_ms_)) {
        timed_out_ = true;
        return false;
      }
    } else {
      return false;  // closed, or failed
    }
  }
  const std::string reply = buffer_.substr(0, end);
  buffer_.erase(0, end + 1);
  // "N: text", N counting the session's requests from 1.
  const std::size_t colon = reply.find(": ");
  // At most nine digits are taken, so the number cannot overflow. "2: fd[12]: OK" gives request 1,
  // counted from 0, and the text "OK".
  if (colon == std::string::npos || colon == 0 || colon > 9) return false;
  std::size_t id = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (reply[i] < '0' || reply[i] > '9') return false;
    id = id * 10 + std::size_t(reply[i] - '0');
  }
  if (id == 0 || id > sent_) return false;
  *request = id - 1;
  *text = reply.substr(colon + 2);
  // What was scanned comes first ("fd[12]: ", "stream: "); a ping's answer
  // has no such part.
  for (std::string_view lead : {"stream: ", "fd["}) {
    if (text->rfind(lead, 0) != 0) continue;
    const std::size_t at = text->find(": ");
    if (at != std::string::npos) text->erase(0, at + 2);
    break;
  }
  return true;
}

bool ClamdPings(const ClamdAddress& address, int64_t deadline_ms) {
  ClamdSession session;
  std::size_t request = 0;
  std::string text;
  // Uses a session of its own, closed on return; a failure at one step skips the rest.
  return session.Open(address, deadline_ms) && session.SendPing() &&
         session.Receive(&request, &text) && text == "PONG";
}

}  // namespace tools
