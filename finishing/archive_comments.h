// The SysOp's advertisement comments in ZIP and ARJ uploads.
#pragma once

#include <string_view>

namespace finishing {

// Adds the ZIP comment to path + name when AddZipComments is set and the
// directory is listed in ComntDir.Lst.
void ZipCommentStep(std::string_view path, std::string_view name);
// Adds the ARJ comment of ArjCommentFile likewise.
void ArjCommentStep(std::string_view path, std::string_view name);

}  // namespace finishing
