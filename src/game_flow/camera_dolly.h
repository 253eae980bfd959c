#pragma once
// A cutscene shot's camera move.
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

// A camera move of a cutscene shot: from `from` to `to` over `seconds` of game time, looking
// at `lookAt`. It runs while the Animator on the same object is enabled (the sequencer
// "starts the animator"); without an Animator it runs as soon as the object is active.
class CameraDolly : public Component {
 public:
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  Vec3 lookAt{0.0f, 0.0f, 10.0f};
  float seconds = 5.0f;

  void OnEnable() override;
  void Update() override;

 private:
  void Place();
  float elapsed_ = 0.0f;
};

}  // namespace vigil
