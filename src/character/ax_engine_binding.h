#pragma once
// The one place the add-on's static facades meet an engine. While a binding lives, the time
// facade (axTime) reads that engine's clock; when it ends, the binding before it (or none)
// comes back, so a test or a second engine cannot leave the facade on a clock that is gone.
// Declare it after the engine it binds, so it ends first.
#include "platform/core/engine.h"

namespace vigil {

class Time;

class axEngineBinding {
 public:
  explicit axEngineBinding(Engine& engine);
  ~axEngineBinding();
  axEngineBinding(const axEngineBinding&) = delete;
  axEngineBinding& operator=(const axEngineBinding&) = delete;

  // The innermost live binding's engine, or null.
  static Engine* Current() { return current_; }

 private:
  Engine* engine_;
  Engine* previous_;
  Time* previousTime_;
  static inline Engine* current_ = nullptr;
};

}  // namespace vigil
