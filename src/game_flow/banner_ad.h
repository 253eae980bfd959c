#pragma once
// Asks for the banner advertisement 2 s after its object first becomes active.
#include "platform/core/component.h"

namespace vigil {

class bannerAd : public Component {
 public:
  bannerAd() = default;
  void Start() override;
  void Delay();
};

}  // namespace vigil
