// What the demo shows a person after the runs: the BBS's files turned into
// text for a terminal (UTF-8, ANSI colours) or for a plain log (no escape
// sequences at all). Every view is a pure function of the file's bytes.
#pragma once

#include <string>
#include <string_view>

namespace demo {

// How a view is written: with ANSI colours for a terminal, or plain.
enum class Look { kAnsi, kPlain };

// The log (SYSOP.LOG): CR LF lines in code page 437 whose T.A.G. colour
// codes (03 hex and a digit) become ANSI colours, or vanish when plain.
// Other control characters show as their code page 437 pictures.
std::string LogView(std::string_view bytes, Look look);

// The colour (PC text attribute) the demo shows for T.A.G. colour code
// digit d.
uint8_t TagColour(int d);

// A DIR file as a table: record number, file name, blocks, file points and
// description, record 0 left out (it is never an entry).
std::string DirTable(std::string_view bytes);

// USER.LST as a table of number, handle, SL and DSL.
std::string UserTable(std::string_view bytes);

// SHORTMSG.DAT: each message with the user it is for, colour codes as in
// LogView.
std::string ShortMessagesView(std::string_view bytes, Look look);

// What a caller's terminal received, as a person reads it: CR LF as line
// ends, ANSI colour sequences kept (kAnsi) or dropped (kPlain), every other
// escape sequence and control character shown by name (<ESC>[6n, <BEL>),
// code page 437 as UTF-8.
std::string CallerView(std::string_view bytes, Look look);

// One 4000-byte screen frame (80 x 25 character and attribute pairs) as 25
// lines of text, in its colours (kAnsi) or as text only (kPlain).
// REQUIRES: frame.size() == 4000.
std::string FrameView(std::string_view frame, Look look);

// The last frame of a screen dump (frames of 4000 bytes one after the
// other) that shows anything but blanks; "" when there is none.
std::string LastDrawnFrame(std::string_view dump);

}  // namespace demo
