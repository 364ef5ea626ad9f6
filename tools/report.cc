#include "tools/report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace tools {
namespace {
std::string& Name() {
  static std::string name = "KELVTOOL";
  return name;
}

// The last report is also the stand-in's note to kvorn695 (the file it names
// in kChildNoteVariable), so that a failure exit comes with its reason: which
// host tool is missing, which limit refused an extraction. The file is
// written over from its start and never made here.
void LeaveNote(const std::string& message) {
  const char* path = std::getenv(platform::kChildNoteVariable);
  if (path == nullptr || *path == '\0') return;
  std::FILE* note = std::fopen(path, "r+");
  if (note == nullptr) return;
  std::fputs((message + "\n").c_str(), note);
  std::fclose(note);
}
}  // namespace

void SetReportName(std::string_view dos_name) { Name() = std::string(dos_name); }

void Report(std::string_view message) {
  std::string line = Name() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  LeaveNote(std::string(message));
}

void LeaveNoteOf(std::string_view message) { LeaveNote(std::string(message)); }

}  // namespace tools
