// Pictures of a figure holding a state's pose, to check by eye that the clips read right:
//   pose_showcase DIR CONTROLLER STATE[@TIME] ...   (TIME: normalised, 0.5 when left out)
// Each picture shows the figure from the front-left and from its side; upper-layer states
// are played over the base layer's idle.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/animator_hash.h"
#include "platform/core/core.h"
#include "platform/core/scene_object.h"
#include "platform/render/gl_backend.h"
#include "platform/render/humanoid_figure.h"
#include "platform/render/render.h"
#include "platform/render/render_system.h"

namespace {

using namespace vigil;

// Sets two figures with the same controller side by side, so one picture holds both views. The
// cast is fixed here; main only changes which state they play.
void BuildStage(Scene& scene, const std::string& controller) {
  SceneObject& sun = scene.CreateSceneObject("Sun");
  sun.GetTransform().SetEulerAngles({40.0f, -30.0f, 0.0f});
  sun.AddComponent<Light>(Light::Type::Directional).intensity = 1.0f;
  scene.CreateSceneObject("Ambient").AddComponent<Light>(Light::Type::Ambient).color = {0.45f, 0.48f, 0.55f};
  SceneObject& ground = scene.CreateSceneObject("Ground");
  // Half the 0.1 thickness below zero, so the top of the ground is at y = 0, where the figures
  // stand.
  ground.GetTransform().SetPosition({0.0f, -0.05f, 0.0f});
  ground.GetTransform().SetLocalScale({12.0f, 0.1f, 12.0f});
  ground.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.55f, 0.58f, 0.6f, 1.0f));
  auto asset = AnimatorController::LoadAsset(controller);
  const bool enemy = controller == "enemy";
  for (int i = 0; i < 2; ++i) {
    // main finds the figures by these two names and exits with 1 if either is missing.
    SceneObject& o = scene.CreateSceneObject(i == 0 ? "Front" : "Side");
    o.GetTransform().SetPosition({i == 0 ? -1.1f : 1.1f, 0.0f, 0.0f});
    // The first faces the camera a little turned, the second shows its left side.
    o.GetTransform().SetEulerAngles({0.0f, i == 0 ? 200.0f : 270.0f, 0.0f});
    auto& animator = o.AddComponent<Animator>(asset);
    FigureLook look;
    // Only the exact name "enemy" changes the colours; other controllers keep the default look.
    if (enemy) {
      look.suit = {0.72f, 0.16f, 0.10f, 1.0f};
      look.accent = {0.98f, 0.55f, 0.12f, 1.0f};
      look.boots = {0.22f, 0.08f, 0.06f, 1.0f};
    }
    BuildHumanoidFigure(animator, look);
  }
  SceneObject& cam = scene.CreateSceneObject("MainCamera");
  cam.SetTag("MainCamera");
  cam.GetTransform().SetPosition({0.0f, 1.6f, -5.2f});
  cam.GetTransform().LookAt({0.0f, 0.8f, 0.0f});
  auto& camera = cam.AddComponent<Camera>();
  camera.fieldOfView = 45.0f;
  camera.clearFlags = Camera::ClearFlags::SolidColor;
  camera.backgroundColor = {0.78f, 0.86f, 0.95f, 1.0f};
}

}  // namespace

int main(int argc, char** argv) {
  // One state is the least that makes a picture. Wrong usage exits with 2, later failures with 1.
  if (argc < 4) {
    std::fprintf(stderr, "usage: pose_showcase DIR CONTROLLER STATE[@TIME] ...\n");
    return 2;
  }
  const std::string dir = argv[1], controller = argv[2];
  Engine engine;
  // Each frame advances game time by 1/60 s however slowly the machine draws, so the poses do not
  // depend on its speed.
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
  // The lambda holds controller by reference, which works because controller is declared before
  // the engine and so outlives it.
  engine.RegisterScene("Stage", [&](Scene& s) { BuildStage(s, controller); });
  engine.LoadSceneImmediately("Stage");
  std::string error;
  auto backend = GlBackend::CreateOffscreen(error);
  if (!backend) {
    std::fprintf(stderr, "pose_showcase: %s\n", error.c_str());
    return 1;
  }
  auto& render = engine.AddSystem<RenderSystem>(engine, std::move(backend));
  render.SetSize(640, 400);
  engine.RunFrames(1);
  for (int a = 3; a < argc; ++a) {
    std::string state = argv[a];
    float time = 0.5f;
    if (const auto at = state.find('@'); at != std::string::npos) {
      time = std::strtof(state.c_str() + at + 1, nullptr);
      state.resize(at);
    }
    for (const char* name : {"Front", "Side"}) {
      SceneObject* o = engine.GetScene().Find(name);
      auto* animator = o ? o->GetComponent<Animator>() : nullptr;
      if (!animator || !animator->Controller()) return 1;
      int layer = -1;
      // The search does not stop at the first match, so a state name present in several layers is
      // played in the highest of them.
      for (int li = 0; li < static_cast<int>(animator->Controller()->Layers().size()); ++li)
        if (animator->Controller()->FindState(li, AnimatorStringToHash(state)) >= 0) layer = li;
      if (layer < 0) {
        std::fprintf(stderr, "pose_showcase: no state '%s'\n", state.c_str());
        return 1;
      }
      // Idle goes first because a state in layer 0 then replaces it, while a state in a higher
      // layer leaves it as the base. In the reverse order idle would replace a requested base
      // state.
      animator->Play("Idle", 0, 0.0f);
      animator->Play(state, layer, time);
    }
    engine.RunFrames(1);
    // The time goes into the name as a rounded percentage: "Run" at 0.25 becomes "Run_25". Times
    // that round to the same percentage share one path.
    std::string file = state + "_" + std::to_string(static_cast<int>(time * 100.0f + 0.5f));
    for (char& c : file)
      if (c == ' ') c = '_';
    const std::string path = dir + "/" + controller + "_" + file + ".png";
    // The first failed picture ends the run, and a path is printed only once its picture has
    // succeeded.
    if (!render.TakeScreenshot(path)) return 1;
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
