#include "platform/host_shell.h"

#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/renderer.h"
#include "platform/spawn.h"

namespace platform {

ExecResult RunHostShell(std::string_view line) {
  ExecResult result;
  std::string cwd;
  if (HostPath(CurrentDir(), &cwd) != kOk) {
    result.dos_error = kPathNotFound;
    return result;
  }
  SpawnRequest request;
  request.path = kHostShell;
  request.argv = {"sh"};
  if (!line.empty()) {
    std::string utf8;
    for (char c : line) {
      const auto b = static_cast<uint8_t>(c);
      // ASCII as it is (a tab stays a tab), the rest as the PC shows it.
      if (b < 0x80) {
        utf8 += c;
      } else {
        AppendUtf8(utf8, Cp437ToUnicode(b));
      }
    }
    request.argv.push_back("-c");
    request.argv.push_back(std::move(utf8));
  }
  request.cwd = cwd;
  request.ends_with_parent = true;

  HandOverConsole();
  // Ctrl-C at the terminal ends the command, as on DOS, not this program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction int_action {}, quit_action {};
  sigaction(SIGINT, &ignore, &int_action);
  sigaction(SIGQUIT, &ignore, &quit_action);
  pid_t pid = 0;
  result.dos_error = Spawn(request, &pid);
  if (result.dos_error == 0) {
    const ChildEnd end = WaitChild(pid);
    result.exit_kind = end.kind;
    result.exit_code = end.code;
  }
  sigaction(SIGINT, &int_action, nullptr);
  sigaction(SIGQUIT, &quit_action, nullptr);
  // Until the terminal is taken back, ENTER comes as the LF of its line
  // mode, even right after the CR that ended the command.
  KeyboardLeftRawMode();
  return result;
}

}  // namespace platform
