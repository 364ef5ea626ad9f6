// Deleting and copying single files, as every step does it.
#pragma once

#include <string_view>

namespace screening {

// Deletes path (cut to zero length first) and logs it; nothing at all when
// the file cannot be opened; a failure is reported. Sets RunExitCode to 0
// when the deletion worked.
void EraseFile(std::string_view path);

// Copies source to destination in 4096-byte blocks under the automatic I/O
// check: any I/O error, a short write included, ends the program.
void CopyFile(std::string_view source, std::string_view destination);

}  // namespace screening
