// The city block of the Godot peer scene, built with our engine: 200 static buildings on a
// ground box, 30 dynamic 1 m boxes of 20 kg, 10 capsule characters (radius 0.3, 1.8 m end to
// end) moved by the character controller every physics step, and 60 rays of 20 m, at 50 Hz.
// Sizes, positions, masses and motions are the peer's, one for one. Like the peer it times
// the whole frame loop from the first physics frame to the last and prints the mean, plus the
// median of each frame and of each Move call.
//
//   cityblock_peer [FRAMES]      (default 3000, as the peer)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"

namespace vigil {
namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// What the peer's _physics_process does: 60 rays, then every character moves.
class PeerDriver final : public Component {
 public:
  std::vector<CharacterController*> characters;
  std::vector<double>* moveUs = nullptr;
  int frames = 0;
  int rayHits = 0;

  void FixedUpdate() override {
    ++frames;
    PhysicsWorld& physics = *PhysicsWorld::Of(GetEngine());
    for (int i = 0; i < 60; ++i) {
      const Vec3 origin(static_cast<float>(i % 10) * 14.0f - 133.0f, 1.6f, 0.0f);
      RaycastHit hit;
      if (physics.Raycast(origin, Vec3(0.0f, 0.0f, 1.0f), hit, 20.0f)) ++rayHits;
    }
    const float delta = GetTime().DeltaTime();
    for (std::size_t i = 0; i < characters.size(); ++i) {
      const float a = static_cast<float>(frames) * 0.01f + static_cast<float>(i);
      const Vec3 velocity(std::sin(a) * 3.0f, -9.8f, std::cos(a) * 3.0f);
      const auto t0 = Clock::now();
      characters[i]->Move(velocity * delta);
      if (moveUs) moveUs->push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
};

int Main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
  Engine engine;
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
  engine.GetTime().SetFixedDeltaTime(1.0f / 50.0f);
  engine.AddSystem<PhysicsWorld>();
  engine.RegisterScene("CityBlock", [](Scene&) {});
  engine.LoadSceneImmediately("CityBlock");
  Scene& scene = engine.GetScene();

  SceneObject& ground = scene.CreateSceneObject("Ground");
  ground.GetTransform().SetPosition(Vec3(0.0f, -1.0f, 0.0f));
  ground.AddComponent<BoxCollider>(Vec3(400.0f, 2.0f, 400.0f));
  for (int i = 0; i < 200; ++i) {
    const float half = 10.0f + static_cast<float>(i % 7) * 3.0f;
    SceneObject& b = scene.CreateSceneObject("Building");
    b.GetTransform().SetPosition(
        Vec3(static_cast<float>(i % 20) * 14.0f - 140.0f, half, static_cast<float>(i / 20) * 14.0f - 70.0f));
    b.AddComponent<BoxCollider>(Vec3(8.0f, half * 2.0f, 8.0f));
  }
  for (int i = 0; i < 30; ++i) {
    SceneObject& r = scene.CreateSceneObject("Box");
    r.GetTransform().SetPosition(
        Vec3(static_cast<float>(i % 6) * 14.0f - 133.0f, 2.0f + static_cast<float>(i / 6) * 1.2f, 7.0f));
    r.AddComponent<BoxCollider>(Vec3(1.0f));
    r.AddComponent<Rigidbody>().mass = 20.0f;
  }
  SceneObject& driverObject = scene.CreateSceneObject("Driver");
  PeerDriver& driver = driverObject.AddComponent<PeerDriver>();
  for (int i = 0; i < 10; ++i) {
    SceneObject& k = scene.CreateSceneObject("Character");
    k.GetTransform().SetPosition(Vec3(static_cast<float>(i) * 14.0f - 133.0f, 1.0f, 0.0f));
    driver.characters.push_back(&k.AddComponent<CharacterController>(0.3f, 1.8f));
  }

  std::vector<double> frameUs, moveUs;
  frameUs.reserve(static_cast<std::size_t>(frames));
  moveUs.reserve(static_cast<std::size_t>(frames) * 10);
  driver.moveUs = &moveUs;
  const std::uint64_t allocStart = bench::AllocationCount();
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    const auto s = Clock::now();
    engine.RunFrame();
    frameUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
  }
  const double totalUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  const std::uint64_t allocs = bench::AllocationCount() - allocStart;
  std::printf(
      "{\"frames\": %d, \"total_us\": %.0f, \"per_frame_us\": %.2f, \"frame_median_us\": %.2f, "
      "\"move_median_us\": %.3f, \"moves\": %zu, \"allocs_per_frame\": %.3f, \"ray_hits\": %d}\n",
      frames, totalUs, totalUs / frames, Median(frameUs), Median(moveUs), moveUs.size(),
      static_cast<double>(allocs) / frames, driver.rayHits);
  return 0;
}

}  // namespace
}  // namespace vigil

int main(int argc, char** argv) { return vigil::Main(argc, argv); }
