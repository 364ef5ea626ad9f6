// Repacking a clean upload in the SysOp's archive format.
#pragma once

#include <string_view>

namespace finishing {

// When ConvertUploads is set, repacks the upload as ConvertFormat and changes
// UploadName to the new archive's name.
void ConvertStep();

// True when a line of the directory list at list_path (NOCNVRT.LST),
// upper-cased, is dir exactly. A missing or unreadable list names nothing.
bool NoConvertLstNames(std::string_view list_path, std::string_view dir);

// True when a line of the name list at list_path (NOCNVRT.FIL) names the
// upper-case name: upper-cased lines equal to it until the first line that
// begins with "^", and from that line on (the "^" dropped) lines that occur
// anywhere in it, so an empty line there names every upload. Lines that
// begin with ";" are comments. A missing or unreadable list names nothing.
bool NoConvertFilNames(std::string_view list_path, std::string_view name);

}  // namespace finishing
