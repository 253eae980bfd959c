// The whole swing by scripted input on a street with a low wall ahead, and the ways it ends
// early: cancel, death, stamina and a free climb.
#include <cmath>

#include "platform/physics/rigidbody.h"
#include "traversal/rope/rope_fixture.h"

namespace vigil::testing_rope {
namespace {

class SwingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.Build();
    // A low wall 15 m ahead: the aim ray from the camera meets its face below the top, and
    // the pull ends one capsule height above that point, over the wall.
    r.w.Box("Wall", {0.0f, 0.8f, 15.5f}, {10.0f, 1.6f, 1.0f});
    r.w.Run(0.2);
  }
  axGrapplingRope& rope() { return *r.rope; }
  RopeWorld r;
};

TEST_F(SwingTest, AimThrowPullAndArrival) {
  ASSERT_TRUE(rope().IsAvailable());
  ASSERT_TRUE(r.cc->IsGrapplingRopeAvailable());
  Counter started, finished, cancelled, moving, validAim, invalidAim, crosshairOn;
  started.Bind(rope().OnStartAction);
  finished.Bind(rope().OnFinishAction);
  cancelled.Bind(rope().OnCancelAction);
  moving.Bind(rope().OnMoving);
  validAim.Bind(r.hud.crosshair->onCheckvalidAim);
  invalidAim.Bind(r.hud.crosshair->onCheckInvalidAim);
  crosshairOn.Bind(r.hud.crosshair->onEnableAim);

  r.w.Play("0 tap T");
  r.w.Run(0.3);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  EXPECT_EQ(r.animator->GetInteger("GrapplingRopeState"), 1);
  EXPECT_TRUE(rope().isOnAction);
  EXPECT_TRUE(r.cc->isStrafing);
  EXPECT_EQ(r.w.camera->currentStateName, "Aiming");
  EXPECT_EQ(started.count, 1);
  EXPECT_EQ(crosshairOn.count, 1);
  EXPECT_TRUE(r.hud.crosshair->isAimActive);
  EXPECT_TRUE(r.hud.aimTargetImage->Enabled());
  // The wall is in reach: valid from the first aimed frame, so no validity event fired.
  EXPECT_TRUE(rope().isValidTarget);
  EXPECT_EQ(validAim.count + invalidAim.count, 0);
  EXPECT_NEAR(rope().aimPosition.z, 15.0f, 1e-3f);
  const Vec3 hook = rope().aimPosition;

  r.w.Play("0 tap Mouse0");
  r.w.engine.RunFrames(2);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Throw);
  EXPECT_TRUE(rope().isThrowing);
  EXPECT_FALSE(rope().isAiming);
  EXPECT_FALSE(r.hud.crosshair->isAimActive);
  EXPECT_FALSE(r.hud.aimTargetImage->Enabled());
  EXPECT_FALSE(r.cc->isStrafing);

  // The throw animation sends the rope from the hand, then starts the pull.
  ASSERT_TRUE(r.RunUntil([&] { return r.rig.springRope->isOnAction; }, 1.0));
  EXPECT_EQ(rope().GrapplingRopeState(), State::Throw);
  EXPECT_TRUE(math::Equal(r.rig.springRope->targetPosition, hook));
  r.w.engine.RunFrame();
  EXPECT_EQ(r.rig.springRope->PositionCount(), 501);
  ASSERT_TRUE(r.RunUntil([&] { return rope().isOnMoveAction; }, 1.0));
  EXPECT_EQ(rope().GrapplingRopeState(), State::GrapplingMove);
  EXPECT_EQ(r.animator->GetInteger("GrapplingRopeState"), 3);
  EXPECT_FALSE(rope().isThrowing);
  EXPECT_TRUE(r.input->lockInput);
  EXPECT_TRUE(r.input->lockCameraInput);
  EXPECT_FALSE(r.cc->Body()->useGravity);
  EXPECT_TRUE(r.cc->isCrouching());
  EXPECT_TRUE(r.animator->GetBool("IsCrouching"));
  const Vec3 target = hook + kVec3Up * 1.8f;
  EXPECT_TRUE(math::Equal(rope().targetPosition, target));
  EXPECT_NEAR(rope().targetDistance, math::Distance(rope().startPosition, target), 1e-4f);

  ASSERT_TRUE(r.RunUntil([&] { return !rope().isOnMoveAction; }, 4.0));
  EXPECT_EQ(finished.count, 1);
  EXPECT_EQ(cancelled.count, 0);
  EXPECT_GT(moving.count, 40);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  EXPECT_EQ(r.animator->GetInteger("GrapplingRopeState"), 0);
  EXPECT_FALSE(rope().isOnAction);
  EXPECT_LE(math::Distance(r.w.PlayerPosition(), target), 0.35f);
  EXPECT_TRUE(r.cc->Body()->useGravity);
  EXPECT_FALSE(r.input->lockInput);
  EXPECT_FALSE(r.input->lockCameraInput);
  EXPECT_FALSE(r.cc->isCrouching());
  EXPECT_TRUE(r.cc->isGrounded);
  EXPECT_FALSE(r.input->changeCameraState);
  EXPECT_FALSE(r.rig.springRope->isOnAction);
  r.w.engine.RunFrame();
  EXPECT_EQ(r.rig.springRope->PositionCount(), 0);

  // Gravity and input are the player's again: he comes down and walks away.
  r.w.Run(1.5);
  EXPECT_LT(r.w.PlayerPosition().y, target.y - 1.0f);
  const float z = r.w.PlayerPosition().z;
  r.w.Play("0 down S\n0.8 up S");
  r.w.Run(0.9);
  EXPECT_LT(r.w.PlayerPosition().z, z - 0.5f);
}

TEST_F(SwingTest, CancelEndsTheAbilityFromEveryState) {
  Counter cancelled, finished;
  cancelled.Bind(rope().OnCancelAction);
  finished.Bind(rope().OnFinishAction);
  for (const char* stage : {"aiming", "throw", "pull"}) {
    SCOPED_TRACE(stage);
    cancelled.count = finished.count = 0;
    r.w.Play("0 tap T");
    r.w.Run(0.2);
    ASSERT_EQ(rope().GrapplingRopeState(), State::Aiming);
    if (std::string_view(stage) != "aiming") {
      r.w.Play("0 tap Mouse0");
      r.w.Run(0.1);
      ASSERT_EQ(rope().GrapplingRopeState(), State::Throw);
    }
    if (std::string_view(stage) == "pull") {
      ASSERT_TRUE(r.RunUntil([&] { return rope().isOnMoveAction; }, 1.5));
    }
    // The pull locks all input, but the cancel button is the rope's own.
    r.w.Play("0 tap Y");
    r.w.Run(0.1);
    EXPECT_EQ(rope().GrapplingRopeState(), State::None);
    EXPECT_FALSE(rope().isOnAction);
    EXPECT_FALSE(rope().isOnMoveAction);
    EXPECT_FALSE(rope().isThrowing);
    EXPECT_FALSE(rope().isAiming);
    EXPECT_EQ(cancelled.count, 1);
    EXPECT_EQ(finished.count, 0);
    EXPECT_FALSE(r.input->lockInput);
    EXPECT_FALSE(r.cc->isStrafing);
    EXPECT_FALSE(r.cc->isCrouching());
    EXPECT_TRUE(r.cc->Body()->useGravity);
    EXPECT_FALSE(r.rig.springRope->isOnAction);
    EXPECT_FALSE(r.hud.crosshair->isAimActive);
    // A cancelled throw animation plays out while it blends away; its moments throw nothing.
    r.w.Run(1.0);
    EXPECT_EQ(rope().GrapplingRopeState(), State::None);
    EXPECT_FALSE(rope().isOnMoveAction);
    EXPECT_FALSE(rope().isThrowing);
    EXPECT_FALSE(r.rig.springRope->isOnAction);
    r.w.Run(1.0);  // back on the street for the next stage
    r.w.Teleport({0.0f, 0.0f, 0.0f});
    r.w.Run(0.3);
  }
}

TEST_F(SwingTest, DeathDuringThePullFinishesItAtTheNextStep) {
  Counter cancelled, finished;
  cancelled.Bind(rope().OnCancelAction);
  finished.Bind(rope().OnFinishAction);
  r.w.Play("0 tap T\n0.2 tap Mouse0");
  ASSERT_TRUE(r.RunUntil([&] { return rope().isOnMoveAction; }, 2.0));
  r.w.Run(0.1);
  DamageInfo lethal(1000);
  rope().noDamageOnAction = false;
  r.cc->TakeDamage(lethal);
  ASSERT_TRUE(r.cc->isDead);
  r.w.engine.RunFrame();
  EXPECT_FALSE(rope().isOnMoveAction);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  EXPECT_EQ(finished.count, 1);
  EXPECT_GE(cancelled.count, 1);
  EXPECT_TRUE(r.cc->Body()->useGravity);
  // Every frame of a dead character cancels again.
  const int before = cancelled.count;
  r.w.engine.RunFrames(3);
  EXPECT_EQ(cancelled.count, before + 3);
}

TEST_F(SwingTest, DeathDuringTheThrowLeavesNothingHalfDone) {
  r.w.Play("0 tap T\n0.2 tap Mouse0");
  ASSERT_TRUE(r.RunUntil([&] { return rope().GrapplingRopeState() == State::Throw; }, 1.0));
  DamageInfo lethal(1000);
  r.cc->TakeDamage(lethal);
  ASSERT_TRUE(r.cc->isDead);
  r.w.Run(1.5);  // the throw animation would have thrown and pulled by now
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  EXPECT_FALSE(rope().isThrowing);
  EXPECT_FALSE(rope().isOnMoveAction);
  EXPECT_FALSE(r.rig.springRope->isOnAction);
  // Brought back, he can aim again.
  r.cc->isDead = false;
  r.cc->currentHealth = 100.0f;
  r.w.Run(0.2);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
}

TEST_F(SwingTest, RunningOutOfStaminaFinishesThePull) {
  Counter finished;
  finished.Bind(rope().OnFinishAction);
  r.w.Play("0 tap T\n0.2 tap Mouse0");
  ASSERT_TRUE(r.RunUntil([&] { return rope().isOnMoveAction; }, 2.0));
  const Vec3 start = rope().startPosition;
  r.cc->currentStamina = 0.1f;
  ASSERT_TRUE(r.RunUntil([&] { return !rope().isOnMoveAction; }, 0.2));
  EXPECT_EQ(finished.count, 1);
  EXPECT_FLOAT_EQ(r.cc->currentStamina, 0.0f);
  EXPECT_LT(math::Distance(r.w.PlayerPosition(), start), 3.0f);  // far from the wall still
  EXPECT_TRUE(r.cc->Body()->useGravity);
  // No stamina: no button does anything and the aim is frozen.
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
}

TEST(RopeAndClimb, StartingAFreeClimbInterruptsTheRopeInEveryStage) {
  struct Case {
    const char* stage;
    bool allowed;
  };
  for (const Case c : {Case{"aiming", true}, Case{"throw", true}, Case{"pull", true}, Case{"aiming", false}}) {
    SCOPED_TRACE(std::string(c.stage) + (c.allowed ? "" : ", not allowed"));
    RopeWorld r;
    r.Build();
    // A climbable wall right in front of the character; the aim finds it too.
    r.w.Box("ClimbWall", {0.0f, 3.0f, 0.9f}, {4.0f, 6.0f, 1.0f}, "FreeClimb");
    r.w.Run(0.2);
    r.climb->allowFromGrapplingRope = c.allowed;
    Counter cancelled;
    cancelled.Bind(r.rope->OnCancelAction);
    r.w.Play("0 tap T");
    r.w.Run(0.2);
    ASSERT_EQ(r.rope->GrapplingRopeState(), State::Aiming);
    if (std::string_view(c.stage) != "aiming") {
      r.w.Play("0 tap Mouse0");
      r.w.engine.RunFrames(2);
      ASSERT_EQ(r.rope->GrapplingRopeState(), State::Throw);
    }
    if (std::string_view(c.stage) == "pull") {
      ASSERT_TRUE(r.RunUntil([&] { return r.rope->isOnMoveAction; }, 1.5));
    }
    const bool climbed = r.climb->TryEnterClimb();
    EXPECT_EQ(climbed, c.allowed);
    EXPECT_EQ(r.cc->IsVFreeClimbOnAction(), c.allowed);
    EXPECT_EQ(r.rope->GrapplingRopeState() == State::None, c.allowed);
    EXPECT_EQ(r.rope->isOnAction, !c.allowed);
    EXPECT_EQ(cancelled.count, c.allowed ? 1 : 0);
    if (c.allowed) {
      EXPECT_FALSE(r.rope->isOnMoveAction);
      EXPECT_FALSE(r.rig.springRope->isOnAction);
    }
  }
}

}  // namespace
}  // namespace vigil::testing_rope

namespace vigil::testing_rope {
namespace {

// Killed after the rope left the hand and before the pull began: the rope is taken away, not
// left hanging drawn from a dead hero.
TEST_F(SwingTest, DeathBetweenTheThrowAndThePullTakesTheDrawnRopeAway) {
  r.w.Play("0 tap T\n0.2 tap Mouse0");
  ASSERT_TRUE(r.RunUntil([&] { return rope().isThrowing; }, 2.0));
  ASSERT_TRUE(r.RunUntil([&] { return r.rig.line->PositionCount() > 0 || rope().isOnMoveAction; }, 1.0));
  ASSERT_FALSE(rope().isOnMoveAction) << "the pull began before the rope was seen";
  ASSERT_GT(r.rig.line->PositionCount(), 0) << "the thrown rope is not drawn";
  DamageInfo lethal(1000);
  r.cc->TakeDamage(lethal);
  ASSERT_TRUE(r.cc->isDead);
  r.w.Run(1.0);
  EXPECT_EQ(r.rig.line->PositionCount(), 0) << "the rope stays drawn on a dead hero";
  EXPECT_FALSE(r.rig.springRope->isOnAction);
  EXPECT_FALSE(rope().isOnMoveAction);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
}

}  // namespace
}  // namespace vigil::testing_rope
