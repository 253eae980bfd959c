#include "character/enemy_health_bar.h"

#include <algorithm>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/health_component.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

bool EnemyHealthBar::Shown() const {
  const SceneObject* bar = bar_.Get();
  return bar && bar->ActiveSelf();
}

void EnemyHealthBar::Start() {
  h_ = GetSceneObject().GetComponent<HealthComponent>();
  health_ = h_;
  Scene& scene = GetScene();
  SceneObject& bar = scene.CreateSceneObject(GetSceneObject().Name() + " HealthBar", &GetSceneObject());
  bar.GetTransform().SetLocalPosition({0.0f, kHeight, 0.0f});
  SceneObject& back = scene.CreateSceneObject(bar.Name() + " Back", &bar);
  back.GetTransform().SetLocalScale({kWidth + 0.04f, 0.1f, 0.02f});
  back.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.08f, 0.08f, 0.1f, 1.0f)).castShadows = false;
  SceneObject& fill = scene.CreateSceneObject(bar.Name() + " Fill", &bar);
  fill.GetTransform().SetLocalPosition({0.0f, 0.0f, -0.015f});
  fill.GetTransform().SetLocalScale({kWidth, 0.07f, 0.02f});
  auto& red = fill.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.9f, 0.12f, 0.1f, 1.0f));
  red.castShadows = false;
  red.material.emissive = Vec3(0.35f, 0.02f, 0.0f);
  bar_ = &bar;
  fillPart_ = &fill;
  bar.SetActive(false);
}

void EnemyHealthBar::LateUpdate() {
  SceneObject* bar = bar_.Get();
  SceneObject* fill = fillPart_.Get();
  if (!bar || !fill || !health_) return;
  const float max = h_->MaxHealth();
  fill_ = max > 0.0f ? std::clamp(h_->currentHealth / max, 0.0f, 1.0f) : 0.0f;
  const bool show = !h_->IsDead() && fill_ < 1.0f;
  if (bar->ActiveSelf() != show) bar->SetActive(show);
  if (!show) return;
  // The fill shrinks towards the left end of the back.
  fill->GetTransform().SetLocalScale({kWidth * fill_, 0.07f, 0.02f});
  fill->GetTransform().SetLocalPosition({-kWidth * (1.0f - fill_) * 0.5f, 0.0f, -0.015f});
  // Turned to the camera about the vertical, the fill on the camera's side.
  if (Camera* cam = Camera::Main(GetScene())) {
    Transform& t = bar->GetTransform();
    Vec3 to = cam->GetTransform().Position() - t.Position();
    to.y = 0.0f;
    if (math::SqrMagnitude(to) > 1e-6f) t.SetRotation(math::LookRotation(-math::Normalize(to), kVec3Up));
  }
}

}  // namespace vigil
