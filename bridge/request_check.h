// The check of a request's six values before kvorn695 is started for them.
// Everything in a request comes from the DOS side, which any program in the
// emulator can write: the values must be what T.A.G. could give, and the
// upload directory one of the board's own on the node's drives, never a
// directory of the host beyond them nor one of the places the board keeps
// for itself (the start directory, GFILES, the spool, VirusDir, BadCrcDir).
#pragma once

#include <string>
#include <vector>

namespace bridge {

// Where a node's board is, as its settings say.
struct BoardPlaces {
  std::string drives;     // the node's KELVORN_DRIVES
  std::string start_dir;  // the host start directory (KVORN695.DAT)
  std::string spool;      // the host spool directory
};

struct RequestVerdict {
  std::string refusal;  // "" when kvorn695 may run with the values, else why not
  // Refused, but the upload directory and the name are sound and name an
  // upload that is there: it must not stay on offer unchecked. The values
  // for kvorn695 --recover: UPLOAD-DIR FILE DIR-FILE.
  bool hold = false;
  std::vector<std::string> hold_values;
};

// Checks params against board. Reads KVORN695.DAT in the start directory
// and T.A.G.'s STATUS.DAT for the places that are not upload directories;
// a place that cannot be read is not known and not refused (kvorn695 then
// reports its missing settings itself). Sets the machine layer's drives to
// the node's (platform/drives.h).
RequestVerdict CheckRequest(const std::vector<std::string>& params, const BoardPlaces& board);

}  // namespace bridge
