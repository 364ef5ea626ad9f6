// What a run of kvorn695 (and the SysOp's desk) writes into the upload
// ledger (ledger.h): where the ledger is, the row of a run taken from the
// run state at its finish, the rows of recoveries of ended runs, and the
// bounded write that parks a row in a pending file when the ledger cannot
// take it in time. The ledger never changes what happens to an upload: a
// ledger that cannot be written is said on standard error and in the log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/ledger.h"

namespace services {

// Where the ledger is: KELVORN_LEDGER (a host path; "off": no ledger),
// else KELVORN.DB in StartDir. False when there is none (off, or StartDir
// cannot be mapped). *in_start_dir says it is the default one, which may
// sit on a drive the DOS side writes: a link there is never followed.
bool LedgerLocation(std::string* host_path, bool* in_start_dir);

// The local time as the ledger writes it: 1992-03-05T09:05:07.
std::string LedgerTimeNow();

// Notes the start of this run on the upload at upload_dos_path (as the
// command line names it): the time, and the size and SHA-256 of the upload
// as uploaded, before any step changes it.
void BeginLedgerRun(std::string_view upload_dos_path);

// Notes that the virus scan and the nested search found the upload clean.
void NoteLedgerUploadChecked();

// The SHA-256 of the upload as uploaded, taken by BeginLedgerRun ("" when
// unknown).
const std::string& LedgerUploadDigest();

// Notes the SHA-256 of the set of the upload's members (ledger_digest.h:
// MembersDigest) for this run's row.
void NoteLedgerMembers(std::string_view members_sha256);

// Notes that the upload duplicates the file on offer at on_offer_at (a DOS
// path): this run's row names it as its cause.
void NoteLedgerDuplicate(std::string_view on_offer_at);

// The row of this run, from the run state at its finish: the outcome, where
// the file is now, its digests, the time the run took.
LedgerRow RunLedgerRow();

// Writes RunLedgerRow with every pending row (WriteLedgerRows).
void RecordRunInLedger();

// The row of a recovery of an ended run's upload (its journal named upload,
// a DOS path): outcome and cause as the recovery decided, now_at where the
// file is now. Goes to a pending file at once, so that it survives this run;
// the finish writes it with this run's own row.
void RecordRecoveryInLedger(std::string_view upload, std::string_view outcome,
                            std::string_view cause, std::string_view now_at, bool on_offer);

// The ledger of this run, opened (OpenLedger, waiting at most
// kLedgerWaitMs) once for what the run looks up in it and for its rows:
// nullptr, and *error what went wrong, when there is none or it cannot be
// opened for writing. WriteLedgerRows uses it and closes it.
sqlite3* RunLedger(std::string* error);

// Writes rows and every pending row of StartDir in one transaction, within
// kLedgerWaitMs (the run's ledger, RunLedger, when it is open). When that fails, rows wait in pending files of StartDir
// (KVL?????.PND) for the next run, and standard error and the log say so.
// Returns true when rows are in the ledger; nothing at all with the ledger
// off (true).
bool WriteLedgerRows(std::vector<LedgerRow> rows);

}  // namespace services
