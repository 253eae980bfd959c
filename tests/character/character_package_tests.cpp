// The add-on's layers over the character package: the rope rules of the damage intake, the
// maximum-health event, snap rotation, crouch exit, fall damage with given thresholds, the
// free climb's rope interplay and re-entry times, and a climb from the street to a roof.
#include <cmath>

#include <gtest/gtest.h>

#include "character/ax_free_climb.h"
#include "character/ax_generic_action.h"
#include "character/ax_grappling_rope_base.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_camera.h"
#include "character/ax_third_person_controller.h"
#include "character/test_rope.h"
#include "platform/animation/animator.h"
#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

using test::TestRope;

class AddOnTest : public ::testing::Test {
 protected:
  void Build(bool withRope = true, bool withClimb = true, bool withAnimator = false) {
    w.Ground();
    SceneObject& p = w.Player<axThirdPersonController, axShooterMeleeInput>();
    if (withAnimator) p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
    if (withRope) rope = &p.AddComponent<TestRope>();
    if (withClimb) climb = &p.AddComponent<axFreeClimb>();
    w.Run(0.1);
    cc = dynamic_cast<axThirdPersonController*>(w.motor);
    ASSERT_NE(cc, nullptr);
  }
  PackageWorld w;
  TestRope* rope = nullptr;
  axFreeClimb* climb = nullptr;
  axThirdPersonController* cc = nullptr;
};

TEST_F(AddOnTest, ChainOrderAndQueries) {
  Build();
  // Each add-on class sits between two package levels.
  static_assert(std::is_base_of_v<axHealthController, axCharacter>);
  static_assert(std::is_base_of_v<axCharacter, axThirdPersonMotor>);
  static_assert(std::is_base_of_v<axThirdPersonMotor, axThirdPersonAnimator>);
  static_assert(std::is_base_of_v<axThirdPersonAnimator, axThirdPersonController>);
  static_assert(std::is_base_of_v<axThirdPersonInput, axMeleeCombatInput>);
  static_assert(std::is_base_of_v<axMeleeCombatInput, axShooterMeleeInput>);
  static_assert(std::is_base_of_v<MeleeInputCore, axShooterMeleeInput>);
  static_assert(std::is_base_of_v<GenericAction, axGenericAction>);
  EXPECT_TRUE(cc->IsGrapplingRopeAvailable());
  EXPECT_FALSE(cc->IsGrapplingRopeOnAction());
  rope->isOnAction = true;
  EXPECT_TRUE(cc->IsGrapplingRopeOnAction());
  EXPECT_FALSE(cc->IsGrapplingRopeOnMoveAction());
  rope->IsAvailable(false);
  EXPECT_FALSE(cc->IsGrapplingRopeOnAction());
  EXPECT_FALSE(cc->IsVFreeClimbOnAction());
}

TEST_F(AddOnTest, WithoutRopeOrClimbTheQueriesAreFalse) {
  Build(false, false);
  EXPECT_FALSE(cc->IsGrapplingRopeAvailable());
  EXPECT_FALSE(cc->IsGrapplingRopeOnMoveAction());
  EXPECT_FALSE(cc->IsVFreeClimbOnAction());
  DamageInfo d(10);
  cc->TakeDamage(d);
  EXPECT_FLOAT_EQ(cc->currentHealth, 90.0f);
}

struct RopeDamageCase {
  const char* name;
  bool onAction, onMoveAction, noDamage, noRagdoll, rolling;
  float expectedHealth;
  int expectedRagdolls;
};

class RopeDamageTest : public AddOnTest, public ::testing::WithParamInterface<RopeDamageCase> {};

TEST_P(RopeDamageTest, RopeRulesOfTheDamageIntake) {
  const RopeDamageCase& c = GetParam();
  Build();
  rope->isOnAction = c.onAction;
  rope->isOnMoveAction = c.onMoveAction;
  rope->noDamageOnAction = c.noDamage;
  rope->noRagdollOnAction = c.noRagdoll;
  cc->isRolling = c.rolling;
  int ragdolls = 0;
  cc->onActiveRagdoll.AddListener([&](const DamageInfo&) { ++ragdolls; });
  DamageInfo d(25);
  d.activeRagdoll = true;
  cc->TakeDamage(d);
  EXPECT_FLOAT_EQ(cc->currentHealth, c.expectedHealth);
  EXPECT_EQ(ragdolls, c.expectedRagdolls);
}

INSTANTIATE_TEST_SUITE_P(Cases, RopeDamageTest,
                         ::testing::Values(RopeDamageCase{"PullBothProtections", true, true, true, true, false, 100, 0},
                                           RopeDamageCase{"PullNoDamageOnly", true, true, true, false, false, 100, 1},
                                           RopeDamageCase{"PullNoRagdollOnly", true, true, false, true, false, 75, 0},
                                           RopeDamageCase{"AimingOrThrowing", true, false, true, true, false, 75, 1},
                                           RopeDamageCase{"IdleRopeRollingProtected", false, false, true, true, true,
                                                          100, 0},
                                           RopeDamageCase{"IdleRope", false, false, true, true, false, 75, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddOnTest, ChangeMaxHealthReportsTheChange) {
  Build();
  cc->maxHealth = 20;
  float reported = 0.0f;
  int calls = 0;
  cc->onChangeMaxHealth.AddListener([&](float v) {
    reported = v;
    ++calls;
  });
  cc->ChangeMaxHealth(-30);
  EXPECT_EQ(cc->maxHealth, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(reported, -30.0f);
}

TEST_F(AddOnTest, RotateToDirectionSnapsTheHeading) {
  Build();
  Transform& tr = w.player->GetTransform();
  tr.SetEulerAngles({0.0f, 30.0f, 0.0f});
  cc->RotateToDirection(Vec3(0.0f, 5.0f, 0.0f), true);  // straight up: heading unchanged
  EXPECT_NEAR(math::DeltaAngle(tr.EulerAngles().y, 30.0f), 0.0f, 1e-3f);
  cc->RotateToDirection(Vec3(-1.0f, 0.3f, 0.0f), false);  // the flag changes nothing: at once
  EXPECT_NEAR(math::DeltaAngle(tr.EulerAngles().y, -90.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(math::DeltaAngle(tr.EulerAngles().x, 0.0f), 0.0f, 1e-3f);
  cc->customAction = true;
  cc->RotateToDirection(Vec3(0.0f, 0.0f, 1.0f), true);
  EXPECT_NEAR(math::DeltaAngle(tr.EulerAngles().y, -90.0f), 0.0f, 1e-3f);
}

TEST_F(AddOnTest, CanExitCrouchChecksHeadRoom) {
  Build();
  EXPECT_TRUE(cc->CanExitCrouch(true));
  w.Box("LowCeiling", {0.0f, 1.4f, 0.0f}, {4.0f, 0.2f, 4.0f});
  w.engine.RunFrame();
  EXPECT_FALSE(cc->CanExitCrouch(true));
  cc->isCrouching(true);
  EXPECT_TRUE(cc->CanExitCrouch(false));  // asked without force while crouched
}

TEST_F(AddOnTest, CanExitCrouchSweepsASphereATenthNarrowerThanTheCapsule) {
  Build();
  const CapsuleCollider& cap = *w.player->GetComponent<CapsuleCollider>();
  const float r = cap.Radius();
  const Vec3 p = w.PlayerPosition();
  // Above the sweep's first sphere, so even a full-width sphere would not start inside it.
  const float bottom = p.y + cap.Height() * 0.5f - r + r + 0.05f;
  struct Case {
    float faceAt;  // the obstacle's near face, in capsule radii from the character's axis
    bool free;
  };
  for (const Case c : {Case{0.95f, true}, Case{0.85f, false}}) {
    SceneObject& post = w.Box("Post", {p.x + c.faceAt * r + 0.5f, bottom + 0.25f, p.z}, {1.0f, 0.5f, 1.0f});
    // Asked at once: a step would let the body and the post push each other.
    EXPECT_EQ(cc->CanExitCrouch(true), c.free) << "face at " << c.faceAt << " radii";
    post.GetComponent<BoxCollider>()->SetEnabled(false);
  }
}

TEST_F(AddOnTest, ADeadCharacterSkipsTheGroundCheck) {
  Build();
  cc->CheckGroundDistance();
  EXPECT_NEAR(cc->groundDistance, 0.0f, 0.05f) << "standing on the ground";
  w.Teleport(w.PlayerPosition() + Vec3(0.0f, 2.0f, 0.0f));
  cc->isDead = true;
  cc->groundDistance = 0.0f;
  cc->CheckGroundDistance();
  EXPECT_EQ(cc->groundDistance, 0.0f) << "a dead character's ground distance is left alone";
  cc->isDead = false;
  cc->CheckGroundDistance();
  EXPECT_GT(cc->groundDistance, 0.0f) << "alive again, the check runs and finds the ground below";
}

TEST_F(AddOnTest, FallDamageWithGivenThresholds) {
  Build();
  struct Case {
    float reached, velocity, minHeight, minVelocity;
    float expectedHealth;
  };
  const Case cases[] = {
      {10, -20, 4, -5, 40},     // 6 m over the limit x 10
      {10, -2, 4, -5, 100},     // too slow
      {10, -20, 0, -5, 100},    // no minimum height: off
      {3, -20, 4, -5, 100},     // not high enough
      {6.55f, -20, 4, -5, 75},  // 2.55 x 10 truncated to 25
      {1e30f, -20, 4, -5, 0},   // a damage past the int range still kills, never heals
  };
  for (const Case& c : cases) {
    cc->ResetHealth();
    cc->heightReached = c.reached;
    cc->verticalVelocity = c.velocity;
    cc->AXSCheckFallDamage(c.minHeight, c.minVelocity);
    EXPECT_FLOAT_EQ(cc->currentHealth, c.expectedHealth) << c.reached << " " << c.velocity;
  }
  cc->ResetStamina();
  EXPECT_FLOAT_EQ(cc->currentStamina, cc->maxStamina);
}

class ClimbTest : public AddOnTest {
 protected:
  void BuildWall(bool withAnimator = false) {
    Build(true, true, withAnimator);
    // A 6 m building whose face is 1 m in front of the player.
    w.Box("Building", {0.0f, 3.0f, 4.0f + 0.3f + 0.7f}, {8.0f, 6.0f, 6.0f}, "FreeClimb");
    w.Run(0.1);
    w.Teleport({0.0f, 0.0f, 1.4f});
    w.Run(0.1);
  }
};

TEST_F(ClimbTest, StartingAClimbDuringARopeActionInterruptsTheRope) {
  BuildWall();
  rope->isOnAction = true;  // aiming, throwing or pulling all count
  EXPECT_TRUE(climb->TryEnterClimb());
  EXPECT_TRUE(climb->IsOnAction());
  EXPECT_TRUE(cc->IsVFreeClimbOnAction());
  EXPECT_EQ(rope->interrupts, 1);
  EXPECT_FALSE(rope->isOnAction);
}

TEST_F(ClimbTest, WithoutPermissionTheClimbDoesNotStartFromARope) {
  BuildWall();
  climb->allowFromGrapplingRope = false;
  rope->isOnAction = true;
  EXPECT_FALSE(climb->FreeClimbStartCondition());
  climb->TryEnterClimb();
  EXPECT_FALSE(climb->IsOnAction());
  EXPECT_EQ(rope->interrupts, 0);
  EXPECT_TRUE(rope->isOnAction);
}

TEST_F(ClimbTest, ReEntryAfterARopeExitIsShorter) {
  BuildWall();
  // An ordinary exit: 2 s before the next climb.
  ASSERT_TRUE(climb->TryEnterClimb());
  climb->ExitClimb();
  w.Run(1.9);
  EXPECT_FALSE(climb->TryEnterClimb());
  w.Run(0.15);
  EXPECT_TRUE(climb->TryEnterClimb());
  // Leaving while the rope is on action: 0.2 s.
  rope->isOnAction = true;
  climb->allowFromGrapplingRope = true;
  climb->ExitClimb();
  w.Run(0.1);
  EXPECT_FALSE(climb->TryEnterClimb());
  w.Run(0.15);
  rope->isOnAction = false;  // the new entry itself is not from the rope
  EXPECT_TRUE(climb->TryEnterClimb());
}

TEST_F(ClimbTest, HandsLetGoOfTheWallWhileTheRopeActs) {
  BuildWall(/*withAnimator=*/true);
  EXPECT_FALSE(climb->IsFreeClimb());
  ASSERT_TRUE(climb->TryEnterClimb());
  EXPECT_TRUE(climb->IsFreeClimb()) << "the climb is mirrored into the animator";
  w.Run(0.5);
  EXPECT_GT(climb->handIKWeight, 0.9f);
  rope->isOnAction = true;
  w.engine.RunFrame();
  EXPECT_EQ(climb->handIKWeight, 0.0f);
  climb->Interrupt();
  EXPECT_FALSE(climb->IsFreeClimb());
  EXPECT_FALSE(climb->IsOnAction());
  EXPECT_FALSE(cc->disableCheckGround);
  EXPECT_FALSE(cc->customAction);
}

TEST(ClimbScenarioTest, WalkToTheBuildingClimbItAndStandOnTheRoof) {
  PackageWorld w;
  w.Ground();
  // A 6 m building tagged for climbing, its face at z = 6.
  w.Box("Building", {0.0f, 3.0f, 9.0f}, {8.0f, 6.0f, 6.0f}, "FreeClimb");
  SceneObject& p = w.Player<axThirdPersonController, axShooterMeleeInput>();
  auto& climb = p.AddComponent<axFreeClimb>();
  w.Run(0.2);
  // Walk up to it, grab it, climb while holding forward, over the top.
  w.Play("0 down W\n2.5 tap E\n6 up W");
  bool climbed = false, climbedUp = false;
  climb.OnEnterClimb.AddListener([&] { climbed = true; });
  climb.OnClimbUp.AddListener([&] { climbedUp = true; });
  w.Run(3.0);
  EXPECT_TRUE(climbed);
  EXPECT_TRUE(climb.IsOnAction());
  w.Run(8.0);
  EXPECT_TRUE(climbedUp);
  EXPECT_FALSE(climb.IsOnAction());
  const Vec3 pos = w.PlayerPosition();
  EXPECT_NEAR(pos.y, 6.0f, 0.1f);
  EXPECT_GT(pos.z, 6.1f);
  EXPECT_LT(pos.z, 12.0f);
  EXPECT_TRUE(w.motor->isGrounded);
}

TEST(ThirdPersonCameraTest, InstanceCachesUntilTheCameraIsDestroyed) {
  PackageWorld w;
  axThirdPersonCamera::_instance.Reset();
  EXPECT_EQ(axThirdPersonCamera::Instance(w.scene()), nullptr);
  SceneObject& a = w.scene().CreateSceneObject("camA");
  auto& camA = a.AddComponent<axThirdPersonCamera>();
  EXPECT_EQ(axThirdPersonCamera::Instance(w.scene()), &camA);
  SceneObject& b = w.scene().CreateSceneObject("camB");
  b.AddComponent<axThirdPersonCamera>();
  EXPECT_EQ(axThirdPersonCamera::Instance(w.scene()), &camA);
  w.scene().Destroy(a);
  w.engine.RunFrame();
  EXPECT_EQ(axThirdPersonCamera::Instance(w.scene()), b.GetComponent<axThirdPersonCamera>());
  axThirdPersonCamera::_instance.Reset();
}

TEST(ThirdPersonCameraTest, EachEngineCachesItsOwnCamera) {
  PackageWorld a;
  PackageWorld b;
  auto& camA = a.scene().CreateSceneObject("camA").AddComponent<axThirdPersonCamera>();
  auto& camB = b.scene().CreateSceneObject("camB").AddComponent<axThirdPersonCamera>();
  EXPECT_EQ(axThirdPersonCamera::Instance(a.scene()), &camA);
  EXPECT_EQ(axThirdPersonCamera::Instance(b.scene()), &camB) << "the other engine's cached camera is not this scene's";
}

}  // namespace
}  // namespace vigil::testing_package
