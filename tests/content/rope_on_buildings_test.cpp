// The rope and the hookshot against the real level's climbable buildings: they hook the walls
// and roofs themselves, not the marker volumes around them, and the markers still know when
// the hero is on or against their building.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "character/ax_free_climb.h"
#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/health_component.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/button.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_spring_rope.h"
#include "traversal/rope/ropebehaviour.h"
#include "world/building_colliderchk.h"

namespace vigil::test {
namespace {

using RopeState = axGrapplingRope::GrapplingRopeStateType;

// A climbable building's wall seen from the street: the point aimed at on the wall, the wall's
// outward normal, and a foot position out on the street in front of it.
struct Facade {
  SceneObject* building = nullptr;
  Bounds box;
  Vec3 wallPoint{0.0f};
  Vec3 normal{0.0f};
  Vec3 foot{0.0f};
};

// Distance of a point from the wall's plane, positive in front of it.
float InFrontOf(const Facade& f, const Vec3& p) { return math::Dot(p - f.wallPoint, f.normal); }

class RopeOnBuildingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.settings.SetInt("VigilLevel", 0);
    w.Start("GamePlay");
    w.Run(0.5);
    gc = w.engine.GetScene().FindObjectOfType<GameController>();
    ASSERT_NE(gc, nullptr);
    player = gc->Player.Get();
    ASSERT_NE(player, nullptr);
    SceneObject* ok = w.Find("InstructionOk");
    ASSERT_NE(ok, nullptr);
    ok->GetComponent<Button>()->Click();
    rope = player->GetComponent<axGrapplingRope>();
    hookshot = player->GetComponent<Ropebehaviour>();
    auto* input = player->GetComponent<CharacterInput>();
    camera = input ? input->tpCamera.Get() : nullptr;
    physics = w.engine.GetSystem<PhysicsWorld>();
    ASSERT_TRUE(rope && hookshot && camera && physics);
    w.Run(0.5);
  }

  static const BoxCollider* Solid(const SceneObject& building) {
    const BoxCollider* box = building.GetComponent<BoxCollider>();
    return box && !box->IsTrigger() ? box : nullptr;
  }

  std::vector<SceneObject*> MarkedBuildings() {
    std::vector<SceneObject*> tagged, marked;
    w.engine.GetScene().FindSceneObjectsWithTag("FreeClimb", tagged);
    for (SceneObject* b : tagged)
      if (b->GetComponent<BuildingColliderchk>() && Solid(*b)) marked.push_back(b);
    return marked;
  }

  // A marked building's side with open street 7 m in front of it and nothing between.
  std::optional<Facade> FindFacade() {
    for (SceneObject* b : MarkedBuildings()) {
      const Bounds box = Solid(*b)->GetBounds();
      const Vec3 c = box.center, e = box.extents;
      const Vec3 normals[] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
      for (const Vec3& n : normals) {
        Facade f{b, box, Vec3(c.x + n.x * e.x, 5.0f, c.z + n.z * e.z), n, Vec3(0.0f)};
        f.foot = Vec3(f.wallPoint.x + n.x * 7.0f, 0.05f, f.wallPoint.z + n.z * 7.0f);
        if (box.Max().y < 8.0f) continue;
        RaycastHit down;
        if (!physics->Raycast(f.foot + Vec3(0, 100, 0), {0, -1, 0}, down, 200.0f, LayerMask{1u},
                              QueryTriggerInteraction::Ignore) ||
            down.point.y > 0.5f)
          continue;
        RaycastHit ahead;
        const Vec3 eye = f.foot + Vec3(0, 1.7f, 0);
        if (!physics->Raycast(eye, math::Normalize(f.wallPoint - eye), ahead, 20.0f, LayerMask{1u},
                              QueryTriggerInteraction::Ignore) ||
            &ahead.collider.Get()->GetSceneObject() != b)
          continue;
        return f;
      }
    }
    return std::nullopt;
  }

  void Teleport(const Vec3& p) {
    if (auto* rb = player->GetComponent<Rigidbody>()) {
      rb->SetPosition(p);
      rb->SetVelocity(Vec3(0.0f));
    }
    player->GetTransform().SetPosition(p);
  }

  // Turns the player camera towards a point, as the "aim" script verb does.
  void AimAt(const Vec3& target) {
    const Vec3 eye = player->GetTransform().Position() + Vec3(0.0f, camera->currentState.height, 0.0f);
    const Vec3 d = target - eye;
    const float len = math::Magnitude(d);
    camera->mouseX = std::atan2(d.x, d.z) * math::kRad2Deg;
    camera->mouseY = -std::asin(d.y / len) * math::kRad2Deg;  // the camera's pitch grows downwards
  }

  void Play(const std::string& text) { w.Play(text); }

  // Aims the rope at a point for half a second, with the aiming camera in place.
  void AimRope(const Vec3& target) {
    AimAt(target);
    Play("0 down T\n0.1 up T\n");
    for (int i = 0; i < 30; ++i) {
      AimAt(target);
      w.engine.RunFrame();
    }
  }

  GameWorld w;
  GameController* gc = nullptr;
  SceneObject* player = nullptr;
  axGrapplingRope* rope = nullptr;
  Ropebehaviour* hookshot = nullptr;
  CharacterCamera* camera = nullptr;
  PhysicsWorld* physics = nullptr;
};

TEST_F(RopeOnBuildingsTest, RopeAndHookshotAimedAtAClimbableWallHookTheWallItself) {
  const std::optional<Facade> found = FindFacade();
  ASSERT_TRUE(found.has_value()) << "no climbable facade with open street in front in level 0";
  const Facade& f = *found;
  const std::string name = f.building->Name();

  Teleport(f.foot);
  w.Run(0.5);
  AimRope(f.wallPoint);
  ASSERT_TRUE(rope->isAiming);
  EXPECT_TRUE(rope->isValidTarget);
  EXPECT_NEAR(InFrontOf(f, rope->aimPosition), 0.0f, 0.03f) << name << ": the aim rests in front of the wall";
  Play("0 tap Mouse0\n");
  for (int i = 0; i < 180 && rope->GrapplingRopeState() != RopeState::GrapplingMove; ++i) {
    AimAt(f.wallPoint);
    w.engine.RunFrame();
  }
  ASSERT_EQ(rope->GrapplingRopeState(), RopeState::GrapplingMove);
  const axSpringRope* line = rope->springRope.Get();
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(InFrontOf(f, line->targetPosition), 0.0f, 0.03f) << name << ": the rope hangs on thin air";
  const HealthComponent* health = player->GetComponent<HealthComponent>();
  ASSERT_NE(health, nullptr);
  const float before = health->currentHealth;
  w.Run(3.0);
  EXPECT_EQ(rope->GrapplingRopeState(), RopeState::None);
  // The pull ended at the wall: the hero clings to it, unhurt, and can climb on.
  const axFreeClimb* climb = player->GetComponent<axFreeClimb>();
  ASSERT_NE(climb, nullptr);
  EXPECT_TRUE(climb->dragInfo.inDrag) << name << ": the pull dropped the hero off the wall";
  EXPECT_EQ(health->currentHealth, before);
  Play("0 tap C\n");
  w.Run(2.5);
  ASSERT_FALSE(climb->dragInfo.inDrag);

  // The hookshot's key, from the same spot.
  Teleport(f.foot);
  w.Run(1.0);
  AimAt(f.wallPoint);
  w.Run(0.3);
  const float beforeHook = health->currentHealth;
  Play("0 tap E\n");
  w.Run(0.05);
  ASSERT_NE(hookshot->state, Ropebehaviour::State::Normal);
  EXPECT_NEAR(InFrontOf(f, hookshot->hookshotPosition), 0.0f, 0.03f) << name;
  float closest = 1e9f;
  for (int i = 0; i < 120 && hookshot->state != Ropebehaviour::State::Normal; ++i) {
    w.engine.RunFrame();
    closest = std::min(closest, InFrontOf(f, player->GetTransform().Position()));
  }
  EXPECT_EQ(hookshot->state, Ropebehaviour::State::Normal);
  EXPECT_LT(closest, 1.0f) << "the hero reached the wall";
  // And stays there: he clings instead of dropping to the street and taking the fall.
  w.Run(2.0);
  EXPECT_TRUE(climb->dragInfo.inDrag) << name << ": the hookshot dropped the hero off the wall";
  EXPECT_GE(health->currentHealth, beforeHook);
  EXPECT_GT(player->GetTransform().Position().y, 3.0f);
}

TEST_F(RopeOnBuildingsTest, OnAMarkedRoofTheRopeHooksTheRoofNotItsMarker) {
  SceneObject* roof = nullptr;
  Bounds box;
  for (SceneObject* b : MarkedBuildings()) {
    box = Solid(*b)->GetBounds();
    if (box.Max().y >= 20.0f && box.extents.x > 5.0f && box.extents.z > 5.0f) {
      roof = b;
      break;
    }
  }
  ASSERT_NE(roof, nullptr) << "no marked roof of 20 m or more in level 0";
  const float top = box.Max().y;
  auto* marker = roof->GetComponent<BuildingColliderchk>();
  Teleport(Vec3(box.center.x, top + 0.05f, box.center.z));
  w.Run(1.0);
  ASSERT_NEAR(player->GetTransform().Position().y, top, 0.2f) << "the hero stands on the roof";
  EXPECT_TRUE(marker->IsCollider) << "the marker knows the hero is on its building";

  // A spot on the roof ahead, below the marker volume's top.
  const Vec3 spot(box.center.x + 4.0f, top, box.center.z);
  AimRope(spot);
  ASSERT_TRUE(rope->isAiming);
  EXPECT_TRUE(rope->isValidTarget);
  EXPECT_NEAR(rope->aimPosition.y, top, 0.03f) << "the rope took the roof's own marker volume";
  Play("0 tap Y\n");  // let go of the rope
  w.Run(0.2);
  EXPECT_EQ(rope->GrapplingRopeState(), RopeState::None);

  // Down on the street the building no longer refuses the hookshot's button.
  const std::optional<Facade> f = FindFacade();
  ASSERT_TRUE(f.has_value());
  Teleport(f->foot);
  w.Run(1.0);
  EXPECT_FALSE(marker->IsCollider);
  EXPECT_TRUE(w.log.errors().empty()) << w.log.errors().front();
}

}  // namespace
}  // namespace vigil::test
