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
  std::string user;           // UserNumber: the uploader, whose levels a virus lowers
  // 'N' no virus; 'Y' a virus found, its quarantine and consequences due;
  // 'D' the consequences done.
  char virus = 'N';
  std::string description;    // the upload's DIR description, once a virus is found
  std::string quarantine;     // the temporary name of a quarantine move under way
  std::string converting;     // the conversion's new archive, in the upload directory
  bool converted = false;     // that archive is whole: the original is to go
};

// The text of a journal, and the entry back from it (false when the text is
// no journal). Every journal text has the same length, whatever it records;
// fields a journal lacks are as at the start.
std::string JournalText(const JournalEntry& entry);
bool ParseJournal(std::string_view text, JournalEntry* entry);

// Takes over the journals in StartDir of runs that have ended, finishes
// what each left undone, and removes them:
// - a quarantine move under way is settled: a partial copy goes, a whole
//   upload under its temporary name takes its own name;
// - after a virus found, the quarantine into VirusDir is finished and the
//   bulletin and the uploader's levels are done when they were not (their
//   settings on), the DIR entry says 0 blocks, the log and two short
//   messages say so; the node is not restarted;
// - a conversion whose new archive was whole is finished (the original
//   deleted, the DIR entry naming the new archive with its size); one cut
//   short loses its unfinished archive, and the original stays;
// - an upload that was not checked and is still in its upload directory is
//   held in BadCrcDir (the DIR entry then says 0 blocks, with a log line and
//   two short messages for the SysOp; with KELVORN_UNSCANNED=keep it stays,
//   with a log line).
// What the finishing records goes into the ended run's journal, so a kill
// meanwhile leaves it for the next run. This run's own upload is left
// alone: this run checks it. Journals of live runs are not touched. The
// entry point of every recovery, kvorn695 --recover's too.
void HoldUploadsOfEndedRuns();

// Starts this run's journal for the upload its six parameters name, as the
// first thing of the start-up after StartDir; a start-up that then fails
// leaves the upload unchecked, which the journal tells. Nothing without six
// parameters. A journal that cannot be made is said on standard error; the
// run goes on without one. Installs the journal as the record of the run
// (services/run_record.h): what the steps record goes into it.
void StartJournal();

// Records that this run's upload has been checked and found clean.
void JournalUploadChecked();

// Removes this run's journal: the run has finished with its upload.
void EndJournal();

}  // namespace run
