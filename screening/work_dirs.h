// The work directories of the screening and the conversion: made fresh for a
// run, emptied and removed after it, and used by one run at a time.
//
// A work directory is this run's from its CreateDir to its RemoveDir: the
// nodes of a board may share one (the default ones below the upload
// directory are shared by every node uploading there), and a run that finds
// its work directory taken waits for it. The lock ends with the run however
// it ends (platform/dir_locks.h), so a run that died never blocks the next.
#pragma once

#include <cstdint>
#include <string_view>

namespace screening {

// The longest wait for a work directory another run holds, in milliseconds:
// KELVORN_WORK_DIR_WAIT seconds, 300 when unset or not a whole number.
int64_t WorkDirWaitMs();

// Makes dir (no trailing backslash). A work directory is taken for this run
// first: while another run holds it, the run waits, saying so on the message
// line, in the log and to the caller, at most WorkDirWaitMs(); when the wait
// runs out, nothing is made and KeepGoing is cleared: for WorkDir1 the
// upload was never scanned, and the finish holds it (NoteNotScanned, error
// 33); for another work directory the run is reported with error 33.
// A directory left by an earlier run is emptied, removed and made again; one
// that still stands after that (it holds a sub-directory, or a file that
// cannot be deleted) is left as it is and KeepGoing is cleared, and for
// WorkDir1 the upload was never scanned (NoteNotScanned): nothing a run did
// not extract for its upload is ever scanned or packed. Private
// directories that dead outside programs left in it or in the
// upload directory are removed. VirusDir and BadCrcDir are shared by every
// run and kept as they are. May set RunExitCode. A blank dir, the start
// directory, the upload directory or a directory on a read-only drive (the
// stand-ins' own) is refused: logged, reported (error 3 or 5), KeepGoing
// cleared.
void CreateDir(std::string_view dir);

// Deletes the ordinary files in dir, and the private directories of dead
// outside programs, and removes it; a directory that does not exist is
// passed over silently, and so is a work directory another run holds, and
// one that CreateDir left alone because it could not be emptied (its report
// was made then). The run then no longer holds it. The current directory is
// as before. May set RunExitCode. The start directory, the upload directory
// and a directory on a read-only drive, however named, are never emptied (a
// log line says so).
void RemoveDir(std::string_view dir);

}  // namespace screening
