#pragma once
// The one running instance a class names by a static (the ads service, the last menu, the
// wind emitter, ...), kept by the engine that owns it. The static is only a name: reads ask
// the current engine (Engine::Current), a component registers itself with its own engine, so
// two engines in one process each keep their own.
#include <cstddef>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace vigil {

template <class T>
class EngineInstance {
 public:
  // The current engine's instance, or null.
  T* Get() const {
    Engine* engine = Engine::Current();
    return engine ? engine->Instance<T>().Get() : nullptr;
  }
  // One engine's instance slot.
  Handle<T>& In(Engine& engine) const { return engine.Instance<T>(); }

  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  operator T*() const { return Get(); }

  // An attached component becomes its own engine's instance; null empties the current one's.
  EngineInstance& operator=(T* target) {
    if (target) In(target->GetEngine()) = target;
    else Reset();
    return *this;
  }
  EngineInstance& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  // For a component still being built (no object yet): the current engine's instance.
  void SetCurrent(T* target) {
    if (Engine* engine = Engine::Current()) engine->Instance<T>() = target;
  }
  void Reset() {
    if (Engine* engine = Engine::Current()) engine->Instance<T>().Reset();
  }

  friend bool operator==(const EngineInstance& a, T* b) { return a.Get() == b; }
  friend bool operator==(const EngineInstance& a, std::nullptr_t) { return a.Get() == nullptr; }
};

}  // namespace vigil
