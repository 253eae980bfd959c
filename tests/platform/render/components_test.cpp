#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"
#include "platform/render/trail_renderer.h"

namespace vigil {
namespace {

class RenderComponents : public ::testing::Test {
 protected:
  // The scene has to be registered before it can be loaded by name, and loaded before Make asks
  // the engine for it. The simulated clock makes frame counts stand for fixed times: five frames
  // are 0.1 s, whatever the machine's speed.
  RenderComponents() {
    engine.RegisterScene("Test", [](Scene&) {});
    engine.LoadSceneImmediately("Test");
    engine.SetClock(std::make_unique<SimulatedClock>(0.02));
  }
  SceneObject& Make(const char* name, Vec3 at = kVec3Zero) {
    SceneObject& o = engine.GetScene().CreateSceneObject(name);
    o.GetTransform().SetPosition(at);
    return o;
  }
  Engine engine;
};

TEST_F(RenderComponents, CameraMapsPointsBothWaysAndKnowsWhatIsBehindIt) {
  Camera& cam = Make("Cam", {1.0f, 2.0f, 3.0f}).AddComponent<Camera>();
  // An offset, a turn about two axes and an aspect other than 1 keep a swapped axis or a missing
  // translation from cancelling out in the round trip.
  cam.GetTransform().SetEulerAngles({10.0f, 30.0f, 0.0f});
  cam.aspect = 1.5f;
  struct Case {
    Vec3 viewport;
  } cases[] = {{{0.5f, 0.5f, 5.0f}}, {{0.0f, 0.0f, 2.0f}}, {{1.0f, 0.25f, 40.0f}}, {{0.9f, 0.9f, 0.5f}}};
  for (const Case& c : cases) {
    const Vec3 world = cam.ViewportToWorldPoint(c.viewport);
    const Vec3 back = cam.WorldToViewportPoint(world);
    EXPECT_NEAR(back.x, c.viewport.x, 1e-4f);
    EXPECT_NEAR(back.y, c.viewport.y, 1e-4f);
    // Viewport z is a distance in world units, up to 40 here, so rounding error is larger than for
    // x and y, which stay within 0 to 1.
    EXPECT_NEAR(back.z, c.viewport.z, 1e-3f);
    // The clip-space matrix the GPU uses agrees with the helper.
    const Vec4 clip = cam.ViewProjectionMatrix() * Vec4(world, 1.0f);
    // Dividing by w gives -1 to 1; halving and adding 0.5 turns that into the viewport's 0 to 1,
    // so a clip ratio of -0.5 becomes 0.25.
    EXPECT_NEAR(clip.x / clip.w * 0.5f + 0.5f, c.viewport.x, 1e-4f);
    EXPECT_NEAR(clip.y / clip.w * 0.5f + 0.5f, c.viewport.y, 1e-4f);
  }
  const Vec3 behind = cam.GetTransform().Position() - cam.GetTransform().Forward() * 4.0f;
  EXPECT_NEAR(cam.WorldToViewportPoint(behind).z, -4.0f, 1e-4f);
  // A negative w is how clip space marks a point behind the eye; after the divide alone it could
  // pass for one in view.
  EXPECT_LT((cam.ViewProjectionMatrix() * Vec4(behind, 1.0f)).w, 0.0f);

  const Ray centre = cam.ViewportPointToRay({0.5f, 0.5f});
  EXPECT_NEAR(glm::distance(centre.direction, cam.GetTransform().Forward()), 0.0f, 1e-5f);
  // The 300 x 200 screen has the camera's aspect of 1.5. Pixel (0, 0) lies on the left edge, so a
  // point at any distance along its ray must map back to viewport x = 0.
  const Ray corner = cam.ScreenPointToRay({0.0f, 0.0f}, {300.0f, 200.0f});
  EXPECT_NEAR(cam.WorldToViewportPoint(corner.GetPoint(10.0f)).x, 0.0f, 1e-4f);
}

TEST_F(RenderComponents, MainCameraPrefersTheTaggedOneAndSkipsInactive) {
  Camera& first = Make("A").AddComponent<Camera>();
  SceneObject& tagged = Make("B");
  tagged.SetTag("MainCamera");
  Camera& main = tagged.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(engine.GetScene()), &main);
  // Two separate ways to drop out: an inactive object hands the role to the untagged camera, then
  // a disabled component leaves no candidate, which gives null and not a disabled camera.
  tagged.SetActive(false);
  EXPECT_EQ(Camera::Main(engine.GetScene()), &first);
  first.SetEnabled(false);
  EXPECT_EQ(Camera::Main(engine.GetScene()), nullptr);
}

// Main looks only at the cameras that are enabled: one enabled again, one made later, one on
// its way out and one of another engine must each land where the scene's order puts them.
TEST_F(RenderComponents, MainCameraFollowsEnablingOrderDestructionAndItsOwnScene) {
  Camera& first = Make("A").AddComponent<Camera>();
  Camera& second = Make("B").AddComponent<Camera>();
  first.SetEnabled(false);
  EXPECT_EQ(Camera::Main(engine.GetScene()), &second);
  first.SetEnabled(true);  // enabled after B, but made first: first again
  EXPECT_EQ(Camera::Main(engine.GetScene()), &first);
  SceneObject& late = Make("Late");
  late.SetTag("MainCamera");
  Camera& tagged = late.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(engine.GetScene()), &tagged);
  engine.GetScene().Destroy(late);
  EXPECT_EQ(Camera::Main(engine.GetScene()), &first);  // on its way out already
  engine.RunFrame();
  EXPECT_EQ(Camera::Main(engine.GetScene()), &first);
  Engine other;
  other.RegisterScene("Other", [](Scene&) {});
  other.LoadSceneImmediately("Other");
  EXPECT_EQ(Camera::Main(other.GetScene()), nullptr);
  Camera& theirs = other.GetScene().CreateSceneObject("Theirs").AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(other.GetScene()), &theirs);
  EXPECT_EQ(Camera::Main(engine.GetScene()), &first);
}

TEST_F(RenderComponents, MeshBoundsFollowScaleAndTurn) {
  SceneObject& o = Make("Tower", {10.0f, 0.0f, 0.0f});
  // Extents are half sizes: a scale of (2, 30, 4) on the box gives (1, 15, 2). The quarter turn
  // about y then swaps the x and z values, as the bounds stay aligned to the world axes.
  o.GetTransform().SetLocalScale({2.0f, 30.0f, 4.0f});
  auto& r = o.AddComponent<MeshRenderer>(MeshKind::Box);
  Bounds b = r.GetBounds();
  EXPECT_NEAR(b.center.x, 10.0f, 1e-4f);
  EXPECT_NEAR(b.extents.y, 15.0f, 1e-4f);
  o.GetTransform().SetEulerAngles({0.0f, 90.0f, 0.0f});
  b = r.GetBounds();
  EXPECT_NEAR(b.extents.x, 2.0f, 1e-4f);  // depth 4 now lies along x
  EXPECT_NEAR(b.extents.z, 1.0f, 1e-4f);
  for (MeshKind k :
       {MeshKind::Box, MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder, MeshKind::Plane, MeshKind::Quad}) {
    const Mesh& m = BuiltinMesh(k);
    EXPECT_GT(m.TriangleCount(), 0u) << MeshKindName(k);
    // Every triangle faces where its normals point (the back end culls back faces).
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      const auto& a = m.vertices[m.indices[i]];
      const auto& b2 = m.vertices[m.indices[i + 1]];
      const auto& c = m.vertices[m.indices[i + 2]];
      // The cross product of two edges gives the side the winding faces. Zero is allowed, so a
      // triangle without area passes; only one wound against its first vertex's normal fails.
      ASSERT_GE(glm::dot(glm::cross(b2.position - a.position, c.position - a.position), a.normal), 0.0f)
          << MeshKindName(k);
    }
  }
  EXPECT_NEAR(BuiltinMesh(MeshKind::Capsule).boundsMax.y, 1.0f, 1e-5f);
}

TEST_F(RenderComponents, FewerFacetVersionsFaceOutwardAndStayInsideTheFullShape) {
  // The back end swaps these in by size on screen and culls with the full mesh's bounds, so a
  // smaller version must not poke out of them nor turn a face inward.
  for (MeshKind k : {MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder}) {
    const Mesh& full = BuiltinMesh(k);
    const Mesh* levels[] = {&BuiltinMeshCoarse(k), &BuiltinMeshTiny(k)};
    // Carried from level to level, so coarse must have fewer triangles than full, and tiny fewer
    // than coarse.
    std::size_t previous = full.TriangleCount();
    for (const Mesh* m : levels) {
      SCOPED_TRACE(std::string(MeshKindName(k)) + (m == levels[0] ? " coarse" : " tiny"));
      EXPECT_LT(m->TriangleCount(), previous);
      EXPECT_GT(m->TriangleCount(), 4u);
      previous = m->TriangleCount();
      // Top and bottom must match the full mesh, not merely stay inside it, so a swap does not
      // change the shape's height.
      EXPECT_NEAR(m->boundsMax.y, full.boundsMax.y, 1e-5f);
      EXPECT_NEAR(m->boundsMin.y, full.boundsMin.y, 1e-5f);
      for (std::size_t i = 0; i < m->indices.size(); i += 3) {
        const Vec3 a = m->vertices[m->indices[i]].position, b = m->vertices[m->indices[i + 1]].position,
                   c = m->vertices[m->indices[i + 2]].position;
        for (const Vec3& p : {a, b, c}) {
          ASSERT_TRUE(glm::all(glm::greaterThanEqual(p, full.boundsMin - Vec3(1e-5f))));
          ASSERT_TRUE(glm::all(glm::lessThanEqual(p, full.boundsMax + Vec3(1e-5f))));
        }
        // These shapes are convex round their centre: every face looks away from it.
        ASSERT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f), 0.0f) << "triangle " << i / 3;
      }
    }
  }
  // The box has no reduced version: asking for the tiny one gives the same triangle count.
  EXPECT_EQ(BuiltinMeshTiny(MeshKind::Box).TriangleCount(), BuiltinMesh(MeshKind::Box).TriangleCount());
}

TEST_F(RenderComponents, LinePointsKeepTheirStorageAndIgnoreBadIndices) {
  auto& line = Make("Rope", {0.0f, 1.0f, 0.0f}).AddComponent<LineRenderer>();
  line.SetPositionCount(501);
  EXPECT_EQ(line.PositionCount(), 501);
  // Remembered to show below that shrinking to zero and growing back to 501 reuses the same
  // buffer. With 501 points the last valid index is 500; writes to 501 and -1 change nothing, and
  // reading 501 gives zero.
  const Vec3* storage = line.Positions().data();
  line.SetPosition(500, {1.0f, 2.0f, 3.0f});
  line.SetPosition(501, {9.0f, 9.0f, 9.0f});
  line.SetPosition(-1, {9.0f, 9.0f, 9.0f});
  EXPECT_EQ(line.GetPosition(500), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(line.GetPosition(501), kVec3Zero);
  line.SetPositionCount(0);
  EXPECT_FALSE(line.IsVisible());
  line.SetPositionCount(501);
  EXPECT_EQ(line.Positions().data(), storage);  // a rope thrown again allocates nothing
  line.SetPositionCount(-3);
  EXPECT_EQ(line.PositionCount(), 0);

  const std::vector<Vec3> pts = {{0, 0, 0}, {0, 0, 10}};
  line.SetPositions(pts);
  line.useWorldSpace = false;
  EXPECT_EQ(line.WorldPosition(1), Vec3(0.0f, 1.0f, 10.0f));
  line.startWidth = 0.2f;
  line.endWidth = 0.0f;
  EXPECT_NEAR(line.WidthAt(0.5f), 0.1f, 1e-6f);
  // The far end has width 0, yet the bounds reach 0.1 past z = 10: they are padded all round by
  // half the widest width, 0.2 / 2.
  EXPECT_NEAR(line.GetBounds().Max().z, 10.1f, 1e-4f);
}

TEST_F(RenderComponents, TrailDropsPointsOlderThanItsTime) {
  SceneObject& o = Make("Flyer");
  auto& trail = o.AddComponent<TrailRenderer>();
  trail.time = 0.1f;
  trail.minVertexDistance = 0.5f;
  // Each step of 1 exceeds the minimum distance of 0.5, so every frame adds a point. The newest
  // goes to index 0.
  for (int i = 0; i < 3; ++i) {
    o.GetTransform().SetPosition({0.0f, 0.0f, static_cast<float>(i)});
    engine.RunFrame();
  }
  EXPECT_EQ(trail.PositionCount(), 3);
  EXPECT_EQ(trail.GetPosition(0), Vec3(0.0f, 0.0f, 2.0f));
  o.GetTransform().SetPosition({0.0f, 0.0f, 2.2f});  // too close for a new point
  engine.RunFrame();
  EXPECT_EQ(trail.PositionCount(), 3);
  // With the frame before, the flyer has stood for six frames, 0.12 s, so even the newest point
  // has outlived the 0.1 s limit.
  engine.RunFrames(5);
  EXPECT_FALSE(trail.IsVisible());  // standing still leaves no ribbon
  EXPECT_LE(trail.PositionCount(), 1);
}

class Particles : public RenderComponents {
 protected:
  ParticleSystem& MakeSystem() {
    auto& ps = Make("Sparks").AddComponent<ParticleSystem>();
    // Keeps a system idle until the test calls Play or Emit. The gravity test switches it back on
    // before its first frame and the system still starts, so the flag is read then and not in
    // AddComponent.
    ps.main.playOnAwake = false;
    ps.main.startLifetime = 1.0f;
    return ps;
  }
};

TEST_F(Particles, RateBurstsLoopAndLifetime) {
  ParticleSystem& ps = MakeSystem();
  ps.main.duration = 1.0f;
  ps.emission.rateOverTime = 10.0f;
  ps.emission.bursts = {{0.5f, 20}};
  ps.Play();
  // 10 per second for 0.49 s is 4.9, and only whole particles appear: 4. At 0.51 s the fifth joins
  // the burst of 20, making 25.
  ps.Simulate(0.49f);
  EXPECT_EQ(ps.ParticleCount(), 4);
  ps.Simulate(0.02f);  // the burst at 0.5 s
  EXPECT_EQ(ps.ParticleCount(), 25);
  // One long frame across the cycle's end: the first 25 die, the loop goes on, and the
  // burst fires again in the next cycle.
  ps.main.startLifetime = 10.0f;
  // Time runs from 0.51 to 1.51 s. A particle keeps the lifetime it was born with, so the first 25
  // still die after 1 s, while 10 from the rate and 20 from the burst at 1.5 s remain.
  ps.Simulate(1.0f);
  EXPECT_TRUE(ps.IsEmitting());
  EXPECT_NEAR(ps.ParticleCount(), 10 + 20, 1);
}

TEST_F(Particles, OneShotEndsWhenItsLastParticleDies) {
  ParticleSystem& ps = MakeSystem();
  ps.main.loop = false;
  ps.main.duration = 0.2f;
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {{0.0f, 5}};
  ps.Play();
  // Emission ends at 0.2 s, but the system counts as playing while any of the five, which live 1
  // s, are left.
  ps.Simulate(0.3f);
  EXPECT_FALSE(ps.IsEmitting());
  EXPECT_TRUE(ps.IsPlaying());
  EXPECT_EQ(ps.ParticleCount(), 5);
  ps.Simulate(1.0f);
  EXPECT_EQ(ps.ParticleCount(), 0);
  EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(Particles, StopClearAndTheMaximum) {
  ParticleSystem& ps = MakeSystem();
  ps.main.maxParticles = 7;
  ps.emission.rateOverTime = 1000.0f;
  ps.Play();
  // The rate asks for 100 particles in 0.1 s; the cap holds the count at 7.
  ps.Simulate(0.1f);
  EXPECT_EQ(ps.ParticleCount(), 7);
  ps.Stop();
  EXPECT_FALSE(ps.IsEmitting());
  EXPECT_EQ(ps.ParticleCount(), 7);  // live ones fly on
  ps.Stop(true);
  EXPECT_EQ(ps.ParticleCount(), 0);
  ps.Play();
  // Unlike Stop(true), Clear removes the particles but leaves emission running.
  ps.Clear();
  EXPECT_EQ(ps.ParticleCount(), 0);
  EXPECT_TRUE(ps.IsEmitting());
}

TEST_F(Particles, GravityPullsAndPauseFreezes) {
  ParticleSystem& ps = MakeSystem();
  ps.main.playOnAwake = true;
  ps.main.startSpeed = 0.0f;
  ps.main.gravityModifier = 1.0f;
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {{0.0f, 1}};
  engine.RunFrames(2);
  ASSERT_EQ(ps.ParticleCount(), 1);
  // A copy, because a reference would follow the live particle and make the comparisons below
  // always hold.
  const Particle before = ps.Particles()[0];
  EXPECT_LT(before.velocity.y, 0.0f);
  engine.GetTime().SetTimeScale(0.0f);
  engine.RunFrames(10);
  EXPECT_EQ(ps.Particles()[0].position, before.position);
  EXPECT_EQ(ps.Particles()[0].age, before.age);
}

TEST_F(Particles, OverLifetimeModulesAndQualityThinning) {
  ParticleSystem& ps = MakeSystem();
  ps.sizeOverLifetime.enabled = true;
  ps.colorOverLifetime.enabled = true;
  // Size 2 at half of its life: both modules scale by 0.5 here, giving size 1 and alpha 0.5.
  Particle p{kVec3Zero, kVec3Zero, {1, 1, 1, 1}, 2.0f, 0.5f, 1.0f};
  EXPECT_NEAR(ps.CurrentSize(p), 1.0f, 1e-5f);
  EXPECT_NEAR(ps.CurrentColor(p).w, 0.5f, 1e-5f);

  auto& rs = engine.AddSystem<RenderSystem>(engine);
  int counts[3];
  for (int q = 0; q < 3; ++q) {
    rs.SetQualityLevel(q);
    // Without this the particles of the previous level would be counted again.
    ps.Clear();
    ps.Emit(100);
    counts[q] = ps.ParticleCount();
  }
  EXPECT_LT(counts[0], counts[1]);
  EXPECT_EQ(counts[2], 100);
}

TEST_F(RenderComponents, WithoutGlNothingIsDrawnAndScreenshotsFail) {
  auto& rs = engine.AddSystem<RenderSystem>(engine);
  LogCapture capture;
  engine.RunFrames(3);
  // The message comes from running frames, since the capture starts after the system is added, and
  // appears once, not once per frame.
  EXPECT_EQ(capture.Count("No OpenGL on this machine: nothing is drawn"), 1u);
  EXPECT_FALSE(rs.RequestScreenshot("/tmp/never.png"));
  ASSERT_TRUE(rs.ScreenshotError().has_value());
  EXPECT_NE(rs.ScreenshotError()->find("nothing is drawn"), std::string::npos);
  EXPECT_FALSE(rs.SetSize(0, 10));
  EXPECT_TRUE(rs.SetSize(64, 32));
}

}  // namespace
}  // namespace vigil
