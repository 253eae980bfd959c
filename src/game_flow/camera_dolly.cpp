#include "game_flow/camera_dolly.h"

#include <algorithm>

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {

void CameraDolly::OnEnable() {
  elapsed_ = 0.0f;
  Place();
}

void CameraDolly::Update() {
  const Animator* a = GetSceneObject().GetComponent<Animator>();
  if (a && !a->Enabled()) return;
  if (elapsed_ >= seconds) return;
  elapsed_ = std::min(seconds, elapsed_ + GetTime().DeltaTime());
  Place();
}

void CameraDolly::Place() {
  const float t = seconds > 0.0f ? elapsed_ / seconds : 1.0f;
  // Ease in and out, as a hand-held dolly would.
  const float s = t * t * (3.0f - 2.0f * t);
  const Vec3 p = from + (to - from) * s;
  Transform& tr = GetTransform();
  tr.SetPosition(p);
  tr.SetForward(lookAt - p);
}

}  // namespace vigil
