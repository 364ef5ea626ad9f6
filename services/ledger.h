// The board's upload ledger: one SQLite database (KELVORN.DB in the start
// directory, or where KELVORN_LEDGER says) with one row for every run of
// kvorn695, every recovery of an ended run and every act of the SysOp's desk.
// Several nodes write it at once; a write waits at most a bound, and a row
// that cannot be written within it waits in a pending file beside the
// node's journal for the next run. The ledger may sit where the DOS side can
// write: what it says is a hint, opened in SQLite's defensive mode, never
// authority over a file. The schema is in docs/ledger.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace services {

// The schema this program writes (PRAGMA user_version).
inline constexpr int kLedgerSchemaVersion = 1;

// The longest a run waits for the ledger, all its rows together.
inline constexpr int64_t kLedgerWaitMs = 1500;

struct LedgerRow {
  int64_t id = 0;            // the row's number in the ledger (0 before it is written)
  std::string run_id;        // unique: a row written twice (from a pending file) is one row
  std::string kind = "run";  // run, recovery (of an ended run), desk (the SysOp's act)
  std::string time;          // local time the run began: 1992-03-05T09:05:07
  std::string node;          // KELVORN_NODE, else the serial port number
  int64_t user = 0;          // the uploader's number
  std::string user_name;     // the uploader's handle
  std::string area;          // the upload directory, DOS form, with its backslash
  std::string dir_file;      // the area's DIR file, DOS form
  std::string file;          // the name as uploaded
  std::string offered_as;    // the name on offer afterwards ("" when it is not on offer)
  int64_t size = -1;         // bytes as uploaded, -1 unknown
  std::string sha256;        // of the upload as uploaded, "" unknown
  std::string offered_sha256;  // of the file as offered (after conversion, comments)
  std::string members_sha256;  // of the set of its members, "" when not computed
  std::string outcome;       // clean, infected, damaged, held, unchecked, removed, missing,
                             // excluded, aborted; desk: released, discarded, rechecked
  std::string cause;         // why: the virus, the cause of a hold, the list
  std::string now_at;        // where the file is now (DOS path), "" when it is gone
  double seconds = 0;        // how long the run took
  bool on_offer = false;     // the file at now_at is offered to callers
};

// An open ledger. Closed when the handle goes.
struct LedgerCloser {
  void operator()(sqlite3* db) const;
};
using LedgerDb = std::unique_ptr<sqlite3, LedgerCloser>;

enum class LedgerJournal {
  kChoose,    // WAL, or the rollback journal on a network file system
  kWal,       // write-ahead log: readers never wait for a writer
  kRollback,  // the rollback journal: what NFS and SMB can lock
};

// Opens (creating when missing) the ledger at host_path for writing, with
// its schema, in defensive mode with trusted_schema, triggers and views
// off. deadline_ms (platform::MonotonicMs) bounds every wait for another
// writer; no_follow refuses a symbolic link at host_path. Returns "" and
// *db, or what went wrong.
std::string OpenLedger(const std::string& host_path, int64_t deadline_ms, bool no_follow,
                       LedgerJournal journal, LedgerDb* db);

// Bounds every later wait of db for another writer by deadline_ms
// (platform::MonotonicMs), as OpenLedger's deadline_ms did.
void SetLedgerDeadline(sqlite3* db, int64_t deadline_ms);

// Opens an existing ledger for reading only (a missing one is an error).
std::string OpenLedgerToRead(const std::string& host_path, LedgerDb* db);

// Writes rows in one transaction. A row whose run_id is in the ledger
// already is passed over. A row on offer takes the place of the rows that
// offered a file at its now_at before: they are marked off offer. Returns ""
// or what went wrong (nothing is written then).
std::string AddLedgerRows(sqlite3* db, std::vector<LedgerRow>* rows);

// The rows, oldest first: since (a date or time, "" for all) on or after,
// and user (-1 for all).
std::string LedgerHistory(sqlite3* db, std::string_view since, int64_t user,
                          std::vector<LedgerRow>* rows);

// The newest row whose now_at is now_at (compared ignoring case); false
// when none.
bool NewestRowAt(sqlite3* db, std::string_view now_at, LedgerRow* row);

// The rows on offer whose upload, offered file or set of members has the
// digest sha256 (one index lookup, whatever the size of the ledger), newest
// first. A hint: the caller reads the file at now_at again before it acts.
std::string FindOnOffer(sqlite3* db, std::string_view sha256, std::vector<LedgerRow>* rows);

// Marks the row id off offer (its file left the area by other means).
std::string MarkOffOffer(sqlite3* db, int64_t id);

// Pending rows: a row as the text of a pending file, and back (false when
// the text is none).
std::string PendingRowText(const LedgerRow& row);
bool ParsePendingRow(std::string_view text, LedgerRow* row);

// A new run_id: random, 32 hexadecimal digits.
std::string NewRunId();

}  // namespace services
