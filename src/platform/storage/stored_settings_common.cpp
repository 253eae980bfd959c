// What the desktop store (SQLite) and the browser's (IndexedDB) share: where the data folder
// is, the cache every read is served from, and how bad records are logged.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"
#include "platform/storage/stored_settings_common.h"

namespace vigil {
namespace fs = std::filesystem;

namespace storage_detail {

// Keys come from the file; keep each on one printable line in the log.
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

void LogNotIntegers(const std::vector<std::string>& bad, const std::string& where) {
  if (bad.empty()) return;
  std::string names;
  for (std::size_t i = 0; i < bad.size() && i < 5; ++i) names += (i ? ", " : "") + QuoteForLog(bad[i]);
  if (bad.size() > 5) names += ", ...";
  Log::Error("Stored settings: " + std::to_string(bad.size()) + " value(s) in " + where +
             " are not 32-bit integers and read as unset: " + names);
}

}  // namespace storage_detail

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

StoredSettings StoredSettings::InMemory() { return StoredSettings(); }

std::int32_t StoredSettings::GetInt(std::string_view key, std::int32_t defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool StoredSettings::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool StoredSettings::persistent() const { return db_ && !writesFailing_; }

void StoredSettings::MakeSpareKeys() {
  spareKeys_.reserve(kSpareKeys);
  for (std::size_t i = 0; i < kSpareKeys; ++i) {
    Values one;
    std::string key;
    key.reserve(32);
    one.emplace(std::move(key), 0);
    spareKeys_.push_back(one.extract(one.begin()));
  }
}

StoredSettings::Values::iterator StoredSettings::AddKey(std::string_view key, std::int32_t value) {
  if (spareKeys_.empty()) return values_.emplace(std::string(key), value).first;
  Values::node_type node = std::move(spareKeys_.back());
  spareKeys_.pop_back();
  node.key().assign(key);
  node.mapped() = value;
  return values_.insert(std::move(node)).position;
}

void StoredSettings::SetInt(std::string_view key, std::int32_t value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    it = AddKey(key, value);
  } else {
    it->second = value;
  }
  if (!db_) return;
  const std::string_view written[] = {it->first};
  AfterWrite(Persist(it->first, value), written);
}

void StoredSettings::SetInts(std::initializer_list<std::pair<std::string_view, std::int32_t>> values) {
  // The keys written, on the stack for the few a caller passes (the progress of a level won).
  constexpr std::size_t kOnStack = 16;
  std::array<std::string_view, kOnStack> few{};
  std::vector<std::string_view> many;
  if (values.size() > kOnStack) many.reserve(values.size());
  std::size_t count = 0;
  for (const auto& [key, value] : values) {
    auto it = values_.find(key);
    if (it == values_.end()) {
      it = AddKey(key, value);
    } else {
      it->second = value;
    }
    if (values.size() > kOnStack) many.push_back(it->first);
    else few[count] = it->first;
    ++count;
  }
  if (!db_ || count == 0) return;
  const std::span<const std::string_view> keys = values.size() > kOnStack
                                                     ? std::span<const std::string_view>(many)
                                                     : std::span<const std::string_view>(few.data(), count);
  AfterWrite(PersistAll(keys), keys);
}

}  // namespace vigil
