// Archives found sound by their format's own test during one run of
// kvorn695: an archive is tested once, and its extractions take that
// verdict while the archive stays exactly the version tested (the upload's
// CRC test, then its extraction for the scan and again for the conversion).
//
// The marks are files in the run's own private directory
// (platform/test_marks.h), which no DOS program can reach and which ends
// with the run. Without it nothing is marked and every test runs.
#pragma once

#include <string>

#include "tools/archive_formats.h"

namespace tools {

class FormatTestMark {
 public:
  // Takes the version of host_archive as it is now, before its test.
  FormatTestMark(ArchiveFormat format, const std::string& host_archive);

  // True when this version of the archive passed the format's test earlier
  // in this run.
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
