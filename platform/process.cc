// The program's parameters and environment, running outside programs with
// fork and execve (no shell), and the exit chain, halt and cold restart.

#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/drives.h"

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
  // What SIGPIPE and SIGXFSZ were before InitMachine ignored them; children
  // get them back.
  bool signals_saved = false;
  struct sigaction pipe_action {};
  struct sigaction xfsz_action {};
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

// A child to start: a host program, its arguments, where it runs and what
// its standard handles are (-1 keeps this program's own).
struct SpawnRequest {
  std::string path;
  std::vector<std::string> args;
  std::string cwd;
  int in = -1, out = -1, err = -1;
  struct sigaction int_action {};   // SIGINT and SIGQUIT for the child
  struct sigaction quit_action {};
};

// How the child reports a failure before its program runs.
struct ChildFailure {
  int stage;  // 0 changing directory, 1 exec
  int error;  // errno
};

void PutHandle(int fd, int target) {
  if (fd < 0) return;
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

// Starts request's program. Returns 0 with *pid set, or -1 with *failure set
// when the fork failed or the child could not run its program (the child is
// reaped then).
int Spawn(const SpawnRequest& request, pid_t* pid, ChildFailure* failure) {
  std::vector<char*> argv;
  for (const std::string& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *failure = {1, errno};
    return -1;
  }
  const ProcessState& s = State();
  long open_max = sysconf(_SC_OPEN_MAX);
  int max_fd = open_max < 0 || open_max > 65536 ? 65536 : int(open_max);
  std::fflush(nullptr);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    *failure = {1, errno};
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to execve. A child ends with
    // this program, however it ends: an outside program left running would
    // go on writing into a work directory the next run has taken over.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigaction(SIGINT, &request.int_action, nullptr);
    sigaction(SIGQUIT, &request.quit_action, nullptr);
    if (s.signals_saved) {
      sigaction(SIGPIPE, &s.pipe_action, nullptr);
      sigaction(SIGXFSZ, &s.xfsz_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    PutHandle(request.in, 0);
    PutHandle(request.out, 1);
    PutHandle(request.err, 2);
    // The child gets the standard handles only, never this program's files
    // or the caller's line.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = 3; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ChildFailure f{0, 0};
    if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) {
      f.error = errno;
    } else {
      execve(request.path.c_str(), argv.data(), environ);
      f = {1, errno};
    }
    ssize_t ignored = write(report[1], &f, sizeof f);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  ChildFailure f{};
  ssize_t n;
  do {
    n = read(report[0], &f, sizeof f);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == ssize_t(sizeof f)) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    *failure = f;
    return -1;
  }
  *pid = child;
  return 0;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

int ExecErrorToDos(const ChildFailure& f) {
  if (f.stage == 0) return kPathNotFound;
  switch (f.error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kPathNotFound;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return kNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD: return kInvalidFormat;
    default: return kAccessDenied;  // EACCES, EPERM, ETXTBSY, EISDIR
  }
}

std::vector<std::string> SplitTail(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    if (j > i) words.emplace_back(tail.substr(i, j - i));
    i = j;
  }
  return words;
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
  if (!s.signals_saved) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &s.pipe_action);
    sigaction(SIGXFSZ, &ignore, &s.xfsz_action);
    s.signals_saved = true;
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
    std::string dir = OwnDirectory();
    return dir.empty() ? "" : DosPathOfHost(dir + "/dosbin/COMMAND.COM");
  }
  return HostEnv(key.c_str(), &set);
}

void SetChildOutputMuted(bool muted) { State().muted = muted; }
bool ChildOutputMuted() { return State().muted; }

ExecResult Exec(std::string_view dos_program, std::string_view command_tail) {
  ExecResult result;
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
  request.args.push_back(host.substr(host.rfind('/') + 1));
  for (std::string& word : SplitTail(command_tail)) request.args.push_back(std::move(word));
  request.cwd = cwd;

  ProcessState& s = State();
  bool muted = s.muted;
  if (muted) {
    request.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const char* log = std::getenv("KELVORN_CHILD_LOG");
    if (log != nullptr && *log != '\0') {
      request.out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (request.out < 0) request.out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    request.err = request.out;
  } else if (s.release != nullptr) {
    s.release();
  }

  // Ctrl-C at the terminal ends the child, as on DOS, not this program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &request.int_action);
  sigaction(SIGQUIT, &ignore, &request.quit_action);

  pid_t pid = 0;
  ChildFailure failure{};
  if (Spawn(request, &pid, &failure) != 0) {
    result.dos_error = ExecErrorToDos(failure);
  } else {
    int status = WaitStatus(pid);
    if (WIFSIGNALED(status)) {
      result.exit_kind = WTERMSIG(status) == SIGINT ? 1 : 2;
    } else {
      result.exit_code = WEXITSTATUS(status) & 0xFF;
    }
  }

  sigaction(SIGINT, &request.int_action, nullptr);
  sigaction(SIGQUIT, &request.quit_action, nullptr);
  if (request.in >= 0) close(request.in);
  if (request.out >= 0) close(request.out);
  if (!muted && s.reclaim != nullptr) s.reclaim();
  return result;
}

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
    request.args = {"sh", "-c", command};
    sigaction(SIGINT, nullptr, &request.int_action);
    sigaction(SIGQUIT, nullptr, &request.quit_action);
    pid_t pid = 0;
    ChildFailure failure{};
    if (Spawn(request, &pid, &failure) == 0) WaitStatus(pid);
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
