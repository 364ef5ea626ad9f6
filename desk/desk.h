// The SysOp's desk: the command kelvorn, run in kvorn695's start directory
// with the same machine settings, over the upload ledger. It lists what is
// held, rechecks, releases and discards held uploads, and shows the history
// and the figures of the board's uploads.
//
// The ledger is a hint, never authority: an act touches only files inside
// BadCrcDir, VirusDir and the board's upload areas, found through the mapped
// drives, and only a file whose size and SHA-256 are those its ledger row
// names. No act overwrites a file. Every change to a DIR file is made under
// the record locks kvorn695 uses.
//
// Every command returns the program's exit status: 0 done, 1 refused or
// failed (said on standard error), 2 a wrong command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/ledger.h"

namespace desk {

// Reads KVORN695.DAT in the current directory (the start directory) and
// STATUS.DAT into the run state, as kvorn695's start-up does, without a
// screen. Returns "" or what is wrong.
std::string LoadBoard();

// A file in BadCrcDir or VirusDir, and what the ledger says of it.
struct HeldFile {
  std::string name;       // as it is in the directory
  std::string where;      // "BadCrcDir" or "VirusDir"
  std::string path;       // its DOS path
  std::string host_path;
  int64_t size = 0;
  std::string sha256;
  bool known = false;     // a ledger row names it, with its size and SHA-256
  services::LedgerRow row;  // that row, when known
};

// The ordinary files of BadCrcDir and VirusDir, in name order, each with
// its newest matching ledger row. db may be null (no ledger).
std::vector<HeldFile> HeldFiles(sqlite3* db);

// The commands.
int Held(bool json);
int Recheck(std::string_view name);
int Release(std::string_view name);
int Discard(std::string_view name);
int History(std::string_view since, int64_t user, bool json);
int Stats(std::string_view png);

// A JSON string of a code page 437 text (UTF-8, escaped).
std::string JsonString(std::string_view cp437);
// A code page 437 text for the terminal: UTF-8, control characters as '?'.
std::string Shown(std::string_view cp437);

// The Monday that begins the week of date ("1992-03-05..." gives
// "1992-03-02"); "" for a text that is no date.
std::string WeekOf(std::string_view date);

}  // namespace desk
