// The stand-ins' side of the upload's budget (platform/upload_budget.h): the
// member, byte and time bounds that hold for the screening of one upload as
// a whole, across every program kvorn695 runs for it.
#pragma once

#include <string>

#include "tools/archive_formats.h"
#include "tools/settings.h"
#include "tools/standins.h"

namespace tools {

// Runs the stand-in within the upload's budget: its host tools stop at the
// budget's deadline. Nothing is done, and the stand-in fails (kCannotCheck;
// SCAN.EXE kScanFailed), when the budget is spent, its time is over, or it is
// named but cannot be read; a stand-in whose tools the deadline stopped
// fails the same way and spends the budget. Without a budget (KELVORN_BUDGET
// unset: not run by kvorn695's screening) the stand-in just runs.
int RunWithinBudget(const StandIn& standin, const Words& words);

// ExtractArchive (extraction.h) within what the budget has left: the limits
// are the smaller of limits and the remainder, and the files the extraction
// added to host_target, and their bytes, are drawn from the budget after it.
// An extraction refused for the limits spends the budget. Without a budget,
// limits alone hold.
int BudgetedExtract(ArchiveFormat format, const std::string& host_archive,
                    const std::string& host_target, const ExtractionLimits& limits);

// Records that a bound of the upload was reached (why, in a few words): every
// later stand-in of the screening fails at once. Nothing without a budget.
void SpendBudget(const std::string& why);

}  // namespace tools
