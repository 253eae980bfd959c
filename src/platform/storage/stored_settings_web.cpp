// The store in the browser: IndexedDB database "vigil", object store "settings", one record
// per key holding its integer. The page reads every record before the game starts
// (web/index.html, Module.vigilStore), so reads are served from the cache as on the desktop;
// a page opens one store, for the data folder it was given (?data-dir=DIR: database
// "vigil:DIR"), and any other folder (the demo's temporary one) is kept in memory;
// every SetInt and SetInts is one readwrite transaction, so a win's values land together or
// not at all. A transaction that fails (quota, private mode) is reported by the page and its
// values go again with the next write.
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"

// The page's store: {db, values, error, pending}; see web/index.html.
// The scripts below are JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(int, vigil_store_ready, (), { return Module.vigilStore && Module.vigilStore.db ? 1 : 0; });
EM_JS(char*, vigil_store_dir, (), {
  const text = (Module.vigilStore && Module.vigilStore.dir) || "";
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(char*, vigil_store_take_error, (), {
  const s = Module.vigilStore;
  const text = s && s.error ? s.error : "";
  if (s) s.error = "";
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(int, vigil_store_count, (), {
  const s = Module.vigilStore;
  s.keys = s && s.values ? Object.keys(s.values) : [];
  return s.keys.length;
});
EM_JS(char*, vigil_store_key, (int i), {
  const text = Module.vigilStore.keys[i];
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(double, vigil_store_value, (int i), {
  const s = Module.vigilStore;
  const v = s.values[s.keys[i]];
  return typeof v == "number" ? v : NaN;
});
EM_JS(void, vigil_store_begin, (), { Module.vigilStore.batch = {}; });
EM_JS(void, vigil_store_put, (const char* key, int value), { Module.vigilStore.batch[UTF8ToString(key)] = value; });
// One transaction for the batch; what a failed one held is written again with the next.
EM_JS(void, vigil_store_commit, (), {
  const s = Module.vigilStore;
  const batch = Object.assign({}, s.pending || {}, s.batch);
  s.batch = null;
  try {
    const tx = s.db.transaction("settings", "readwrite");
    const store = tx.objectStore("settings");
    for (const k in batch) store.put(batch[k], k);
    s.inFlight = (s.inFlight || 0) + 1;
    tx.oncomplete = () => {
      s.inFlight--;
      for (const k in batch)
        if (s.pending && s.pending[k] === batch[k]) delete s.pending[k];
    };
    tx.onerror = tx.onabort = () => {
      s.inFlight--;
      s.pending = Object.assign(s.pending || {}, batch);
      s.error = String(tx.error || "transaction aborted");
    };
  } catch (e) {
    s.pending = Object.assign(s.pending || {}, batch);
    s.error = String(e);
  }
});
// clang-format on

namespace vigil {
namespace fs = std::filesystem;

namespace storage_detail {
struct Database {
  std::string lastError;
};
}  // namespace storage_detail

namespace {

std::string TakeError() {
  char* raw = vigil_store_take_error();
  std::string text(raw);
  std::free(raw);
  return text;
}

std::string QuoteForLog(std::string_view text) {
  constexpr std::size_t kMax = 64;
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < kMax; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kMax) out += "...";
  return out + "'";
}

constexpr const char* kWhere = "IndexedDB vigil/settings";

}  // namespace

DataDirSources DataDirSources::FromEnvironment(std::string option) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  return DataDirSources{std::move(option), env("VIGIL_DATA_DIR"), env("XDG_DATA_HOME"), env("HOME")};
}

fs::path ChooseDataDir(const DataDirSources& s) {
  if (!s.option.empty()) return s.option;
  if (!s.vigilDataDir.empty()) return s.vigilDataDir;
  if (!s.xdgDataHome.empty() && fs::path(s.xdgDataHome).is_absolute()) return fs::path(s.xdgDataHome) / "vigil";
  if (!s.home.empty()) return fs::path(s.home) / ".local" / "share" / "vigil";
  return {};
}

fs::path ResolveDataDir(std::string_view option, std::error_code& ec) {
  ec.clear();
  fs::path dir = ChooseDataDir(DataDirSources::FromEnvironment(std::string(option)));
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return dir;
  }
  fs::create_directories(dir, ec);
  return dir;
}

StoredSettings::StoredSettings() = default;
StoredSettings::StoredSettings(StoredSettings&&) noexcept = default;
StoredSettings& StoredSettings::operator=(StoredSettings&&) noexcept = default;
StoredSettings::~StoredSettings() = default;

StoredSettings StoredSettings::InMemory() { return StoredSettings(); }

StoredSettings StoredSettings::Open(const fs::path& dir) {
  StoredSettings s;
  char* raw = vigil_store_dir();
  const std::string pageDir(raw);
  std::free(raw);
  std::error_code ec;
  const fs::path expected = pageDir.empty() ? ResolveDataDir("", ec) : fs::path(pageDir);
  if (dir.lexically_normal() != expected.lexically_normal()) {
    Log::Message("Stored settings: '" + dir.string() +
                 "' is not the page's store; settings are kept in memory for this run");
    return s;
  }
  s.path_ = pageDir.empty() ? std::string(kWhere) : std::string("IndexedDB vigil:") + pageDir + "/settings";
  if (!vigil_store_ready()) {
    const std::string why = TakeError();
    Log::Error("Stored settings: cannot open " + s.path_.string() + " (" + (why.empty() ? "no IndexedDB" : why) +
               "); settings are kept in memory for this run");
    return s;
  }
  std::vector<std::string> bad;
  const int count = vigil_store_count();
  for (int i = 0; i < count; ++i) {
    char* raw = vigil_store_key(i);
    std::string key(raw);
    std::free(raw);
    const double v = vigil_store_value(i);
    if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      bad.push_back(std::move(key));
      continue;
    }
    s.values_[std::move(key)] = static_cast<std::int32_t>(v);
  }
  s.db_ = std::make_unique<storage_detail::Database>();
  if (!bad.empty()) {
    std::string names;
    for (std::size_t i = 0; i < bad.size() && i < 5; ++i) names += (i ? ", " : "") + QuoteForLog(bad[i]);
    if (bad.size() > 5) names += ", ...";
    Log::Error("Stored settings: " + std::to_string(bad.size()) + " value(s) in " + s.path_.string() +
               " are not 32-bit integers and read as unset: " + names);
  }
  return s;
}

std::int32_t StoredSettings::GetInt(std::string_view key, std::int32_t defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool StoredSettings::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool StoredSettings::persistent() const { return db_ && !writesFailing_; }

void StoredSettings::SetInt(std::string_view key, std::int32_t value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    it = values_.emplace(std::string(key), value).first;
  } else {
    it->second = value;
  }
  if (!db_) return;
  AfterWrite(Persist(it->first, value), {it->first});
}

void StoredSettings::SetInts(std::initializer_list<std::pair<std::string_view, std::int32_t>> values) {
  std::vector<std::string_view> keys;
  for (const auto& [key, value] : values) {
    auto it = values_.find(key);
    if (it == values_.end()) {
      it = values_.emplace(std::string(key), value).first;
    } else {
      it->second = value;
    }
    keys.push_back(it->first);
  }
  if (!db_ || keys.empty()) return;
  AfterWrite(PersistAll(keys), keys);
}

// A transaction's outcome arrives after the call: a failure shows up at the next write,
// which carries the failed values again (the page keeps them).
void StoredSettings::AfterWrite(bool ok, const std::vector<std::string_view>&) {
  if (ok) {
    if (writesFailing_) {
      writesFailing_ = false;
      Log::Message("Stored settings: saving to " + path_.string() + " again");
    }
    return;
  }
  if (!writesFailing_) {
    writesFailing_ = true;
    Log::Error("Stored settings: cannot save to " + path_.string() + " (" + db_->lastError +
               "); keeping changes in memory and retrying with the next change");
  }
}

bool StoredSettings::PersistAll(const std::vector<std::string_view>& keys) {
  const std::string earlier = TakeError();
  vigil_store_begin();
  for (std::string_view k : keys) vigil_store_put(std::string(k).c_str(), values_.find(k)->second);
  vigil_store_commit();
  const std::string now = TakeError();
  db_->lastError = now.empty() ? earlier : now;
  return earlier.empty() && now.empty();
}

bool StoredSettings::Persist(std::string_view key, std::int32_t) { return PersistAll({key}); }

// A refused transaction's values wait in the page; they go again once a second even when the
// game writes nothing new.
void StoredSettings::OnFrameBegin() {
  if (!db_ || !writesFailing_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextRetry_) return;
  nextRetry_ = now + retryInterval_;
  AfterWrite(PersistAll({}), {});
}

}  // namespace vigil
