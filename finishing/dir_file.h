// The upload's entry in T.A.G.'s DIR file of its area.
#pragma once

#include <string_view>

namespace finishing {

// Reads the entry of name from dir_file into UploadDescription. Returns false
// when the entry cannot be read; an unreadable DIR file ends the run through
// FinishRun.
bool ReadDirEntry(std::string_view path, std::string_view name, std::string_view dir_file);

// Rewrites the entry with the upload's final name, size and file points.
// Returns true when it was updated.
bool UpdateDirEntry(std::string_view path, std::string_view name, std::string_view dir_file);

}  // namespace finishing
