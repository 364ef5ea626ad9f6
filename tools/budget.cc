#include "tools/budget.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "platform/upload_budget.h"
#include "tools/exit_codes.h"
#include "tools/extraction.h"
#include "tools/report.h"

namespace tools {
namespace {

struct Contents {
  std::set<std::string> names;
  int64_t bytes = 0;
};

// What dir holds; false when it cannot be listed.
bool ContentsOf(const std::string& dir, Contents* c) {
  std::vector<platform::HostEntry> entries;
  if (platform::HostListDirectory(dir, &entries) != platform::kOk) return false;
  for (const platform::HostEntry& e : entries) {
    c->names.insert(e.name);
    c->bytes += e.size;
  }
  return true;
}

}  // namespace

void SpendBudget(const std::string& why) {
  platform::UpdateUploadBudget([&](platform::UploadBudget& b) {
    if (b.spent.empty()) b.spent = why;
  });
}

int RunWithinBudget(const StandIn& standin, const Words& words) {
  const int refused = standin.dos_name == "SCAN.EXE" ? kScanFailed : kCannotCheck;
  platform::UploadBudget left;
  switch (platform::ReadUploadBudget(&left)) {
    case platform::BudgetAccess::kNone: return standin.run(words);
    case platform::BudgetAccess::kUnreadable:
      Report("the upload's budget cannot be read: nothing is done without it");
      return refused;
    case platform::BudgetAccess::kDone: break;
  }
  if (!left.spent.empty()) {
    Report("nothing more is done for this upload: " + left.spent);
    return refused;
  }
  platform::SetHostDeadline(left.deadline_ms);
  if (platform::HostDeadlinePassed()) {
    SpendBudget("the time for checking it ran out");
    Report("the time for checking this upload ran out");
    return refused;
  }
  int code = standin.run(words);
  // A virus found is a virus, however far the scan came.
  if (standin.dos_name == "SCAN.EXE" && code == kScanInfected) return code;
  if (platform::HostDeadlineStoppedWork()) {
    SpendBudget("the time for checking it ran out");
    Report("the time for checking this upload ran out before the work was done");
    return refused;
  }
  return code;
}

int BudgetedExtract(ArchiveFormat format, const std::string& host_archive,
                    const std::string& host_target, const ExtractionLimits& limits) {
  platform::UploadBudget left;
  switch (platform::ReadUploadBudget(&left)) {
    case platform::BudgetAccess::kNone:
      return ExtractArchive(format, host_archive, host_target, limits);
    case platform::BudgetAccess::kUnreadable:
      Report("the upload's budget cannot be read: nothing is extracted without it");
      return kOverLimit;
    case platform::BudgetAccess::kDone: break;
  }
  if (!left.spent.empty()) {
    Report("nothing more is extracted for this upload: " + left.spent);
    return kOverLimit;
  }
  ExtractionLimits within = limits;
  within.max_members = std::min(limits.max_members, left.members);
  within.max_bytes = std::min(limits.max_bytes, left.bytes);
  Contents before, after;
  const bool listed = ContentsOf(host_target, &before);
  int code = ExtractArchive(format, host_archive, host_target, within);
  if (code == kOverLimit) {
    SpendBudget("it holds more than its limits allow");
    return code;
  }
  // What cannot be counted is not let through uncounted.
  if (!listed || !ContentsOf(host_target, &after)) {
    SpendBudget("what was extracted cannot be counted");
    return kOverLimit;
  }
  int64_t added = 0;
  for (const std::string& name : after.names) added += before.names.count(name) == 0 ? 1 : 0;
  const int64_t bytes = std::max<int64_t>(0, after.bytes - before.bytes);
  platform::UpdateUploadBudget([&](platform::UploadBudget& b) {
    b.members = std::max<int64_t>(0, b.members - added);
    b.bytes = std::max<int64_t>(0, b.bytes - bytes);
  });
  return code;
}

}  // namespace tools
