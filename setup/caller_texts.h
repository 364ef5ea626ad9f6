// The caller texts a new board starts from: kvorn695 sends YESVIRI, NOVIRI
// and BAD-CRC (.CLR in ANSI colour, .MSG plain) from its start directory
// after a virus, a clean scan or a damaged archive.
#pragma once

namespace setup {

// Copies each caller text installed with Kelvorn (platform/installed_texts.h)
// into StartDir where StartDir has no file of that name, never over the
// SysOp's own. A text that is not installed or cannot be copied is said on
// standard error; nothing here ends the program.
void CopyCallerTexts();

}  // namespace setup
