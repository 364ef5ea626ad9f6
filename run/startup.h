// The start-up of kvorn695, from the command line to the status screen and
// the log's opening lines, in its fixed order; and the way every start-up
// failure ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace run {

// Runs the start-up. Returns with the run state complete for the main
// sequence, or ends the program on a start-up failure: KVORN695.DAT missing
// or unreadable, a command line of other than six parameters (exit code
// 256), a port text that is no number (exit code 0), no UART at the port
// (256), STATUS.DAT or USER.LST missing or unreadable.
void StartUp();

// The DIR file of the upload's area from the DIR file text (upper case): a
// text holding "@" names a file in gfiles, one holding a backquote a file in
// second_data; either way its first character, whatever it is, is dropped.
// Any other text names a file in upload_path. Kept to 255 characters.
std::string DirFilePathOf(std::string_view dir_file_text, std::string_view gfiles,
                          std::string_view second_data, std::string_view upload_path);

// Writes an error report of code and text and ends the program with code as
// RunExitCode and exit code, before the main sequence has begun.
[[noreturn]] void EndStartUp(int16_t code, std::string_view text);

}  // namespace run
