#include "character/wind_up_tell.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/package/ai_controller.h"
#include "platform/package/health_component.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

void WindUpTell::Start() {
  for (const auto& c : GetSceneObject().Components())
    if (auto* ai = dynamic_cast<AIMeleeCore*>(c.get())) {
      ai_ = ai;
      owner_ = c.get();
      break;
    }
  std::vector<MeshRenderer*> meshes;
  GetSceneObject().GetComponentsInChildren(meshes, true);
  for (MeshRenderer* m : meshes) {
    meshes_.emplace_back(m);
    base_.push_back(m->material.emissive);
  }
}

void WindUpTell::Apply(float amount) {
  for (std::size_t i = 0; i < meshes_.size(); ++i)
    if (MeshRenderer* m = meshes_[i].Get()) m->material.emissive = base_[i] + glow * amount;
}

void WindUpTell::LateUpdate() {
  if (!owner_ || !ai_) return;
  const bool winding = ai_->IsWindingUp() && !ai_->Health().IsDead();
  if (winding) {
    // Brighter as the blow comes.
    windUp_ += GetTime().DeltaTime();
    Apply(std::min(1.0f, 0.35f + windUp_ / std::max(ai_->windUpTime, 0.05f)));
    glowing_ = true;
  } else if (glowing_) {
    glowing_ = false;
    windUp_ = 0.0f;
    Apply(0.0f);
  }
}

}  // namespace vigil
