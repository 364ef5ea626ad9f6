// Host programs by argument vector: fork and execve, with standard input,
// output and error wired as the command asks and the output optionally
// collected or written to a new file under a byte limit.

#include "platform/host_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_error.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kStageChdir = 1;
constexpr int kStageExec = 2;

int64_t deadline_ms = 0;
bool deadline_stopped_work = false;

// The poll timeout until the deadline: -1 (none), else at least 0.
int PollTimeout() {
  if (deadline_ms == 0) return -1;
  int64_t left = deadline_ms - MonotonicMs();
  if (left <= 0) return 0;
  return left > 86400000 ? 86400000 : int(left);
}

// Waits until fd is readable (or closed); false when the deadline came first.
bool ReadableInTime(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int timeout = PollTimeout();
    int n = poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n == 0 && timeout >= 0 && HostDeadlinePassed()) return false;
    if (n < 0 && errno != EINTR) return true;  // let the read report it
  }
}

// Waits for the child to end, killing it (and its group) at the deadline.
// Returns its wait status; *timed_out tells whether it had to be killed.
int WaitInTime(pid_t child, bool group, bool* timed_out) {
  int status = 0;
  if (deadline_ms != 0) {
    int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    for (;;) {
      pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child || (done < 0 && errno != EINTR)) {
        if (pidfd >= 0) close(pidfd);
        return status;
      }
      if (HostDeadlinePassed()) break;
      if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        poll(&p, 1, PollTimeout());
      } else {
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    if (pidfd >= 0) close(pidfd);
    *timed_out = true;
    kill(group ? -child : child, SIGKILL);
  }
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return status;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> ChildEnvironment(const HostCommand& c) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const std::string& u : c.unset_env) drop = drop || name == u;
    for (const auto& s : c.set_env) drop = drop || name == s.first;
    if (!drop) env.emplace_back(entry);
  }
  for (const auto& s : c.set_env) env.push_back(s.first + "=" + s.second);
  return env;
}

int ErrnoToDos(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENOEXEC: return kInvalidFormat;
    case ENOMEM:
    case EAGAIN: return kNotEnoughMemory;
    default: return kAccessDenied;
  }
}

// Makes fd the child's handle target; a handle that is already there (opened
// close-on-exec into a free low number) is kept open across the exec.
void PutHandle(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

void CloseIfOwned(int fd) {
  if (fd > 2) close(fd);
}

// Writes all of data to fd; false on a short or failed write.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace

std::string FindHostProgram(std::string_view name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return IsExecutableFile(path) ? path : "";
  }
  const char* env = std::getenv("PATH");
  std::string_view path_list = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t i = 0;
  while (i <= path_list.size()) {
    std::size_t j = path_list.find(':', i);
    if (j == std::string_view::npos) j = path_list.size();
    std::string_view dir = path_list.substr(i, j - i);
    i = j + 1;
    // Empty and relative entries would mean the working directory, which for
    // the stand-ins is often an upload directory: never searched.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = std::string(dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

void SetHostDeadline(int64_t at) { deadline_ms = at; }
int64_t HostDeadline() { return deadline_ms; }
bool HostDeadlinePassed() { return deadline_ms != 0 && MonotonicMs() >= deadline_ms; }
bool HostDeadlineStoppedWork() { return deadline_stopped_work; }

HostResult RunHost(const HostCommand& command) {
  HostResult result;
  if (command.argv.empty()) {
    result.dos_error = kFileNotFound;
    return result;
  }
  if (HostDeadlinePassed()) {
    result.timed_out = deadline_stopped_work = true;
    return result;
  }
  std::string program = FindHostProgram(command.argv[0]);
  if (program.empty()) {
    struct stat st;
    bool exists = command.argv[0].find('/') != std::string::npos &&
                  stat(command.argv[0].c_str(), &st) == 0;
    result.dos_error = exists ? kAccessDenied : kFileNotFound;
    return result;
  }
  if (!command.cwd.empty()) {
    struct stat st;
    if (stat(command.cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      result.dos_error = kPathNotFound;
      return result;
    }
  }

  int in_fd = 0;
  if (command.input == HostInput::kNull) {
    in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  } else if (command.input == HostInput::kFile) {
    in_fd = open(command.input_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (in_fd < 0) {
    result.dos_error = kFileNotFound;
    return result;
  }

  bool piped = command.output == HostOutput::kCapture || command.output == HostOutput::kNewFile;
  int file_fd = -1;
  if (command.output == HostOutput::kNewFile) {
    file_fd = open(command.output_path.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, command.output_mode);
    if (file_fd < 0) {
      CloseIfOwned(in_fd);
      result.dos_error = kAccessDenied;
      return result;
    }
  }
  int out_fd = 1;
  int pipe_read = -1;
  if (command.output == HostOutput::kNull) {
    out_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else if (piped) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      out_fd = -1;
    } else {
      pipe_read = fds[0];
      out_fd = fds[1];
    }
  }
  int err_fd = command.quiet_errors ? open("/dev/null", O_WRONLY | O_CLOEXEC) : 2;
  int status_pipe[2] = {-1, -1};
  if (out_fd < 0 || err_fd < 0 || pipe2(status_pipe, O_CLOEXEC) != 0) {
    CloseIfOwned(in_fd);
    CloseIfOwned(out_fd);
    CloseIfOwned(err_fd);
    CloseIfOwned(pipe_read);
    CloseIfOwned(file_fd);
    result.dos_error = kNotEnoughMemory;
    return result;
  }

  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = ChildEnvironment(command);
  std::vector<char*> envp;
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  bool own_group = command.new_session ||
                   (piped && (command.output_limit >= 0 || !command.stop_mark.empty()));
  struct rlimit memory {};
  memory.rlim_cur = memory.rlim_max = rlim_t(command.memory_limit);

  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to execve.
    if (command.new_session) {
      setsid();
    } else if (own_group) {
      setpgid(0, 0);
    }
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGTSTP}) signal(sig, SIG_DFL);
    PutHandle(in_fd, 0);
    PutHandle(out_fd, 1);
    PutHandle(err_fd, 2);
    if (command.memory_limit >= 0) setrlimit(RLIMIT_AS, &memory);
    int stage = kStageChdir;
    if (command.cwd.empty() || chdir(command.cwd.c_str()) == 0) {
      stage = kStageExec;
      if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      execve(program.c_str(), argv.data(), envp.data());
    }
    int report[2] = {stage, errno};
    ssize_t ignored = write(status_pipe[1], report, sizeof report);
    (void)ignored;
    _exit(127);
  }
  close(status_pipe[1]);
  CloseIfOwned(in_fd);
  CloseIfOwned(out_fd);
  CloseIfOwned(err_fd);
  if (child < 0) {
    close(status_pipe[0]);
    CloseIfOwned(pipe_read);
    CloseIfOwned(file_fd);
    result.dos_error = kNotEnoughMemory;
    return result;
  }

  int report[2] = {0, 0};
  ssize_t got;
  do {
    got = read(status_pipe[0], report, sizeof report);
  } while (got < 0 && errno == EINTR);
  close(status_pipe[0]);
  bool started = got != ssize_t(sizeof report);
  if (!started) {
    result.dos_error = report[0] == kStageChdir ? kPathNotFound : ErrnoToDos(report[1]);
  }

  if (pipe_read >= 0) {
    char buf[65536];
    bool stop = !started;
    while (!stop) {
      if (!ReadableInTime(pipe_read)) {
        result.timed_out = true;
        stop = true;
        break;
      }
      ssize_t n = read(pipe_read, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      int64_t take = n;
      if (command.output_limit >= 0 && result.output_bytes + n > command.output_limit) {
        take = command.output_limit - result.output_bytes;
        result.over_limit = true;
        stop = true;
      }
      if (command.output == HostOutput::kCapture) {
        const std::size_t from = result.output.size() > command.stop_mark.size()
                                     ? result.output.size() - command.stop_mark.size()
                                     : 0;
        result.output.append(buf, std::size_t(take));
        if (!command.stop_mark.empty() &&
            result.output.find(command.stop_mark, from) != std::string::npos) {
          result.stopped_at_mark = true;
          stop = true;
        }
      } else if (!WriteAll(file_fd, buf, std::size_t(take))) {
        result.output_error = kWriteError;
        stop = true;
      }
      result.output_bytes += take;
    }
    if (stop && started) kill(own_group ? -child : child, SIGKILL);
    close(pipe_read);
  }
  if (file_fd >= 0 && close(file_fd) != 0 && result.output_error == 0) {
    result.output_error = kWriteError;
  }

  bool killed_late = false;
  int status = WaitInTime(child, own_group, &killed_late);
  if (killed_late && started) result.timed_out = true;
  if (result.timed_out) deadline_stopped_work = true;
  if (!started) return result;
  if (WIFSIGNALED(status)) {
    result.exit_kind = WTERMSIG(status) == SIGINT ? 1 : 2;
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status) & 0xFF;
  }
  return result;
}

}  // namespace platform
