#pragma once
// Shows the rectangle banner while its object (a panel) is active, hides it when it is not.
#include "platform/core/component.h"

namespace vigil {

class panelAds : public Component {
 public:
  panelAds() = default;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace vigil
