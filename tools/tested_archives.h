// Archives found sound by their format's own test during this upload's
// screening: an archive is tested once, and its extraction takes that
// verdict while the archive stays exactly as it was tested (the upload's
// CRC test, then its extraction into the work directory).
//
// The marks are files beside the upload's budget (platform/upload_budget.h),
// in kvorn695's private directory of the run, which no DOS program can
// reach; they end with the budget, after the screening. Without a budget
// nothing is marked and every test runs.
#pragma once

#include <string>

#include "tools/archive_formats.h"

namespace tools {

class FormatTestMark {
 public:
  // Takes the version of host_archive as it is now, before its test.
  FormatTestMark(ArchiveFormat format, const std::string& host_archive);

  // True when this version of the archive passed the format's test earlier
  // in this screening.
  bool PassedBefore() const;

  // Marks the archive as passed, when it is still the version taken at the
  // start: an archive changed while it was tested is tested again.
  void NotePassed() const;

 private:
  std::string host_archive_;
  std::string version_;  // "" when the archive has none
  std::string mark_;     // the mark's path; "" when no mark can be kept
};

}  // namespace tools
