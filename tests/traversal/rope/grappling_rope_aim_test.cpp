// Aiming: the aim ray's cases, the crosshair's event rules, entering and leaving aiming by
// the buttons, and what the aim holds of the character.
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "traversal/rope/rope_fixture.h"

namespace vigil::testing_rope {
namespace {

class AimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.Build();
    r.w.Run(0.3);
  }
  axGrapplingRope& rope() { return *r.rope; }
  // Puts the view at `position` looking along `direction`, as the camera would after its
  // late update, and returns the unit direction.
  Vec3 View(const Vec3& position, const Vec3& direction) {
    r.w.camera->GetTransform().SetPositionAndRotation(position, math::LookRotation(direction));
    return math::Normalize(direction);
  }
  // A wide wall facing the view, its face `distance` metres along the ray.
  void WallAcross(const Vec3& origin, const Vec3& dir, float distance) {
    SceneObject& wall = r.w.Box("Wall", origin + dir * (distance + 0.5f), {30.0f, 30.0f, 1.0f});
    wall.GetTransform().SetRotation(math::LookRotation(dir));
    r.w.physics->SyncTransforms();
  }
  RopeWorld r;
};

TEST_F(AimTest, RayCases) {
  struct Case {
    const char* name;
    float wall;  // < 0: no wall
    bool valid;
    float pointDistance;  // along the ray from the camera
  };
  const Case cases[] = {
      {"wall at 15 m", 15.0f, true, 15.0f},
      {"wall at 25 m is out of reach", 25.0f, false, 20.0f},
      {"wall at 0.5 m: the minimum plays no part", 0.5f, true, 0.5f},
      {"nothing", -1.0f, false, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RopeWorld local;
    local.Build();
    local.w.Run(0.2);
    const Vec3 origin = local.w.PlayerPosition() + Vec3(0.6f, 1.5f, -1.2f);
    local.w.camera->GetTransform().SetPositionAndRotation(origin, kQuatIdentity);
    if (c.wall > 0.0f) {
      local.w.Box("Wall", origin + kVec3Forward * (c.wall + 0.5f), {30.0f, 30.0f, 1.0f});
      local.w.physics->SyncTransforms();
    }
    local.rope->SetAimingMode(true, false);
    local.rope->UpdateAimPosition();
    EXPECT_EQ(local.rope->isValidTarget, c.valid);
    EXPECT_NEAR(math::Distance(local.rope->aimPosition, origin + kVec3Forward * c.pointDistance), 0.0f, 1e-3f);
    EXPECT_EQ(local.hud.crosshair->isValid, c.valid);
  }
}

TEST_F(AimTest, TheCharacterInFrontOfTheViewIsLookedPast) {
  rope().targetLayerMask = 1u | (1u << testing_package::kPlayerLayer);
  const Vec3 player = r.w.PlayerPosition();
  const Vec3 origin = player + Vec3(0.0f, 1.0f, -3.0f);
  const Vec3 dir = View(origin, kVec3Forward);
  rope().SetAimingMode(true, false);
  // Nothing behind him: the point on his own capsule counts, and is valid.
  rope().UpdateAimPosition();
  EXPECT_TRUE(rope().isValidTarget);
  EXPECT_NEAR(rope().aimPosition.z, player.z - 0.3f, 0.02f);
  // A wall 12 m down the ray: the aim goes through him to the wall.
  WallAcross(origin, dir, 12.0f);
  rope().UpdateAimPosition();
  EXPECT_TRUE(rope().isValidTarget);
  EXPECT_NEAR(math::Distance(rope().aimPosition, origin + dir * 12.0f), 0.0f, 1e-3f);
}

TEST_F(AimTest, FreeClimbLimitsTheAimAngle) {
  struct Case {
    float degrees;
    bool allow;
    bool valid;
  };
  for (const Case c : {Case{120.0f, true, false}, Case{90.0f, true, true}, Case{120.0f, false, true}}) {
    SCOPED_TRACE(c.degrees);
    RopeWorld local;
    local.Build();
    local.w.Run(0.2);
    local.rope->allowFromFreeClimb = c.allow;
    local.climb->dragInfo.inDrag = true;  // hanging on a wall, facing +z
    ASSERT_TRUE(local.cc->IsVFreeClimbOnAction());
    const Vec3 dir = math::Euler(0.0f, c.degrees, 0.0f) * kVec3Forward;
    const Vec3 origin = local.w.PlayerPosition() + kVec3Up * 1.5f;
    local.w.camera->GetTransform().SetPositionAndRotation(origin, math::LookRotation(dir));
    SceneObject& wall = local.w.Box("Wall", origin + dir * 10.5f, {30.0f, 30.0f, 1.0f});
    wall.GetTransform().SetRotation(math::LookRotation(dir));
    local.w.physics->SyncTransforms();
    local.rope->SetAimingMode(true, false);
    local.rope->UpdateAimPosition();
    EXPECT_EQ(local.rope->isValidTarget, c.valid);
    EXPECT_NEAR(math::Distance(local.rope->aimPosition, origin + dir * 10.0f), 0.0f, 1e-3f);
  }
}

TEST_F(AimTest, CrosshairEventRules) {
  axScreenCrosshair& ch = *r.hud.crosshair;
  Counter on, off, valid, invalid;
  on.Bind(ch.onEnableAim);
  off.Bind(ch.onDisableAim);
  valid.Bind(ch.onCheckvalidAim);
  invalid.Bind(ch.onCheckInvalidAim);
  EXPECT_TRUE(ch.isValid);  // Init made it valid
  ch.SetActiveAim(true);
  ch.SetActiveAim(true);
  EXPECT_EQ(on.count, 1);
  ch.SetAimToCenter(true);  // right after switching on: valid already, no event
  EXPECT_EQ(valid.count + invalid.count, 0);
  ch.SetAimToCenter(false);
  ch.SetAimToCenter(false);
  EXPECT_EQ(invalid.count, 1);
  ch.SetAimToCenter(true);
  EXPECT_EQ(valid.count, 1);
  ch.SetAimToCenter(false);
  ch.SetActiveAim(false);
  EXPECT_EQ(off.count, 1);
  EXPECT_FALSE(ch.isValid);
  ch.SetActiveAim(true);  // on again: valid without an event
  EXPECT_TRUE(ch.isValid);
  EXPECT_EQ(valid.count, 1);
  EXPECT_EQ(on.count, 2);
}

TEST_F(AimTest, CrosshairMarkers) {
  axScreenCrosshair& ch = *r.hud.crosshair;
  RectTransform& center = *r.hud.aimCenter;
  RectTransform& target = *r.hud.aimTarget;
  // The centre mode puts the target marker on the centre marker at its laid-out size.
  center.anchoredPosition = {5.0f, 7.0f};
  target.anchoredPosition = {100.0f, 100.0f};
  target.sizeDelta = {1.0f, 1.0f};
  ch.SetAimToCenter(true);
  EXPECT_EQ(target.anchoredPosition, Vec2(5.0f, 7.0f));
  EXPECT_EQ(target.sizeDelta, ch.sizeDeltaTarget);

  // World-point mode: an invalid point leaves both markers where they are.
  const Vec3 ahead = r.w.camera->Position() + r.w.camera->Forward() * 10.0f;
  ch.SetAimToCenter(false);
  ch.SetAimToWordPosition(ahead, false);
  EXPECT_EQ(target.anchoredPosition, Vec2(5.0f, 7.0f));
  // A point straight ahead sits at the canvas centre; the markers grow while moving.
  ch.SetAimToWordPosition(ahead, true);
  EXPECT_NEAR(target.anchoredPosition.x, 0.0f, 1e-2f);
  EXPECT_NEAR(target.anchoredPosition.y, 0.0f, 1e-2f);
  EXPECT_EQ(center.anchoredPosition, Vec2(5.0f, 7.0f));  // aimCenterToTarget is off
  r.cc->input = {0.0f, 0.0f, 1.0f};
  const Vec2 before = center.sizeDelta;
  for (int i = 0; i < 200; ++i) {
    r.w.engine.RunFrame();
    r.cc->input = {0.0f, 0.0f, 1.0f};
    ch.SetAimToWordPosition(ahead, true);
  }
  EXPECT_GT(center.sizeDelta.x, before.x * 1.9f);
  EXPECT_NEAR(center.sizeDelta.x, ch.sizeDeltaCenter.x * 2.0f, 0.5f);
}

TEST_F(AimTest, ToggleAndHoldModes) {
  Counter cancelled;
  cancelled.Bind(rope().OnCancelAction);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  EXPECT_EQ(cancelled.count, 1);
  EXPECT_FALSE(r.input->changeCameraState);

  rope().aimHoldingButton = true;
  r.w.Play("0 down T\n0.3 up T");
  r.w.Run(0.2);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  r.w.Run(0.2);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  EXPECT_EQ(cancelled.count, 2);
}

TEST_F(AimTest, SameFrameTies) {
  r.w.Box("Wall", r.w.PlayerPosition() + Vec3(0.0f, 0.0f, 12.0f), {30.0f, 30.0f, 1.0f});
  r.w.Run(0.1);
  // Toggle mode: a throw press beats the aim press that would end aiming.
  r.w.Play("0 tap T");
  r.w.Run(0.2);
  ASSERT_TRUE(rope().isValidTarget);
  r.w.Play("0 tap T\n0 tap Mouse0");
  r.w.engine.RunFrames(2);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Throw);
  rope().Interrupt();
  r.w.Run(1.5);
  // Hold mode: letting go of aim beats a throw press.
  rope().aimHoldingButton = true;
  r.w.Play("0 down T");
  r.w.Run(0.2);
  ASSERT_EQ(rope().GrapplingRopeState(), State::Aiming);
  r.w.Play("0 up T\n0 tap Mouse0");
  r.w.engine.RunFrames(2);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
}

TEST_F(AimTest, ThrowNeedsAValidTargetAndTheThrowIgnoresAimAndThrow) {
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  ASSERT_FALSE(rope().isValidTarget);  // open street ahead
  EXPECT_TRUE(r.hud.aimTargetImage->Enabled());
  EXPECT_EQ(r.hud.aimTargetImage->color, kCrosshairInvalidColor);  // nothing to hook
  r.w.Play("0 tap Mouse0");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);

  r.w.Box("Wall", r.w.PlayerPosition() + Vec3(0.0f, 0.0f, 12.0f), {30.0f, 30.0f, 1.0f});
  r.w.Run(0.1);
  r.w.Play("0 tap Mouse0");
  r.w.engine.RunFrames(2);
  ASSERT_EQ(rope().GrapplingRopeState(), State::Throw);
  r.w.Play("0 tap T\n0.05 tap Mouse0");
  r.w.engine.RunFrames(6);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Throw);
  EXPECT_FALSE(rope().isAiming);
}

TEST_F(AimTest, AimingWithoutMovementLocksAndLeavingUnlocksWhoeverLocked) {
  rope().canMoveOnAiming = false;
  rope().SetAimingMode(true, false);
  EXPECT_TRUE(r.input->lockInput);
  EXPECT_TRUE(r.cc->lockMovement);
  rope().SetAimingMode(false, true);
  EXPECT_FALSE(r.input->lockInput);
  EXPECT_FALSE(r.cc->lockMovement);

  rope().canMoveOnAiming = true;
  Counter started, cancelled;
  started.Bind(rope().OnStartAction);
  cancelled.Bind(rope().OnCancelAction);
  rope().SetAimingMode(true, false);
  r.input->SetLockBasicInput(true);  // someone else's lock
  r.cc->lockMovement = true;
  rope().SetAimingMode(false, false);  // the throw's way out: still on action, no event
  EXPECT_FALSE(r.input->lockInput);
  EXPECT_FALSE(r.cc->lockMovement);
  EXPECT_TRUE(rope().isOnAction);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  EXPECT_EQ(started.count, 1);
  EXPECT_EQ(cancelled.count, 0);
}

TEST_F(AimTest, AimingTurnsTheCharacterToTheView) {
  r.w.camera->mouseX = 90.0f;  // the player looks to the right
  r.w.Run(0.1);
  r.w.Play("0 tap T");
  r.w.Run(0.3);
  ASSERT_EQ(rope().GrapplingRopeState(), State::Aiming);
  EXPECT_NEAR(math::DeltaAngle(r.w.player->GetTransform().EulerAngles().y, 90.0f), 0.0f, 1.0f);
}

TEST_F(AimTest, InputIsIgnoredDuringACustomActionButNotWhileClimbing) {
  r.cc->customAction = true;
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  r.cc->customAction = false;
  // A climb is a custom action the rope works from.
  r.w.Box("ClimbWall", r.w.PlayerPosition() + Vec3(0.0f, 3.0f, 0.9f), {4.0f, 6.0f, 1.0f}, "FreeClimb");
  r.w.Run(0.1);
  ASSERT_TRUE(r.climb->TryEnterClimb());
  ASSERT_TRUE(r.cc->customAction);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  rope().Interrupt();
  ASSERT_TRUE(r.cc->IsVFreeClimbOnAction());
  rope().allowFromFreeClimb = false;
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
}

TEST_F(AimTest, CameraStatesAndTheAnimatorMirror) {
  rope().aimingCameraState.clear();
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  EXPECT_FALSE(r.input->changeCameraState);  // an empty aiming state leaves the camera alone
  // Writing the current state does not touch the animator.
  r.animator->SetInteger("GrapplingRopeState", 7);
  rope().GrapplingRopeState(State::Aiming);
  EXPECT_EQ(r.animator->GetInteger("GrapplingRopeState"), 7);
  rope().GrapplingRopeState(State::None);
  EXPECT_EQ(r.animator->GetInteger("GrapplingRopeState"), 0);
}

}  // namespace
}  // namespace vigil::testing_rope
