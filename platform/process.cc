// The program's parameters and environment, running DOS programs (through
// the one spawn of spawn.h), and the exit chain, halt and cold restart.

#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/drives.h"
#include "platform/spawn.h"

extern char** environ;

namespace platform {
namespace {

struct ProcessState {
  std::vector<std::string> params;
  bool muted = false;
  std::vector<void (*)()> exit_handlers;
  std::vector<void (*)()> teardowns;
  void (*release)() = nullptr;
  void (*reclaim)() = nullptr;
  int runtime_error = 0;  // reported by Halt at the very end
  bool signals_ignored = false;  // SIGPIPE and SIGXFSZ, once InitMachine ran
  std::string last_note;         // of the last Exec's child
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

void RunTeardowns() {
  std::vector<void (*)()>& teardowns = State().teardowns;
  while (!teardowns.empty()) {
    void (*t)() = teardowns.back();
    teardowns.pop_back();
    t();
  }
}

std::string HostEnv(const char* name, bool* set) {
  const char* value = std::getenv(name);
  *set = value != nullptr;
  return value != nullptr ? value : "";
}

// A fresh, empty note file for one child in the host's temporary directory,
// made only for this program; "" when none can be made (the child then
// leaves no note).
std::string MakeNoteFile() {
  // In a private directory of its own: a kill leaves nothing that the sweep
  // of dead private directories does not take away.
  std::string dir;
  if (HostMakePrivateDir(HostTempDir(), "kvnote", &dir) != kOk) return "";
  const std::string path = dir + "/note";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    (void)HostRemoveTree(dir);
    return "";
  }
  close(fd);
  return path;
}

// This program's environment with name set to value.
std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, prefix.size()) != prefix) env.emplace_back(*e);
  }
  env.push_back(prefix + std::string(value));
  return env;
}

// The first line of the note file, cut and made safe to show; the file is
// removed with its private directory.
std::string TakeNote(const std::string& path) {
  std::string note;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char buffer[kChildNoteLength];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) note.assign(buffer, static_cast<std::size_t>(n));
    close(fd);
  }
  (void)HostRemoveTree(path.substr(0, path.rfind('/')));
  note = note.substr(0, note.find_first_of("\r\n"));
  for (char& c : note) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return note;
}

std::string OwnDirectory() {
  std::vector<char> buf(PATH_MAX);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  std::string exe(buf.data(), std::size_t(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

}  // namespace

void InitMachine(int argc, char** argv) {
  ProcessState& s = State();
  s.params.clear();
  for (int i = 1; i < argc; ++i) s.params.emplace_back(argv[i]);
  InitDrivesFromEnvironment();
  // A caller who hangs up or a file-size limit must give an error status,
  // never end the program behind the exit handlers' back.
  if (!s.signals_ignored) {
    signal(SIGPIPE, SIG_IGN);  // children get them at their defaults (spawn.h)
    signal(SIGXFSZ, SIG_IGN);
    s.signals_ignored = true;
  }
}

const std::vector<std::string>& ParamList() { return State().params; }

std::string GetEnv(std::string_view name) {
  std::string key(name);
  bool set = false;
  if (key == "PATH") {
    std::string dos = HostEnv("DOS_PATH", &set);
    if (set) return dos;
    std::string host = HostEnv("PATH", &set);
    std::string result;
    std::size_t i = 0;
    while (i <= host.size()) {
      std::size_t j = host.find(':', i);
      if (j == std::string::npos) j = host.size();
      std::string entry = DosPathOfHost(std::string_view(host).substr(i, j - i));
      if (!entry.empty()) {
        if (!result.empty()) result += ';';
        result += entry;
      }
      i = j + 1;
    }
    return result;
  }
  if (key == "COMSPEC") {
    std::string value = HostEnv("DOS_COMSPEC", &set);
    if (!value.empty()) return value;
    value = HostEnv("COMSPEC", &set);
    if (!value.empty()) return value;
    // The stand-in beside the program in the build tree, else where an
    // installation keeps the stand-ins (bin/../lib/kelvorn/dosbin).
    std::string dir = OwnDirectory();
    if (dir.empty()) return "";
    std::string beside = dir + "/dosbin/COMMAND.COM";
    std::string installed = dir + "/../lib/kelvorn/dosbin/COMMAND.COM";
    bool use_installed = access(beside.c_str(), X_OK) != 0 && access(installed.c_str(), X_OK) == 0;
    return DosPathOfHost(use_installed ? installed : beside);
  }
  return HostEnv(key.c_str(), &set);
}

void SetChildOutputMuted(bool muted) { State().muted = muted; }
bool ChildOutputMuted() { return State().muted; }

ExecResult Exec(std::string_view dos_program, std::string_view command_tail) {
  ExecResult result;
  State().last_note.clear();
  std::string host;
  int error = HostPath(dos_program, &host);
  if (error != kOk) {
    result.dos_error = kPathNotFound;
    return result;
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    result.dos_error = errno == ENOENT ? kFileNotFound : kPathNotFound;
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.dos_error = kAccessDenied;
    return result;
  }
  std::string cwd;
  if (HostPath(CurrentDir(), &cwd) != kOk) {
    result.dos_error = kPathNotFound;
    return result;
  }

  SpawnRequest request;
  request.path = host;
  request.argv.push_back(host.substr(host.rfind('/') + 1));
  for (std::string& word : SplitTail(command_tail)) request.argv.push_back(std::move(word));
  request.cwd = cwd;
  ProcessState& s = State();
  const bool muted = s.muted;
  int child_in = -1, child_out = -1;
  if (muted) {
    child_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const char* log = std::getenv("KELVORN_CHILD_LOG");
    if (log != nullptr && *log != '\0') {
      child_out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (log != nullptr && *log != '\0' && child_out < 0) {
      HostDiagnostic(std::string("cannot open the child log ") + log + ": " + std::strerror(errno));
    }
    if (child_out < 0) child_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    request.diag = OpenChildChannel();
    request.in = child_in;
    request.out = request.err = child_out;
  } else if (s.release != nullptr) {
    s.release();
  }

  // The environment is taken once the diagnostics channel has named itself.
  const std::string note_path = MakeNoteFile();
  std::vector<std::string> env;
  if (!note_path.empty()) {
    env = EnvironmentWith(kChildNoteVariable, note_path);
    request.env = &env;
  }

  // Ctrl-C at the terminal ends the child, as on DOS, not this program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction int_action {}, quit_action {};
  sigaction(SIGINT, &ignore, &int_action);
  sigaction(SIGQUIT, &ignore, &quit_action);

  request.ends_with_parent = true;
  pid_t pid = 0;
  result.dos_error = Spawn(request, &pid);
  if (result.dos_error == 0) {
    const ChildEnd end = WaitChild(pid);
    result.exit_kind = end.kind;
    result.exit_code = end.code;
  }

  sigaction(SIGINT, &int_action, nullptr);
  sigaction(SIGQUIT, &quit_action, nullptr);
  if (child_in >= 0) close(child_in);
  if (child_out >= 0) close(child_out);
  if (request.diag >= 0) close(request.diag);
  if (muted) PassOnChildDiagnostics();
  if (!muted && s.reclaim != nullptr) s.reclaim();
  if (!note_path.empty()) s.last_note = TakeNote(note_path);
  return result;
}

const std::string& LastExecNote() { return State().last_note; }

void SwapVectors() {}

void AddExitHandler(void (*handler)()) { State().exit_handlers.push_back(handler); }

void Halt(int code) {
  ProcessState& s = State();
  std::vector<void (*)()>& handlers = s.exit_handlers;
  // A handler is taken off the chain before it runs, so a halt from inside
  // one goes on with the rest, as the run time's exit chain does.
  while (!handlers.empty()) {
    void (*h)() = handlers.back();
    handlers.pop_back();
    h();
  }
  RunTeardowns();
  if (s.runtime_error != 0) std::fprintf(stderr, "Runtime error %d\n", s.runtime_error);
  std::fflush(nullptr);
  _exit(code & 0xFF);
}

void RuntimeErrorHalt(int code) {
  State().runtime_error = code;
  Halt(code);
}

void ColdRestart() {
  RunTeardowns();
  const char* command = std::getenv("KELVORN_REBOOT_COMMAND");
  if (command != nullptr && *command != '\0') {
    SpawnRequest request;
    request.path = "/bin/sh";
    request.argv = {"sh", "-c", command};
    pid_t pid = 0;
    if (Spawn(request, &pid) == 0) WaitChild(pid);
  }
  std::fflush(nullptr);
  _exit(24);
}

void SetTerminalHandover(void (*release)(), void (*reclaim)()) {
  State().release = release;
  State().reclaim = reclaim;
}

void AddMachineTeardown(void (*teardown)()) { State().teardowns.push_back(teardown); }

}  // namespace platform
