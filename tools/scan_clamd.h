// SCAN.EXE's own conversation with a clamd, in clamd's protocol (clamd(8)):
// NUL-terminated commands with the "z" prefix, inside one session
// (zIDSESSION) per connection, so that many requests share a connection
// and each reply comes back with the number of its request. A local clamd
// is handed each file's open descriptor (zFILDES: the file is opened here,
// never through a link, and clamd reads what was opened; what SCAN.EXE
// holds in memory goes as a file in memory); a clamd over TCP gets the
// bytes (zINSTREAM).
// No clamdscan process is started, and nothing is written to disk for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// The clamd of a KELVORN_CLAMD setting: a socket path, or HOST:PORT for
// TCP. valid is false for a setting that is neither.
struct ClamdAddress {
  bool valid = false;
  bool local = false;
  std::string path;        // local
  std::string host, port;  // TCP
};
ClamdAddress ClamdAddressOf(const std::string& setting);

class ClamdSession {
 public:
  ClamdSession() = default;
  ClamdSession(const ClamdSession&) = delete;
  ClamdSession& operator=(const ClamdSession&) = delete;
  ~ClamdSession();

  // Connects and opens a session; false when nothing answers there. Every
  // later wait for clamd ends at the monotonic time deadline_ms.
  bool Open(const ClamdAddress& address, int64_t deadline_ms);
  // Sends a request to scan data: false when it could not be sent.
  bool SendBytes(std::string_view data);
  // Sends a request to scan the file at path (a regular file, opened without
  // following a link). kOk, kFileNotFound when it is no regular file or
  // cannot be opened (nothing sent), kWriteError when the connection failed.
  int SendFile(const std::string& path);
  // Sends a zPING, answered by "PONG".
  bool SendPing();
  // The next reply: the index of its request (0 for the first sent) and
  // clamd's text ("OK", "NAME FOUND", "... ERROR"). false when the
  // connection ended, a reply made no sense, or the deadline passed
  // (timed_out()).
  bool Receive(std::size_t* request, std::string* text);

  // Later waits for clamd end at deadline_ms instead.
  void SetDeadline(int64_t deadline_ms) { deadline_ms_ = deadline_ms; }
  std::size_t sent() const { return sent_; }
  bool timed_out() const { return timed_out_; }

 private:
  bool SendAll(std::string_view bytes);
  bool SendStream(int fd, std::string_view data);
  bool SendDescriptor(int file);

  int fd_ = -1;
  bool local_ = false;
  int64_t deadline_ms_ = 0;
  std::size_t sent_ = 0;
  bool timed_out_ = false;
  std::string buffer_;  // received bytes not yet taken as a reply
};

// True when the clamd at address answers a ping before deadline_ms.
bool ClamdPings(const ClamdAddress& address, int64_t deadline_ms);

}  // namespace tools
