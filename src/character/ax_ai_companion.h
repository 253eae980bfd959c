#pragma once
#include "platform/package/ai_companion.h"

namespace vigil {

// The add-on's companion; the package's behaviour as it is.
class axAICompanion : public AICompanion {
 public:
  axAICompanion() = default;
};

}  // namespace vigil
