#include "platform/render/quality_probe.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {
namespace {

// Four rows of buildings along a street seen from its middle, as the levels' streets are.
void BuildProbeStreet(Scene& scene) {
  SceneObject& ground = scene.CreateSceneObject("ProbeGround");
  ground.GetTransform().SetLocalScale(Vec3(400.0f, 0.2f, 400.0f));
  ground.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.35f, 0.36f, 0.38f, 1.0f));
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; i < 12; ++i) {
      const float side = row % 2 == 0 ? -1.0f : 1.0f;
      const float h = 12.0f + static_cast<float>((i * 7 + row * 3) % 5) * 8.0f;
      SceneObject& b = scene.CreateSceneObject("ProbeBuilding");
      b.GetTransform().SetPosition(
          Vec3(side * (14.0f + static_cast<float>(row / 2) * 20.0f), h * 0.5f, static_cast<float>(i) * 18.0f));
      b.GetTransform().SetLocalScale(Vec3(12.0f, h, 14.0f));
      b.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.7f, 0.72f, 0.78f, 1.0f));
    }
  }
  SceneObject& sun = scene.CreateSceneObject("ProbeSun");
  sun.GetTransform().SetRotation(math::Euler(50.0f, -30.0f, 0.0f));
  sun.AddComponent<Light>(Light::Type::Directional);
  SceneObject& eye = scene.CreateSceneObject("ProbeCamera");
  eye.SetTag("MainCamera");
  eye.GetTransform().SetPosition(Vec3(0.0f, 2.0f, -6.0f));
  eye.GetTransform().SetRotation(math::Euler(5.0f, 0.0f, 0.0f));
  eye.AddComponent<Camera>();
}

}  // namespace

QualityProbeResult ProbeQuality(RenderBackend& backend, int width, int height, double budgetMs, int frames,
                                const std::function<double()>& nowMs) {
  const auto now = nowMs ? nowMs : [] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  Engine engine;
  engine.RegisterScene("QualityProbe", BuildProbeStreet);
  engine.LoadSceneImmediately("QualityProbe");
  QualityProbeResult result;
  RenderSettings settings;
  settings.width = width;
  settings.height = height;
  RenderStats stats;
  for (int quality = 2; quality >= 0; --quality) {
    settings.quality = quality;
    // The first frame builds this quality's targets and shaders: it is not timed, but one
    // that already takes three budgets rules the level out.
    const double warm = now();
    backend.Render(engine.GetScene(), settings, stats);
    backend.Finish();
    if (quality > 0 && now() - warm > 3.0 * budgetMs) continue;
    std::vector<double> times;
    for (int i = 0; i < std::max(frames, 1); ++i) {
      const double start = now();
      backend.Render(engine.GetScene(), settings, stats);
      backend.Finish();
      times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    result.medianMs[static_cast<std::size_t>(quality)] = times[times.size() / 2];
    result.quality = quality;
    if (times[times.size() / 2] <= budgetMs) break;
  }
  return result;
}

}  // namespace vigil
