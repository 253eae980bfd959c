#pragma once
// Scene events: callback lists with no argument or one argument, invoked synchronously.
// Listeners may be added or removed while the event is being invoked: one added waits for
// the next invocation, one removed is not called again, not even later in the same one.
// A listener given an owner goes with it: once the owner is destroyed it is never called and
// its entry is dropped, so a component's lambda capturing `this` cannot outlive it.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/object.h"

namespace vigil {

template <class... Args>
class Event {
  static_assert(sizeof...(Args) <= 1, "scene events carry no argument or one");

 public:
  using Listener = std::function<void(Args...)>;
  using ListenerId = int;

  ListenerId AddListener(Listener fn) {
    if (depth_ == 0) Compact();
    entries_.push_back(std::make_shared<Entry>(Entry{nextId_, std::move(fn), {}, false, false}));
    return nextId_++;
  }
  ListenerId AddListener(const Object& owner, Listener fn) {
    if (depth_ == 0) Compact();
    entries_.push_back(std::make_shared<Entry>(Entry{nextId_, std::move(fn), owner.AliveToken(), true, false}));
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
      if (e->Live()) ++n;
    return n;
  }
  void Invoke(Args... args) {
    ++depth_;
    // Listeners added during the call wait for the next invocation; one removed during the
    // call is kept alive until it returns.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!entries_[i]->Live()) continue;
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
    std::shared_ptr<bool> ownerAlive;  // set when the listener has an owner
    bool owned;
    bool removed;
    bool Live() const { return !removed && fn && (!owned || (ownerAlive && *ownerAlive)); }
  };
  void Compact() {
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->Live(); });
  }
  std::vector<std::shared_ptr<Entry>> entries_;
  ListenerId nextId_ = 1;
  int depth_ = 0;
};

}  // namespace vigil
