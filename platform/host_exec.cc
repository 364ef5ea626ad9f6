// Host programs by argument vector: started by Spawn, with standard input,
// output and error wired as the command asks and the output optionally
// collected or written to a new file under a byte limit, all within the
// process's deadline.

#include "platform/host_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include "platform/spawn.h"

extern char** environ;

namespace platform {
namespace {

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

// Waits until the child has ended, killing it (and its group) at the
// deadline; *timed_out tells whether it had to be. The child is left to be
// reaped.
void EndInTime(pid_t child, bool group, bool* timed_out) {
  if (deadline_ms == 0) return;
  int pidfd = int(syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child) {
      break;
    }
    if (HostDeadlinePassed()) {
      *timed_out = true;
      kill(group ? -child : child, SIGKILL);
      break;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, PollTimeout());
    } else {
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  if (pidfd >= 0) close(pidfd);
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

// The reading end of a pipe that holds text and is closed for writing, or
// -1. The text fits the pipe, so writing it never waits for a reader.
int TextPipe(const std::string& text) {
  int fds[2];
  if (text.size() > kMaxInputText || pipe2(fds, O_CLOEXEC) != 0) return -1;
  bool written = WriteAll(fds[1], text.data(), text.size());
  close(fds[1]);
  if (written) return fds[0];
  close(fds[0]);
  return -1;
}

}  // namespace

void SetHostDeadline(int64_t at) { deadline_ms = at; }
int64_t HostDeadline() { return deadline_ms; }
bool HostDeadlinePassed() { return deadline_ms != 0 && MonotonicMs() >= deadline_ms; }
bool HostDeadlineStoppedWork() { return deadline_stopped_work; }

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

namespace {

// The handles of one run: what the child gets as standard input, output and
// error, and our ends of them. -1 where there is none.
struct Handles {
  int in = 0, out = 1, err = 2;
  int pipe_read = -1;  // the output pipe, kCapture and kNewFile
  int file = -1;       // output_path, kNewFile

  void CloseChildEnds() {
    CloseIfOwned(in);
    CloseIfOwned(out);
    CloseIfOwned(err);
    in = out = err = -1;
  }
  void CloseAll() {
    CloseChildEnds();
    CloseIfOwned(pipe_read);
    CloseIfOwned(file);
    pipe_read = file = -1;
  }
};

bool CapturesOutput(const HostCommand& c) {
  return c.output == HostOutput::kCapture || c.output == HostOutput::kNewFile;
}

// Stage 1: the program and the directory it runs in. Returns 0 with the
// program's path, or the DOS error.
int ResolveProgram(const HostCommand& command, std::string* program) {
  if (command.argv.empty()) return kFileNotFound;
  *program = FindHostProgram(command.argv[0]);
  if (program->empty()) {
    struct stat st;
    const bool exists = command.argv[0].find('/') != std::string::npos &&
                        stat(command.argv[0].c_str(), &st) == 0;
    return exists ? kAccessDenied : kFileNotFound;
  }
  if (!command.cwd.empty()) {
    struct stat st;
    if (stat(command.cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  }
  return 0;
}

// Stage 2: the standard handles. Returns 0, or the DOS error with nothing
// left open.
int OpenHandles(const HostCommand& command, Handles* h) {
  if (command.input == HostInput::kNull) {
    h->in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  } else if (command.input == HostInput::kFile) {
    h->in = open(command.input_path.c_str(), O_RDONLY | O_CLOEXEC);
  } else if (command.input == HostInput::kText) {
    h->in = TextPipe(command.input_text);
  }
  if (h->in < 0) return kFileNotFound;
  if (command.output == HostOutput::kNewFile) {
    h->file = open(command.output_path.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, command.output_mode);
    if (h->file < 0) {
      h->CloseAll();
      return kAccessDenied;
    }
  }
  if (command.output == HostOutput::kNull) {
    h->out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else if (CapturesOutput(command)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      h->out = -1;
    } else {
      h->pipe_read = fds[0];
      h->out = fds[1];
    }
  }
  if (command.quiet_errors) h->err = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (h->out < 0 || h->err < 0) {
    h->CloseAll();
    return kNotEnoughMemory;
  }
  return 0;
}

// Stage 4: takes the child's output into the result or output_path, up to
// the limit; a child over the limit, whose output cannot be written, whose
// output holds the stop mark, or still writing at the deadline, is killed
// (with its process group).
void TakeOutput(const HostCommand& command, pid_t child, bool own_group, Handles* h,
                HostResult* result) {
  char buf[65536];
  bool stop = false;
  while (!stop) {
    if (!ReadableInTime(h->pipe_read)) {
      result->timed_out = true;
      stop = true;
      break;
    }
    ssize_t n = read(h->pipe_read, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    int64_t take = n;
    if (command.output_limit >= 0 && result->output_bytes + n > command.output_limit) {
      take = command.output_limit - result->output_bytes;
      result->over_limit = true;
      stop = true;
    }
    if (command.output == HostOutput::kCapture) {
      const std::size_t from = result->output.size() > command.stop_mark.size()
                                   ? result->output.size() - command.stop_mark.size()
                                   : 0;
      result->output.append(buf, std::size_t(take));
      if (!command.stop_mark.empty() &&
          result->output.find(command.stop_mark, from) != std::string::npos) {
        result->stopped_at_mark = true;
        stop = true;
      }
    } else if (!WriteAll(h->file, buf, std::size_t(take))) {
      result->output_error = kWriteError;
      stop = true;
    }
    result->output_bytes += take;
  }
  if (stop) kill(own_group ? -child : child, SIGKILL);
}

}  // namespace

HostResult RunHost(const HostCommand& command) {
  HostResult result;
  if (HostDeadlinePassed()) {
    result.timed_out = deadline_stopped_work = true;
    return result;
  }
  std::string program;
  result.dos_error = ResolveProgram(command, &program);
  if (result.dos_error != 0) return result;
  Handles h;
  result.dos_error = OpenHandles(command, &h);
  if (result.dos_error != 0) return result;

  // Stage 3: the child.
  const bool own_group =
      command.new_session ||
      (CapturesOutput(command) && (command.output_limit >= 0 || !command.stop_mark.empty()));
  const std::vector<std::string> env = ChildEnvironment(command);
  SpawnRequest request;
  request.path = program;
  request.argv = command.argv;
  request.env = &env;
  request.cwd = command.cwd;
  request.in = h.in;
  request.out = h.out;
  request.err = h.err;
  request.group = command.new_session ? ChildGroup::kOwnSession
                  : own_group         ? ChildGroup::kOwnGroup
                                      : ChildGroup::kSame;
  request.memory_limit = command.memory_limit;
  request.ends_with_parent = true;
  pid_t child = 0;
  result.dos_error = Spawn(request, &child);
  h.CloseChildEnds();
  if (result.dos_error != 0) {
    h.CloseAll();
    return result;
  }

  if (h.pipe_read >= 0) TakeOutput(command, child, own_group, &h, &result);
  if (h.file >= 0 && close(h.file) != 0 && result.output_error == 0) {
    result.output_error = kWriteError;
  }
  h.file = -1;
  h.CloseAll();

  // Stage 5: how it ended.
  bool killed_late = false;
  EndInTime(child, own_group, &killed_late);
  if (killed_late) result.timed_out = true;
  if (result.timed_out) deadline_stopped_work = true;
  const ChildEnd end = WaitChild(child);
  result.exit_kind = end.kind;
  result.exit_code = end.code;
  return result;
}

}  // namespace platform
