#pragma once
// Asks for an interstitial each time its object (a loading overlay) becomes active.
#include "platform/core/component.h"

namespace vigil {

class LoadingAds : public Component {
 public:
  LoadingAds() = default;
  void OnEnable() override;
};

}  // namespace vigil
