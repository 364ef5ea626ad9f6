// The demo's caller: the far end of the serial line, a socket on the
// loopback interface that kvorn695's COM port is wired to
// (KELVORN_COMn=tcp:127.0.0.1:PORT). It behaves like an ANSI terminal that
// answers the cursor-position query and records every byte it receives.
#pragma once

#include <string>

namespace demo {

struct CallerOptions {
  std::string port_file;      // receives the port number once listening
  std::string record_file;    // receives every byte from the line
  bool answers_ansi = true;   // answer ESC [ 6 n with a cursor position
  int accept_timeout_ms = 120000;
};

// Listens on 127.0.0.1 at a port the system picks, writes the port number
// (decimal and a line end) to port_file in one step (a reader never sees
// half of it), takes one connection and records what arrives until the
// line is closed. Returns 0 after a call, 1 when nobody connected within
// the timeout, 2 on a socket or file error (with a message on stderr).
int RunCaller(const CallerOptions& options);

}  // namespace demo
