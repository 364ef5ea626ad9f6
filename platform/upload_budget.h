// The budget of one upload: how many more files and bytes the extractions
// made while it is screened may write, in all, and until when the tools may
// work on it. kvorn695 opens it before the screening and names its file to
// the outside programs in KELVORN_BUDGET; every extracting stand-in draws
// what it wrote from it under a lock, so the limits hold for the upload as a
// whole, however deep it nests archives and whichever program opens them.
//
// Reaching a bound spends the budget: every later draw is refused, since an
// upload that reached one can no longer be passed as checked, and nothing
// more need be done for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

inline constexpr int64_t kDefaultMaxMembers = 10000;
inline constexpr int64_t kDefaultMaxBytes = int64_t(1) << 30;  // 1 GiB
inline constexpr int64_t kDefaultMaxSeconds = 900;

struct UploadBudget {
  int64_t members = 0;      // files that may still be written
  int64_t bytes = 0;        // bytes that may still be written
  int64_t deadline_ms = 0;  // MonotonicMs (clock.h) after which no tool may work
  std::string spent;        // why a bound was reached; "" while none was
};

// A positive whole number from the environment variable name, or fallback
// when it is unset or not a whole number above 0.
int64_t PositiveSetting(const char* name, int64_t fallback);

// What a run starts with: KELVORN_MAX_MEMBERS files, KELVORN_MAX_BYTES bytes,
// and KELVORN_MAX_SECONDS from now (defaults above).
UploadBudget BudgetFromEnvironment();

// For kvorn695: writes start into a file of a private directory of this run,
// removed when the program ends (by the restart too), and names it in
// KELVORN_BUDGET to every program started from now on. Returns kOk; when the
// file cannot be made, KELVORN_BUDGET names one that cannot exist, so that
// every draw is refused rather than made without a bound, and the fault is
// said on standard error.
int OpenUploadBudget(const UploadBudget& start);

// Removes the budget and KELVORN_BUDGET: programs started later work within
// their own limits only.
void CloseUploadBudget();

enum class BudgetAccess {
  kNone,        // KELVORN_BUDGET is not set: no budget to draw from
  kDone,        // read (and written back)
  kUnreadable,  // named, but it cannot be read, locked or written
};

// For the outside programs: reads the budget KELVORN_BUDGET names into *left.
BudgetAccess ReadUploadBudget(UploadBudget* left);

// Reads the budget, lets change alter it, and writes it back, all under one
// exclusive lock of the file, so two programs never draw the same remainder.
BudgetAccess UpdateUploadBudget(const std::function<void(UploadBudget&)>& change);

// The budget's file text and back; false for a text that is not one.
std::string BudgetText(const UploadBudget& budget);
bool ParseBudgetText(const std::string& text, UploadBudget* budget);

}  // namespace platform
