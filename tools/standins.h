// The DOS programs that kvorn695 and kelvcfg run, each a function of its
// command tail (the words its DOS original reads in it, tail.h: ParseTail),
// returning the exit code. One program holds them all and runs the one it
// was started as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

using Words = std::vector<std::string>;

int PkunzipMain(const Words& words);   // PKUNZIP.EXE
int PkzipMain(const Words& words);     // PKZIP.EXE
int ArjMain(const Words& words);       // ARJ.EXE
int LhaMain(const Words& words);       // LHA.EXE
int PkxarcMain(const Words& words);    // PKXARC.COM
int PakMain(const Words& words);       // PAK.EXE
int ZooMain(const Words& words);       // ZOO.EXE
int ScanMain(const Words& words);      // SCAN.EXE
int ZnMain(const Words& words);        // ZN.EXE
int GifliteMain(const Words& words);   // GIFLITE.EXE
int ToJpgMain(const Words& words);     // 2JPG.EXE
int CommandComMain(const Words& words);  // COMMAND.COM

struct StandIn {
  std::string_view dos_name;  // upper case, with extension
  int (*run)(const Words& words);
};

// The stand-in for a program name (upper case; with or without its
// extension), or nullptr.
const StandIn* FindStandIn(std::string_view program_name);

// Every stand-in, in a fixed order.
const std::vector<StandIn>& AllStandIns();

}  // namespace tools
