// Who holds the hero: one ability at a time, a later one takes him over, only the owner
// changes or ends its hold, and the end gives the motor back its locks, body and capsule.
#include <gtest/gtest.h>

#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

class MotorActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Ground();
    w.Player({0.0f, 0.0f, 0.0f});
    w.Run(0.2);  // settle on the ground
    body = w.player->GetComponent<Rigidbody>();
    capsule = w.player->GetComponent<CapsuleCollider>();
  }
  PackageWorld w;
  SceneObject& first = w.scene().CreateSceneObject("First ability");
  SceneObject& second = w.scene().CreateSceneObject("Second ability");
  Rigidbody* body = nullptr;
  CapsuleCollider* capsule = nullptr;
};

MotorActionLocks Flying() {
  MotorActionLocks locks;
  locks.movement = true;
  locks.rotation = true;
  locks.groundCheck = true;
  locks.capsule = true;
  locks.noGravity = true;
  locks.kinematic = true;
  locks.capsuleOff = true;
  return locks;
}

MotorActionLocks Tumbling() {
  MotorActionLocks locks;
  locks.customAction = true;
  locks.freeRotation = true;
  return locks;
}

TEST_F(MotorActionTest, OneOwnerAtATimeAndALaterOneTakesTheHeroOver) {
  MotorCore& m = *w.motor;
  EXPECT_EQ(m.ActionOwner(), nullptr);
  m.BeginAction(first, Flying());
  EXPECT_EQ(m.ActionOwner(), &first);
  m.BeginAction(second, Tumbling());
  EXPECT_EQ(m.ActionOwner(), &second);
  EXPECT_FALSE(m.HoldsAction(first));
  // The first has lost him: its changes and its end do nothing.
  m.SetActionLocks(first, Flying());
  EXPECT_TRUE(m.customAction);
  EXPECT_FALSE(m.lockMovement);
  EXPECT_FALSE(m.EndAction(first));
  EXPECT_EQ(m.ActionOwner(), &second);
  EXPECT_TRUE(m.customAction);
  EXPECT_EQ(body->constraints, RigidbodyConstraints::None);
  EXPECT_TRUE(m.EndAction(second));
  EXPECT_EQ(m.ActionOwner(), nullptr);
  EXPECT_FALSE(m.EndAction(second)) << "ended twice";
}

TEST_F(MotorActionTest, TheEndGivesBackTheLocksAndTheBodyAsTheMotorKeptIt) {
  MotorCore& m = *w.motor;
  ASSERT_FALSE(body->isKinematic);
  ASSERT_TRUE(capsule->Enabled());
  ASSERT_EQ(body->constraints, RigidbodyConstraints::FreezeRotation);
  m.BeginAction(first, Flying());
  EXPECT_TRUE(body->isKinematic);
  EXPECT_FALSE(capsule->Enabled());
  EXPECT_FALSE(body->useGravity);
  EXPECT_TRUE(m.lockMovement && m.lockRotation && m.disableCheckGround && m.lockCapsule);
  // Handed over to a tumble: the tumble's mode, not the flight's.
  m.BeginAction(second, Tumbling());
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(capsule->Enabled());
  EXPECT_TRUE(body->useGravity);
  EXPECT_EQ(body->constraints, RigidbodyConstraints::None);
  EXPECT_FALSE(m.lockMovement);
  m.EndAction(second);
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(capsule->Enabled());
  EXPECT_TRUE(body->useGravity);
  EXPECT_EQ(body->constraints, RigidbodyConstraints::FreezeRotation);
  EXPECT_FALSE(m.customAction || m.lockMovement || m.lockRotation || m.disableCheckGround || m.lockCapsule ||
               m.lockSetMoveSpeed || m.disableAnimations);
}

TEST_F(MotorActionTest, AKinematicBodyKeptByTheMotorStaysKinematicAfterAnAction) {
  MotorCore& m = *w.motor;
  body->isKinematic = true;
  m.BeginAction(first, Tumbling());
  EXPECT_TRUE(body->isKinematic) << "the tumble does not ask for a dynamic body";
  m.EndAction(first);
  EXPECT_TRUE(body->isKinematic);
}

TEST_F(MotorActionTest, AKinematicHoldKeepsTheHeroUpAndTheEndLetsHimFall) {
  MotorCore& m = *w.motor;
  w.Teleport({0.0f, 3.0f, 0.0f});
  m.BeginAction(first, Flying());
  w.Run(1.0);
  EXPECT_NEAR(w.PlayerPosition().y, 3.0f, 1e-3f);
  m.EndAction(first);
  w.Run(1.5);
  EXPECT_NEAR(w.PlayerPosition().y, 0.0f, 0.05f) << "back on the ground under the motor";
  // And the motor walks him again.
  w.Play("0 down W");
  w.Run(1.5);
  EXPECT_GT(w.PlayerPosition().z, 2.0f);
}

TEST_F(MotorActionTest, OnlyTheOwnerWithTheCapsuleLockShapesTheCapsuleAndItsEndStandsItUp) {
  MotorCore& m = *w.motor;
  const Vec3 lying(0.0f, 0.9f, 0.4f);
  EXPECT_FALSE(m.ShapeActionCapsule(first, CapsuleDirection::Z, lying, 0.9f)) << "nobody holds the hero";
  m.BeginAction(first, Tumbling());
  EXPECT_FALSE(m.ShapeActionCapsule(first, CapsuleDirection::Z, lying, 0.9f)) << "no capsule lock";
  m.BeginAction(first, Flying());
  EXPECT_TRUE(m.ShapeActionCapsule(first, CapsuleDirection::Z, lying, 0.9f));
  EXPECT_EQ(capsule->Direction(), CapsuleDirection::Z);
  EXPECT_FLOAT_EQ(capsule->Height(), 0.9f);
  EXPECT_FALSE(m.ShapeActionCapsule(second, CapsuleDirection::X, lying, 0.5f)) << "not the owner";
  EXPECT_FLOAT_EQ(capsule->Height(), 0.9f);
  // A hand-over to an ability that leaves the capsule to the motor stands it up at once.
  m.BeginAction(second, Tumbling());
  EXPECT_EQ(capsule->Direction(), CapsuleDirection::Y);
  EXPECT_FLOAT_EQ(capsule->Height(), 1.8f);
  EXPECT_EQ(capsule->Center(), Vec3(0.0f, 0.9f, 0.0f));
  m.EndAction(second);
  m.BeginAction(first, Flying());
  m.ShapeActionCapsule(first, CapsuleDirection::Y, Vec3(0.0f, 0.45f, 0.0f), 0.9f);
  m.EndAction(first);
  EXPECT_FLOAT_EQ(capsule->Height(), 1.8f);
  EXPECT_EQ(capsule->Center(), Vec3(0.0f, 0.9f, 0.0f));
}

TEST_F(MotorActionTest, OnlyAnOwnerHoldingTheSpeedLockSetsTheMoveSpeedAndTheMotorTakesItBack) {
  MotorCore& m = *w.motor;
  EXPECT_FALSE(m.SetActionMoveSpeed(first, 9.0f)) << "nobody holds the hero";
  MotorActionLocks speed;
  speed.moveSpeed = true;
  m.BeginAction(first, speed);
  EXPECT_TRUE(m.SetActionMoveSpeed(first, 9.0f));
  EXPECT_FALSE(m.SetActionMoveSpeed(second, 1.0f));
  w.Play("0 down W");
  w.Run(0.5);
  EXPECT_FLOAT_EQ(m.moveSpeed, 9.0f) << "the motor's profile overrode the held speed";
  m.EndAction(first);
  EXPECT_FALSE(m.SetActionMoveSpeed(first, 9.0f)) << "ended";
  w.Run(2.0);
  EXPECT_NEAR(m.moveSpeed, m.freeSpeed.runningSpeed, 0.05f) << "the motor runs at its own speed again";
}

TEST_F(MotorActionTest, OnlyTheOwnerSteersTheMotorsInput) {
  MotorCore& m = *w.motor;
  const Vec3 ahead(0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(m.SteerAction(first, ahead, ahead));
  EXPECT_EQ(m.input, Vec3(0.0f));
  m.BeginAction(first, Flying());
  EXPECT_FALSE(m.SteerAction(second, ahead, ahead));
  EXPECT_TRUE(m.SteerAction(first, ahead, ahead * 0.5f));
  EXPECT_EQ(m.input, ahead);
  EXPECT_EQ(m.inputSmooth, ahead * 0.5f);
  EXPECT_TRUE(m.HasMovementInput()) << "the motor's step sees the owner's steering";
}

TEST_F(MotorActionTest, SpentStaminaWaitsForTheDelayAndADrainKeepsTheMotorsRules) {
  MotorCore& m = *w.motor;
  int ended = 0;
  m.OnStaminaEnd.AddListener([&] { ++ended; });
  m.SpendStamina(50.0f, false, 2.0f, false);
  EXPECT_FLOAT_EQ(m.currentStamina, m.maxStamina - 50.0f);
  w.Run(1.0);
  EXPECT_FLOAT_EQ(m.currentStamina, m.maxStamina - 50.0f) << "recovered before the delay";
  w.Run(1.5);
  EXPECT_GT(m.currentStamina, m.maxStamina - 50.0f);
  // A drain in a custom action spends nothing; out of one it empties with the event.
  m.BeginAction(first, Tumbling());
  m.SpendStamina(1000.0f, false, 0.0f, true);
  EXPECT_GT(m.currentStamina, 0.0f);
  m.EndAction(first);
  m.SpendStamina(1000.0f, false, 0.0f, true);
  EXPECT_EQ(m.currentStamina, 0.0f);
  EXPECT_EQ(ended, 1);
}

TEST_F(MotorActionTest, AMarkedSprintRaisesNoSprintEventsAndEndSprintStillDoes) {
  MotorCore& m = *w.motor;
  int started = 0, finished = 0;
  m.OnStartSprinting.AddListener([&] { ++started; });
  m.OnFinishSprinting.AddListener([&] { ++finished; });
  m.MarkSprinting(true);
  EXPECT_TRUE(m.isSprinting);
  m.MarkSprinting(false);
  EXPECT_FALSE(m.isSprinting);
  EXPECT_EQ(started + finished, 0) << "an ability that marks the sprint raises its own events";
  m.MarkSprinting(true);
  m.EndSprint();
  EXPECT_EQ(finished, 1);
}

TEST_F(MotorActionTest, AHeldMovementLockIsNoActionAndAnActionOverwritesIt) {
  MotorCore& m = *w.motor;
  m.HoldMovementLock(true);
  EXPECT_TRUE(m.lockMovement);
  EXPECT_EQ(m.ActionOwner(), nullptr) << "an aim's lock does not take the hero";
  m.HoldMovementLock(false);
  EXPECT_FALSE(m.lockMovement);
  // An action's end gives the motor back its own locks, whoever held them before.
  m.HoldMovementLock(true);
  m.BeginAction(first, Tumbling());
  m.EndAction(first);
  EXPECT_FALSE(m.lockMovement);
  m.BeginAction(first, Flying());
  m.ReleaseInputLocks();
  EXPECT_FALSE(m.lockMovement || m.lockRotation);
  EXPECT_EQ(m.ActionOwner(), &first) << "a release of the locks is not the end of the action";
}

TEST_F(MotorActionTest, TheAnimatorFeedAndTheFallMarksNeedNoHold) {
  MotorCore& m = *w.motor;
  ASSERT_EQ(m.ActionOwner(), nullptr);
  m.SetAnimatorFeed(0.5f, -0.25f, 1.5f);
  EXPECT_FLOAT_EQ(m.verticalSpeed, 0.5f);
  EXPECT_FLOAT_EQ(m.horizontalSpeed, -0.25f);
  EXPECT_FLOAT_EQ(m.inputMagnitude, 1.5f);
  m.MarkHeightReached(42.0f);
  m.MarkVerticalVelocity(-3.0f);
  m.MarkGroundReached();
  m.MarkStrafing(true);
  m.SetFreeRotationSpeed(7.0f);
  m.SetRawInput(Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(m.heightReached, 42.0f);
  EXPECT_FLOAT_EQ(m.verticalVelocity, -3.0f);
  EXPECT_FLOAT_EQ(m.groundDistance, 0.0f);
  EXPECT_TRUE(m.isStrafing);
  EXPECT_FLOAT_EQ(m.freeSpeed.rotationSpeed, 7.0f);
  EXPECT_FLOAT_EQ(m.input.z, 1.0f);
}

}  // namespace
}  // namespace vigil::testing_package
