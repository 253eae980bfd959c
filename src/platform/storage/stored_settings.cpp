#include "platform/storage/stored_settings.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/storage/stored_settings_common.h"

// Durability: write-ahead log with synchronous=FULL. Each SetInt is one small transaction;
// in WAL mode its commit appends checksummed frames and syncs the log once, so a kill or a
// power cut leaves either the old or the new value (a torn frame fails its checksum and is
// ignored on recovery). A rollback journal needs at least two syncs per commit for the same
// guarantee; WAL with synchronous=NORMAL would save that one sync but may lose the last
// writes on power loss, and the game writes rarely enough to pay for keeping them.

namespace vigil {
namespace fs = std::filesystem;
using storage_detail::LogNotIntegers;
using storage_detail::QuoteForLog;

namespace {

// A write waits this long for another process's lock, then stays pending and is retried on a
// timer: a frame never stalls for long. At exit the last try waits longer.
constexpr int kBusyTimeoutMs = 10;
constexpr int kOpenBusyTimeoutMs = 500;
constexpr int kExitBusyTimeoutMs = 2000;
// No statement of ours takes long on a file of settings; one that does is stopped.
constexpr auto kStatementBudget = std::chrono::milliseconds(2000);
// The one schema this game makes (SQLite keeps it without "IF NOT EXISTS").
constexpr const char* kCreateSql =
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsertSql =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Every statement runs under a deadline: SQLite asks the handler every few thousand steps
// and stops the statement (SQLITE_INTERRUPT) once it has passed.
struct Deadline {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();
  void Arm() { at = std::chrono::steady_clock::now() + kStatementBudget; }
};

int PastDeadline(void* deadline) {
  return std::chrono::steady_clock::now() > static_cast<Deadline*>(deadline)->at ? 1 : 0;
}

void Bound(sqlite3* db, Deadline& deadline) {
  deadline.Arm();
  sqlite3_progress_handler(db, 1000, PastDeadline, &deadline);
}

bool IsCorruption(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string ErrorText(sqlite3* db, int rc) {
  if (db) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

// file:...?mode=ro needs the path percent-encoded.
std::string FileUri(const fs::path& file, const char* query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  std::error_code ec;
  fs::path full = fs::absolute(file, ec);
  for (unsigned char c : (ec ? file : full).string()) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri + "?" + query;
}

// Runs `sql` to completion; the first column of the first row goes to `first`.
int Run(sqlite3* db, Deadline& deadline, const char* sql, std::string* first = nullptr) {
  deadline.Arm();
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return rc;
  bool firstRow = true;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    if (firstRow && first) {
      const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
      *first = text ? reinterpret_cast<const char*>(text) : "";
    }
    firstRow = false;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

using ValueMap = std::map<std::string, std::int32_t, std::less<>>;

// Reads every row; values that are not 32-bit integers are left out and named in `bad`.
int LoadRows(sqlite3* db, Deadline& deadline, ValueMap& values, std::vector<std::string>& bad) {
  deadline.Arm();
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    const char* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    std::string name(key ? key : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    sqlite3_int64 v = sqlite3_column_int64(stmt.get(), 1);
    if (sqlite3_column_type(stmt.get(), 1) != SQLITE_INTEGER || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      bad.push_back(std::move(name));
      continue;
    }
    values[std::move(name)] = static_cast<std::int32_t>(v);
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

enum class Outcome { Ok, NotADatabase, Unwritable };

}  // namespace

namespace storage_detail {

struct Database {
  DbHandle db;
  Statement upsert, begin, commit, rollback;
  std::string lastError;
  Deadline deadline;

  bool Step(sqlite3_stmt* stmt) {
    deadline.Arm();
    int rc = sqlite3_step(stmt);
    bool ok = rc == SQLITE_DONE;
    if (!ok) lastError = sqlite3_errmsg(db.get());
    sqlite3_reset(stmt);
    return ok;
  }

  bool Upsert(std::string_view key, std::int32_t value) {
    // A null pointer would bind SQL NULL; the empty key is a real, empty text.
    const char* text = key.empty() ? "" : key.data();
    sqlite3_bind_text64(upsert.get(), 1, text, key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int(upsert.get(), 2, value);
    bool ok = Step(upsert.get());
    sqlite3_clear_bindings(upsert.get());
    return ok;
  }

  bool Prepare(const char* sql, Statement& out, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    return rc == SQLITE_OK;
  }
};

}  // namespace storage_detail

namespace {

using storage_detail::Database;

// Empty when the file holds nothing but this game's one table; otherwise the first thing
// that is not ours ("trigger 'x'", "table 'settings' of another shape").
int ForeignSchema(sqlite3* db, Deadline& deadline, std::string& foreign) {
  deadline.Arm();
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return rc;
  foreign.clear();
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    auto text = [&](int column) {
      const unsigned char* t = sqlite3_column_text(stmt.get(), column);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    const std::string type = text(0), name = text(1), sql = text(2);
    if (type == "table" && name == "settings" && sql == kCreateSql) continue;
    if (foreign.empty()) {
      // The type without the quotes QuoteForLog puts round it, then the quoted name.
      const std::string quotedType = QuoteForLog(type);
      foreign = quotedType.size() >= 2 ? quotedType.substr(1, quotedType.size() - 2) : quotedType;
      foreign.append(" ").append(QuoteForLog(name));
      if (type == "table" && name == "settings") foreign += " of another shape";
    }
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

struct Attempt {
  Outcome outcome = Outcome::Ok;
  std::string reason;
  std::unique_ptr<Database> db;
};

// Opens the file read-write, checks it and loads every value.
Attempt TryOpen(const fs::path& file, ValueMap& values, std::vector<std::string>& bad) {
  Attempt a;
  auto fail = [&](Outcome outcome, std::string reason) {
    a.outcome = outcome;
    a.reason = std::move(reason);
    // Closing would checkpoint the write-ahead log into a file that is about to go aside;
    // leave both as they are.
    if (a.db && a.db->db) sqlite3_db_config(a.db->db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    a.db.reset();
    values.clear();
    bad.clear();
    return std::move(a);
  };
  auto failRc = [&](sqlite3* db, int rc) {
    return fail(IsCorruption(rc) ? Outcome::NotADatabase : Outcome::Unwritable, ErrorText(db, rc));
  };
  // Our own statements failing to compile means a settings table of another shape, which
  // is as unusable as garbage.
  auto failShape = [&](sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_ERROR) return fail(Outcome::NotADatabase, ErrorText(db, rc));
    return failRc(db, rc);
  };

  a.db = std::make_unique<Database>();
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  a.db->db.reset(raw);
  if (rc != SQLITE_OK) return failRc(raw, rc);
  sqlite3* db = raw;
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
  Database& d = *a.db;
  Bound(db, d.deadline);
  // Nothing a file holds runs code of its own: no triggers, and views are refused with the
  // rest of a foreign schema below.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  if (sqlite3_db_readonly(db, "main") == 1) return fail(Outcome::Unwritable, "the file is read-only");
  auto failStatement = [&](int rc) {
    if ((rc & 0xff) == SQLITE_INTERRUPT) return fail(Outcome::NotADatabase, "checking it took too long");
    return failRc(db, rc);
  };

  // Checks and reads come before anything that writes, so a file that turns out to be
  // unusable goes aside exactly as it was found.
  std::string result;
  if ((rc = Run(db, d.deadline, "PRAGMA integrity_check", &result)) != SQLITE_OK) return failStatement(rc);
  if (result != "ok") return fail(Outcome::NotADatabase, "integrity check: " + result);
  std::string foreign;
  if ((rc = ForeignSchema(db, d.deadline, foreign)) != SQLITE_OK) return failStatement(rc);
  if (!foreign.empty()) return fail(Outcome::NotADatabase, "not this game's schema: " + foreign);
  if ((rc = Run(db, d.deadline, "SELECT count(*) FROM sqlite_schema", &result)) != SQLITE_OK) return failStatement(rc);
  const bool fresh = result == "0";

  if (!fresh) {
    if (!d.Prepare(kUpsertSql, d.upsert, rc)) return failShape(db, rc);
    if ((rc = LoadRows(db, d.deadline, values, bad)) != SQLITE_OK) return failShape(db, rc);
  }
  if ((rc = Run(db, d.deadline, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return failStatement(rc);
  if ((rc = Run(db, d.deadline, "PRAGMA synchronous=FULL")) != SQLITE_OK) return failStatement(rc);
  if (fresh) {
    rc = Run(db, d.deadline, kCreateSql);
    if (rc != SQLITE_OK) return failRc(db, rc);
    if (!d.Prepare(kUpsertSql, d.upsert, rc)) return failShape(db, rc);
  }
  if (!d.Prepare("BEGIN IMMEDIATE", d.begin, rc) || !d.Prepare("COMMIT", d.commit, rc) ||
      !d.Prepare("ROLLBACK", d.rollback, rc))
    return failRc(db, rc);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return a;
}

// The location cannot be written; still start from what is saved there, if it can be read.
// True when a write-ahead log lies next to the file but could not be read with it.
bool LoadReadOnly(const fs::path& file, ValueMap& values, std::vector<std::string>& bad) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  // mode=ro sees a pending write-ahead log; immutable=1 covers a WAL file whose shared-memory
  // index cannot be created in a read-only folder, but ignores the log.
  for (const char* query : {"mode=ro", "immutable=1"}) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(FileUri(file, query).c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) continue;
    sqlite3_busy_timeout(raw, kOpenBusyTimeoutMs);
    Deadline deadline;
    Bound(raw, deadline);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    ValueMap loaded;
    std::vector<std::string> loadedBad;
    std::string foreign;
    if (ForeignSchema(raw, deadline, foreign) == SQLITE_OK && !foreign.empty()) continue;
    if (LoadRows(raw, deadline, loaded, loadedBad) == SQLITE_OK) {
      values = std::move(loaded);
      bad = std::move(loadedBad);
      if (std::string_view(query) == "mode=ro") return false;
      break;
    }
  }
  const auto walSize = fs::file_size(file.string() + "-wal", ec);
  return !ec && walSize > 0;
}

// Moves the file (and its log, which belongs to it) aside; removes the shared-memory index.
fs::path SetAside(const fs::path& file, std::error_code& ec) {
  const std::string base = file.string() + ".corrupt-" + UtcStamp();
  fs::path aside = base;
  for (int i = 1; fs::exists(fs::symlink_status(aside, ec)); ++i) aside = base + "-" + std::to_string(i);
  fs::rename(file, aside, ec);
  if (ec) return {};
  for (const char* suffix : {"-wal", "-journal"}) {
    fs::path part = file.string() + suffix;
    std::error_code partEc;
    if (!fs::exists(fs::symlink_status(part, partEc))) continue;
    fs::rename(part, aside.string() + suffix, partEc);
    // A stale log left next to a fresh file would be replayed into it.
    if (partEc && !fs::remove(part, partEc)) {
      ec = partEc;
      return {};
    }
  }
  std::error_code shmEc;
  fs::remove(file.string() + "-shm", shmEc);
  return aside;
}

}  // namespace

StoredSettings::StoredSettings() { MakeSpareKeys(); }
StoredSettings::StoredSettings(StoredSettings&&) noexcept = default;
StoredSettings& StoredSettings::operator=(StoredSettings&&) noexcept = default;
StoredSettings::~StoredSettings() { FlushAtExit(); }

void StoredSettings::FlushAtExit() {
  if (!db_ || unsaved_.empty()) return;
  sqlite3_busy_timeout(db_->db.get(), kExitBusyTimeoutMs);
  if (PersistAll({})) {
    unsaved_.clear();
    writesFailing_ = false;
    Log::Message("Stored settings: saved the pending changes to '" + path_.string() + "' at exit");
    return;
  }
  Log::Error("Stored settings: " + std::to_string(unsaved_.size()) + " change(s) could not be saved to '" +
             path_.string() + "' (" + db_->lastError + ") and are lost");
}

void StoredSettings::OnFrameBegin() {
  if (!db_ || unsaved_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextRetry_) return;
  AfterWrite(PersistAll({}), {});
}

StoredSettings StoredSettings::Open(const fs::path& dir) {
  StoredSettings s;
  std::vector<std::string> bad;
  const std::string inMemory = "; settings are kept in memory for this run";

  if (dir.empty()) {
    Log::Error("Stored settings: no data folder (set --data-dir, VIGIL_DATA_DIR or HOME)" + inMemory);
    return s;
  }
  s.path_ = dir / kFileName;
  const std::string where = "'" + s.path_.string() + "'";

  std::error_code ec;
  fs::create_directories(dir, ec);
  Attempt a = ec ? Attempt{Outcome::Unwritable, "cannot create the folder: " + ec.message(), nullptr}
                 : TryOpen(s.path_, s.values_, bad);

  if (a.outcome == Outcome::NotADatabase) {
    std::string first = "Stored settings: " + where + " is not a readable database (" + a.reason + ")";
    fs::path aside = SetAside(s.path_, ec);
    if (ec) {
      Log::Error(first + " and cannot be moved aside (" + ec.message() + ")" + inMemory);
      return s;
    }
    a = TryOpen(s.path_, s.values_, bad);
    if (a.outcome != Outcome::Ok) {
      Log::Error(first + "; moved it to '" + aside.string() + "' but cannot create a new one (" + a.reason + ")" +
                 inMemory);
      return s;
    }
    Log::Error(first + "; moved it to '" + aside.string() + "' and started with defaults");
  } else if (a.outcome == Outcome::Unwritable) {
    const bool logSkipped = LoadReadOnly(s.path_, s.values_, bad);
    std::string loaded = s.values_.empty() ? "" : " (starting from the values saved there)";
    if (logSkipped) loaded += "; its write-ahead log could not be read, so the latest changes may be missing";
    Log::Error("Stored settings: cannot write " + where + " (" + a.reason + ")" + inMemory + loaded);
  }
  s.db_ = std::move(a.db);

  LogNotIntegers(bad, where);
  return s;
}

void StoredSettings::AfterWrite(bool ok, std::span<const std::string_view> keys) {
  if (ok) {
    if (writesFailing_) {
      writesFailing_ = false;
      Log::Message("Stored settings: saving to '" + path_.string() + "' again");
    }
    unsaved_.clear();
    return;
  }
  for (std::string_view key : keys)
    if (unsaved_.find(key) == unsaved_.end()) unsaved_.insert(std::string(key));
  nextRetry_ = std::chrono::steady_clock::now() + retryInterval_;
  if (!writesFailing_) {
    writesFailing_ = true;
    Log::Error("Stored settings: cannot save to '" + path_.string() + "' (" + db_->lastError +
               "); keeping changes in memory and retrying");
  }
}

bool StoredSettings::PersistAll(std::span<const std::string_view> keys) {
  Database& d = *db_;
  bool ok = d.Step(d.begin.get());
  for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) {
    bool inBatch = false;
    for (std::string_view k : keys) inBatch = inBatch || k == *it;
    if (!inBatch) ok = d.Upsert(*it, values_.find(*it)->second);
  }
  for (std::string_view k : keys) ok = ok && d.Upsert(k, values_.find(k)->second);
  ok = ok && d.Step(d.commit.get());
  if (!ok && !sqlite3_get_autocommit(d.db.get())) {
    std::string error = d.lastError;
    d.Step(d.rollback.get());
    d.lastError = std::move(error);
  }
  return ok;
}

bool StoredSettings::Persist(std::string_view key, std::int32_t value) {
  Database& d = *db_;
  if (unsaved_.empty()) return d.Upsert(key, value);
  // Catch up on what the disk refused before, together with this change.
  bool ok = d.Step(d.begin.get());
  for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) {
    if (*it != key) ok = d.Upsert(*it, values_.find(*it)->second);
  }
  ok = ok && d.Upsert(key, value) && d.Step(d.commit.get());
  if (!ok && !sqlite3_get_autocommit(d.db.get())) {
    std::string error = d.lastError;
    d.Step(d.rollback.get());
    d.lastError = std::move(error);
  }
  return ok;
}

}  // namespace vigil
