#pragma once
// A cross-fade a component is configured with: which state, on which layer, from where in it
// and over how long. Normalised for axCrossFadeExtension::CrossFade, seconds for
// CrossFadeInFixedTime. The values come from the scene; unset they read as empty / zero.
#include <cstdint>
#include <string>

namespace vigil {

struct axCrossFadeData {
  std::string stateName;
  std::int32_t layer = 0;
  float timeOffset = 0.0f;
  float transitionDuration = 0.0f;
};

}  // namespace vigil
