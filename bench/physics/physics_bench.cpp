// The physics world on a city block: 200 static boxes (ground and buildings), 30 dynamic
// bodies and 10 capsule characters, all kept moving. Figures: one physics step, a 20 m ray
// and the other queries, each with its heap allocations once warm (they should be 0).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/utility/axs_raycast.h"

namespace vigil {
namespace {

// Builds one crowded physics scene and measures a simulation step and five kinds of query against
// it. CityBlock sets up the bodies and a fixed list of rays; its Step sets velocities, then runs
// the physics step and its callbacks, in that order. The step benchmark keeps the scene moving
// while it measures, whereas the queries go through RunQuery, which moves the scene only during
// warm-up and then cycles through the rays. Allocations are counted around the measured call
// alone, so the driving code does not show up in them.
constexpr float kStep = 0.02f;

struct CityBlock {
  Engine engine;
  PhysicsWorld* physics = nullptr;
  std::vector<Rigidbody*> bodies;      // 30
  std::vector<Rigidbody*> characters;  // 10
  std::vector<std::pair<Vec3, Vec3>> rays;
  CharacterController* controller = nullptr;

  CityBlock() {
    engine.SetClock(std::make_unique<SimulatedClock>(kStep));
    physics = &engine.AddSystem<PhysicsWorld>();
    Scene& scene = engine.GetScene();
    // Building sizes and rays draw from this one generator in turn, so an extra draw among the
    // buildings changes every later size and ray.
    Random& random = engine.GetRandom();
    // Ground plus 199 buildings on a 14 x 14 grid of lots with 12 m streets between them.
    SceneObject& ground = scene.CreateSceneObject("Ground");
    ground.GetTransform().SetPosition(Vec3(0.0f, -0.5f, 0.0f));
    ground.AddComponent<BoxCollider>(Vec3(600.0f, 1.0f, 600.0f));
    int buildings = 0;
    // The loops offer 15 x 15 lots but stop at 199 buildings: 13 full rows (195) and four lots of
    // the next.
    for (int i = 0; i < 15 && buildings < 199; ++i)
      for (int j = 0; j < 15 && buildings < 199; ++j) {
        // Lots are 32 m apart and a side is at most 20 m, so neighbours keep a gap of at least 12
        // m.
        const float w = random.Range(8.0f, 20.0f), d = random.Range(8.0f, 20.0f), h = random.Range(10.0f, 80.0f);
        SceneObject& b = scene.CreateSceneObject("Building");
        b.SetTag("FreeClimb");
        // Half the height as y puts the base at ground level.
        b.GetTransform().SetPosition(Vec3((float(i) - 7.0f) * 32.0f, h * 0.5f, (float(j) - 7.0f) * 32.0f));
        b.AddComponent<BoxCollider>(Vec3(w, h, d));
        ++buildings;
      }
    // Street furniture and props: crates and balls along the streets.
    for (int k = 0; k < 30; ++k) {
      SceneObject& p = scene.CreateSceneObject("Prop");
      // The 16 m offset is half a lot, which puts each prop at a street crossing, clear of the
      // buildings. At y = 0.6 a prop of half-size 0.5 starts 0.1 m above the ground.
      p.GetTransform().SetPosition(
          Vec3((float(k % 6) - 3.0f) * 32.0f + 16.0f, 0.6f, (float(k / 6) - 2.0f) * 32.0f + 16.0f));
      if (k % 2 == 0) p.AddComponent<BoxCollider>(Vec3(1.0f));
      else p.AddComponent<SphereCollider>(0.5f);
      Rigidbody& rb = p.AddComponent<Rigidbody>();
      rb.mass = 20.0f;
      bodies.push_back(&rb);
    }
    // Characters: upright capsules on rigid bodies.
    for (int k = 0; k < 10; ++k) {
      SceneObject& c = scene.CreateSceneObject("Enemy");
      c.SetLayer(8);
      // The extra 3 m in z keeps the characters off the props, one row of which starts at z = 16
      // on the same crossings.
      c.GetTransform().SetPosition(Vec3((float(k) - 5.0f) * 32.0f + 16.0f, 0.02f, 16.0f + 3.0f));
      // A centre at half the height puts the object's origin at the feet.
      c.AddComponent<CapsuleCollider>(0.4f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
      Rigidbody& rb = c.AddComponent<Rigidbody>();
      rb.mass = 80.0f;
      // Without this, contacts could tip the capsules over, since only their velocity is driven.
      rb.constraints = RigidbodyConstraints::FreezeRotation;
      characters.push_back(&rb);
    }
    SceneObject& player = scene.CreateSceneObject("Player");
    player.SetLayer(1);
    player.GetTransform().SetPosition(Vec3(16.0f, 0.05f, -16.0f));
    // Drive leaves this one alone; it moves only when BM_ControllerMove calls it.
    controller = &player.AddComponent<CharacterController>(0.4f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
    // 20 m rays from head height along and across the streets, some into buildings.
    for (int k = 0; k < 64; ++k) {
      const Vec3 origin(random.Range(-200.0f, 200.0f), random.Range(1.0f, 30.0f), random.Range(-200.0f, 200.0f));
      const float yaw = random.Range(0.0f, 360.0f), pitch = random.Range(-20.0f, 20.0f);
      rays.emplace_back(origin, math::Euler(pitch, yaw, 0.0f) * kVec3Forward);
    }
    engine.RunFrames(5);
  }

  // What game code does each step: keep the props sliding and the characters walking.
  void Drive(int step) {
    // The heading turns 0.01 rad per step at a constant 2 m/s, so a prop goes round a circle of
    // about 4 m radius in some 628 steps, or 12.6 s. Adding i gives each body its own phase.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const float a = float(step) * 0.01f + float(i);
      // The vertical speed is passed through so that gravity and contacts still decide it.
      bodies[i]->SetVelocity(Vec3(std::sin(a) * 2.0f, bodies[i]->Velocity().y, std::cos(a) * 2.0f));
    }
    for (std::size_t i = 0; i < characters.size(); ++i) {
      const float a = float(step) * 0.02f + float(i);
      characters[i]->SetVelocity(Vec3(std::sin(a) * 3.0f, characters[i]->Velocity().y, std::cos(a) * 3.0f));
    }
  }
  void Step(int step) {
    Drive(step);
    physics->OnPhysicsStep(kStep);
    physics->OnPhysicsCallbacks();
  }
};

void BM_CityBlockStep(benchmark::State& state) {
  CityBlock city;
  int step = 0;
  // 1000 steps cover the 628 of a prop's circle and about three rounds of a character's 314.
  for (int i = 0; i < 1000; ++i)
    city.Step(step++);  // warm: a full cycle of the props' paths, pools and pair caches settled
  std::uint64_t allocs = 0, steps = 0;
  for (auto _ : state) {
    // Driving falls within the measured time but outside the allocation scope.
    city.Drive(step++);
    bench::AllocationScope scope;
    city.physics->OnPhysicsStep(kStep);
    city.physics->OnPhysicsCallbacks();
    allocs += scope.count();
    ++steps;
  }
  state.counters["allocs_per_step"] = benchmark::Counter(double(allocs) / double(steps));
  state.counters["colliders"] = benchmark::Counter(double(city.physics->ColliderCount()));
  state.counters["bodies"] = benchmark::Counter(double(city.physics->BodyCount()));
}
BENCHMARK(BM_CityBlockStep)->Unit(benchmark::kMicrosecond);

// The query takes the city and one ray and returns 1 for a hit or 0 for none, so the sum of
// results divided by the casts is the hit ratio.
template <class Query>
void RunQuery(benchmark::State& state, Query&& query) {
  CityBlock city;
  int step = 0;
  for (int i = 0; i < 100; ++i) city.Step(step++);
  std::size_t k = 0;
  int hits = 0;
  // 256 casts are four passes over the 64 rays, so measuring starts again at the first ray.
  for (int i = 0; i < 256; ++i) hits += query(city, city.rays[(k++) % city.rays.size()]);  // warm
  std::uint64_t allocs = 0, casts = 0;
  // Warm-up hits would otherwise inflate the ratio.
  hits = 0;
  for (auto _ : state) {
    const auto& ray = city.rays[(k++) % city.rays.size()];
    bench::AllocationScope scope;
    hits += query(city, ray);
    allocs += scope.count();
    ++casts;
  }
  state.counters["allocs_per_cast"] = benchmark::Counter(double(allocs) / double(casts));
  state.counters["hit_ratio"] = benchmark::Counter(double(hits) / double(casts));
}

void BM_Raycast20m(benchmark::State& state) {
  RunQuery(state, [](CityBlock& c, const std::pair<Vec3, Vec3>& r) {
    RaycastHit hit;
    return c.physics->Raycast(r.first, r.second, hit, 20.0f) ? 1 : 0;
  });
}
BENCHMARK(BM_Raycast20m);

void BM_RaycastAll20m(benchmark::State& state) {
  RunQuery(state, [](CityBlock& c, const std::pair<Vec3, Vec3>& r) {
    // A fixed array on the stack, so the result buffer itself adds no allocation.
    std::array<RaycastHit, 8> hits;
    return c.physics->RaycastAll(r.first, r.second, hits, 20.0f) > 0 ? 1 : 0;
  });
}
BENCHMARK(BM_RaycastAll20m);

void BM_SphereCast20m(benchmark::State& state) {
  RunQuery(state, [](CityBlock& c, const std::pair<Vec3, Vec3>& r) {
    RaycastHit hit;
    return c.physics->SphereCast(r.first, 0.3f, r.second, hit, 20.0f) ? 1 : 0;
  });
}
BENCHMARK(BM_SphereCast20m);

void BM_OverlapSphere2m(benchmark::State& state) {
  RunQuery(state, [](CityBlock& c, const std::pair<Vec3, Vec3>& r) {
    std::array<Handle<Collider>, 20> found;
    // The sphere sits 10 m along the ray, halfway down the length the casts use.
    return c.physics->OverlapSphere(r.first + r.second * 10.0f, 2.0f, found) > 0 ? 1 : 0;
  });
}
BENCHMARK(BM_OverlapSphere2m);

void BM_ControllerMove(benchmark::State& state) {
  RunQuery(state, [](CityBlock& c, const std::pair<Vec3, Vec3>& r) {
    // Pitch stays within 20 degrees, so the flattened direction never gets near zero length and
    // can be normalised.
    const Vec3 dir = math::Normalize(Vec3(r.second.x, 0.0f, r.second.z));
    // The small downward part presses the controller to the ground, so here a hit means it is
    // standing on something. Each move starts where the last one ended, unlike the other queries,
    // which leave the scene as it was.
    return HasFlag(c.controller->Move(dir * 0.1f + Vec3(0.0f, -0.05f, 0.0f)), CollisionFlags::Below) ? 1 : 0;
  });
}
BENCHMARK(BM_ControllerMove);

}  // namespace
}  // namespace vigil
