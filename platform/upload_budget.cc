#include "platform/upload_budget.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr const char* kBudgetVariable = "KELVORN_BUDGET";
constexpr std::size_t kMaxBudgetText = 4096;
// A path that can never be a file (/dev/null is no directory): what
// KELVORN_BUDGET names when the budget could not be made.
constexpr const char* kNoBudgetFile = "/dev/null/no-budget";

std::string& BudgetDir() {
  static std::string dir;
  return dir;
}

void RemoveBudgetDir() {
  // Best effort at the end of the screening: what is left is in TMPDIR only.
  if (!BudgetDir().empty()) (void)HostRemoveTree(BudgetDir());
  BudgetDir().clear();
}

bool ReadAll(int fd, std::string* text) {
  text->clear();
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  char buffer[1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, std::size_t(n));
    if (text->size() > kMaxBudgetText) return false;
  }
}

bool WriteAll(int fd, const std::string& text) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Opens the budget file and takes its lock; -1 when that cannot be done.
int OpenLocked(const char* path, int lock) {
  int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  while (flock(fd, lock) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

BudgetAccess Access(const std::function<void(UploadBudget&)>* change, UploadBudget* out) {
  const char* path = std::getenv(kBudgetVariable);
  if (path == nullptr) return BudgetAccess::kNone;
  int fd = OpenLocked(path, change != nullptr ? LOCK_EX : LOCK_SH);
  if (fd < 0) return BudgetAccess::kUnreadable;
  std::string text;
  UploadBudget budget;
  bool ok = ReadAll(fd, &text) && ParseBudgetText(text, &budget);
  if (ok && change != nullptr) {
    (*change)(budget);
    ok = WriteAll(fd, BudgetText(budget));
  }
  close(fd);  // and the lock with it
  if (!ok) return BudgetAccess::kUnreadable;
  if (out != nullptr) *out = budget;
  return BudgetAccess::kDone;
}

}  // namespace

int64_t PositiveSetting(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  int64_t n = 0;
  int digits = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || ++digits > 18) return fallback;
    n = n * 10 + (*c - '0');
  }
  return n > 0 ? n : fallback;
}

UploadBudget BudgetFromEnvironment() {
  UploadBudget b;
  b.members = PositiveSetting("KELVORN_MAX_MEMBERS", kDefaultMaxMembers);
  b.bytes = PositiveSetting("KELVORN_MAX_BYTES", kDefaultMaxBytes);
  b.deadline_ms = MonotonicMs() + PositiveSetting("KELVORN_MAX_SECONDS", kDefaultMaxSeconds) * 1000;
  return b;
}

std::string BudgetText(const UploadBudget& b) {
  std::string spent = b.spent;
  for (char& c : spent) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return std::to_string(b.members) + " " + std::to_string(b.bytes) + " " +
         std::to_string(b.deadline_ms) + "\n" + spent + "\n";
}

bool ParseBudgetText(const std::string& text, UploadBudget* b) {
  std::size_t line_end = text.find('\n');
  if (line_end == std::string::npos) return false;
  std::istringstream numbers(text.substr(0, line_end));
  UploadBudget parsed;
  if (!(numbers >> parsed.members >> parsed.bytes >> parsed.deadline_ms)) return false;
  std::string rest;
  if (numbers >> rest) return false;
  std::size_t spent_end = text.find('\n', line_end + 1);
  if (spent_end == std::string::npos) return false;
  parsed.spent = text.substr(line_end + 1, spent_end - line_end - 1);
  *b = parsed;
  return true;
}

int OpenUploadBudget(const UploadBudget& start) {
  RemoveBudgetDir();
  static bool teardown_added = false;
  if (!teardown_added) {
    AddMachineTeardown(RemoveBudgetDir);
    teardown_added = true;
  }
  std::string dir;
  int error = HostMakePrivateDir(HostTempDir(), "kvbudget", &dir);
  std::string path = dir + "/BUDGET";
  if (error == kOk) {
    BudgetDir() = dir;
    error = HostWriteNewFile(path, BudgetText(start));
  }
  if (error != kOk) {
    RemoveBudgetDir();
    path = kNoBudgetFile;
    HostDiagnostic("cannot make the upload's budget file in " + HostTempDir() +
                   ": every extraction of this upload will be refused");
  }
  setenv(kBudgetVariable, path.c_str(), 1);
  return error;
}

void CloseUploadBudget() {
  unsetenv(kBudgetVariable);
  RemoveBudgetDir();
}

BudgetAccess ReadUploadBudget(UploadBudget* left) { return Access(nullptr, left); }

BudgetAccess UpdateUploadBudget(const std::function<void(UploadBudget&)>& change) {
  return Access(&change, nullptr);
}

}  // namespace platform
