// The stand-ins' part of the set-up check that kvorn695 --check runs. A
// stand-in started with the tail "--check" checks what it needs on this host
// and prints one line per check on standard output: "ok    ", "FAIL  " or,
// for what is missing but not needed, "--    ", then its DOS name and what
// was found. LHA.EXE checks its LZH writer too when the tail is
// "--check a" (for a board that converts uploads to LZH).
#pragma once

#include <string_view>

#include "tools/standins.h"

namespace tools {

// True when words (the tail) ask for the check.
bool IsCheckRequest(const Words& words);

// Checks the stand-in dos_name: the host programs it runs are installed and,
// for SCAN.EXE, the scanner works (CheckScanner) and for ZN.EXE its comment
// file can be read. Returns 0 when every check passed, else 1.
int SelfCheck(std::string_view dos_name, const Words& words);

// One line of the check on standard output.
void CheckLine(bool ok, std::string_view dos_name, std::string_view text);

// SCAN.EXE's own checks (scan.cc): clamscan loads signatures and finds the
// EICAR test string, fed to it from memory and never written where an
// upload could be; the clamd of KELVORN_CLAMD, when set, answers and finds
// it too. It also says which formats ClamAV reads here (asked with small
// test archives) and which SCAN.EXE opens itself. True when they passed.
bool CheckScanner();

}  // namespace tools
