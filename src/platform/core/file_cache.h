#pragma once
// Parsed asset files kept by path: every character of a level loads the same controller and
// clips, so each file is parsed once and the result shared (it is immutable). The caller still
// reads the file every time, which is cheap next to parsing it; the cached result is handed out
// only while the text is the one it was parsed from, so a changed file is parsed (and, if
// broken, refused) again, and a missing one fails before the cache is asked.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vigil {

template <class T>
class FileCache {
 public:
  using Parse = std::function<std::shared_ptr<const T>()>;

  // What `parse` made of this text of `path` before, or what it makes now (kept unless null).
  std::shared_ptr<const T> Get(const std::string& path, std::string_view text, const Parse& parse) {
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(path);
      if (it != entries_.end() && it->second.text == text) {
        ++hits_;
        return it->second.value;
      }
    }
    std::shared_ptr<const T> value = parse();
    std::lock_guard lock(mutex_);
    if (value) entries_[path] = Entry{std::string(text), value};
    else entries_.erase(path);
    return value;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  // How many loads were answered from the cache (for tests and tools).
  std::uint64_t Hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
  }

 private:
  struct Entry {
    std::string text;
    std::shared_ptr<const T> value;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t hits_ = 0;
};

}  // namespace vigil
