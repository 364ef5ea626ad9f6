// COMMAND.COM: the SysOp's own command interpreter. "/C command" runs one
// command through /bin/sh; no tail gives an interactive /bin/sh, left with
// "exit". The shell is right here: the command is the SysOp's own, typed at
// the setup utility's console, never text from an upload or a caller.

#include <string>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/standins.h"
#include "tools/tail.h"

namespace tools {

int CommandComMain(const Words& words) {
  platform::HostCommand c;
  c.argv = {"/bin/sh"};
  c.new_session = false;  // the SysOp's own shell has the console
  if (!words.empty()) {
    std::string first = UpperAscii(words[0]);
    if (first.substr(0, 2) != "/C") {
      Report("usage: COMMAND [/C command]");
      return kBadCommand;
    }
    std::string command = words[0].substr(2);
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (!command.empty()) command += ' ';
      command += words[i];
    }
    if (command.empty()) return kDone;
    c.argv = {"/bin/sh", "-c", command};
  }
  platform::HostResult r = platform::RunHost(c);
  if (r.dos_error != platform::kOk) {
    Report("/bin/sh could not be started");
    return kToolMissing;
  }
  if (r.exit_kind != 0) return kFailed;
  return r.exit_code;
}

}  // namespace tools
