#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/diagnostics.h"
#include "platform/dos_error.h"

extern char** environ;

namespace platform {

namespace {

// How the child reports a failure before its program runs.
struct ChildFailure {
  int stage = 0;  // kStageDirectory or kStageExec
  int error = 0;  // errno
};
constexpr int kStageDirectory = 1;
constexpr int kStageExec = 2;

// The signals this program sets for itself (ignored SIGPIPE and SIGXFSZ,
// Ctrl-C ignored while a child runs, ...); a child starts with them all at
// their defaults.
constexpr int kChildDefaultSignals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ,
                                        SIGTERM, SIGCHLD, SIGTSTP, SIGHUP};

// Makes fd the child's handle target; a handle that is already there (opened
// close-on-exec into a free low number) is kept open across the exec.
void PutHandle(int fd, int target) {
  if (fd < 0) return;
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int ExecErrorToDos(int error) {
  switch (error) {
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

int Spawn(const SpawnRequest& request, pid_t* pid) {
  std::vector<char*> argv = Pointers(request.argv);
  std::vector<char*> envp;
  if (request.env != nullptr) envp = Pointers(*request.env);
  char** env = request.env != nullptr ? envp.data() : environ;
  struct rlimit memory {};
  memory.rlim_cur = memory.rlim_max = static_cast<rlim_t>(request.memory_limit);
  long open_max = sysconf(_SC_OPEN_MAX);
  const int max_fd = open_max < 0 || open_max > 65536 ? 65536 : static_cast<int>(open_max);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ExecErrorToDos(errno);
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return ExecErrorToDos(error);
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to execve.
    if (request.ends_with_parent) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // it ended before the line above
    }
    if (request.group == ChildGroup::kOwnSession) {
      setsid();
    } else if (request.group == ChildGroup::kOwnGroup) {
      setpgid(0, 0);
    }
    for (int sig : kChildDefaultSignals) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    PutHandle(request.in, 0);
    PutHandle(request.out, 1);
    PutHandle(request.err, 2);
    PutHandle(request.diag, kChildChannelFd);
    if (request.memory_limit >= 0) setrlimit(RLIMIT_AS, &memory);
    const int first_closed = request.diag >= 0 ? kChildChannelFd + 1 : 3;
    if (close_range(static_cast<unsigned>(first_closed), ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = first_closed; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ChildFailure f;
    if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) {
      f = {kStageDirectory, errno};
    } else {
      execve(request.path.c_str(), argv.data(), env);
      f = {kStageExec, errno};
    }
    ssize_t ignored = write(report[1], &f, sizeof f);
    (void)ignored;  // the parent then sees an exec that did not report
    _exit(127);
  }
  close(report[1]);
  ChildFailure f;
  ssize_t n;
  do {
    n = read(report[0], &f, sizeof f);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof f)) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return f.stage == kStageDirectory ? kPathNotFound : ExecErrorToDos(f.error);
  }
  *pid = child;
  return 0;
}

ChildEnd WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    HostDiagnostic(std::string("the wait for a program failed (") + std::strerror(errno) +
                   "): it counts as failed");
    return {2, 0, true};
  }
  ChildEnd end;
  if (WIFSIGNALED(status)) {
    end.kind = WTERMSIG(status) == SIGINT ? 1 : 2;
  } else if (WIFEXITED(status)) {
    end.code = WEXITSTATUS(status) & 0xFF;
  }
  return end;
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

}  // namespace platform
