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
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"
#include "platform/storage/stored_settings_common.h"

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
using storage_detail::LogNotIntegers;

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

constexpr const char* kWhere = "IndexedDB vigil/settings";

}  // namespace

StoredSettings::StoredSettings() { MakeSpareKeys(); }
StoredSettings::StoredSettings(StoredSettings&&) noexcept = default;
StoredSettings& StoredSettings::operator=(StoredSettings&&) noexcept = default;
StoredSettings::~StoredSettings() = default;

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
  LogNotIntegers(bad, s.path_.string());
  return s;
}

// A transaction's outcome arrives after the call: a failure shows up at the next write,
// which carries the failed values again (the page keeps them).
void StoredSettings::AfterWrite(bool ok, std::span<const std::string_view>) {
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

bool StoredSettings::PersistAll(std::span<const std::string_view> keys) {
  const std::string earlier = TakeError();
  vigil_store_begin();
  for (std::string_view k : keys) vigil_store_put(std::string(k).c_str(), values_.find(k)->second);
  vigil_store_commit();
  const std::string now = TakeError();
  db_->lastError = now.empty() ? earlier : now;
  return earlier.empty() && now.empty();
}

bool StoredSettings::Persist(std::string_view key, std::int32_t) {
  const std::string_view one[] = {key};
  return PersistAll(one);
}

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
