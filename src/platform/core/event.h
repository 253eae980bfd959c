#pragma once
// Scene events: callback lists with no argument or one argument, invoked synchronously.
// Listeners may be added or removed while the event is being invoked.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vigil {

template <class... Args>
class Event {
  static_assert(sizeof...(Args) <= 1, "scene events carry no argument or one");

 public:
  using Listener = std::function<void(Args...)>;
  using ListenerId = int;

  ListenerId AddListener(Listener fn) {
    entries_.push_back(std::make_shared<Entry>(Entry{nextId_, std::move(fn), false}));
    return nextId_++;
  }
  void RemoveListener(ListenerId id) {
    for (auto& e : entries_)
      if (e->id == id) e->removed = true;
    if (depth_ == 0) Compact();
  }
  void RemoveAllListeners() {
    for (auto& e : entries_) e->removed = true;
    if (depth_ == 0) Compact();
  }
  std::size_t ListenerCount() const {
    std::size_t n = 0;
    for (const auto& e : entries_)
      if (!e->removed) ++n;
    return n;
  }
  void Invoke(Args... args) {
    ++depth_;
    // Listeners added during the call wait for the next invocation; one removed during the
    // call is kept alive until it returns.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i]->removed) continue;
      std::shared_ptr<Entry> keep = entries_[i];
      keep->fn(args...);
    }
    if (--depth_ == 0) Compact();
  }
  void operator()(Args... args) { Invoke(args...); }

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
    bool removed;
  };
  void Compact() {
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return e->removed || !e->fn; });
  }
  std::vector<std::shared_ptr<Entry>> entries_;
  ListenerId nextId_ = 1;
  int depth_ = 0;
};

}  // namespace vigil
