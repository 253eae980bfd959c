// The add-on's scene utilities on the real engine, input and physics: the top-down zoom,
// the developer keys, detaching from a parent, and the filtered casts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/ax_filter_ray_cast.h"
#include "character/ax_remove_parent.h"
#include "character/ax_reset_particle_loop.h"
#include "character/ax_restart_scene.h"
#include "character/ax_simple_follow_top_down.h"
#include "character/iaxs_collider_filter.h"
#include "platform/core/log.h"
#include "platform/package/health_component.h"
#include "platform/package/package_fixture.h"
#include "platform/physics/box_collider.h"
#include "platform/render/particle_system.h"

namespace vigil::testing_package {
namespace {

// Small scene helpers are each run in a fresh PackageWorld and judged by what they leave behind:
// camera height, loaded scene, parent, hits or loop flags. Camera and key tests feed scripted
// input and then run frames, since the components act on their own update. The cast tests call
// axFilterRayCast directly and must sync the physics world after placing boxes. Those casts start
// behind the given origin, subtract that back-off from the distances and keep their hits in a
// shared buffer of eight, which explains most of the numbers expected here.
TEST(TopDownCameraTest, ZoomStaysWithinItsLimits) {
  PackageWorld w;
  SceneObject& target = w.scene().CreateSceneObject("Target");
  target.GetTransform().SetPosition({3, 1, -2});
  SceneObject& cam = w.scene().CreateSceneObject("TopCamera");
  auto& follow = cam.AddComponent<axSimpleFollowTopDown>();
  follow.target = &target;
  w.engine.RunFrame();
  // Height starts at 0 and is clamped on the first frame the binding is read.
  EXPECT_FLOAT_EQ(follow.height.current, 10.0f);
  // The camera takes the target's x and z and adds the height to its y: 1 + 10 = 11.
  EXPECT_EQ(cam.GetTransform().Position(), Vec3(3, 11, -2));
  struct Step {
    float wheel;
    float height;
  };
  // Each unit of wheel changes the height by 100 the other way, held between 10 and 300. From 10,
  // a wheel of 1 would give -90 and stays at 10; -0.5 gives 60; -5 would give 560 and stops at
  // 300; 0.5 then gives 250.
  for (const Step& s : std::vector<Step>{{1.0f, 10.0f}, {-0.5f, 60.0f}, {-5.0f, 300.0f}, {0.5f, 250.0f}}) {
    // The axis goes back to 0 within the script, so one step does not keep zooming into the next.
    w.Play("0 axis Mouse ScrollWheel " + std::to_string(s.wheel) + "\n0.02 axis Mouse ScrollWheel 0");
    w.engine.RunFrame();
    w.engine.RunFrame();
    EXPECT_FLOAT_EQ(follow.height.current, s.height) << "wheel " << s.wheel;
  }
  target.GetTransform().SetPosition({0, 0, 0});
  w.engine.RunFrame();
  EXPECT_EQ(cam.GetTransform().Position(), Vec3(0, 250, 0));
}

TEST(TopDownCameraTest, WithoutTargetOrWithTheBindingOffNothingMoves) {
  PackageWorld w;
  SceneObject& target = w.scene().CreateSceneObject("Target");
  SceneObject& cam = w.scene().CreateSceneObject("TopCamera");
  cam.GetTransform().SetPosition({5, 5, 5});
  auto& follow = cam.AddComponent<axSimpleFollowTopDown>();
  w.engine.RunFrame();
  EXPECT_EQ(cam.GetTransform().Position(), Vec3(5, 5, 5));
  // Without a target even the clamp is skipped, so the height stays 0 instead of rising to 10.
  EXPECT_EQ(follow.height.current, 0.0f);
  follow.target = &target;
  // With the binding off the height is neither changed nor clamped, but the camera still follows,
  // so it ends up exactly on the target.
  follow.cameraZoomInput.useInput = false;
  w.Play("0 axis Mouse ScrollWheel -1");
  w.engine.RunFrame();
  EXPECT_EQ(follow.height.current, 0.0f);
  EXPECT_EQ(cam.GetTransform().Position(), Vec3(0, 0, 0));
}

// ---- developer keys -------------------------------------------------------------------

TEST(RestartSceneTest, KeysReloadBreakAndKill) {
  PackageWorld w;
  int loads = 0;
  axRestartScene* keys = nullptr;
  HealthComponent* victim = nullptr;
  // The builder runs on each load and points keys and victim at the new objects. Anything read
  // through them after a reload belongs to the fresh scene.
  w.engine.RegisterScene("Arena", [&](Scene& s) {
    ++loads;
    keys = &s.CreateSceneObject("DevKeys").AddComponent<axRestartScene>();
    victim = &s.CreateSceneObject("Victim").AddComponent<HealthComponent>();
  });
  ASSERT_TRUE(w.engine.LoadSceneImmediately("Arena"));
  w.engine.RunFrame();
  // Capture starts after the load, so the log holds only what the keys cause.
  LogCapture log;
  // No character set: the kill key does nothing at all.
  w.Play("0 tap Home");
  w.engine.RunFrame();
  EXPECT_FALSE(victim->isDead);
  EXPECT_TRUE(log.lines().empty());
  // Set on this load's component only; the reload further down builds a new one without it.
  keys->character = victim;
  w.Play("0 tap Home");
  w.engine.RunFrame();
  EXPECT_TRUE(victim->isDead);
  w.Play("0 tap Delete");
  w.engine.RunFrame();
  EXPECT_EQ(log.Count(axRestartScene::kBreakMessage), 1u);
  w.Play("0 tap Insert");
  w.engine.RunFrame();
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(w.engine.ActiveSceneName(), "Arena");
  EXPECT_FALSE(victim->isDead);  // a fresh scene
}

TEST(RemoveParentTest, DetachesWhereItStandsThenTellsTheScene) {
  PackageWorld w;
  SceneObject& car = w.scene().CreateSceneObject("Car");
  car.GetTransform().SetPosition({10, 0, 0});
  car.GetTransform().SetEulerAngles({0, 90, 0});
  SceneObject& crate = w.scene().CreateSceneObject("Crate", &car);
  // The car's yaw of 90 degrees turns the crate's forward offset of 2 along +x, so it stands at
  // (12, 1, 0). A detach that kept the local values instead would move it visibly.
  crate.GetTransform().SetLocalPosition({0, 1, 2});
  auto& detach = crate.AddComponent<axRemoveParent>();
  const Vec3 before = crate.GetTransform().Position();
  bool parentlessWhenTold = false;
  // The parent is read inside the listener, which proves the event is raised after the detach and
  // not before it.
  detach.OnRemoved.AddListener([&] { parentlessWhenTold = crate.GetTransform().Parent() == nullptr; });
  detach.RemoveParent();
  EXPECT_TRUE(parentlessWhenTold);
  EXPECT_TRUE(math::Distance(crate.GetTransform().Position(), before) < 1e-5f);
  // Moving the former parent must no longer carry the crate along.
  car.GetTransform().SetPosition({0, 0, 0});
  EXPECT_TRUE(math::Distance(crate.GetTransform().Position(), before) < 1e-5f);
}

// ---- filtered casts -------------------------------------------------------------------

class ExcludeNames : public IAXSColliderFilter {
 public:
  explicit ExcludeNames(std::vector<std::string> names) : names_(std::move(names)) {}
  // Returning true excludes the collider. Names must match in full, so "Wall10" does not also
  // exclude "Wall100".
  bool FilterCollider(const Collider& other) const override {
    ++calls;
    for (const auto& n : names_)
      if (other.GetSceneObject().Name() == n) return true;
    return false;
  }
  // Counts every collider the filter is asked about, excluded or not; mutable because
  // FilterCollider is const.
  mutable int calls = 0;

 private:
  std::vector<std::string> names_;
};

class FilterCastTest : public ::testing::Test {
 protected:
  // Thin walls across the +z axis with their near face at each distance.
  void Walls(std::vector<float> faces) {
    // The centre lies half the 0.1 thickness behind the face. Names carry the face distance times
    // ten, so 0.2 gives "Wall2" and 1.0 gives "Wall10".
    for (float z : faces) w.Box("Wall" + std::to_string(static_cast<int>(z * 10)), {0, 0, z + 0.05f}, {2, 2, 0.1f});
    // No frame runs in these tests, so new boxes have to be pushed to the physics world before a
    // query.
    w.physics->SyncTransforms();
  }
  PackageWorld w;
};

TEST_F(FilterCastTest, DistancesAreMeasuredFromTheOriginAgain) {
  Walls({0.2f, 3.0f});
  RaycastHit hit;
  // The return value is the number of hits, while hit receives the nearest. With the usual
  // back-off of 0.5 the first wall is met at 0.7, which is reported as 0.2.
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, hit, 10.0f, kAllLayers), 2);
  EXPECT_NEAR(hit.distance, 0.2f, 1e-4f);
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Wall2");
  // A direction that is not unit length casts the same way.
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 4}, hit, 10.0f, kAllLayers), 2);
  EXPECT_NEAR(hit.distance, 0.2f, 1e-4f);
  // A longer back-off is taken off again in full.
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, hit, 10.0f, kAllLayers,
                                     QueryTriggerInteraction::UseGlobal, nullptr, false, 1.5f),
            2);
  EXPECT_NEAR(hit.distance, 0.2f, 1e-4f);
  // Beyond maxDistance from the origin: not found.
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, hit, 0.1f, kAllLayers), 0);
  // A miss empties the hit, so the collider found by the casts above does not linger.
  EXPECT_FALSE(hit.collider);
}

TEST_F(FilterCastTest, AShapeAlreadyInsideAColliderAtTheShiftedStartDropsIt) {
  Walls({2.0f});
  // The post spans z from -0.6 to -0.4, right where the sphere's centre starts after the back-off.
  w.Box("Post", {0, 0, -0.5f}, {0.2f, 2, 0.2f});
  w.physics->SyncTransforms();
  RaycastHit hit;
  // The sphere starts 0.5 m back, around the post: that hit has distance 0 and is dropped.
  EXPECT_EQ(axFilterRayCast::SphereCast(*w.physics, {0, 0, 0}, 0.3f, {0, 0, 1}, hit, 10.0f, kAllLayers), 1);
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Wall20");
  // The distance is the travel of the sphere's centre: with a radius of 0.3 it touches the face at
  // 2.0 after 1.7.
  EXPECT_NEAR(hit.distance, 2.0f - 0.3f, 1e-3f);
}

TEST_F(FilterCastTest, FilterExcludesAndOnlyEightHitsAreConsidered) {
  std::vector<float> faces;
  // Ten walls, two more than the buffer holds.
  for (int i = 1; i <= 10; ++i) faces.push_back(static_cast<float>(i));
  Walls(faces);
  RaycastHit hit;
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, hit, 100.0f, kAllLayers), 8);
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Wall10");
  ExcludeNames nearest({"Wall10"});
  // The count drops to 7 and the ninth wall does not move up, because the filter works on hits
  // already gathered.
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, hit, 100.0f, kAllLayers,
                                     QueryTriggerInteraction::UseGlobal, &nearest),
            7);
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Wall20");
  EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
  // Excluding the eight nearest leaves nothing: the two behind them never made the buffer.
  ExcludeNames first8({"Wall10", "Wall20", "Wall30", "Wall40", "Wall50", "Wall60", "Wall70", "Wall80"});
  EXPECT_EQ(axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, hit, 100.0f, kAllLayers,
                                     QueryTriggerInteraction::UseGlobal, &first8),
            0);
  EXPECT_FALSE(hit.collider);
  // The filter is asked once for each buffered hit and never about the two walls left out.
  EXPECT_EQ(first8.calls, 8);
}

// A filter that casts for itself, as a climbing check might while judging a ledge.
class CastingFilter : public IAXSColliderFilter {
 public:
  explicit CastingFilter(PhysicsWorld& world) : world_(world) {}
  // Excludes nothing, but its own cast writes to the shared buffer while the outer cast is still
  // being judged. The inner cast passes no filter, so it does not recurse.
  bool FilterCollider(const Collider&) const override {
    RaycastHit side;
    axFilterRayCast::Raycast(world_, {0, 0, 0}, {1, 0, 0}, side, 100.0f, kAllLayers);
    return false;
  }

 private:
  PhysicsWorld& world_;
};

TEST_F(FilterCastTest, ACastInsideAFilterLeavesTheOuterHitsAlone) {
  Walls({1.0f, 2.0f, 3.0f});
  for (int i = 1; i <= 8; ++i) w.Box("Side" + std::to_string(i), {0.5f * i + 0.05f, 0, -5}, {0.1f, 2, 2});
  // Its near face is 0.25 away along +x, nearer than the first wall, so an inner hit leaking into
  // the outer result would show in the distance. The outer ray runs at x = 0 and misses it.
  w.Box("SideNear", {0.3f, 0, 0}, {0.1f, 0.5f, 0.5f});
  w.physics->SyncTransforms();
  RaycastHit plain, filtered;
  // The same cast without a filter gives the result that the filtered one must reproduce.
  const int n = axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, plain, 100.0f, kAllLayers);
  CastingFilter filter(*w.physics);
  const int m = axFilterRayCast::Raycast(*w.physics, {0, 0, 0}, {0, 0, 1}, filtered, 100.0f, kAllLayers,
                                         QueryTriggerInteraction::UseGlobal, &filter);
  EXPECT_EQ(m, n);
  ASSERT_TRUE(filtered.collider);
  EXPECT_EQ(filtered.collider.Get(), plain.collider.Get());
  EXPECT_FLOAT_EQ(filtered.distance, plain.distance);
  // The shared buffer holds the outer cast's hits, corrected once.
  RaycastHit again;
  // A count of 0 means no buffered hit is considered, even though the buffer still holds some.
  EXPECT_EQ(axFilterRayCast::GetClosestHit(0, again, nullptr), 0);
  // Taking the 0.5 back-off away a second time would leave 0.5 here.
  EXPECT_NEAR(axFilterRayCast::hits[0].distance, 1.0f, 1e-4f);
}

TEST_F(FilterCastTest, OverlapsKeepWhatTheFilterDoesNotExclude) {
  // A spans x from -0.5 to 0.5, B from 0 to 1 and C from -1 to 0, so queries around the origin
  // touch all three.
  w.Box("A", {0, 0, 0}, {1, 1, 1});
  w.Box("B", {0.5f, 0, 0}, {1, 1, 1});
  w.Box("C", {-0.5f, 0, 0}, {1, 1, 1});
  w.physics->SyncTransforms();
  std::array<Handle<Collider>, 8> found;
  EXPECT_EQ(axFilterRayCast::OverlapBox(*w.physics, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, found, kQuatIdentity, kAllLayers),
            3);
  ExcludeNames noA({"A"});
  EXPECT_EQ(axFilterRayCast::OverlapCapsule(*w.physics, {0, -0.2f, 0}, {0, 0.2f, 0}, 0.6f, found, kAllLayers,
                                            QueryTriggerInteraction::UseGlobal, &noA),
            2);
  // What the filter keeps is packed at the front of the array, so the first two entries are valid
  // after a count of 2.
  std::vector<std::string> names{found[0]->GetSceneObject().Name(), found[1]->GetSceneObject().Name()};
  // Sorted because the order of overlap results is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(axFilterRayCast::OverlapBox(*w.physics, {0, 50, 0}, {0.5f, 0.5f, 0.5f}, found, kQuatIdentity, kAllLayers,
                                        QueryTriggerInteraction::UseGlobal, &noA),
            0);
}

}  // namespace
}  // namespace vigil::testing_package

namespace vigil::testing_package {
namespace {

TEST(ResetParticleLoopTest, SwitchesTheSystemsOfActiveChildrenOnly) {
  PackageWorld w;
  SceneObject& fx = w.scene().CreateSceneObject("Fx");
  auto& reset = fx.AddComponent<axResetParticleLoop>();
  // The object's own system is gathered along with those of its children: one here and two below
  // make the expected 3.
  std::vector<ParticleSystem*> systems{&fx.AddComponent<ParticleSystem>()};
  for (const char* name : {"Sparks", "Smoke"})
    systems.push_back(&w.scene().CreateSceneObject(name, &fx).AddComponent<ParticleSystem>());
  SceneObject& hidden = w.scene().CreateSceneObject("Hidden", &fx);
  ParticleSystem& hiddenSystem = hidden.AddComponent<ParticleSystem>();
  // Hidden before the first frame, so its system is not among those gathered and keeps looping
  // when the others are switched off.
  hidden.SetActive(false);
  w.engine.RunFrame();
  EXPECT_EQ(reset.particleCount, 3);
  reset.ResetParticleLoop(false);
  for (ParticleSystem* ps : systems) EXPECT_FALSE(ps->main.loop);
  EXPECT_TRUE(hiddenSystem.main.loop);
  // Enabled again with the hidden child shown: it is gathered too.
  hidden.SetActive(true);
  // Enabling the component gathers the systems anew, so a child shown later is picked up by
  // switching it off and on.
  reset.SetEnabled(false);
  reset.SetEnabled(true);
  EXPECT_EQ(reset.particleCount, 4);
  reset.ResetParticleLoop(true);
  EXPECT_TRUE(hiddenSystem.main.loop);
  for (ParticleSystem* ps : systems) EXPECT_TRUE(ps->main.loop);
}

}  // namespace
}  // namespace vigil::testing_package
