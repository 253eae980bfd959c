#include "character/hit_feedback.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

bool HitPause::Request() {
  Time& t = GetEngine().GetTime();
  if (active_ || cooldown_ > 0.0f || !IsActiveAndEnabled() || t.TimeScale() != 1.0f) return false;
  if (!t.SetTimeScale(timeScale)) return false;
  active_ = true;
  left_ = seconds;
  framesHeld_ = 0;
  startFrame_ = t.FrameCount();
  ++pauses_;
  return true;
}

bool HitPause::RequestIn(Scene& scene) {
  HitPause* pause = scene.FindObjectOfType<HitPause>();
  return pause && pause->Request();
}

void HitPause::End() {
  active_ = false;
  cooldown_ = cooldownSeconds;
  // Someone else set the speed meanwhile (the pause menu): theirs stands.
  Time& t = GetEngine().GetTime();
  if (t.TimeScale() == timeScale) t.SetTimeScale(1.0f);
}

void HitPause::Update() {
  const Time& t = GetEngine().GetTime();
  const float dt = t.UnscaledDeltaTime();
  if (!active_) {
    cooldown_ = std::max(0.0f, cooldown_ - dt);
    return;
  }
  if (t.TimeScale() != timeScale) {
    // A panel took the game's speed: the pause is over, and the panel keeps its speed.
    active_ = false;
    cooldown_ = cooldownSeconds;
    return;
  }
  if (t.FrameCount() == startFrame_) return;  // the frame of the blow ran at full speed
  ++framesHeld_;
  left_ -= dt;
  if (left_ <= 1e-4f) End();
}

void HitPause::OnDisable() {
  if (active_) End();
  cooldown_ = 0.0f;
}

void HitFlash::Start() {
  std::vector<MeshRenderer*> meshes;
  GetSceneObject().GetComponentsInChildren(meshes, true);
  for (MeshRenderer* m : meshes) {
    meshes_.emplace_back(m);
    base_.push_back(m->material.emissive);
  }
  if (auto* health = GetSceneObject().GetComponent<HealthComponent>())
    health->onReceiveDamage.AddListener(*this, [this](const DamageInfo& d) { Hit(d); });
}

void HitFlash::Hit(const DamageInfo& damage) {
  if (damage.damageValue <= 0) return;
  left_ = seconds;
  ++flashes_;
  // The hero's own blow (not a shot, not a car) gets the pause.
  const SceneObject* sender = damage.sender.Get();
  if (sender && sender->CompareTag("Player") && sender != &GetSceneObject() && damage.damageType != "Shot" &&
      damage.damageType != "Vehicle")
    HitPause::RequestIn(GetScene());
}

void HitFlash::Apply(float amount) {
  for (std::size_t i = 0; i < meshes_.size(); ++i)
    if (MeshRenderer* m = meshes_[i].Get()) m->material.emissive = base_[i] + color * amount;
}

void HitFlash::LateUpdate() {
  if (left_ > 0.0f) {
    left_ = std::max(0.0f, left_ - GetEngine().GetTime().UnscaledDeltaTime());
    // Full white at once, then fading: the hit reads on the frame it lands.
    Apply(std::max(left_ / std::max(seconds, 1e-3f), 0.0f));
    lit_ = left_ > 0.0f;
    if (!lit_) Apply(0.0f);
  } else if (lit_) {
    lit_ = false;
    Apply(0.0f);
  }
}

}  // namespace vigil
