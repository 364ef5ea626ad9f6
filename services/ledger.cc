/*
 * Stores one row per run in an SQLite database and finds rows again by time, place or digest.
 * Opening hardens the connection, picks a journal and creates the schema in an empty file; the
 * functions after that work on the handle it hands out. Rows go in as one transaction, which also
 * takes earlier rows at the same place off offer. A row that could not be written can be turned
 * into text and parsed back later, and its run_id keeps a second insert from doubling it. Errors
 * come back as text, with "" for success, and waiting for locks is governed by one process-wide
 * deadline.
 */
#include "services/ledger.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <random>

#include "platform/clock.h"
#include "platform/network_fs.h"

namespace services {

namespace {

// A run has up to three digests, so they sit in offered, keyed by digest first for the lookup in
// FindOnOffer; offered_by_run serves the deletes by run. The index on now_at is NOCASE because the
// queries compare it that way, and SQLite uses an index for a comparison only when the collations
// agree. A change here needs a new kLedgerSchemaVersion, since a file already at the current
// version is used without looking at its tables.
constexpr const char* kSchema = R"sql(
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  run_id TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  time TEXT NOT NULL,
  node TEXT NOT NULL,
  user INTEGER NOT NULL,
  user_name TEXT NOT NULL,
  area TEXT NOT NULL,
  dir_file TEXT NOT NULL,
  file TEXT NOT NULL,
  offered_as TEXT NOT NULL,
  size INTEGER,
  sha256 TEXT,
  offered_sha256 TEXT,
  members_sha256 TEXT,
  outcome TEXT NOT NULL,
  cause TEXT NOT NULL,
  now_at TEXT NOT NULL,
  seconds REAL NOT NULL,
  on_offer INTEGER NOT NULL
);
CREATE INDEX runs_by_place ON runs(now_at COLLATE NOCASE);
CREATE INDEX runs_by_time ON runs(time);
CREATE TABLE offered (
  digest TEXT NOT NULL,
  run INTEGER NOT NULL REFERENCES runs(id),
  PRIMARY KEY (digest, run)
) WITHOUT ROWID;
CREATE INDEX offered_by_run ON offered(run);
)sql";

// RowOf reads these by position, so a column added or moved here must be added or moved there too.
constexpr const char* kColumns =
    "id, run_id, kind, time, node, user, user_name, area, dir_file, file, offered_as, size, "
    "sha256, offered_sha256, members_sha256, outcome, cause, now_at, seconds, on_offer";

// Call it before anything else uses the handle, because the next SQLite call may replace the
// message. A null handle is what sqlite3_open_v2 leaves when it cannot allocate one.
std::string ErrorOf(sqlite3* db, std::string_view doing) {
  return std::string(doing) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

// A prepared statement, finalised when it goes.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which sqlite3_finalize accepts; callers test ok() before
  // they bind or step.
  Statement(sqlite3* db, const char* sql) {
    ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return stmt_; }
  // Parameters count from 1, while the columns of a result count from 0. SQLITE_TRANSIENT makes
  // SQLite take its own copy, so text need not outlive the call.
  void Text(int at, std::string_view text) {
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // "" is stored as NULL: a digest or size not known.
  void TextOrNull(int at, std::string_view text) {
    if (text.empty()) {
      sqlite3_bind_null(stmt_, at);
    } else {
      Text(at, text);
    }
  }
  void Int(int at, int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
  int Step() { return sqlite3_step(stmt_); }
  std::string Column(int at) const {
    // NULL becomes "", the reverse of TextOrNull. The text is fetched before its byte count, so
    // that the count belongs to the converted UTF-8 text, and embedded zero bytes are kept.
    const unsigned char* text = sqlite3_column_text(stmt_, at);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, at)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

// Expects a statement that selects kColumns and has just stepped to a row.
LedgerRow RowOf(const Statement& s) {
  LedgerRow r;
  r.id = sqlite3_column_int64(s.get(), 0);
  r.run_id = s.Column(1);
  r.kind = s.Column(2);
  r.time = s.Column(3);
  r.node = s.Column(4);
  r.user = sqlite3_column_int64(s.get(), 5);
  r.user_name = s.Column(6);
  r.area = s.Column(7);
  r.dir_file = s.Column(8);
  r.file = s.Column(9);
  r.offered_as = s.Column(10);
  // An unknown size is NULL in the table and -1 in the row; AddLedgerRows turns any negative size
  // back into NULL.
  r.size = sqlite3_column_type(s.get(), 11) == SQLITE_NULL ? -1 : sqlite3_column_int64(s.get(), 11);
  r.sha256 = s.Column(12);
  r.offered_sha256 = s.Column(13);
  r.members_sha256 = s.Column(14);
  r.outcome = s.Column(15);
  r.cause = s.Column(16);
  r.now_at = s.Column(17);
  r.seconds = sqlite3_column_double(s.get(), 18);
  r.on_offer = sqlite3_column_int64(s.get(), 19) != 0;
  return r;
}

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Waits for another writer's lock in short sleeps until the deadline.
int WaitUntilDeadline(void* deadline, int /*count*/) {
  // The deadline is a point on the monotonic clock, not a duration. Returning 0 makes SQLite give
  // up with a busy error; 1 makes it try the lock again.
  if (platform::MonotonicMs() >= *static_cast<int64_t*>(deadline)) return 0;
  sqlite3_sleep(5);
  return 1;
}

// Settings that keep a database written by someone else from doing more
// than holding data: defensive mode (no writes to the schema or shadow
// tables by SQL), no SQL functions with side effects reached from the
// schema, and neither triggers nor views, which this program never uses.
std::string MakeDefensive(sqlite3* db) {
  const int settings[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                             {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                             {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                             {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                             {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
  for (const auto& [option, value] : settings) {
    // Starts at a value that is neither 0 nor 1, so a setting SQLite did not report back fails the
    // comparison as surely as a refused one.
    int now = -1;
    if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value) {
      return "this SQLite cannot be made defensive";
    }
  }
  return "";
}

// Static storage keeps the handler's pointer valid after OpenLedger has returned. Handles that use
// WaitUntilDeadline share it, so setting a new deadline for one sets it for the others.
int64_t g_deadline_for_open = 0;

// PRAGMA user_version, -1 when it cannot be read.
int SchemaVersion(sqlite3* db) {
  // A new database reports 0, as does one whose maker never set a version, which is why OpenLedger
  // also counts the tables.
  Statement v(db, "PRAGMA user_version");
  return v.ok() && v.Step() == SQLITE_ROW ? sqlite3_column_int(v.get(), 0) : -1;
}

}  // namespace

void LedgerCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

// Returns "" and fills *out on success; on an error *out is untouched and the local handle is
// closed on return. An unfinished transaction is rolled back by that close.
std::string OpenLedger(const std::string& host_path, int64_t deadline_ms, bool no_follow,
                       LedgerJournal journal, LedgerDb* out) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (no_follow) flags |= SQLITE_OPEN_NOFOLLOW;
  const int opened = sqlite3_open_v2(host_path.c_str(), &raw, flags, nullptr);
  // Owned before the result is checked, because SQLite usually hands out a handle even when the
  // open fails, and that one must be closed too.
  LedgerDb db(raw);
  if (opened != SQLITE_OK) return ErrorOf(raw, "cannot open it");
  std::string defensive = MakeDefensive(raw);
  if (!defensive.empty()) return defensive;
  // The handler keeps a pointer to the deadline: one per handle would do,
  // but a process opens one ledger at a time.
  g_deadline_for_open = deadline_ms;
  // Installed before the journal is set, since changing the mode may already have to wait for
  // another process's lock.
  sqlite3_busy_handler(raw, WaitUntilDeadline, &g_deadline_for_open);

  // WAL shares memory between the processes using the file, which does not work across machines,
  // so a network file system gets the rollback journal.
  if (journal == LedgerJournal::kChoose) {
    journal = platform::HostOnNetworkFileSystem(host_path) ? LedgerJournal::kRollback
                                                           : LedgerJournal::kWal;
  }
  {
    Statement mode(raw, journal == LedgerJournal::kWal ? "PRAGMA journal_mode=WAL"
                                                       : "PRAGMA journal_mode=DELETE");
    if (!mode.ok() || mode.Step() != SQLITE_ROW) return ErrorOf(raw, "cannot set its journal");
  }

  // A ledger of this schema is used as it is: the write lock is taken only
  // to make the schema, and the version is read again under it.
  if (SchemaVersion(raw) == kLedgerSchemaVersion) {
    *out = std::move(db);
    return "";
  }
  if (!Exec(raw, "BEGIN IMMEDIATE")) return ErrorOf(raw, "cannot lock it");
  // Two processes may both have read 0 above. The first creates the schema while the second waits
  // at BEGIN IMMEDIATE; the second then reads the current version here, passes both branches and
  // commits an empty transaction.
  const int version = SchemaVersion(raw);
  std::string error;
  if (version == 0) {
    // A new file, or one that holds something else: only an empty one is made a ledger.
    int tables_in_it = -1;
    {
      // Version 0 alone does not prove the file is empty. The count starts at -1 so that a failed
      // read is told apart from no tables, and the block finalises the statement before the schema
      // is written.
      Statement tables(raw, "SELECT count(*) FROM sqlite_schema");
      if (tables.ok() && tables.Step() == SQLITE_ROW) tables_in_it = sqlite3_column_int(tables.get(), 0);
    }
    if (tables_in_it < 0) {
      error = ErrorOf(raw, "cannot read it");
    } else if (tables_in_it != 0) {
      error = "it is no upload ledger (it holds other tables)";
    } else if (!Exec(raw, kSchema) ||
               !Exec(raw, ("PRAGMA user_version=" + std::to_string(kLedgerSchemaVersion)).c_str())) {
      error = ErrorOf(raw, "cannot make its tables");
    }
  } else if (version != kLedgerSchemaVersion) {
    error = "its schema is version " + std::to_string(version) + ", this program writes version " +
            std::to_string(kLedgerSchemaVersion);
  }
  if (!error.empty()) {
    (void)Exec(raw, "ROLLBACK");  // nothing was written that must stay
    return error;
  }
  // The tables and user_version become visible together, so another process cannot meet the tables
  // while the version still reads 0.
  if (!Exec(raw, "COMMIT")) return ErrorOf(raw, "cannot write it");
  *out = std::move(db);
  return "";
}

// Gives later lock waits on an open ledger a new limit; the value is absolute, as in OpenLedger.
void SetLedgerDeadline(sqlite3* db, int64_t deadline_ms) {
  g_deadline_for_open = deadline_ms;
  sqlite3_busy_handler(db, WaitUntilDeadline, &g_deadline_for_open);
}

// Without the create flag a missing file is an error instead of a new ledger, and the journal mode
// is left as found. Lock waits use a fixed 5000 ms here, so the shared deadline has no effect on
// this handle.
std::string OpenLedgerToRead(const std::string& host_path, LedgerDb* out) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(host_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  LedgerDb db(raw);
  if (opened != SQLITE_OK) return ErrorOf(raw, "cannot open it");
  std::string defensive = MakeDefensive(raw);
  if (!defensive.empty()) return defensive;
  sqlite3_busy_timeout(raw, 5000);
  Statement v(raw, "PRAGMA user_version");
  if (!v.ok() || v.Step() != SQLITE_ROW) return ErrorOf(raw, "cannot read it");
  const int version = sqlite3_column_int(v.get(), 0);
  if (version != kLedgerSchemaVersion) {
    return version == 0 ? "it is no upload ledger"
                        : "its schema is version " + std::to_string(version) +
                              ", this program reads version " + std::to_string(kLedgerSchemaVersion);
  }
  *out = std::move(db);
  return "";
}

// Adds the whole batch or none of it. Each new row gets its id filled in; a row whose run_id is
// already in the table is passed over and its id left alone. IMMEDIATE takes the write lock at the
// start, so the batch does not have to gain it halfway through.
std::string AddLedgerRows(sqlite3* db, std::vector<LedgerRow>* rows) {
  if (!Exec(db, "BEGIN IMMEDIATE")) return ErrorOf(db, "cannot lock it");
  std::string error;
  {
    // The parameters follow the column list, which is kColumns without id: SQLite assigns that.
    // The block around these statements finalises them before COMMIT or ROLLBACK.
    Statement insert(db,
                     "INSERT OR IGNORE INTO runs (run_id, kind, time, node, user, user_name, area, "
                     "dir_file, file, offered_as, size, sha256, offered_sha256, members_sha256, "
                     "outcome, cause, now_at, seconds, on_offer) "
                     "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)");
    // Finds the older rows by on_offer = 1, so it must run before unoffer clears that flag; the
    // other way round their digests would stay behind in offered.
    Statement unoffer_digests(db,
                              "DELETE FROM offered WHERE run IN (SELECT id FROM runs WHERE now_at = ?1 "
                              "COLLATE NOCASE AND on_offer = 1 AND id <> ?2)");
    Statement unoffer(db,
                      "UPDATE runs SET on_offer = 0 WHERE now_at = ?1 COLLATE NOCASE AND "
                      "on_offer = 1 AND id <> ?2");
    // When two of a row's digests are equal, the second hits the primary key and is ignored
    // instead of failing the batch.
    Statement offer(db, "INSERT OR IGNORE INTO offered (digest, run) VALUES (?1, ?2)");
    if (!insert.ok() || !unoffer_digests.ok() || !unoffer.ok() || !offer.ok()) {
      error = ErrorOf(db, "cannot use it");
    }
    for (LedgerRow& r : *rows) {
      if (!error.empty()) break;
      // A statement that has been stepped must be reset before it takes new values. Bindings
      // survive a reset, so each parameter is bound again for every row, NULLs included.
      sqlite3_reset(insert.get());
      insert.Text(1, r.run_id);
      insert.Text(2, r.kind);
      insert.Text(3, r.time);
      insert.Text(4, r.node);
      insert.Int(5, r.user);
      insert.Text(6, r.user_name);
      insert.Text(7, r.area);
      insert.Text(8, r.dir_file);
      insert.Text(9, r.file);
      insert.Text(10, r.offered_as);
      if (r.size >= 0) {
        insert.Int(11, r.size);
      } else {
        sqlite3_bind_null(insert.get(), 11);
      }
      insert.TextOrNull(12, r.sha256);
      insert.TextOrNull(13, r.offered_sha256);
      insert.TextOrNull(14, r.members_sha256);
      insert.Text(15, r.outcome);
      insert.Text(16, r.cause);
      insert.Text(17, r.now_at);
      sqlite3_bind_double(insert.get(), 18, r.seconds);
      insert.Int(19, r.on_offer ? 1 : 0);
      if (insert.Step() != SQLITE_DONE) {
        error = ErrorOf(db, "cannot write it");
        break;
      }
      // A repeated run_id counts as done but changes nothing. Leaving here matters twice:
      // sqlite3_last_insert_rowid would still name an earlier insert, and an old row handed in
      // again must not push a newer one at its place off offer.
      if (sqlite3_changes(db) == 0) continue;  // written before, from a pending file
      r.id = sqlite3_last_insert_rowid(db);
      // Digests are entered just for rows that are on offer at a known place, so the others cannot
      // be found through offered.
      if (!r.on_offer || r.now_at.empty()) continue;
      // If row 7 is on offer at a place and row 12 arrives for the same one, row 7 loses its
      // digests and then its flag; id <> 12 spares the new row.
      for (Statement* s : {&unoffer_digests, &unoffer}) {
        sqlite3_reset(s->get());
        s->Text(1, r.now_at);
        s->Int(2, r.id);
        if (s->Step() != SQLITE_DONE) error = ErrorOf(db, "cannot write it");
      }
      for (const std::string* digest : {&r.sha256, &r.offered_sha256, &r.members_sha256}) {
        if (digest->empty() || !error.empty()) continue;
        sqlite3_reset(offer.get());
        offer.Text(1, *digest);
        offer.Int(2, r.id);
        if (offer.Step() != SQLITE_DONE) error = ErrorOf(db, "cannot write it");
      }
    }
  }
  // Reached with the statements finalised. A COMMIT that fails, for instance on a lock, falls
  // through to the rollback.
  if (error.empty() && Exec(db, "COMMIT")) return "";
  if (error.empty()) error = ErrorOf(db, "cannot write it");
  (void)Exec(db, "ROLLBACK");  // all of it or nothing: the rows stay pending
  // The ids handed out above belong to rows that the rollback removed.
  for (LedgerRow& r : *rows) r.id = 0;
  return error;
}

// Appends the rows from since onwards, oldest first; a negative user means every user. Times are
// compared as text, so since must be written in the same form as the stored times. After an error
// the rows read so far remain in *rows.
std::string LedgerHistory(sqlite3* db, std::string_view since, int64_t user,
                          std::vector<LedgerRow>* rows) {
  const std::string sql = std::string("SELECT ") + kColumns +
                          " FROM runs WHERE time >= ?1 AND (?2 < 0 OR user = ?2) ORDER BY time, id";
  Statement s(db, sql.c_str());
  if (!s.ok()) return ErrorOf(db, "cannot read it");
  s.Text(1, since);
  s.Int(2, user);
  int step;
  while ((step = s.Step()) == SQLITE_ROW) rows->push_back(RowOf(s));
  return step == SQLITE_DONE ? "" : ErrorOf(db, "cannot read it");
}

// The highest id wins, on offer or not, and case is ignored in the place. False means no such row
// or a failed read alike, with *row untouched.
bool NewestRowAt(sqlite3* db, std::string_view now_at, LedgerRow* row) {
  const std::string sql = std::string("SELECT ") + kColumns +
                          " FROM runs WHERE now_at = ?1 COLLATE NOCASE ORDER BY id DESC LIMIT 1";
  Statement s(db, sql.c_str());
  if (!s.ok()) return false;
  s.Text(1, now_at);
  if (s.Step() != SQLITE_ROW) return false;
  *row = RowOf(s);
  return true;
}

// Matches whichever of a run's three digests equals sha256, newest run first. Rows are appended,
// so *rows is not cleared, and no match is still a success.
std::string FindOnOffer(sqlite3* db, std::string_view sha256, std::vector<LedgerRow>* rows) {
  std::string sql = std::string("SELECT ") + kColumns +
                    " FROM runs WHERE id IN (SELECT run FROM offered WHERE digest = ?1) "
                    "AND on_offer = 1 ORDER BY id DESC";
  Statement s(db, sql.c_str());
  if (!s.ok()) return ErrorOf(db, "cannot read it");
  s.Text(1, sha256);
  int step;
  while ((step = s.Step()) == SQLITE_ROW) rows->push_back(RowOf(s));
  return step == SQLITE_DONE ? "" : ErrorOf(db, "cannot read it");
}

// Opens no transaction: outside one of the caller's, the two statements commit separately. An id
// without a row changes nothing and still gives "".
std::string MarkOffOffer(sqlite3* db, int64_t id) {
  Statement digests(db, "DELETE FROM offered WHERE run = ?1");
  Statement row(db, "UPDATE runs SET on_offer = 0 WHERE id = ?1");
  if (!digests.ok() || !row.ok()) return ErrorOf(db, "cannot use it");
  digests.Int(1, id);
  row.Int(1, id);
  // The digests go first, and a failure there leaves the row's flag untouched. Once they are gone
  // FindOnOffer no longer returns the row.
  if (digests.Step() != SQLITE_DONE || row.Step() != SQLITE_DONE) return ErrorOf(db, "cannot write it");
  return "";
}

namespace {

// Pending files hold key=value lines; a value keeps every byte but '%' and
// the control characters, which are %XX, so a name or a cause from the DOS
// side can never break a line.
std::string Escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Where char is signed, bytes above 0x7F would compare as negative and be escaped as control
    // characters. For example "50%" and a line feed become "50%25%0A", while a high byte passes
    // unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses Escaped and also accepts lower-case hex digits. On false, *out holds what was decoded
// before the bad escape.
bool Unescaped(std::string_view value, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      *out += value[i];
      continue;
    }
    unsigned int byte = 0;
    // Two digits must follow the percent sign: "%4" at the end is too short, and in "%4G" the
    // parse stops after one digit, short of the expected end.
    if (i + 2 >= value.size() ||
        std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ptr !=
            value.data() + i + 3) {
      return false;
    }
    *out += static_cast<char>(byte);
    i += 2;
  }
  return true;
}

// The whole of value as a number.
template <typename T>
bool Number(const std::string& value, T* out) {
  // Requiring the parse to end at the last character refuses "12x", and the empty check refuses a
  // key without a value.
  const char* end = value.data() + value.size();
  return !value.empty() && std::from_chars(value.data(), end, *out).ptr == end;
}

// ParsePendingRow demands this exact text, so changing it makes pending files already on disk
// unreadable.
constexpr std::string_view kPendingHeading = "Kelvorn v6.95: a row of the upload ledger, not yet written";

}  // namespace

// The id is left out because it is assigned at insertion. An unknown size is written as -1 and
// reads back as such, and seconds keep three decimals, so 1.23456 returns as 1.235.
std::string PendingRowText(const LedgerRow& r) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
  const std::pair<const char*, std::string> fields[] = {
      {"run_id", r.run_id}, {"kind", r.kind}, {"time", r.time}, {"node", r.node},
      {"user", std::to_string(r.user)}, {"user_name", r.user_name}, {"area", r.area},
      {"dir_file", r.dir_file}, {"file", r.file}, {"offered_as", r.offered_as},
      {"size", std::to_string(r.size)}, {"sha256", r.sha256}, {"offered_sha256", r.offered_sha256},
      {"members_sha256", r.members_sha256}, {"outcome", r.outcome}, {"cause", r.cause},
      {"now_at", r.now_at}, {"seconds", seconds}, {"on_offer", r.on_offer ? "1" : "0"}};
  std::string text = std::string(kPendingHeading) + "\n";
  for (const auto& [key, value] : fields) text += std::string(key) + "=" + Escaped(value) + "\n";
  return text + "end\n";
}

// Fills *r only when the whole text is accepted. Keys it does not know are skipped, and a key that
// is absent leaves that field at the default of LedgerRow.
bool ParsePendingRow(std::string_view text, LedgerRow* r) {
  if (text.substr(0, kPendingHeading.size()) != kPendingHeading) return false;
  // Written whole or not at all: a file without its last line is refused.
  if (text.size() < 5 || text.substr(text.size() - 5) != "\nend\n") return false;
  LedgerRow row;
  std::size_t at = kPendingHeading.size() + 1;
  while (at < text.size()) {
    // Always finds a line feed, because the text was checked to end with one and at is still
    // inside it.
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line == "end") break;
    // Splits at the first "=", which Escaped leaves as it is: "cause=a=b" gives the value "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, eq);
    std::string value;
    if (!Unescaped(line.substr(eq + 1), &value)) return false;
    // The numeric keys are parsed inside their conditions. A good number makes the condition
    // false, and the chain runs on through comparisons that cannot match; a bad one refuses the
    // file.
    if (key == "run_id") row.run_id = value;
    else if (key == "kind") row.kind = value;
    else if (key == "time") row.time = value;
    else if (key == "node") row.node = value;
    else if (key == "user" && !Number(value, &row.user)) return false;
    else if (key == "user_name") row.user_name = value;
    else if (key == "area") row.area = value;
    else if (key == "dir_file") row.dir_file = value;
    else if (key == "file") row.file = value;
    else if (key == "offered_as") row.offered_as = value;
    else if (key == "size" && !Number(value, &row.size)) return false;
    else if (key == "sha256") row.sha256 = value;
    else if (key == "offered_sha256") row.offered_sha256 = value;
    else if (key == "members_sha256") row.members_sha256 = value;
    else if (key == "outcome") row.outcome = value;
    else if (key == "cause") row.cause = value;
    else if (key == "now_at") row.now_at = value;
    else if (key == "seconds" && !Number(value, &row.seconds)) return false;
    else if (key == "on_offer") row.on_offer = value == "1";
  }
  // The insert relies on run_id to recognise a row already written, so a row without one is
  // refused, as is one without an outcome.
  if (row.run_id.empty() || row.outcome.empty()) return false;
  *r = row;
  return true;
}

// Joins four random numbers, each padded to eight hex digits (0x1f becomes "0000001f"), so that
// the id has a fixed length of 32 characters.
std::string NewRunId() {
  std::random_device seed;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(seed()));
    id += part;
  }
  return id;
}

}  // namespace services
