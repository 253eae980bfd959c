#pragma once
// A picture slot that shows only once its picture has arrived.
#include "platform/core/component.h"

namespace vigil {

// A picture slot that stays invisible until a picture has been set on its Image (the
// cross-promotion panel offline shows nothing at all).
class PictureReveal : public Component {
 public:
  void Update() override;
};

}  // namespace vigil
