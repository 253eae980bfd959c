#pragma once
// A level that plays with a limited rope.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class axGrapplingRope;

// A level that plays with a limited rope: the player's rope gets `amount` throws when the
// level starts.
class RopeLimit : public Component {
 public:
  Handle<axGrapplingRope> rope;
  std::int32_t amount = 5;
  void OnEnable() override;
};

}  // namespace vigil
