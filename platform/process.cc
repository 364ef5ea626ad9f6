// The program's parameters and environment, running DOS programs (through
// the one spawn of spawn.h), and the exit chain, halt and cold restart.

#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/drives.h"
#include "platform/host_files.h"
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

// The note file of this process's children, in a private directory of its
// own; a kill leaves it to the sweep of dead private directories. Kept for
// the run (KeepChildNoteForRun), one file serves every child, emptied and
// renamed between them, and goes when the machine is torn down: making a
// file for each child cost more than the rest of an exec's bracket.
// Otherwise the directory is made and removed around each child.
struct NoteFile {
  bool keep = false;    // KeepChildNoteForRun
  std::string dir;      // "" when none is made
  std::string current;  // the name the next child is given
  int fd = -1;          // the file, open for the whole run
  pid_t owner = 0;      // the process that made it (a forked copy makes its own)
  uint64_t names = 0;
};

NoteFile& Notes() {
  static NoteFile notes;
  return notes;
}

void RemoveNoteDir() {
  NoteFile& n = Notes();
  if (n.owner == getpid()) {
    if (n.fd >= 0) close(n.fd);
    if (!n.dir.empty()) (void)HostRemoveTree(n.dir);
  }
  n.fd = -1;
  n.dir.clear();
  n.current.clear();
}

std::string NextNoteName(NoteFile& n) { return n.dir + "/note" + std::to_string(++n.names); }

// An empty note file for one child, under a name no child had before (a
// straggler of an earlier child that opens its note by name finds nothing:
// the stand-ins never create one); "" when none can be made (the child then
// leaves no note).
std::string MakeNoteFile() {
  NoteFile& n = Notes();
  if (n.owner != getpid()) {  // the parent's, in a forked copy: left to it
    n.fd = -1;
    n.dir.clear();
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (n.dir.empty()) {
      static bool teardown_added = false;
      if (HostMakePrivateDir(HostTempDir(), "kvnote", &n.dir) != kOk) {
        n.dir.clear();
        return "";
      }
      n.owner = getpid();
      if (!teardown_added) {
        AddMachineTeardown(RemoveNoteDir);
        teardown_added = true;
      }
    }
    if (n.fd >= 0) return n.current;
    n.current = NextNoteName(n);
    n.fd = open(n.current.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (n.fd >= 0) return n.current;
    RemoveNoteDir();  // gone or spoilt: a new one
  }
  return "";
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

// The first line of the note the child left, cut and made safe to show.
// The file then goes from the name the child had: renamed and emptied for
// the next child, or removed.
std::string TakeNote() {
  NoteFile& n = Notes();
  std::string note;
  char buffer[kChildNoteLength];
  const ssize_t got = pread(n.fd, buffer, sizeof buffer, 0);
  if (got > 0) note.assign(buffer, static_cast<std::size_t>(got));
  const std::string next = n.keep ? NextNoteName(n) : "";
  if (!n.keep) {
    RemoveNoteDir();
  } else if (rename(n.current.c_str(), next.c_str()) == 0 && ftruncate(n.fd, 0) == 0) {
    n.current = next;
  } else {
    (void)unlink(n.current.c_str());
    (void)unlink(next.c_str());
    close(n.fd);
    n.fd = -1;
  }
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

// The real path of path (links followed), or "" when it does not exist.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The DOS name in upper case when name is one of the stand-ins', or
// "kelvtool" for the program under its own name (which runs only them);
// else "".
std::string StandInName(std::string_view name) {
  for (std::string_view known : kStandInNames) {
    if (SameIgnoringCase(name, known)) return std::string(known);
  }
  return SameIgnoringCase(name, "kelvtool") ? "kelvtool" : "";
}

// True when real (a real path) is a program of KELVORN_HOST_PROGRAMS.
bool NamedHostProgram(const std::string& real) {
  const char* list = std::getenv(kHostProgramsVariable);
  if (list == nullptr) return false;
  std::string_view rest = list;
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string entry(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!entry.empty() && entry[0] == '/' && RealPath(entry) == real) return true;
  }
  return false;
}

// The argument vector for the program at host, or false when it is neither
// a stand-in nor a named host program (then it is not run).
bool AllowedArgv(const std::string& host, std::string_view tail, std::vector<std::string>* argv) {
  const std::string real = RealPath(host);
  if (real.empty()) return false;
  const std::string on_disk = host.substr(host.rfind('/') + 1);
  const std::string dos_name = StandInName(on_disk);
  const StandInInstall& standins = InstalledStandIns();
  if (!dos_name.empty() && !standins.program.empty() && real == standins.program) {
    // The tail is one string on DOS; the stand-in splits it as its original.
    *argv = {dos_name};
    if (!tail.empty()) argv->emplace_back(tail);
    return true;
  }
  if (NamedHostProgram(real)) {
    *argv = {on_disk};
    for (std::string& word : SplitTail(tail)) argv->push_back(std::move(word));
    return true;
  }
  return false;
}

// Shows the control bytes of a child's output as "?" on its way to the
// child log, keeping tab, line feed and the carriage return of a CR LF, and
// the C1 controls as UTF-8 writes them (C2 80 to C2 9F, which terminals take
// for escape sequences too). A pair split between two reads is held back
// until the next.
class LogFilter {
 public:
  // The cleaned form of the next bytes; Finish gives what was held back.
  std::string Next(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 1);
    for (char ch : bytes) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (held_ != 0) {
        const unsigned char first = held_;
        held_ = 0;
        if (first == '\r') {
          out += c == '\n' ? '\r' : '?';
        } else if (c >= 0x80 && c <= 0x9F) {  // after C2: a C1 control
          out += '?';
          continue;
        } else {
          out += static_cast<char>(first);
        }
      }
      if (c == '\r' || c == 0xC2) {
        held_ = c;
      } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        out += '?';
      } else {
        out += ch;
      }
    }
    return out;
  }
  std::string Finish() {
    const unsigned char first = held_;
    held_ = 0;
    if (first == 0) return "";
    return first == '\r' ? "?" : std::string(1, static_cast<char>(first));
  }

 private:
  unsigned char held_ = 0;
};

bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

// Copies what the child writes into the pipe to the log through LogFilter
// until the pipe ends, or, once the child itself has ended, until the pipe
// holds nothing more (a program it left behind may keep the pipe open, and
// must not keep this program waiting).
void CopyChildOutput(int from, int log, pid_t child) {
  LogFilter filter;
  int pidfd = int(syscall(SYS_pidfd_open, child, 0));
  bool child_ended = false;
  bool log_failed = false;
  char buffer[65536];
  for (;;) {
    pollfd p[2] = {{from, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int n = poll(p, pidfd >= 0 && !child_ended ? 2 : 1, child_ended ? 0 : -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) break;  // the child has ended and the pipe is empty
    if (p[0].revents != 0) {
      const ssize_t got = read(from, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (!log_failed && !WriteWhole(log, filter.Next(std::string_view(buffer, std::size_t(got))))) {
        log_failed = true;
        HostDiagnostic(std::string("cannot write the child log: ") + std::strerror(errno));
      }
      continue;
    }
    if (p[1].revents != 0) child_ended = true;
  }
  if (!log_failed) (void)WriteWhole(log, filter.Finish());  // a lost byte is said above
  if (pidfd >= 0) close(pidfd);
}


ExecResult ExecWithOutput(std::string_view dos_program, std::string_view command_tail, int output);

}  // namespace

const StandInInstall& InstalledStandIns() {
  static const StandInInstall install = [] {
    // Where each layout keeps the DOS names and the program they link to,
    // from the running program's directory.
    static constexpr std::pair<const char*, const char*> kLayouts[] = {
        {"/dosbin", "/tools/kelvtool"},                             // build tree
        {"/../dosbin", "/../tools/kelvtool"},                       // a folder of it
        {"/../lib/kelvorn/dosbin", "/../lib/kelvorn/dosbin/kelvtool"},  // bin/
        {"", "/kelvtool"},                                          // the stand-ins
    };
    StandInInstall found;
    const std::string own = OwnDirectory();
    if (own.empty()) return found;
    for (const auto& [directory, program] : kLayouts) {
      const std::string dir = RealPath(own + directory);
      const std::string prog = RealPath(own + program);
      if (dir.empty() || prog.empty() || !IsRegularFile(prog)) continue;
      found.directory = dir;
      found.program = prog;
      break;
    }
    return found;
  }();
  return install;
}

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
  // Every outside program's end is read by its wait, which an ignored
  // SIGCHLD (kept across the exec that started this program) would defeat.
  signal(SIGCHLD, SIG_DFL);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_UNBLOCK, &child, nullptr);
}

const std::vector<std::string>& ParamList() { return State().params; }

std::string GetEnv(std::string_view name) {
  std::string key(name);
  bool set = false;
  if (key == "PATH") {
    std::string dos = HostEnv("DOS_PATH", &set);
    if (set) return dos;
    const std::string& dir = InstalledStandIns().directory;
    return dir.empty() ? "" : DosPathOfHost(dir);
  }
  if (key == "COMSPEC") {
    std::string value = HostEnv("DOS_COMSPEC", &set);
    if (!value.empty()) return value;
    value = HostEnv("COMSPEC", &set);
    if (!value.empty()) return value;
    const std::string& dir = InstalledStandIns().directory;
    return dir.empty() ? "" : DosPathOfHost(dir + "/COMMAND.COM");
  }
  return HostEnv(key.c_str(), &set);
}

void SetChildOutputMuted(bool muted) { State().muted = muted; }
bool ChildOutputMuted() { return State().muted; }

ExecResult Exec(std::string_view dos_program, std::string_view command_tail) {
  return ExecWithOutput(dos_program, command_tail, -1);
}

ExecResult ExecRedirected(std::string_view dos_program, std::string_view command_tail,
                          std::string_view dos_output, bool append) {
  std::string host;
  if (const int error = HostPathToChange(dos_output, &host); error != kOk) {
    return ExecResult{error == kAccessDenied ? error : kPathNotFound};
  }
  // The layer enforces read-only itself, as for every file it writes.
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
    return ExecResult{kAccessDenied};
  }
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY |
                    (append ? O_APPEND : O_TRUNC);
  const int fd = open(host.c_str(), flags, 0666);
  if (fd < 0) return ExecResult{errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessDenied};
  const ExecResult result = ExecWithOutput(dos_program, command_tail, fd);
  close(fd);
  return result;
}

namespace {

// Exec, with the standard output of an unmuted child on output when it is
// not -1.
ExecResult ExecWithOutput(std::string_view dos_program, std::string_view command_tail, int output) {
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
  if (!AllowedArgv(host, command_tail, &request.argv)) {
    HostDiagnostic(std::string(dos_program) + " (" + host +
                   ") is neither an installed stand-in nor named in " + kHostProgramsVariable +
                   ": not run");
    result.dos_error = kFileNotFound;
    return result;
  }
  request.cwd = cwd;
  ProcessState& s = State();
  const bool muted = s.muted;
  int child_in = -1, child_out = -1;
  int log_fd = -1, log_pipe = -1;  // the child log and the pipe's end it is copied from
  if (muted) {
    child_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const char* log = std::getenv("KELVORN_CHILD_LOG");
    if (log != nullptr && *log != '\0') {
      log_fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      if (log_fd < 0) {
        HostDiagnostic(std::string("cannot open the child log ") + log + ": " + std::strerror(errno));
      }
    }
    int ends[2];
    if (log_fd >= 0 && pipe2(ends, O_CLOEXEC) == 0) {
      log_pipe = ends[0];
      child_out = ends[1];
    } else if (log_fd >= 0) {
      HostDiagnostic(std::string("no pipe for the child log: ") + std::strerror(errno));
      close(log_fd);
      log_fd = -1;
    }
    if (child_out < 0) child_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    request.diag = OpenChildChannel();
    request.in = child_in;
    request.out = request.err = child_out;
  } else {
    request.out = output;
    if (s.release != nullptr) s.release();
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
  if (child_out >= 0) close(child_out);  // the child holds its own end now
  if (result.dos_error == 0) {
    if (log_pipe >= 0) CopyChildOutput(log_pipe, log_fd, pid);
    const ChildEnd end = WaitChild(pid);
    result.exit_kind = end.kind;
    result.exit_code = end.code;
  }

  sigaction(SIGINT, &int_action, nullptr);
  sigaction(SIGQUIT, &quit_action, nullptr);
  if (child_in >= 0) close(child_in);
  if (log_pipe >= 0) close(log_pipe);
  if (log_fd >= 0) close(log_fd);
  if (request.diag >= 0) close(request.diag);
  if (muted) PassOnChildDiagnostics();
  if (!muted && s.reclaim != nullptr) s.reclaim();
  if (!note_path.empty()) s.last_note = TakeNote();
  return result;
}

}  // namespace

const std::string& LastExecNote() { return State().last_note; }

void KeepChildNoteForRun(bool keep) { Notes().keep = keep; }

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
