// The hookshot on the real player, physics and input: the throw and flight timeline, the
// short hook, aborting with E, and the latched rope button with its building markers.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/package/package_fixture.h"
#include "platform/physics/character_controller.h"
#include "platform/render/particle_system.h"
#include "traversal/rope/ropebehaviour.h"
#include "world/building_colliderchk.h"

namespace vigil::testing_package {
namespace {

using State = Ropebehaviour::State;

class HookshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Ground();
    SceneObject& p = w.Player();
    controller = &p.AddComponent<CharacterController>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
    controller->SetEnabled(false);
    hook = &w.scene().CreateSceneObject("HookLine", &p);
    hook->GetTransform().SetLocalPosition({0.3f, 1.4f, 0.2f});
    SceneObject& sparks = w.scene().CreateSceneObject("HookSparks", &p);
    particles = &sparks.AddComponent<ParticleSystem>();
    cam = &w.scene().CreateSceneObject("HookCamera");
    Aim({0, 1.6f, 0}, {0, 0, 1});
    rope = &p.AddComponent<Ropebehaviour>();
    rope->hookshot = hook;
    rope->Particle = &sparks;
    rope->playerCamera = cam;
    w.Run(0.2);  // settle on the ground
  }
  void Aim(Vec3 from, Vec3 direction) {
    cam->GetTransform().SetPosition(from);
    cam->GetTransform().SetRotation(math::LookRotation(direction));
  }
  // A facade across the way, its face at `face` along z (or x).
  SceneObject& Building(const std::string& name, Vec3 center, Vec3 size, bool marked = true) {
    SceneObject& b = w.Box(name, center, size, "FreeClimb");
    if (marked) b.AddComponent<BuildingColliderchk>();
    w.physics->SyncTransforms();
    return b;
  }
  void PressE() {
    w.Play("0 tap E");
    w.engine.RunFrame();
  }
  bool FlightCollidersOn() const {
    return controller->Enabled() && !w.player->GetComponent<CapsuleCollider>()->Enabled() &&
           w.player->GetComponent<Rigidbody>()->isKinematic;
  }
  bool WalkingCollidersOn() const {
    return !controller->Enabled() && w.player->GetComponent<CapsuleCollider>()->Enabled() &&
           !w.player->GetComponent<Rigidbody>()->isKinematic;
  }

  PackageWorld w;
  CharacterController* controller = nullptr;
  SceneObject* hook = nullptr;
  SceneObject* cam = nullptr;
  ParticleSystem* particles = nullptr;
  Ropebehaviour* rope = nullptr;
};

TEST_F(HookshotTest, IdleHookshotHidesItsLineAndKnowsItself) {
  EXPECT_EQ(rope->state, State::Normal);
  EXPECT_FALSE(hook->ActiveSelf());
  EXPECT_EQ(Ropebehaviour::Instance.Get(), rope);
  EXPECT_EQ(rope->characterController.Get(), controller);
  EXPECT_FALSE(particles->IsEmitting());
  // Nothing to hit: E changes nothing.
  Aim({0, 1.6f, 0}, {0, 1, 0});
  PressE();
  EXPECT_EQ(rope->state, State::Normal);
  EXPECT_TRUE(WalkingCollidersOn());
}

TEST_F(HookshotTest, HundredMetreHookThrowsInAFifthOfASecondThenFliesAtTheDistanceSpeed) {
  Building("Tower", {0, 10, 100.5f}, {30, 20, 1});
  PressE();
  ASSERT_EQ(rope->state, State::HookshotThrown);
  EXPECT_NEAR(rope->hookshotPosition.z, 100.0f, 1e-3f);
  EXPECT_TRUE(hook->ActiveSelf());
  const float d0 = math::Distance(w.PlayerPosition(), rope->hookshotPosition);
  int throwFrames = 0;
  while (rope->state == State::HookshotThrown && throwFrames < 100) {
    w.engine.RunFrame();
    ++throwFrames;
  }
  // 500 m/s of rope at 60 frames per second.
  EXPECT_EQ(throwFrames, static_cast<int>(std::ceil(d0 / (500.0f / 60.0f))));
  EXPECT_NEAR(throwFrames / 60.0, 0.2, 0.02);
  ASSERT_EQ(rope->state, State::HookshotFlyingPlayer);
  EXPECT_TRUE(FlightCollidersOn());
  EXPECT_TRUE(particles->IsEmitting());
  // The hook line reaches from the hand to the hook point.
  const Transform& line = hook->GetTransform();
  EXPECT_NEAR(line.LocalScale().z, math::Distance(line.Position(), rope->hookshotPosition), 1e-3f);
  EXPECT_GT(math::Dot(line.Forward(), math::Normalize(rope->hookshotPosition - line.Position())), 0.999f);

  struct Sample {
    float distance, speed;
  };
  std::vector<Sample> samples;
  for (int frame = 0; frame < 600 && rope->state == State::HookshotFlyingPlayer; ++frame) {
    const Vec3 before = w.PlayerPosition();
    const float d = math::Distance(before, rope->hookshotPosition);
    w.engine.RunFrame();
    samples.push_back({d, math::Distance(w.PlayerPosition(), before) * 60.0f});
  }
  ASSERT_EQ(rope->state, State::Normal);
  EXPECT_LT(math::Distance(w.PlayerPosition(), rope->hookshotPosition), 1.0f);
  bool sawFast = false, sawMiddle = false, sawSlow = false;
  // The last frames meet the facade, which stops the character as a wall does.
  for (std::size_t i = 0; i + 2 < samples.size(); ++i) {
    const Sample& s = samples[i];
    const float expected = s.distance > 40.0f ? 200.0f : (s.distance < 10.0f ? 50.0f : 5.0f * s.distance);
    EXPECT_NEAR(s.speed, expected, 0.5f) << "at " << s.distance << " m";
    sawFast |= s.distance > 40.0f;
    sawMiddle |= s.distance > 15.0f && s.distance < 35.0f;
    sawSlow |= s.distance < 10.0f;
  }
  EXPECT_TRUE(sawFast && sawMiddle && sawSlow);
  EXPECT_FALSE(hook->ActiveSelf());
  EXPECT_TRUE(WalkingCollidersOn());
  EXPECT_FALSE(particles->IsEmitting());
}

TEST_F(HookshotTest, HalfMetreHookStopsOnTheFirstFlightFrame) {
  Building("Kerb", {0, 0.5f, 0.9f}, {4, 1, 1});
  Aim({0, 0.3f, -2.0f}, {0, 0, 1});
  PressE();
  ASSERT_EQ(rope->state, State::HookshotThrown);
  EXPECT_NEAR(math::Distance(w.PlayerPosition(), rope->hookshotPosition), 0.5f, 0.02f);
  w.engine.RunFrame();
  EXPECT_EQ(rope->state, State::HookshotFlyingPlayer);
  const Vec3 before = w.PlayerPosition();
  w.engine.RunFrame();
  EXPECT_EQ(rope->state, State::Normal);
  EXPECT_GT(math::Distance(w.PlayerPosition(), before), 0.01f);  // the flight frame moved it
  EXPECT_TRUE(WalkingCollidersOn());
}

TEST_F(HookshotTest, EDuringAFlightStopsItAndEAgainHooksAnew) {
  Building("Tower", {0, 10, 100.5f}, {30, 20, 1});
  PressE();
  w.Run(0.3);
  ASSERT_EQ(rope->state, State::HookshotFlyingPlayer);
  PressE();
  EXPECT_EQ(rope->state, State::Normal);
  const float left = math::Distance(w.PlayerPosition(), rope->hookshotPosition);
  EXPECT_GT(left, 40.0f);
  EXPECT_TRUE(WalkingCollidersOn());
  const Vec3 stoppedAt = w.PlayerPosition();
  w.Run(0.5);
  // The flight's speed does not carry over into the walking body.
  const Vec3 moved = w.PlayerPosition() - stoppedAt;
  EXPECT_LT(std::hypot(moved.x, moved.z), 0.5f);
  w.engine.RunFrame();
  PressE();
  EXPECT_EQ(rope->state, State::HookshotThrown);
}

// Up a facade: at the hook the flight's speed is gone too, so the hero drops from there
// instead of sailing on upwards.
TEST_F(HookshotTest, AHookHighOnAWallStopsThereAndTheHeroFallsFromIt) {
  Building("Tower", {0, 20, 20.5f}, {30, 40, 1});
  Aim({0, 1.6f, 0}, math::Normalize(Vec3(0, 0.6f, 1)));
  PressE();
  ASSERT_EQ(rope->state, State::HookshotThrown);
  const float hookY = rope->hookshotPosition.y;
  ASSERT_GT(hookY, 10.0f);
  for (int frame = 0; frame < 300 && rope->state != State::Normal; ++frame) w.engine.RunFrame();
  ASSERT_EQ(rope->state, State::Normal);
  float highest = w.PlayerPosition().y;
  for (int frame = 0; frame < 30; ++frame) {
    w.engine.RunFrame();
    highest = std::max(highest, w.PlayerPosition().y);
  }
  EXPECT_LT(highest, hookY + 0.5f);
  EXPECT_LT(w.PlayerPosition().y, hookY - 0.5f);  // falling
}

TEST_F(HookshotTest, LatchedRopeButtonHooksEligibleBuildingsWhereverTheCameraTurns) {
  SceneObject& ahead = Building("Ahead", {0, 10, 80.5f}, {30, 20, 1});
  Building("Right", {60.5f, 10, 0}, {1, 20, 200});
  SceneObject& left = Building("Left", {-60.5f, 10, 0}, {1, 20, 200});
  w.Box("Billboard", {0, 10, -60.5f}, {30, 20, 1});  // not climbable
  LogCapture log;
  // Looking at the billboard: the latched button waits.
  Aim({0, 1.6f, 0}, {0, 0, -1});
  rope->Ropebtn();
  w.Run(0.1);
  EXPECT_EQ(rope->state, State::Normal);
  // Turning to a climbable building hooks it with no further press.
  Aim({0, 1.6f, 0}, {0, 0, 1});
  w.engine.RunFrame();
  ASSERT_EQ(rope->state, State::HookshotThrown);
  EXPECT_TRUE(FlightCollidersOn());
  EXPECT_EQ(log.Count("workinggggggggggggg"), 1u);
  EXPECT_EQ(log.Count("Ahead"), 1u);
  EXPECT_TRUE(hook->ActiveSelf());
  w.Run(0.25);
  EXPECT_EQ(rope->state, State::HookshotFlyingPlayer);  // looking on at it does not restart the throw
  EXPECT_EQ(log.Count("workinggggggggggggg"), 1u);
  // A building whose marker refuses the hook is ignored; another one re-hooks at once.
  left.GetComponent<BuildingColliderchk>()->IsCollider = true;
  const Vec3 hookedAhead = rope->hookshotPosition;
  Aim(w.PlayerPosition() + Vec3(0, 1.6f, 0), {-1, 0, 0});
  w.Run(0.1);
  EXPECT_EQ(rope->hookshotPosition, hookedAhead);
  Aim(w.PlayerPosition() + Vec3(0, 1.6f, 0), {1, 0, 0});
  w.engine.RunFrame();
  EXPECT_EQ(rope->state, State::HookshotThrown);
  EXPECT_NEAR(rope->hookshotPosition.x, 60.0f, 1e-3f);
  EXPECT_EQ(log.Count("Right"), 1u);
  (void)ahead;
}

TEST_F(HookshotTest, AClimbableBuildingWithoutMarkerIsReportedOnceAndNotHooked) {
  Building("Unmarked", {0, 10, 50.5f}, {30, 20, 1}, false);
  LogCapture log;
  rope->Ropebtn();
  w.Run(0.5);
  EXPECT_EQ(rope->state, State::Normal);
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{
                "Ropebehaviour: Unmarked is tagged FreeClimb but has no BuildingColliderchk; not hooked"}));
}

TEST_F(HookshotTest, ARopeButtonFlightEndsAtTheBuildingWithoutHookingItAgain) {
  // A facade 30 m ahead with its marker volume reaching 1.5 m out in front of it.
  SceneObject& b = Building("Block", {0, 10, 35.0f}, {30, 20, 10});
  b.AddComponent<BoxCollider>(Vec3(33, 23, 13)).SetIsTrigger(true);
  LogCapture log;
  rope->Ropebtn();
  w.Run(3.0);
  EXPECT_EQ(rope->state, State::Normal);
  EXPECT_EQ(log.Count("workinggggggggggggg"), 1u);
  EXPECT_TRUE(b.GetComponent<BuildingColliderchk>()->IsCollider);
  // Hooked on the facade itself, not on the marker volume in front of it.
  EXPECT_NEAR(rope->hookshotPosition.z, 30.0f, 1e-3f);
  EXPECT_GT(w.PlayerPosition().z, 29.0f);
  EXPECT_TRUE(WalkingCollidersOn());
}

TEST_F(HookshotTest, TheMarkerSetByThePlayerOnTheRoofRefusesTheHook) {
  // The roof volume of a building the player stands on: the player's layer sets the flag.
  SceneObject& b = Building("Home", {0, 10, 30.5f}, {30, 20, 1});
  b.AddComponent<BoxCollider>(Vec3(60, 20, 80)).SetIsTrigger(true);
  w.Run(0.1);
  ASSERT_TRUE(b.GetComponent<BuildingColliderchk>()->IsCollider);
  rope->Ropebtn();
  w.Run(0.2);
  EXPECT_EQ(rope->state, State::Normal);
}

}  // namespace
}  // namespace vigil::testing_package

namespace vigil::testing_package {
namespace {

// The key hooks whatever the camera ray meets: a tagged facade, an untagged wall, a marked
// building that refuses the rope button. Each hook ends at its point.
TEST_F(HookshotTest, TheKeyHooksAnySolidSurfaceTaggedOrNot) {
  struct Case {
    const char* tag;
    bool marker;
  };
  for (const Case c : {Case{"Untagged", false}, Case{"FreeClimb", true}}) {
    SCOPED_TRACE(c.tag);
    SceneObject& wall = w.Box(std::string("Wall") + c.tag, {0, 5, 12.5f}, {30, 10, 1}, c.tag);
    if (c.marker) wall.AddComponent<BuildingColliderchk>();
    w.physics->SyncTransforms();
    Aim(w.PlayerPosition() + Vec3(0, 1.6f, 0), {0, 0, 1});
    PressE();
    ASSERT_EQ(rope->state, State::HookshotThrown) << "the key refused the wall";
    EXPECT_NEAR(rope->hookshotPosition.z, 12.0f, 0.01f);
    EXPECT_TRUE(w.motor->HoldsAction(*rope)) << "the hook flies the hero without holding him";
    for (int frame = 0; frame < 120 && rope->state != State::Normal; ++frame) w.engine.RunFrame();
    EXPECT_EQ(rope->state, State::Normal);
    EXPECT_EQ(w.motor->ActionOwner(), nullptr);
    EXPECT_GT(w.PlayerPosition().z, 10.5f);
    w.scene().Destroy(wall);
    w.Teleport({0, 0, 0});
    w.Run(1.0);
  }
}

}  // namespace
}  // namespace vigil::testing_package
