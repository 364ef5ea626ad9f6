// The node's journal: a small file in the start directory (KVJxxxxx.JNL)
// that a run owns for its life and that names the upload it processes and
// whether that upload has been checked. A run that was killed, or ended by a
// run-time error, leaves its journal behind; the next run on any node that
// shares the start directory finds it, and an upload that was never checked
// and is still on offer is held in BadCrcDir for the SysOp, before that run
// does its own work.
#pragma once

#include <string>
#include <string_view>

namespace run {

// What a journal records about a run's upload.
struct JournalEntry {
  std::string upload;         // the upload's full path: UploadPath + UploadName
  std::string name_at_start;  // UploadNameAtStart, how its DIR entry is found
  std::string dir_text;       // the DIR file parameter, upper-cased
  bool checked = false;       // the virus scan and the nested search found it clean
};

// The text of a journal, and the entry back from it (false when the text is
// no journal). A journal and its checked form have the same length.
std::string JournalText(const JournalEntry& entry);
bool ParseJournal(std::string_view text, JournalEntry* entry);

// Takes over the journals in StartDir of runs that have ended and removes
// them, holding each one's upload in BadCrcDir when it was not checked and
// is still in its upload directory (the DIR entry then says 0 blocks, with a
// log line and two short messages for the SysOp; with KELVORN_UNSCANNED=keep
// it stays, with a log line). This run's own upload is
// left alone: this run checks it. Journals of live runs are not touched.
void HoldUploadsOfEndedRuns();

// Starts this run's journal for the upload its six parameters name, as the
// first thing of the start-up after StartDir; a start-up that then fails
// leaves the upload unchecked, which the journal tells. Nothing without six
// parameters. A journal that cannot be made is said on standard error; the
// run goes on without one.
void StartJournal();

// Records that this run's upload has been checked and found clean.
void JournalUploadChecked();

// Removes this run's journal: the run has finished with its upload.
void EndJournal();

}  // namespace run
