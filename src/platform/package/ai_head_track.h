#pragma once
// Head tracking for AI characters: the head turns toward the AI's current target (its chest),
// and back to the body's forward when there is none.
#include "platform/package/head_track.h"

namespace vigil {

class AIControlCore;
class HealthComponent;

class AIHeadTrack : public HeadTrack {
 public:
  AIHeadTrack() { useCamera = false; }

  float targetHeight = 1.4f;

  AIControlCore* Controller() const;

  void Start() override;
  void LateUpdate() override;

 private:
  Handle<HealthComponent> owner_;
  AIControlCore* controller_ = nullptr;
};

}  // namespace vigil
