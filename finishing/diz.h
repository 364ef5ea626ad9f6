// The description an archive carries for itself (FILE_ID.DIZ, or DESC.SDI):
// taken from the extraction work directory before it is emptied, and written
// into a blank DIR entry description of a clean upload. A description the
// uploader typed is never replaced. KELVORN_DIZ: blank (the default) or off.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "finishing/dir_record.h"

namespace finishing {

// The largest description file taken: the convention is ten lines of 45
// characters, so anything much larger is not one.
inline constexpr std::size_t kLargestDiz = 4096;

// The DIR description made of a description file's bytes: code page 437
// kept; the text ends at an end-of-file mark (1A hex); ANSI escape sequences
// and control bytes removed, tabs read as blanks; each line trimmed of
// blanks, blank lines left out, the rest joined with one blank; cut to room
// characters (no blank at the end). Returns "" when raw is no text (a NUL
// byte, or control bytes in more than one byte of sixteen).
std::string DizDescription(std::string_view raw, std::size_t room);

// Takes the description file at the top of the work directory work_dir (a
// DOS path) as the upload's description, replacing any taken before: the
// first of FILE_ID.DIZ and DESC.SDI that is a regular file (a link is never
// followed) of at most kLargestDiz bytes, read as data. Nothing is taken
// with KELVORN_DIZ=off.
void TakeDiz(std::string_view work_dir);

// Says the upload was found clean and stays on offer, so the description
// taken may fill its DIR entry.
void AllowDizDescription();

// What TakeDiz took ("" when none), and the name of its file.
const std::string& DizText();
const std::string& DizSource();

// Writes the description taken into record when the record's description
// is blank (empty or only blanks) and AllowDizDescription was said; only the
// description bytes change. Returns true when it did.
bool FillBlankDescription(DirRecord& record);

// The log line of a description filled by FillBlankDescription, once its
// record is written; UploadDescription becomes that description.
void ReportDescriptionFilled();

// Forgets what was taken (a new run, or a test).
void ResetDiz();

}  // namespace finishing
