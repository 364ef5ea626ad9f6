#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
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


// What the child needs, all made ready by the parent: between the clone and
// the exec the child shares the parent's memory, so it may allocate nothing
// and call only async-signal-safe system calls.
struct ChildStart {
  const SpawnRequest* request = nullptr;
  char* const* argv = nullptr;
  char* const* env = nullptr;
  struct rlimit memory {};
  int max_fd = 0;
  pid_t parent = 0;
  int report = -1;  // where the child writes a ChildFailure when its program did not start
};

// The child failed: says so to the parent and ends.
[[noreturn]] void ChildFails(const ChildStart& start, int stage, int error) {
  const ChildFailure f{stage, error};
  ssize_t ignored = write(start.report, &f, sizeof f);
  (void)ignored;  // the parent then sees an exec that did not report
  _exit(127);
}

// The sanitizers keep state of their own for this memory: ThreadSanitizer
// each thread's in the thread's own memory, AddressSanitizer the marks of
// every stack frame, which the child's frames would leave on its stack once
// it is unmapped. A child sharing the memory would change the parent's, so
// their builds copy it (fork) instead.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kChildSharesMemory = false;
#else
constexpr bool kChildSharesMemory = true;
#endif

constexpr std::size_t kChildStackBytes = 64 * 1024;
constexpr std::size_t kGuardBytes = 4096;

bool IsChildDefaultSignal(int sig) {
  for (int s : kChildDefaultSignals) {
    if (s == sig) return true;
  }
  return false;
}

int ChildMain(void* arg) {
  ChildStart& start = *static_cast<ChildStart*>(arg);
  const SpawnRequest& request = *start.request;
  if (request.ends_with_parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != start.parent) _exit(127);  // it ended before the line above
  }
  if (request.group == ChildGroup::kOwnSession) {
    setsid();
  } else if (request.group == ChildGroup::kOwnGroup) {
    setpgid(0, 0);
  }
  // Our handlers would run in the parent's memory: every caught signal goes
  // back to its default, as do the ones this program ignores for itself.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) continue;
    const bool caught = (current.sa_flags & SA_SIGINFO) != 0 ||
                        (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (caught || IsChildDefaultSignal(sig)) sigaction(sig, &default_action, nullptr);
  }
  // The report must outlive the handles put in place below.
  if (start.report <= kChildChannelFd) {
    const int moved = fcntl(start.report, F_DUPFD_CLOEXEC, kChildChannelFd + 1);
    if (moved >= 0) start.report = moved;
  }
  PutHandle(request.in, 0);
  PutHandle(request.out, 1);
  PutHandle(request.err, 2);
  PutHandle(request.diag, kChildChannelFd);
  if (request.memory_limit >= 0) setrlimit(RLIMIT_AS, &start.memory);
  const int first_closed = request.diag >= 0 ? kChildChannelFd + 1 : 3;
  if (close_range(static_cast<unsigned>(first_closed), ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = first_closed; fd < start.max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) {
    ChildFails(start, kStageDirectory, errno);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(request.path.c_str(), start.argv, start.env);
  ChildFails(start, kStageExec, errno);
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
  ChildStart start;
  start.request = &request;
  start.argv = argv.data();
  start.env = request.env != nullptr ? envp.data() : environ;
  start.memory.rlim_cur = start.memory.rlim_max = static_cast<rlim_t>(request.memory_limit);
  long open_max = sysconf(_SC_OPEN_MAX);
  start.max_fd = open_max < 0 || open_max > 65536 ? 65536 : static_cast<int>(open_max);
  start.parent = getpid();

  // The child's own stack, with a guard page below it so that an overflow
  // faults instead of writing into this process's memory.
  void* stack = mmap(nullptr, kGuardBytes + kChildStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
  if (stack == MAP_FAILED) return ExecErrorToDos(errno);
  if (mprotect(stack, kGuardBytes, PROT_NONE) != 0) {
    const int error = errno;
    munmap(stack, kGuardBytes + kChildStackBytes);
    return ExecErrorToDos(error);
  }
  std::fflush(nullptr);
  // Every signal stays blocked while the child shares this memory: a handler
  // of ours must never run on the child's stack. The child sets its
  // dispositions to the defaults before it unblocks them.
  sigset_t all, ours;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &ours);
  char* top = static_cast<char*>(stack) + kGuardBytes + kChildStackBytes;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &ours, nullptr);
    munmap(stack, kGuardBytes + kChildStackBytes);
    return ExecErrorToDos(error);
  }
  start.report = report[1];
  // With shared memory this thread waits (CLONE_VFORK) until the child has
  // exec'd or ended; a forked child is waited for below, by the report's end.
  pid_t child;
  if (kChildSharesMemory) {
    child = clone(ChildMain, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  } else {
    child = fork();
    if (child == 0) ChildMain(&start);
  }
  const int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &ours, nullptr);
  munmap(stack, kGuardBytes + kChildStackBytes);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return ExecErrorToDos(clone_error);
  }
  // The report's write end closes at the exec: nothing read is a started program.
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
