// The package's combat pieces on a real physics world: firearms, melee swings, drawing and
// hiding weapons, the weapon holder, equip areas, and the shooter input's camera states.
#include <gtest/gtest.h>

#include "platform/package/draw_hide_melee_weapons.h"
#include "platform/package/inventory.h"
#include "platform/package/melee_manager.h"
#include "platform/package/melee_weapon.h"
#include "platform/package/package_fixture.h"
#include "platform/package/shooter_manager.h"
#include "platform/package/shooter_weapon.h"
#include "platform/package/weapon_holder.h"

namespace vigil::testing_package {
namespace {

// A target dummy: a capsule with health, standing on layer `layer`.
HealthComponent& Dummy(PackageWorld& w, Vec3 at, int layer = 9, std::string tag = "Enemy") {
  SceneObject& go = w.scene().CreateSceneObject("Dummy");
  go.SetLayer(layer);
  go.SetTag(std::move(tag));
  go.GetTransform().SetPosition(at);
  // The centre is raised by half the 1.8 height, so the given position is where the feet stand.
  go.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
  return go.AddComponent<HealthComponent>();
}

// A shooter on open ground with a gun in hand that hits the ground and the dummies' layer.
ShooterWeapon& ArmedShooter(PackageWorld& w) {
  w.Ground();
  // Must come before the lines below, which use w.player.
  w.Player<CharacterMotor, ShooterMeleeInput>();
  w.player->AddComponent<ShooterManager>();
  // A child of the player, so the muzzle turns with the character.
  SceneObject& gunObject = w.scene().CreateSceneObject("Gun", w.player);
  gunObject.GetTransform().SetLocalPosition({0.2f, 1.1f, 0.4f});
  ShooterWeapon& gun = gunObject.AddComponent<ShooterWeapon>();
  gun.hitLayers = LayerMask::Of(0, 9);
  return gun;
}

// A bare firing range without player input: tests call Shoot directly. The pointers refer to
// objects in the scene of w, so they are good only as long as the Range itself.
struct Range {
  PackageWorld w;
  ShooterWeapon* gun = nullptr;
  SceneObject* shooter = nullptr;
  Range() {
    w.Ground();
    shooter = &w.scene().CreateSceneObject("Shooter");
    // The capsule is centred on this point, so the shooter stands on the ground and a level shot
    // travels at a height of 1, through the body of a dummy.
    shooter->GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
    shooter->AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.0f, 0.0f));
    gun = &shooter->AddComponent<ShooterWeapon>();
    gun->hitLayers = LayerMask::Of(0, 9);
  }
};

TEST(FirearmTest, RateOfFireAmmoAndReload) {
  Range r;
  HealthComponent& target = Dummy(r.w, {0.0f, 0.0f, 10.0f});
  r.gun->fireRate = 4.0f;
  r.gun->clipSize = 3;
  r.gun->ammo = 3;
  r.gun->totalAmmo = 4;
  r.gun->damage = 10;
  r.gun->reloadTime = 1.0f;
  int muzzle = 0, empty = 0;
  r.gun->onShot.AddListener([&] { ++muzzle; });
  r.gun->onEmptyClip.AddListener([&] { ++empty; });
  r.w.Run(0.1);
  // Held fire every frame for a second: four a second, but only three in the clip.
  for (int i = 0; i < 60; ++i) {
    // At four shots a second the clip is empty after about half a second. The remaining calls find
    // no ammunition and raise onEmptyClip, whose count is therefore only checked to be above zero.
    r.gun->Shoot(kVec3Forward, r.shooter);
    r.w.engine.RunFrames(1);
  }
  EXPECT_EQ(r.gun->shotsFired, 3);
  EXPECT_EQ(muzzle, 3);
  EXPECT_GT(empty, 0);
  // Three hits of 10 damage from a starting health of 100.
  EXPECT_FLOAT_EQ(target.currentHealth, 70.0f);
  EXPECT_TRUE(r.gun->Reload());
  EXPECT_FALSE(r.gun->Shoot(kVec3Forward, r.shooter)) << "no shots while reloading";
  // Slightly longer than reloadTime. The empty clip takes 3 of the 4 rounds in reserve, leaving 1.
  r.w.Run(1.1);
  EXPECT_EQ(r.gun->ammo, 3);
  EXPECT_EQ(r.gun->totalAmmo, 1);
  r.gun->ammo = 0;
  ASSERT_TRUE(r.gun->Reload());
  r.w.Run(1.1);
  EXPECT_EQ(r.gun->ammo, 1) << "a reload takes only what the reserve holds";
  EXPECT_EQ(r.gun->totalAmmo, 0);
  // Refused because the reserve is now empty.
  EXPECT_FALSE(r.gun->Reload());
}

// Shoot must return true in every case, since a round that reaches no valid target is still fired.
// Only the target's health tells the cases apart.
TEST(FirearmTest, WhatAShotHits) {
  struct Case {
    const char* name;
    float distance;
    int layer;
    std::string tag;
    bool wallInFront;
    bool hurt;
  };
  const Case cases[] = {
      {"in range", 10.0f, 9, "Enemy", false, true},
      {"beyond range", 60.0f, 9, "Enemy", false, false},
      {"layer not in the mask", 10.0f, 5, "Enemy", false, false},
      {"ignored tag", 10.0f, 9, "Ally", false, false},
      {"behind a wall", 10.0f, 9, "Enemy", true, false},
  };
  for (const Case& c : cases) {
    Range r;
    r.gun->ignoreTags = {"Ally"};
    HealthComponent& target = Dummy(r.w, {0.0f, 0.0f, c.distance}, c.layer, c.tag);
    // The wall stands at z = 5, halfway to the dummy at z = 10, and must absorb the shot.
    if (c.wallInFront) r.w.Box("Wall", {0.0f, 1.0f, 5.0f}, {4.0f, 2.0f, 0.3f});
    r.w.Run(0.1);
    EXPECT_TRUE(r.gun->Shoot(kVec3Forward, r.shooter)) << c.name;
    EXPECT_EQ(target.currentHealth < 100.0f, c.hurt) << c.name;
  }
}

TEST(MeleeTest, ASwingHitsEachTargetOnceInsideItsWindow) {
  PackageWorld w;
  w.Ground();
  SceneObject& fighter = w.scene().CreateSceneObject("Fighter");
  fighter.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
  HealthComponent& own = fighter.AddComponent<HealthComponent>();
  MeleeManager& m = fighter.AddComponent<MeleeManager>();
  // The first and third dummies are equally far away, one ahead and one behind, so only the
  // direction of the swing can explain why one is hurt. The second is in front but out of reach.
  HealthComponent& near = Dummy(w, {0.0f, 0.0f, 1.2f});
  HealthComponent& far = Dummy(w, {0.0f, 0.0f, 4.0f});
  HealthComponent& behind = Dummy(w, {0.0f, 0.0f, -1.2f});
  w.Run(0.1);
  // The argument picks the kind of attack: false for a light one, true for a strong one.
  ASSERT_TRUE(m.StartAttack(false));
  EXPECT_FALSE(m.StartAttack(true)) << "one swing at a time";
  w.Run(0.1);
  EXPECT_FLOAT_EQ(near.currentHealth, 100.0f) << "the window opens later in the swing";
  w.Run(0.7);
  EXPECT_FALSE(m.isAttacking);
  // The swing lasts many frames, but the damage is taken off exactly once.
  EXPECT_FLOAT_EQ(near.currentHealth, 100.0f - static_cast<float>(m.unarmedDamage));
  EXPECT_FLOAT_EQ(far.currentHealth, 100.0f);
  EXPECT_FLOAT_EQ(behind.currentHealth, 100.0f);
  EXPECT_FLOAT_EQ(own.currentHealth, 100.0f);
  // A strong swing with a weapon doubles its damage.
  SceneObject& blade = w.scene().CreateSceneObject("Blade", &fighter);
  blade.GetTransform().SetLocalPosition({0.0f, 1.0f, 0.3f});
  MeleeWeapon& weapon = blade.AddComponent<MeleeWeapon>();
  weapon.damageValue = 15;
  m.rightWeapon = &weapon;
  ASSERT_TRUE(m.StartAttack(true));
  w.Run(1.1);
  // The dummy still carries the loss from the first swing; the strong blow adds 2 * 15 = 30.
  EXPECT_FLOAT_EQ(near.currentHealth, 100.0f - static_cast<float>(m.unarmedDamage) - 30.0f);
  // The dead cannot swing.
  own.currentHealth = 0.0f;
  own.isDead = true;
  EXPECT_FALSE(m.StartAttack(false));
}

TEST(MeleeTest, ThePlayersAttackBindingsSwingAndAimingBlocksTheLightOne) {
  PackageWorld w;
  w.Ground();
  w.Player<CharacterMotor, ShooterMeleeInput>();
  MeleeManager& m = w.player->AddComponent<MeleeManager>();
  HealthComponent& dummy = Dummy(w, {0.0f, 0.0f, 1.2f});
  w.Run(0.2);
  // Each script line gives a time in seconds, an action and an input. Play only queues them; they
  // take effect as Run advances the frames.
  w.Play("0 down Mouse0\n0.05 up Mouse0");
  w.Run(0.8);
  EXPECT_EQ(m.attacksStarted, 1);
  EXPECT_LT(dummy.currentHealth, 100.0f);
  // Alpha1 is the strong attack's binding.
  w.Play("0 down Alpha1\n0.05 up Alpha1");
  w.Run(1.2);
  EXPECT_EQ(m.attacksStarted, 2);
  // Accepts either a strong swing still in progress or one already over, so the check does not
  // depend on how long a swing lasts.
  EXPECT_TRUE(m.CurrentAttack().strong || !m.isAttacking);
  // With a firearm drawn and aimed, the same button shoots instead.
  auto* input = dynamic_cast<ShooterInputCore*>(w.characterInput);
  // There is no gun in this scene, so the flag is set by hand to make the input treat the player
  // as armed.
  input->hasShooterWeapon = true;
  w.Play("0 down Mouse1\n0.1 down Mouse0\n0.2 up Mouse0\n0.3 up Mouse1");
  w.Run(0.5);
  // Still 2: the click made while aiming started no melee swing.
  EXPECT_EQ(m.attacksStarted, 2);
}

TEST(ShooterInputTest, AimingTakesTheAimingCameraStatesAndShotsFollowTheView) {
  PackageWorld w;
  w.Ground();
  w.Player<CharacterMotor, ShooterMeleeInput>();
  // The camera looks states up by name, so both aiming states are added before the player aims.
  w.camera->CameraStateList.push_back(CameraState("Aiming"));
  w.camera->CameraStateList.push_back(CameraState("CrouchingAiming"));
  ShooterManager& manager = w.player->AddComponent<ShooterManager>();
  SceneObject& gunObject = w.scene().CreateSceneObject("Gun", w.player);
  gunObject.GetTransform().SetLocalPosition({0.35f, 1.4f, 0.4f});
  ShooterWeapon& gun = gunObject.AddComponent<ShooterWeapon>();
  gun.hitLayers = LayerMask::Of(0, 9);
  // Placed at the same sideways offset as the gun, straight ahead of the muzzle.
  HealthComponent& dummy = Dummy(w, {0.35f, 0.0f, 8.0f});
  w.Run(0.3);
  auto* input = dynamic_cast<ShooterInputCore*>(w.characterInput);
  EXPECT_TRUE(input->hasShooterWeapon);

  // The shot is scheduled at 0.5 s. The first Run stops at 0.4 s, so aiming is checked before
  // anything is fired, and the second goes on to 0.8 s.
  w.Play("0 down Mouse1\n0.5 down Mouse0\n0.6 up Mouse0");
  w.Run(0.4);
  EXPECT_TRUE(input->isAiming);
  EXPECT_EQ(w.camera->currentStateName, "Aiming");
  w.Run(0.4);
  EXPECT_EQ(gun.shotsFired, 1);
  EXPECT_LT(dummy.currentHealth, 100.0f);
  // The aim button is never released in this test, so crouching changes the state from one aiming
  // variant to the other.
  w.Play("0 down C\n0.05 up C");
  w.Run(0.3);
  EXPECT_EQ(w.camera->currentStateName, "CrouchingAiming");
  // Reload: one press, one reload, while something is missing from the clip.
  w.Play("0 down R\n0.05 up R");
  w.Run(0.1);
  // Possible because the earlier shot left the clip one round short.
  EXPECT_TRUE(gun.isReloading);
  // Hidden weapon: no aiming.
  gunObject.SetActive(false);
  w.Run(0.2);
  EXPECT_FALSE(input->hasShooterWeapon);
  EXPECT_FALSE(input->isAiming);
  (void)manager;
}

// The view looks over the shoulder and the gun sits at the hip: aiming turns the character
// to wherever the view looks, and the shot goes from the muzzle to the point under the
// crosshair, so what stands between the muzzle and that point is what is hit.
TEST(ShooterInputTest, AimingTurnsToTheViewAndShotsGoFromTheMuzzleToTheCrosshair) {
  struct Case {
    const char* name;
    Vec3 target;
    bool wall;         // low, just before the muzzle, below the view's line
    bool closeBehind;  // someone between the view and the character
    bool strafing;     // the player had strafing on before aiming
  };
  const Case cases[] = {
      {"dead ahead at 5 m", {0.0f, 0.0f, 5.0f}, false, false, false},
      {"90 degrees to the right", {6.0f, 0.0f, 0.0f}, false, false, false},
      {"90 degrees to the left, strafing", {-6.0f, 0.0f, 0.0f}, false, false, true},
      {"behind the character", {0.0f, 0.0f, -6.0f}, false, false, false},
      {"ahead, a wall before the muzzle", {0.0f, 0.0f, 8.0f}, true, false, false},
      {"ahead, someone close behind", {0.0f, 0.0f, 5.0f}, false, true, false},
  };
  for (const Case& c : cases) {
    PackageWorld w;
    ShooterWeapon& gun = ArmedShooter(w);
    HealthComponent& dummy = Dummy(w, c.target);
    // The wall is 1.2 high and the gun sits at 1.1, so the wall blocks the muzzle while the view
    // passes over it.
    const SceneObject* wall = c.wall ? &w.Box("Wall", {0.0f, 0.6f, 1.0f}, {0.8f, 1.2f, 0.2f}) : nullptr;
    HealthComponent* bystander = c.closeBehind ? &Dummy(w, {0.6f, 0.0f, -0.75f}) : nullptr;
    // Targets are given by their feet; this point is 1.2 above them, well inside the 1.8 capsule.
    const Vec3 chest = c.target + Vec3(0.0f, 1.2f, 0.0f);
    w.Run(0.3);
    if (c.strafing) {
      w.Play("0 down Tab\n0.05 up Tab");
      w.Run(0.2);
      ASSERT_TRUE(w.motor->isStrafing) << c.name;
    }
    // Confirms the character still faces its starting direction, so the turn measured later was
    // caused by aiming.
    ASSERT_LT(math::Angle(w.player->GetTransform().Forward(), kVec3Forward), 1.0f) << c.name;
    // The player keeps the crosshair on the chest while the view settles into aiming.
    const auto track = [&](double seconds) {
      // Runs at 60 frames a second, so 0.5 s is 30 frames. The aim is renewed before each one,
      // because the camera keeps moving while it settles.
      for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
        w.camera->AimAt(chest);
        w.engine.RunFrames(1);
      }
    };
    w.Play("0 down Mouse1");
    track(0.5);
    auto* input = dynamic_cast<ShooterInputCore*>(w.characterInput);
    ASSERT_TRUE(input->isAiming) << c.name;
    // Viewport coordinates run from 0 to 1, so 0.5, 0.5 is the middle of the screen, where the
    // crosshair is.
    const Vec3 onScreen = w.camera->WorldToViewportPoint(chest);
    EXPECT_NEAR(onScreen.x, 0.5f, 0.01f) << c.name << ": the crosshair is on the chest";
    EXPECT_NEAR(onScreen.y, 0.5f, 0.01f) << c.name;
    Vec3 view = w.camera->Forward();
    // The character turns only about the vertical axis, so the view's pitch is dropped before the
    // two directions are compared.
    view.y = 0.0f;
    EXPECT_LT(math::Angle(w.player->GetTransform().Forward(), view), 3.0f) << c.name << ": turned to the view";
    EXPECT_TRUE(w.motor->isStrafing) << c.name;

    w.Play("0 down Mouse0\n0.05 up Mouse0");
    track(0.3);
    ASSERT_EQ(gun.shotsFired, 1) << c.name;
    // Asserted rather than expected, because the next line dereferences the collider that was hit.
    ASSERT_TRUE(gun.lastShotHit) << c.name;
    const SceneObject& struck = gun.lastHit.collider.Get()->GetSceneObject();
    if (wall) {
      EXPECT_EQ(&struck, wall) << c.name;
      EXPECT_FLOAT_EQ(dummy.currentHealth, 100.0f) << c.name;
    } else {
      EXPECT_EQ(&struck, &dummy.GetSceneObject()) << c.name;
      EXPECT_FLOAT_EQ(dummy.currentHealth, 100.0f - static_cast<float>(gun.damage)) << c.name;
    }
    if (bystander) {
      EXPECT_FLOAT_EQ(bystander->currentHealth, 100.0f) << c.name << ": no shot backwards";
    }
    // The origin is compared with the muzzle, not the camera; a shot starting at the camera would
    // pass over the wall and could hit the bystander.
    EXPECT_LT(math::Distance(gun.lastShotOrigin, gun.MuzzlePosition()), 0.2f) << c.name << ": from the muzzle";

    // Letting go of the aim gives back the locomotion the player had.
    w.Play("0 up Mouse1");
    w.Run(0.2);
    EXPECT_FALSE(input->isAiming) << c.name;
    // Aiming forces strafing on, so this expects it off again except in the case that had switched
    // it on beforehand.
    EXPECT_EQ(w.motor->isStrafing, c.strafing) << c.name;
  }
}

// Aim and fire pressed together at someone to the side: the shot waits for the turn instead
// of being lost; a press on an empty clip does not wait.
TEST(ShooterInputTest, AShotPressedDuringTheTurnFiresOnceTurned) {
  PackageWorld w;
  ShooterWeapon& gun = ArmedShooter(w);
  int empty = 0;
  gun.onEmptyClip.AddListener([&] { ++empty; });
  HealthComponent& dummy = Dummy(w, {6.0f, 0.0f, 0.0f});
  w.Run(0.3);
  const Vec3 chest(6.0f, 1.2f, 0.0f);
  const auto track = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
      w.camera->AimAt(chest);
      w.engine.RunFrames(1);
    }
  };
  track(0.2);  // the view swung over to him; the character still faces ahead
  ASSERT_LT(math::Angle(w.player->GetTransform().Forward(), kVec3Forward), 1.0f);
  // The fire button is up again after 0.02 s, before the quarter turn is done. The press has to be
  // remembered, and must lead to one shot, not several.
  w.Play("0 down Mouse1\n0 down Mouse0\n0.02 up Mouse0");
  track(0.5);
  EXPECT_EQ(gun.shotsFired, 1);
  EXPECT_LT(dummy.currentHealth, 100.0f);
  // The reserve is emptied as well, so no reload can supply a round.
  gun.ammo = 0;
  gun.totalAmmo = 0;
  w.Play("0 tap Mouse0");
  track(0.5);
  EXPECT_EQ(gun.shotsFired, 1);
  // One press gives one empty click, although the frames keep running for half a second.
  EXPECT_EQ(empty, 1);
}

TEST(DrawHideTest, WeaponsComeOutToFightAndGoAwayAfterAWhile) {
  PackageWorld w;
  w.Ground();
  w.Player<CharacterMotor, ShooterMeleeInput>();
  // Added before the melee manager on purpose, to check that drawing is refused without one.
  auto& drawHide = w.player->AddComponent<DrawHideShooterWeapons>();
  drawHide.hideWeaponsTimer = 1.0f;
  EXPECT_FALSE(drawHide.CanDrawWeapons()) << "no melee manager yet";
  MeleeManager& m = w.player->AddComponent<MeleeManager>();
  SceneObject& bat = w.scene().CreateSceneObject("Bat", w.player);
  m.rightWeapon = &bat.AddComponent<MeleeWeapon>();
  int draws = 0, hides = 0;
  drawHide.onDrawWeapons.AddListener([&] { ++draws; });
  drawHide.onHideWeapons.AddListener([&] { ++hides; });
  w.Run(0.2);
  EXPECT_TRUE(drawHide.CanDrawWeapons());
  // The first frames put the weapon away, which is already the first of the two hides counted
  // below.
  EXPECT_FALSE(drawHide.isWeaponsDrawn);
  EXPECT_FALSE(bat.ActiveSelf());
  w.Play("0 down Mouse0\n0.05 up Mouse0");
  // A single press both draws the bat and starts a swing.
  w.Run(0.1);
  EXPECT_TRUE(drawHide.isWeaponsDrawn);
  EXPECT_TRUE(bat.ActiveSelf());
  EXPECT_EQ(draws, 1);
  w.Run(0.5);
  EXPECT_TRUE(drawHide.isWeaponsDrawn) << "still swinging or just done";
  // About 2.1 s after the press, so the swing and the 1 s hide timer have both run out.
  w.Run(1.5);
  EXPECT_FALSE(drawHide.isWeaponsDrawn);
  EXPECT_FALSE(bat.ActiveSelf());
  EXPECT_EQ(hides, 2);  // start-up, then after the pause
  // Force hide ends a swing at once.
  w.Play("0 down Mouse0\n0.05 up Mouse0");
  w.Run(0.1);
  ASSERT_TRUE(m.isAttacking);
  drawHide.ForceHideWeapons();
  EXPECT_FALSE(m.isAttacking);
  EXPECT_FALSE(drawHide.isWeaponsDrawn);
}

TEST(WeaponHolderTest, AnimatedEquipShowsTheHolderThenHidesTheWeaponAfterTheDelay) {
  PackageWorld w;
  SceneObject& character = w.scene().CreateSceneObject("Character");
  SceneObject& holster = w.scene().CreateSceneObject("Holster", &character);
  SceneObject& loose = w.scene().CreateSceneObject("Loose", &character);
  // The holder starts hidden, so that seeing it active proves EquipWeapon switched it on.
  holster.SetActive(false);
  WeaponHolder& h = character.AddComponent<WeaponHolder>();
  h.holderObject = &holster;
  h.weaponObject = &loose;
  h.equipDelay = 0.5f;
  std::vector<std::string> events;
  h.onActiveHolder.AddListener([&] { events.push_back("holder on"); });
  h.onDisableWeapon.AddListener([&] { events.push_back("weapon off"); });
  w.Run(0.05);
  h.EquipWeapon();
  h.EquipWeapon();  // a second call while equipping changes nothing
  EXPECT_TRUE(holster.ActiveSelf());
  EXPECT_TRUE(loose.ActiveSelf());
  EXPECT_FALSE(h.isEquiped);
  // With a delay of 0.5 s, 0.3 s is too early and 0.6 s is past it. The loose weapon stays visible
  // until then.
  w.Run(0.3);
  EXPECT_FALSE(h.isEquiped);
  w.Run(0.3);
  EXPECT_TRUE(h.isEquiped);
  EXPECT_FALSE(loose.ActiveSelf());
  // The exact list also proves that the second EquipWeapon call raised no events of its own.
  EXPECT_EQ(events, (std::vector<std::string>{"holder on", "weapon off"}));
}

TEST(InventoryTest, AreasAddAndRemoveBySlotAndInventoryReportsOpenAndClose) {
  PackageWorld w;
  SceneObject& go = w.scene().CreateSceneObject("Inventory");
  Inventory& inv = go.AddComponent<Inventory>();
  SceneObject& panel = w.scene().CreateSceneObject("Panel", &go);
  // Three slots, so the valid indexes are 0 to 2 and adding at 3 is refused.
  EquipSlotArea& area = panel.AddComponent<EquipSlotArea>(3);
  std::vector<int> picked;
  // Turns the slot back into its index; the rejected add must not call this, so only 2 is
  // recorded.
  area.onPickUpItemCallBack = [&](EquipSlotArea& a, EquipSlot& s) { picked.push_back(a.IndexOf(s)); };
  w.Run(0.05);
  // The area sits on a child panel and is never registered by hand; the inventory has to find it
  // itself.
  ASSERT_EQ(inv.areas.size(), 1u);
  EXPECT_TRUE(area.AddItem(2, Item{5, "Bat"}));
  EXPECT_FALSE(area.AddItem(3, Item{6, "Gun"}));
  EXPECT_EQ(picked, std::vector<int>{2});
  EXPECT_FALSE(area.RemoveItem(0)) << "empty";
  EXPECT_FALSE(area.RemoveItem(-1));
  EXPECT_TRUE(area.RemoveItem(2));
  EXPECT_FALSE(area.equipSlots[2].hasItem);
  std::vector<bool> opens;
  inv.onOpenCloseInventory.AddListener([&](bool v) { opens.push_back(v); });
  inv.SetOpen(true);
  inv.SetOpen(true);
  inv.SetOpen(false);
  // The repeated SetOpen(true) changes nothing and so is not reported.
  EXPECT_EQ(opens, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vigil::testing_package
