// The throw and the pull step by step: the path's numbers, arrival, stamina, the finish and
// the interrupt, and what each gives back to the motor.
#include <algorithm>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "traversal/rope/rope_fixture.h"

namespace vigil::testing_rope {
namespace {

// Calls the rope's own methods in the order the throw animation would, so most numbers can be
// checked without waiting for frames. SetUp lets the character settle, fixes the capsule height at
// 2 m and only then records the start position that hooks and expected positions are measured
// from. HookAt leaves the rope in a running pull; a test then steps it with FixedUpdate or ends it
// with FinishGrapplingMove or Interrupt. Rope, motor, input and sounds share one world per test,
// so cases looped inside a test begin from what the previous case left behind.
class PullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.Build();
    r.w.Run(0.3);  // standing still on the street
    r.cc->Capsule()->SetHeight(2.0f);
    start = r.w.PlayerPosition();
  }
  axGrapplingRope& rope() { return *r.rope; }
  // Hooks the rope at `hook` as the throw animation would, without running a frame.
  void HookAt(const Vec3& hook) {
    rope().GrapplingRopeState(State::Throw);
    rope().isOnAction = true;
    rope().aimPosition = hook;
    rope().ThrowRope();
    rope().ReadyToGrappleRope();
  }
  RopeWorld r;
  Vec3 start{0.0f};
  static constexpr float kStep = 0.02f;
};

TEST_F(PullTest, FifteenMetreHookPathNumbers) {
  // The lead and timer arithmetic below uses kStep, so the engine's fixed step has to match it.
  ASSERT_FLOAT_EQ(r.w.engine.GetTime().FixedDeltaTime(), kStep);
  HookAt(start + Vec3(0.0f, 0.0f, 15.0f));
  ASSERT_TRUE(rope().isOnMoveAction);
  // The pull aims one capsule height above the hook, here 2 m. The length is then sqrt(15² + 2²) =
  // sqrt(229) = 15.1327 m, and at a move speed of 10 it takes 1.5133 s.
  EXPECT_TRUE(math::Equal(rope().targetPosition, start + Vec3(0.0f, 2.0f, 15.0f)));
  EXPECT_NEAR(rope().targetDistance, 15.1327f, 1e-3f);
  const float duration = rope().targetDistance / rope().moveSpeed;
  EXPECT_NEAR(duration, 1.5133f, 1e-3f);

  // One step that ends at t = 0.5: the midpoint, a lead of Δ × 10 × speed factor toward the
  // target (factor 1.26972 at 0.5) and 0.06121 m of lift.
  rope().timer = 0.5f * duration - kStep;
  // The step adds its 0.02 s before it places the character, which is why the timer was set one
  // step short of the midpoint.
  rope().FixedUpdate();
  const Vec3 target = rope().targetPosition;
  const Vec3 along = math::Normalize(target - start);
  // The lead comes to 0.02 × 10 × 1.26972 = 0.254 m along the straight line, and the lift is added
  // on the world's up axis, not at right angles to the path.
  const Vec3 expected = (start + target) * 0.5f + along * (kStep * 10.0f * 1.26972f) + kVec3Up * 0.061208f;
  EXPECT_NEAR(math::Distance(r.w.PlayerPosition(), expected), 0.0f, 1e-4f);
  EXPECT_TRUE(math::Equal(rope().newPosition, r.w.PlayerPosition()));
  EXPECT_TRUE(r.rig.springRope->isOnAction);

  // At the end of the schedule the path is the target itself and the rope starts back...
  rope().timer = duration;
  // The timer is already at the full duration and this step goes beyond it, so the check also
  // shows that the path does not overshoot the target.
  rope().FixedUpdate();
  EXPECT_NEAR(math::Distance(r.w.PlayerPosition(), target), 0.0f, 1e-4f);
  // Arrival by schedule lets the rope return gradually and does not yet end the pull. The finish
  // comes from the distance check of the following step.
  EXPECT_FALSE(r.rig.springRope->isOnAction);
  EXPECT_FALSE(r.rig.springRope->releaseImmediately);
  // ...and the next step finds it there and finishes, dropping the rope at once.
  Counter finished;
  finished.Bind(rope().OnFinishAction);
  rope().FixedUpdate();
  EXPECT_EQ(finished.count, 1);
  EXPECT_FALSE(rope().isOnMoveAction);
  EXPECT_TRUE(r.rig.springRope->releaseImmediately);
}

TEST_F(PullTest, TargetWithinTheCapsuleRadiusFinishesOnTheFirstStepWithoutMoving) {
  Counter finished, moving;
  finished.Bind(rope().OnFinishAction);
  moving.Bind(rope().OnMoving);
  HookAt(start - Vec3(0.0f, 2.0f, 0.0f) + Vec3(0.1f, 0.0f, 0.0f));  // target 0.1 m beside him
  // The remaining distance is tested before any movement. At 0.1 m it is already inside the
  // collider radius, so the step finishes without raising OnMoving or touching the position.
  rope().FixedUpdate();
  EXPECT_EQ(finished.count, 1);
  EXPECT_EQ(moving.count, 0);
  EXPECT_TRUE(math::Equal(r.w.PlayerPosition(), start));
  EXPECT_NEAR(rope().remainDistance, 0.1f, 1e-4f);
}

TEST_F(PullTest, StaminaPointOneLastsOneStep) {
  r.cc->currentStamina = 0.1f;
  HookAt(start + Vec3(0.0f, 0.0f, 15.0f));
  // The cost per step is 20 a second × 0.02 s = 0.4. The step that empties the stamina still moves
  // him; the empty value is only acted on by the step after it.
  rope().FixedUpdate();
  EXPECT_FLOAT_EQ(r.cc->currentStamina, 0.0f);  // 0.4 asked, held at 0
  EXPECT_FLOAT_EQ(r.cc->currentStaminaRecoveryDelay, 1.5f);
  EXPECT_TRUE(rope().isOnMoveAction);
  EXPECT_FALSE(math::Equal(r.w.PlayerPosition(), start));
  rope().FixedUpdate();
  EXPECT_FALSE(rope().isOnMoveAction);
}

TEST_F(PullTest, NoStaminaRulesWhenGrapplingStaminaIsZero) {
  rope().grapplingStamina = 0.0f;
  r.cc->currentStamina = 0.0f;
  HookAt(start + Vec3(0.0f, 0.0f, 15.0f));
  // Two steps are needed: with a cost set, empty stamina would end the pull on the second at the
  // latest.
  rope().FixedUpdate();
  rope().FixedUpdate();
  EXPECT_TRUE(rope().isOnMoveAction);
  EXPECT_FLOAT_EQ(r.cc->currentStamina, 0.0f);
}

TEST_F(PullTest, FinishOutsideAPullOnlyLogs) {
  LogCapture log;
  // An arbitrary value that makes a write to remainDistance visible. Passing false leaves it
  // alone, while passing true sets it to the collider radius even though no pull is running.
  rope().remainDistance = 7.0f;
  rope().FinishGrapplingMove(false);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"FinishGrapplingMove"});
  EXPECT_FLOAT_EQ(rope().remainDistance, 7.0f);
  rope().FinishGrapplingMove(true);
  EXPECT_FLOAT_EQ(rope().remainDistance, rope().colliderRadius);
  EXPECT_EQ(log.Count("FinishGrapplingMove"), 2u);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
}

TEST_F(PullTest, FinishMarksGroundedAndInterruptDoesNot) {
  struct Case {
    const char* name;
    bool interrupt;
    bool grounded;
  };
  for (const Case c : {Case{"finish", false, true}, Case{"interrupt", true, false}}) {
    SCOPED_TRACE(c.name);
    HookAt(start + Vec3(0.0f, 0.0f, 15.0f));
    // Each flag is set opposite to what the checks expect, so a passing check means the call wrote
    // it. The exception is the interrupt case, where isGrounded must simply stay false.
    r.cc->isGrounded = false;
    r.cc->isJumping = r.cc->isSprinting = true;
    r.cc->lockRotation = true;
    if (c.interrupt) rope().Interrupt();
    else rope().FinishGrapplingMove(true);
    EXPECT_EQ(r.cc->isGrounded, c.grounded);
    EXPECT_FALSE(r.cc->isJumping);
    EXPECT_FALSE(r.cc->isSprinting);
    EXPECT_FALSE(r.cc->isStrafing);
    EXPECT_FALSE(r.cc->isCrouching());
    EXPECT_FALSE(r.cc->lockRotation);
    EXPECT_FALSE(r.cc->disableCheckGround);
    EXPECT_FALSE(r.cc->disableAnimations);
    EXPECT_TRUE(r.cc->Body()->useGravity);
    EXPECT_FALSE(r.input->lockInput);
    EXPECT_FALSE(r.input->lockMoveInput);
    EXPECT_FALSE(r.input->changeCameraState);
    EXPECT_EQ(rope().GrapplingRopeState(), State::None);
    EXPECT_FALSE(rope().isOnMoveAction);
  }
}

TEST_F(PullTest, InterruptDuringAimingRestoresTheMotorAndRepeatsHarmlessly) {
  Counter cancelled, finished;
  cancelled.Bind(rope().OnCancelAction);
  finished.Bind(rope().OnFinishAction);
  rope().SetAimingMode(true, false);
  r.cc->isCrouching(true);
  r.cc->isSprinting = r.cc->isJumping = true;
  rope().Interrupt();
  EXPECT_FALSE(r.cc->isCrouching());
  EXPECT_FALSE(r.cc->isSprinting);
  EXPECT_FALSE(r.cc->isJumping);
  EXPECT_FALSE(r.cc->isStrafing);
  EXPECT_EQ(cancelled.count, 1);
  // Once idle, an interrupt raises no further cancel event, so callers may repeat it without
  // listeners hearing about it twice.
  rope().Interrupt();  // already idle
  rope().Interrupt();
  EXPECT_EQ(cancelled.count, 1);
  EXPECT_EQ(finished.count, 0);
}

TEST_F(PullTest, LimitedThrowsSpendOneRopeDownToZero) {
  rope().useUnlimitedRope = false;
  rope().ropeAmount = 1;
  rope().aimPosition = start + Vec3(0.0f, 1.0f, 10.0f);
  // ReadyToGrappleRope is left out on purpose: no pull starts, and isThrowing therefore stays true
  // to the end of the test.
  rope().ThrowRope();
  EXPECT_EQ(rope().ropeAmount, 0);
  EXPECT_EQ(r.hud.amountText->text, "0/10");
  // Clears the first throw from the spring rope, so that isOnAction below can only come from the
  // second.
  r.rig.springRope->Release(true);
  rope().ThrowRope();  // the input cannot get here at 0; called anyway it still throws
  EXPECT_EQ(rope().ropeAmount, 0);
  EXPECT_EQ(r.hud.amountText->text, "0/10");
  EXPECT_TRUE(r.rig.springRope->isOnAction);
  EXPECT_TRUE(rope().isThrowing);
}

TEST_F(PullTest, SoundsPlayAtARandomPitchAndStopWithThePull) {
  rope().acThrowRope = AudioClip::Tone("throw", 440.0f, 2.0f);
  rope().acStartGrappling = AudioClip::Tone("pull", 220.0f, 2.0f);
  AudioSource& source = *r.rig.audioSource;
  // Both start outside the possible range, so the first pitch drawn replaces them.
  float low = 10.0f, high = 0.0f;
  for (int i = 0; i < 40; ++i) {
    HookAt(start + Vec3(0.0f, 0.0f, 15.0f));
    // The throw and pull tones last 2 s each and no frame runs in between, so both still count as
    // playing until the finish stops them.
    EXPECT_EQ(source.OneShotsPlaying(), 2u);
    low = std::min(low, source.Pitch());
    high = std::max(high, source.Pitch());
    rope().FinishGrapplingMove(false);
    EXPECT_EQ(source.OneShotsPlaying(), 0u);
  }
  EXPECT_GE(low, 0.8f);
  EXPECT_LE(high, 1.2f);
  EXPECT_GT(high - low, 0.1f);  // it does vary
}

TEST_F(PullTest, ThrowStateHoldsTheVerticalSpeed) {
  struct Case {
    float multiplier;
    bool imposed;
  };
  for (const Case c : {Case{0.5f, true}, Case{1.0f, false}}) {
    SCOPED_TRACE(c.multiplier);
    rope().gravityMultiplier = c.multiplier;
    rope().GrapplingRopeState(State::Throw);
    // Set by hand because HookAt would go straight on to the pull, and this test needs the state
    // before it.
    rope().isOnAction = rope().isThrowing = true;
    for (int i = 0; i < 5; ++i) {
      r.w.engine.RunFrame();
      const float vy = r.cc->Body()->Velocity().y;
      // The multiplier itself becomes the upward speed, 0.5 m/s on every frame, so gravity does
      // not build up. At 1.0 the speed is left to physics.
      if (c.imposed) EXPECT_FLOAT_EQ(vy, 0.5f);
      else EXPECT_NE(vy, 0.5f);
    }
    rope().Interrupt();
    // Lets him come back to rest on the street, so the second case does not inherit the first
    // one's motion.
    r.w.Run(1.0);
  }
}

}  // namespace
}  // namespace vigil::testing_rope

namespace vigil::testing_rope {
namespace {

// The free climb and the pull hand the hero to each other: a pull started on a wall lets go of
// it, and a pull that ends at a climbable wall leaves him clinging to it.
TEST_F(PullTest, APullLeavesTheClimbItStartedOnAndEndsOnTheWallItReached) {
  SceneObject& near = r.w.Box("NearWall", start + Vec3(0.0f, 5.0f, 0.75f), Vec3(8.0f, 10.0f, 0.4f), "FreeClimb");
  r.w.physics->SyncTransforms();
  r.w.Run(0.1);
  ASSERT_TRUE(r.climb->TryEnterClimb());
  ASSERT_TRUE(r.cc->IsVFreeClimbOnAction());
  EXPECT_TRUE(r.cc->HoldsAction(*r.climb));
  // Hooked on a climbable facade 14 m behind him, 4 m up.
  r.w.Box("FarWall", start + Vec3(0.0f, 10.0f, -14.5f), Vec3(8.0f, 20.0f, 1.0f), "FreeClimb");
  r.w.physics->SyncTransforms();
  r.cc->GetTransform().SetRotation(math::Euler(0.0f, 180.0f, 0.0f));
  HookAt(start + Vec3(0.0f, 4.0f, -14.0f));
  EXPECT_FALSE(r.climb->dragInfo.inDrag) << "the pull left the climb on";
  EXPECT_TRUE(rope().isOnMoveAction);
  EXPECT_TRUE(r.cc->HoldsAction(rope())) << "the pull does not hold the hero";
  r.w.scene().Destroy(near);
  ASSERT_TRUE(r.RunUntil([&] { return !rope().isOnMoveAction; }, 5.0));
  EXPECT_TRUE(r.climb->dragInfo.inDrag) << "the pull ended at a climbable wall and dropped the hero";
  EXPECT_TRUE(r.cc->HoldsAction(*r.climb));
  EXPECT_FALSE(r.cc->isGrounded);
  const float y = r.w.PlayerPosition().y;
  r.w.Run(1.0);
  EXPECT_NEAR(r.w.PlayerPosition().y, y, 0.3f) << "the hero slid off the wall";
}

}  // namespace
}  // namespace vigil::testing_rope

namespace vigil::testing_rope {
namespace {

// The throw's hold on the vertical speed is the throw's alone: aiming in mid-air, the hero
// keeps falling.
TEST_F(PullTest, AimingInTheAirDoesNotHoldTheVerticalSpeed) {
  rope().gravityMultiplier = 0.5f;
  r.w.Teleport(start + Vec3(0.0f, 30.0f, 0.0f));
  r.w.Play("0 tap T");
  ASSERT_TRUE(r.RunUntil([&] { return rope().GrapplingRopeState() == State::Aiming; }, 1.0));
  float lowest = 0.0f;
  for (int i = 0; i < 30; ++i) {
    r.w.engine.RunFrame();
    ASSERT_EQ(rope().GrapplingRopeState(), State::Aiming);
    lowest = std::min(lowest, r.cc->Body()->Velocity().y);
  }
  EXPECT_LT(lowest, -2.0f) << "the aim holds the hero up like the throw";
}

}  // namespace
}  // namespace vigil::testing_rope
