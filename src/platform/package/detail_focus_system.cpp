#include "platform/package/detail_focus_system.h"

#include <cmath>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/render/camera.h"

namespace vigil {

void DetailFocusSystem::OnFrameBegin() {
  Scene& scene = engine_.GetScene();
  SceneObject* hero = hero_.Get();
  if (!hero || hero->IsBeingDestroyed() || !hero->CompareTag("Player")) {
    hero = scene.FindWithTag("Player");
    hero_ = Handle<SceneObject>(hero);
  }
  const bool hasHero = hero && hero->ActiveInHierarchy();
  const Vec3 heroAt = hasHero ? hero->GetTransform().Position() : Vec3(0.0f);
  const Camera* camera = Camera::Main(scene);
  Vec3 at(0.0f), forward(0.0f, 0.0f, 1.0f);
  float halfAngle = 90.0f;
  if (camera) {
    const Transform& t = camera->GetTransform();
    at = t.Position();
    forward = t.Forward();
    // Half the view's diagonal: what lies outside it is off screen in every corner.
    const float halfTan = std::tan(camera->fieldOfView * 0.5f * math::kDeg2Rad);
    const float aspect = std::isfinite(camera->aspect) && camera->aspect > 0.0f ? camera->aspect : 1.0f;
    halfAngle = std::atan(halfTan * std::sqrt(1.0f + aspect * aspect)) / math::kDeg2Rad;
  }
  engine_.Detail().Set(hasHero, heroAt, camera != nullptr, at, forward, halfAngle, engine_.GetTime().FrameCount());
}

}  // namespace vigil
