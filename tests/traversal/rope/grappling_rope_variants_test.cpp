// The melee and shooter ropes: combat inputs held while aiming, and weapons put away when an
// interrupt finds the character climbing; without their input level they act as the rope.
#include "character/ax_third_person_input.h"
#include "traversal/rope/ax_grappling_rope_shooter.h"
#include "traversal/rope/rope_fixture.h"

namespace vigil::testing_rope {
namespace {

// Checks what the shooter variant adds to the plain rope: it finds the combat input and weapon
// holder on the player at set-up, locks combat while aiming, and hides weapons on an interrupt
// during a climb. Tests build a whole player and drive it by key presses or direct calls, then
// read the locks and flags on the shared input and weapon components. The added parts are
// optional, so the variant must still aim and cancel when they are absent.
TEST(RopeVariants, ShooterHoldsTheCombatInputsWhileAiming) {
  RopeWorld r;
  r.Build<axGrapplingRopeShooter>();
  auto& rope = *dynamic_cast<axGrapplingRopeShooter*>(r.rope);
  ASSERT_TRUE(rope.IsAvailable());
  // Both handles lead to the same component, since one input class serves the melee and the
  // shooter level.
  ASSERT_EQ(rope.meleeCombatInput.Get(), r.input);
  ASSERT_EQ(rope.shooterMeleeInput.Get(), r.input);
  int attacks = 0;
  r.input->onWeakAttack.AddListener([&] { ++attacks; });
  // Strafe and crosshair come on before the combat locks.
  bool strafeAtStart = false, crosshairAtStart = false, meleeAtStart = true, shooterAtStart = true;
  // The listener takes its snapshot in the middle of entering the aim: strafe and crosshair are
  // already on, the combat locks not yet. Moving the event within that sequence would change what
  // listeners see.
  rope.OnStartAction.AddListener([&] {
    strafeAtStart = r.cc->isStrafing;
    crosshairAtStart = r.hud.crosshair->isAimActive;
    meleeAtStart = r.input->lockMeleeInput;
    shooterAtStart = r.input->lockShooterInput;
  });

  r.w.Play("0 tap T");
  r.w.Run(0.1);
  ASSERT_EQ(rope.GrapplingRopeState(), State::Aiming);
  EXPECT_TRUE(strafeAtStart);
  EXPECT_TRUE(crosshairAtStart);
  EXPECT_FALSE(meleeAtStart);
  EXPECT_FALSE(shooterAtStart);
  EXPECT_TRUE(r.input->lockMeleeInput);
  EXPECT_TRUE(r.input->lockShooterInput);
  // The throw button is the attack button: while aiming it does not attack.
  r.w.Play("0 tap Mouse0");
  r.w.Run(0.1);
  EXPECT_EQ(attacks, 0);

  // Until now there was nothing in front to hook. The wall's near face stands 11.5 m ahead, and
  // the short run after it lets the aim pick it up before the button is pressed.
  r.w.Box("Wall", r.w.PlayerPosition() + Vec3(0.0f, 0.0f, 12.0f), {30.0f, 30.0f, 1.0f});
  r.w.Run(0.1);
  r.w.Play("0 tap Mouse0");
  r.w.engine.RunFrames(2);
  ASSERT_EQ(rope.GrapplingRopeState(), State::Throw);
  EXPECT_FALSE(r.cc->isStrafing);
  EXPECT_FALSE(r.hud.crosshair->isAimActive);
  EXPECT_FALSE(r.input->lockMeleeInput);
  EXPECT_FALSE(r.input->lockShooterInput);
  EXPECT_EQ(attacks, 0);  // the input read its buttons before the throw let them go

  // The throw has already released the locks, so he aims again to check that the cancel button
  // releases them too.
  rope.Interrupt();
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  ASSERT_TRUE(r.input->lockShooterInput);
  r.w.Play("0 tap Y");
  r.w.Run(0.1);
  EXPECT_FALSE(r.input->lockMeleeInput);
  EXPECT_FALSE(r.input->lockShooterInput);
}

TEST(RopeVariants, WithoutTheirInputLevelTheyActAsTheRope) {
  RopeWorld r;
  r.w.Ground();
  // The player gets the basic controller and input, which have no melee or shooter level for the
  // rope to find. The handles stay empty, yet the rope is available.
  SceneObject& p = r.w.Player<axThirdPersonController, axThirdPersonInput>();
  p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
  AddGrapplingRopeHud(r.w.scene().CreateSceneObject("HUD"));
  auto* rope = dynamic_cast<axGrapplingRopeShooter*>(AddGrapplingRope<axGrapplingRopeShooter>(p).rope);
  r.w.Run(0.2);
  ASSERT_TRUE(rope->IsAvailable());
  EXPECT_FALSE(rope->meleeCombatInput);
  EXPECT_FALSE(rope->shooterMeleeInput);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope->GrapplingRopeState(), State::Aiming);
  r.w.Play("0 tap Y");
  r.w.Run(0.1);
  EXPECT_EQ(rope->GrapplingRopeState(), State::None);
}

TEST(RopeVariants, SetUpOfAnUnavailableVariantKeepsNoInput) {
  RopeWorld r;
  r.Build<axGrapplingRopeShooter>({false, true, true});  // no heads-up display
  auto& rope = *dynamic_cast<axGrapplingRopeShooter*>(r.rope);
  // Set-up stops at the missing display, so the combat handles stay empty even though the player
  // has a matching input.
  EXPECT_FALSE(rope.IsAvailable());
  EXPECT_FALSE(rope.meleeCombatInput);
  EXPECT_FALSE(rope.shooterMeleeInput);
}

TEST(RopeVariants, InterruptFromAClimbPutsTheWeaponsAway) {
  struct Case {
    const char* name;
    bool allow;
    bool climbing;
    bool hidden;
  };
  // Hiding needs both the permission and the climb; each of the last two cases removes one of
  // them.
  for (const Case c : {Case{"climbing", true, true, true}, Case{"not allowed", false, true, false},
                       Case{"not climbing", true, false, false}}) {
    SCOPED_TRACE(c.name);
    RopeWorld r;
    RopeOptions options;
    options.drawHideWeapons = true;
    r.Build<axGrapplingRopeShooter>(options);
    auto& weapons = *r.w.player->GetComponent<axDrawHideShooterWeapons>();
    auto& rope = *dynamic_cast<axGrapplingRopeShooter*>(r.rope);
    ASSERT_EQ(rope.drawHideWeapons.Get(), &weapons);  // found at set-up
    ASSERT_EQ(rope.drawHideShooterWeapons.Get(), &weapons);
    r.w.Run(0.1);
    int hides = 0;
    weapons.onHideWeapons.AddListener([&] { ++hides; });
    // Marked as drawn by hand, so that a hide shows up in the flag as well as in the event.
    weapons.isWeaponsDrawn = true;
    rope.allowFromFreeClimb = c.allow;
    rope.SetAimingMode(true, false);
    // The climb exists only as this animator flag; no real climb is entered, which keeps the case
    // down to the rope's own decision.
    r.animator->SetBool("IsFreeClimb", c.climbing);
    rope.Interrupt();
    // Only whether the event was raised matters here, not how many times.
    EXPECT_EQ(hides > 0, c.hidden);
    EXPECT_EQ(!weapons.isWeaponsDrawn, c.hidden);
  }
}

}  // namespace
}  // namespace vigil::testing_rope
