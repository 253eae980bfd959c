#pragma once
// Base of everything a scene owns, and the non-owning handle that reads empty once its
// target is destroyed. Components keep handles to each other, never raw pointers that
// could dangle.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vigil {

class Object {
 public:
  Object() : alive_(std::make_shared<bool>(true)), id_(NextId()) {}
  virtual ~Object() { *alive_ = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Unique for the run; never reused.
  std::uint64_t InstanceId() const { return id_; }
  // False from the moment destruction takes effect (end of frame) for handles to see.
  const std::shared_ptr<bool>& AliveToken() const { return alive_; }

 protected:
  friend class Scene;
  void MarkDead() { *alive_ = false; }

 private:
  static std::uint64_t NextId() {
    static std::uint64_t next = 1;
    return next++;
  }
  std::shared_ptr<bool> alive_;
  std::uint64_t id_;
};

// A reference that never dangles: Get() is null once the target is gone.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) : ptr_(target) {
    if (target) alive_ = target->AliveToken();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : alive_(other.alive_), ptr_(other.ptr_) {}

  T* Get() const { return alive_ && *alive_ ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    alive_.reset();
    ptr_ = nullptr;
  }
  friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Handle& a, const T* b) { return a.Get() == b; }

 private:
  template <class U>
  friend class Handle;
  std::shared_ptr<bool> alive_;
  T* ptr_ = nullptr;
};

}  // namespace vigil
