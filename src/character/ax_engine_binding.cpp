#include "character/ax_engine_binding.h"

#include "character/ax_time.h"
#include "platform/core/log.h"

namespace vigil {

axEngineBinding::axEngineBinding(Engine& engine)
    : engine_(&engine), previous_(current_), previousTime_(axTime::Bound()) {
  current_ = engine_;
  axTime::Bind(&engine.GetTime());
}

axEngineBinding::~axEngineBinding() {
  // Bindings end in reverse order; one that ends out of turn would hand back a clock that may
  // already be gone, so it unbinds instead.
  if (current_ != engine_) {
    Log::Error("axEngineBinding ended out of order; the facades are left unbound");
    current_ = nullptr;
    axTime::Bind(nullptr);
    return;
  }
  current_ = previous_;
  axTime::Bind(previousTime_);
}

}  // namespace vigil
