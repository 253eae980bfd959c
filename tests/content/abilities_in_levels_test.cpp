// The hero's moves played by input script in the real levels: a sprint crash, a hard landing,
// the wind of level 3 and a rope pickup that refused once.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/ragdoll.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/button.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_grappling_rope_collectable.h"

namespace vigil::test {
namespace {

// One level of the game, played from its start.
class LevelRun {
 public:
  void Begin(int level) {
    w.settings.SetInt("VigilLevel", level);
    w.Start("GamePlay");
    w.Run(0.5);
    GameController* gc = w.engine.GetScene().FindObjectOfType<GameController>();
    ASSERT_NE(gc, nullptr);
    player = gc->Player.Get();
    ASSERT_NE(player, nullptr);
    SceneObject* ok = w.Find("InstructionOk");
    ASSERT_NE(ok, nullptr);
    ok->GetComponent<Button>()->Click();
    flying = player->GetComponent<axFreeFlying>();
    rope = player->GetComponent<axGrapplingRope>();
    auto* input = player->GetComponent<CharacterInput>();
    camera = input ? input->tpCamera.Get() : nullptr;
    physics = w.engine.GetSystem<PhysicsWorld>();
    ASSERT_TRUE(flying && rope && camera && physics);
    w.Run(0.5);
  }

  void Teleport(const Vec3& p) {
    if (auto* rb = player->GetComponent<Rigidbody>()) {
      rb->SetPosition(p);
      rb->SetVelocity(Vec3(0.0f));
    }
    player->GetTransform().SetPosition(p);
  }
  Vec3 Position() const { return player->GetTransform().Position(); }
  Vec3 Flat(const Vec3& v) const { return Vec3(v.x, 0.0f, v.z); }

  // A tall solid building side with open street `distance` m in front of it.
  struct Wall {
    Vec3 point;   // on the wall, 6 m up
    Vec3 normal;  // out of the wall
  };
  std::optional<Wall> FindWall(float distance) {
    std::vector<SceneObject*> tagged;
    w.engine.GetScene().FindSceneObjectsWithTag("FreeClimb", tagged);
    for (SceneObject* b : tagged) {
      const BoxCollider* box = b->GetComponent<BoxCollider>();
      if (!box || box->IsTrigger()) continue;
      const Bounds bounds = box->GetBounds();
      if (bounds.Max().y < 15.0f) continue;
      const Vec3 c = bounds.center, e = bounds.extents;
      for (const Vec3 n : {Vec3(0, 0, -1), Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(1, 0, 0)}) {
        const Wall wall{Vec3(c.x + n.x * e.x, 6.0f, c.z + n.z * e.z), n};
        const Vec3 from = wall.point + n * distance;
        RaycastHit hit;
        if (!physics->Raycast(from, -n, hit, distance + 1.0f, LayerMask{1u}, QueryTriggerInteraction::Ignore) ||
            &hit.collider.Get()->GetSceneObject() != b)
          continue;
        if (!physics->Raycast(from, Vec3(0, -1, 0), hit, 10.0f, LayerMask{1u}, QueryTriggerInteraction::Ignore) ||
            hit.point.y > 0.5f)
          continue;
        return wall;
      }
    }
    return std::nullopt;
  }
  // Turns the camera (and so the flight's aim) to a heading along `d`, level.
  void Face(const Vec3& d) {
    camera->mouseX = std::atan2(d.x, d.z) * math::kRad2Deg;
    camera->mouseY = 0.0f;
  }

  GameWorld w;
  SceneObject* player = nullptr;
  axFreeFlying* flying = nullptr;
  axGrapplingRope* rope = nullptr;
  CharacterCamera* camera = nullptr;
  PhysicsWorld* physics = nullptr;
};

TEST(AbilitiesInLevels, ASprintIntoAWallEndsTheFlightInARagdoll) {
  LevelRun r;
  r.Begin(0);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::optional<LevelRun::Wall> wall = r.FindWall(14.0f);
  ASSERT_TRUE(wall.has_value()) << "no tall facade with open street in level 0";
  const Ragdoll* ragdoll = r.player->GetComponent<Ragdoll>();
  ASSERT_NE(ragdoll, nullptr) << "the hero carries no ragdoll";
  r.Teleport(wall->point + wall->normal * 14.0f - Vec3(0.0f, 1.0f, 0.0f));
  r.Face(-wall->normal);
  r.w.Play("0 tap Z\n0.3 down W\n0.4 down LeftShift\n");
  bool crashed = false;
  for (int i = 0; i < 240 && !crashed; ++i) {
    r.Face(-wall->normal);
    r.w.engine.RunFrame();
    crashed = ragdoll->isActive;
  }
  r.w.Play("0 up LeftShift\n0 up W\n");
  EXPECT_TRUE(crashed) << "the hero flew into the wall and stayed in flight";
  EXPECT_FALSE(r.flying->IsOnAction());
}

TEST(AbilitiesInLevels, AHardLandingLeavesACraterUnderTheHero) {
  LevelRun r;
  r.Begin(0);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  r.Teleport(Vec3(0.0f, 30.0f, 8.0f));
  r.w.Play("0 tap Z\n");
  r.w.Run(0.3);
  ASSERT_TRUE(r.flying->IsOnAction());
  r.w.Play("0 tap Z\n");
  r.w.Run(0.1);
  EXPECT_EQ(r.flying->FlyingState(), static_cast<int>(axFreeFlying::FreeFlyingAnimatorState::HardLanding));
  EXPECT_NE(r.w.Find("HardLandingDust"), nullptr) << "no dust ring on the hero";
  r.w.Run(3.0);
  EXPECT_FALSE(r.flying->IsOnAction());
  SceneObject* crater = r.w.Find("HardLandingCrater");
  ASSERT_NE(crater, nullptr) << "the landing left no crater";
  const Vec3 c = crater->GetTransform().Position();
  EXPECT_LT(math::Magnitude(r.Flat(c - r.Position())), 1.0f) << "the crater is not under the hero";
  EXPECT_NEAR(c.y, 0.0f, 0.3f) << "the crater is not on the street";
}

// Hovering without input: the wind of level 3 carries the hero off, the still air of level 0
// leaves him where he took off.
TEST(AbilitiesInLevels, HoveringInTheWindOfLevelThreeMovesTheHero) {
  struct Case {
    int level;
    bool windy;
  };
  for (const Case c : {Case{3, true}, Case{0, false}}) {
    SCOPED_TRACE(c.level);
    LevelRun t;
    t.Begin(c.level);
    if (::testing::Test::HasFatalFailure()) return;
    t.w.Play("0 tap Z\n");
    t.w.Run(0.5);
    ASSERT_TRUE(t.flying->IsOnAction());
    const Vec3 start = t.Position();
    t.w.Run(3.0);
    ASSERT_TRUE(t.flying->IsOnAction());
    const float moved = math::Magnitude(t.Flat(t.Position() - start));
    if (c.windy) EXPECT_GT(moved, 1.0f) << "the wind does not move the hovering hero";
    else EXPECT_LT(moved, 0.2f);
  }
}

TEST(AbilitiesInLevels, ARefusedPickupIsTakenOnceRopeHasBeenSpent) {
  LevelRun r;
  r.Begin(3);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::vector<axGrapplingRopeCollectable*> pickups;
  r.w.engine.GetScene().FindObjectsOfType(pickups);
  ASSERT_FALSE(pickups.empty());
  axGrapplingRopeCollectable* pickup = pickups.front();
  ASSERT_GT(pickup->amount, 1) << "a pickup worth 1 cannot tell its amount from one";
  SceneObject& object = pickup->GetSceneObject();
  const std::string name = object.Name();  // the object is gone once taken
  const Vec3 at = object.GetTransform().Position();
  const Vec3 away = at + Vec3(0.0f, 0.0f, 6.0f);
  r.rope->useUnlimitedRope = false;
  r.rope->ropeAmount = r.rope->ropeMaxAmount;

  r.Teleport(at);
  r.w.Run(0.3);
  EXPECT_EQ(r.rope->ropeAmount, r.rope->ropeMaxAmount);
  ASSERT_NE(r.w.Find(name), nullptr) << "a refused pickup left the level";

  r.Teleport(away);
  r.w.Run(0.3);
  const int amount = pickup->amount;
  for (int i = 0; i < amount; ++i) r.rope->ThrowRope();  // the throws spend it
  const int spent = r.rope->ropeAmount;
  r.Teleport(at);
  r.w.Run(0.3);
  EXPECT_EQ(r.rope->ropeAmount, spent + amount);
  EXPECT_EQ(r.w.Find(name), nullptr) << "the pickup was not taken";
}

}  // namespace
}  // namespace vigil::test

namespace vigil::test {
namespace {

// The HUD's flight buttons, by touch: Fly takes off and lands, Descend sinks, Escape dashes.
TEST(AbilitiesInLevels, TheHudsFlightButtonsFlyByTouch) {
  LevelRun r;
  r.Begin(0);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  r.Teleport(Vec3(0.0f, 6.0f, 8.0f));
  r.w.Play("0 touch Fly tap\n");
  r.w.Run(0.3);
  ASSERT_TRUE(r.flying->IsOnAction()) << "the Fly button did not take off";
  const float y = r.Position().y;
  r.w.Play("0 touch Descend down\n1 touch Descend up\n");
  r.w.Run(0.5);
  EXPECT_FLOAT_EQ(r.flying->UpDownInput(), -1.0f);
  r.w.Run(0.6);
  EXPECT_LT(r.Position().y, y - 0.3f) << "the Descend button did not sink the hero";
  const Vec3 before = r.flying->FlyingEscapeDirection();
  r.w.Play("0 axis Vertical 1\n0.3 touch FlyEscape tap\n0.5 axis Vertical 0\n");
  r.w.Run(0.6);
  EXPECT_NE(r.flying->FlyingEscapeDirection(), before) << "the Escape button did not dash";
  r.w.Play("0 touch Fly tap\n");
  r.w.Run(0.3);
  EXPECT_FALSE(r.flying->IsOnAction()) << "the Fly button did not land";
}

}  // namespace
}  // namespace vigil::test
