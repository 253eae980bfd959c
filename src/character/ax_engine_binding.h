#pragma once
// The one place the add-on's static facades meet an engine. While a binding lives, the time
// facade (axTime) reads that engine's clock and the classes' static instances (Instance) read
// that engine's (Engine::Current); when it ends, the binding before it (or none) comes back,
// so a test or a second engine cannot leave the facades on an engine that is gone. Declare it
// after the engine it binds, so it ends first.
#include "platform/core/engine.h"

namespace vigil {

class Time;

class axEngineBinding {
 public:
  explicit axEngineBinding(Engine& engine);
  ~axEngineBinding();
  axEngineBinding(const axEngineBinding&) = delete;
  axEngineBinding& operator=(const axEngineBinding&) = delete;

  // The innermost live binding's engine on this thread, or null.
  static Engine* Current() { return EngineScope::CurrentBinding(); }

 private:
  EngineScope scope_;
  Time* previousTime_;
};

}  // namespace vigil
