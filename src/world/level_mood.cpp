#include "world/level_mood.h"

#include <vector>

#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"

namespace vigil {

void ApplyMood(const LevelMood& mood) {
  const Scene& scene = mood.GetScene();
  auto rgb = [](const Vec4& c) { return Vec3(c.x, c.y, c.z); };
  // Every camera, shown or not yet: a cutscene cuts between several, and each must see the
  // same sky.
  std::vector<Camera*> cameras;
  scene.FindObjectsOfType(cameras, true);
  for (Camera* cam : cameras) {
    cam->skyZenithColor = rgb(mood.skyTop);
    cam->skyHorizonColor = rgb(mood.skyHorizon);
    cam->fogColor = rgb(mood.fogColor);
    cam->fogStart = mood.fogStart;
    cam->fogEnd = mood.fogEnd;
    cam->fog = true;
  }
  if (Light* sun = Light::Sun(scene)) {
    sun->color = rgb(mood.sunColor);
    sun->intensity = mood.sunIntensity;
    const Vec3 d = mood.sunDirection;
    if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-6f) sun->GetTransform().SetForward(d);
  }
  std::vector<Light*> lights;
  scene.FindObjectsOfType(lights);
  for (Light* l : lights)
    if (l->type == Light::Type::Ambient) l->color = rgb(mood.ambient);
}

void LevelMood::OnEnable() { ApplyMood(*this); }

}  // namespace vigil
