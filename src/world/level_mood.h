#pragma once
// A level's look, applied to its cameras and lights as it starts.
#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

// A level's look: time of day, sky, fog and sun. The renderer reads the active one.
class LevelMood : public Component {
 public:
  std::string timeOfDay = "day";
  Vec4 skyTop{0.35f, 0.55f, 0.85f, 1.0f};
  Vec4 skyHorizon{0.75f, 0.85f, 0.95f, 1.0f};
  Vec4 fogColor{0.75f, 0.85f, 0.95f, 1.0f};
  float fogStart = 60.0f;
  float fogEnd = 260.0f;
  Vec3 sunDirection{-0.4f, -1.0f, 0.3f};
  Vec4 sunColor{1.0f, 0.95f, 0.85f, 1.0f};
  float sunIntensity = 1.0f;
  Vec4 ambient{0.35f, 0.38f, 0.45f, 1.0f};
  Vec4 buildingTint{1.0f, 1.0f, 1.0f, 1.0f};

  void OnEnable() override;
};

// Applies the active level's mood to the main camera and the sun when the level starts.
void ApplyMood(const LevelMood& mood);

}  // namespace vigil
