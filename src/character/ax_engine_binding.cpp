#include "character/ax_engine_binding.h"

#include "character/ax_time.h"
#include "platform/core/log.h"

namespace vigil {

axEngineBinding::axEngineBinding(Engine& engine) : scope_(engine), previousTime_(axTime::Bound()) {
  scope_.MarkBinding();
  axTime::Bind(&engine.GetTime());
}

axEngineBinding::~axEngineBinding() {
  // Bindings end in reverse order; one that ends out of turn would hand back a clock that may
  // already be gone, so it unbinds instead.
  if (!scope_.InnermostBinding()) {
    Log::Error("axEngineBinding ended out of order; the facades are left unbound");
    axTime::Bind(nullptr);
    return;
  }
  axTime::Bind(previousTime_);
}

}  // namespace vigil
