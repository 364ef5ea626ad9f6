// What the machine runs beside the program: the file-sharing extension and
// the multitaskers DESQview and Windows. Start-up asks once; the answers
// decide how the console is written, the sharing mode of the DIR file and a
// text of the status screen.
#pragma once

namespace run {

// True when SHARE answers its installation check (INT 2Fh, AX = 1000h).
bool DetectShare();
// True when DESQview answers the impossible set-date call.
bool DetectDesqview();
// True when Windows answers INT 2Fh, AX = 1600h (AL neither 00h nor 80h).
bool DetectWindows();

// Sets MultitaskerText and the console's direct video: off under DESQview
// (Windows then is not asked) or Windows, on otherwise. REQUIRES:
// ShareInstalled already set by DetectShare.
void DetectMultitasker();

}  // namespace run
