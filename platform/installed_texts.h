// The files installed with Kelvorn that a board starts from: the caller
// texts (YESVIRI, NOVIRI and BAD-CRC, plain and ANSI), which the setup
// utility copies into a new board's start directory.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The host directory of the installed caller texts: KELVORN_TEXTS when it is
// set, else <directory of the running program>/../share/kelvorn/texts when
// that is a directory (an installation), else <that directory>/texts (the
// build tree). "" when none is a directory.
std::string InstalledTextsDir();

// Copies the host file at host_path into a new file at dos_path. Never
// writes over anything: a dos_path that exists (a link included) is
// kAccessDenied and stays as it is. Returns kOk, kFileNotFound when
// host_path cannot be read, kPathNotFound for a DOS path that maps nowhere,
// or the DOS error of the write (101 for a disk that is full; the partial
// file is removed).
[[nodiscard]] int CopyHostFileToNew(const std::string& host_path, std::string_view dos_path);

}  // namespace platform
