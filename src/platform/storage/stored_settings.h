#pragma once
// The persistent key-to-integer store. Values live in a cache that every read is served
// from; every write goes to disk at once, in its own transaction. One process owns the
// store at a time (the cache does not see another process's writes). Main thread only.
//
// Faults never reach the caller: a store file that is not a readable database is moved
// aside and the game starts with defaults; a location that cannot be written keeps the
// values in memory for the run; a write that fails later (disk full, another process holding
// the lock) is kept in memory and retried with the next write, every second at frame begin
// and once more at exit, never by holding a frame up for long; what still cannot be written
// at exit is named in one error line. Each such fault is logged once, as an error. A file
// whose schema is not this game's one table (triggers, views, other tables) is moved aside
// like a damaged one, and every statement runs under a deadline. A stored
// value that is not a 32-bit integer (a hand-edited file, another tool) reads as unset and
// is named in one error line when the store opens; the next SetInt replaces it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/engine.h"

namespace vigil {

namespace storage_detail {
struct Database;  // the SQLite connection; defined where SQLite is included
}

// Where the data folder may come from, highest precedence first. Empty means "not set".
struct DataDirSources {
  std::string option;        // --data-dir DIR
  std::string vigilDataDir;  // $VIGIL_DATA_DIR
  std::string xdgDataHome;   // $XDG_DATA_HOME (ignored unless absolute, as XDG asks)
  std::string home;          // $HOME

  // Fills the environment fields from the process environment.
  static DataDirSources FromEnvironment(std::string option);
};

// option > VIGIL_DATA_DIR > $XDG_DATA_HOME/vigil > $HOME/.local/share/vigil.
// Empty when none of them is usable.
std::filesystem::path ChooseDataDir(const DataDirSources& sources);

// Chooses the data folder from the option and the environment and creates it. On failure
// the chosen path is still returned (StoredSettings::Open reports the problem) and `ec` is
// set; an empty path means no source was set at all.
std::filesystem::path ResolveDataDir(std::string_view option, std::error_code& ec);

// The engine holds the one store of a run as a system: GetEngine().GetSystem<StoredSettings>().
class StoredSettings final : public EngineSystem {
 public:
  static constexpr std::string_view kFileName = "settings.db";

  // Opens (or creates) `dir`/settings.db. Never fails: see the header comment.
  static StoredSettings Open(const std::filesystem::path& dir);
  // No file at all; for tests and runs that must leave nothing behind.
  static StoredSettings InMemory();

  StoredSettings(StoredSettings&&) noexcept;
  StoredSettings& operator=(StoredSettings&&) noexcept;
  ~StoredSettings() override;

  // The stored value, or `defaultValue` when the key was never written.
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  void SetInt(std::string_view key, std::int32_t value);
  // Several values in one transaction: after a crash or a kill either every one of them is
  // stored or none is (a win's coins, next level and unlock go together).
  void SetInts(std::initializer_list<std::pair<std::string_view, std::int32_t>> values);
  bool HasKey(std::string_view key) const;

  // True while values reach the disk; false in memory mode or while a write is failing.
  bool persistent() const;
  // The store file ("" in memory).
  const std::filesystem::path& path() const { return path_; }
  // Changes the disk has not taken yet.
  std::size_t PendingCount() const { return unsaved_.size(); }

  // Retries pending changes once the retry interval has passed since the last try.
  void OnFrameBegin() override;
  // Tests retry at every frame begin.
  void SetRetryInterval(std::chrono::milliseconds interval) { retryInterval_ = interval; }

 private:
  StoredSettings();
  bool Persist(std::string_view key, std::int32_t value);
  bool PersistAll(std::span<const std::string_view> keys);
  // The last try at exit, waiting longer for a lock; says what is lost if it fails.
  void FlushAtExit();
  void AfterWrite(bool ok, std::span<const std::string_view> keys);

  std::filesystem::path path_;
  using Values = std::map<std::string, std::int32_t, std::less<>>;
  Values values_;
  // Nodes made with the store, each with room for a key, for the first keys written in play
  // (a level's progress the first time it is won), so those writes do not allocate.
  static constexpr std::size_t kSpareKeys = 8;
  std::vector<Values::node_type> spareKeys_;
  void MakeSpareKeys();
  Values::iterator AddKey(std::string_view key, std::int32_t value);
  std::unique_ptr<storage_detail::Database> db_;   // null in memory mode
  std::set<std::string, std::less<>> unsaved_;     // written while the disk refused
  bool writesFailing_ = false;                     // the last write did not reach the disk
  std::chrono::milliseconds retryInterval_{1000};  // between tries of a refused write
  std::chrono::steady_clock::time_point nextRetry_{};
};

}  // namespace vigil
