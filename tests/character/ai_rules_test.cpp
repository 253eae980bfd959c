// Rules of the enemies and their kit that a player feels at once when they break: where a
// gunman aims, the pause between his bursts, a companion's distance, where a head looks,
// weapons that stay out while fighting, a developer key held down, the idle's root motion,
// and no blows at a remembered target out of sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "character/ax_ai_companion.h"
#include "character/ax_ai_headtrack.h"
#include "character/ax_ai_motor.h"
#include "character/ax_control_ai.h"
#include "character/ax_control_ai_shooter.h"
#include "character/ax_restart_scene.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_shooter_weapon.h"
#include "character/ax_third_person_controller.h"
#include "character/enemy_builder.h"
#include "character/enemy_health_bar.h"
#include "platform/animation/animator_controller.h"
#include "platform/package/draw_hide_melee_weapons.h"
#include "platform/package/melee_manager.h"
#include "platform/package/melee_weapon.h"
#include "platform/package/package_fixture.h"
#include "platform/physics/rigidbody.h"

namespace vigil::testing_package {
namespace {

// A gunman 8 m in front of the hero, facing him, with endless ammunition.
struct Gunman {
  explicit Gunman(PackageWorld& w, float distance = 8.0f) {
    w.Ground();
    w.Player<axThirdPersonController, axShooterMeleeInput>({0.0f, 0.0f, 0.0f});
    w.motor->Health().maxHealth = 1000000;
    w.motor->Health().currentHealth = 1e6f;
    EnemySettings s;
    s.kind = EnemySettings::Kind::Shooter;
    s.position = {0.0f, 0.0f, distance};
    s.yaw = 180.0f;
    s.useNavMesh = false;
    enemy = BuildEnemy(w.scene(), s);
    ai = dynamic_cast<axControlAIShooter*>(enemy.controller);
    gun = enemy.object->GetComponentInChildren<axShooterWeapon>(true);
    gun->infiniteAmmo = true;
    gun->onShot.AddListener([this, &w] { shots.push_back(w.engine.GetTime().TimeSinceStart()); });
    gun->onShot.AddListener([this] {
      // Where the shot crosses the hero's plane (z = 0), above his feet.
      const Vec3 o = gun->lastShotOrigin, d = gun->lastShotDirection;
      if (d.z < -1e-3f) heights.push_back(o.y + d.y * (-o.z / d.z));
    });
  }
  Enemy enemy;
  axControlAIShooter* ai = nullptr;
  axShooterWeapon* gun = nullptr;
  std::vector<double> shots;
  std::vector<float> heights;
};

TEST(AiRulesTest, AGunmanAimsAtTheBodyNotTheFeet) {
  PackageWorld w;
  Gunman g(w);
  w.Run(6.0);
  ASSERT_GE(g.heights.size(), 5u);
  float sum = 0.0f;
  for (float h : g.heights) sum += h;
  const float mean = sum / static_cast<float>(g.heights.size());
  EXPECT_GT(mean, 0.8f) << "shots go low";
  EXPECT_LT(mean, 1.6f) << "shots go high";
}

TEST(AiRulesTest, AGunmanPausesBetweenBursts) {
  PackageWorld w;
  Gunman g(w);
  g.ai->minTimeShooting = 0.8f;
  g.ai->maxTimeShooting = 1.0f;
  g.ai->minShotWaiting = 1.2f;
  g.ai->maxShotWaiting = 1.4f;
  g.gun->fireRate = 5.0f;
  w.Run(10.0);
  ASSERT_GE(g.shots.size(), 6u);
  int pauses = 0;
  for (std::size_t i = 1; i < g.shots.size(); ++i)
    if (g.shots[i] - g.shots[i - 1] >= 1.1) ++pauses;
  EXPECT_GE(pauses, 2) << g.shots.size() << " shots with no pause between bursts";
  // Roughly a burst's worth of shots per burst and pause, not a steady stream.
  EXPECT_LT(g.shots.size(), 10.0 * 5.0 * 0.7);
}

TEST(AiRulesTest, ACompanionKeepsTheDistanceItIsGiven) {
  PackageWorld w;
  w.Ground();
  w.Player<axThirdPersonController, axShooterMeleeInput>({0.0f, 0.0f, 0.0f});
  EnemySettings s;
  s.name = "Buddy";
  s.tag = "Ally";
  s.layer = 10;
  s.position = {16.0f, 0.0f, 0.0f};
  s.useNavMesh = false;
  Enemy buddy = BuildEnemy(w.scene(), s);
  buddy.controller->detectionTags = {"Enemy"};
  buddy.object->AddComponent<axAICompanion>().followDistance = 7.0f;
  w.Run(8.0);
  EXPECT_FLOAT_EQ(buddy.controller->followDistance, 7.0f);
  const float d = math::Distance(buddy.object->GetTransform().Position(), w.PlayerPosition());
  EXPECT_GT(d, 6.0f);
  EXPECT_LT(d, 8.0f);
}

TEST(AiRulesTest, AHeadLooksAtTheTargetsHeadHeightNotBelowIt) {
  PackageWorld w;
  Gunman g(w);
  w.Run(1.0);
  auto* head = g.enemy.object->GetComponent<axAIHeadtrack>();
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(g.ai->currentTarget.Get(), w.player);
  ASSERT_TRUE(head->hasLookTarget);
  EXPECT_NEAR(head->lookTarget.y, w.PlayerPosition().y + head->targetHeight, 0.05f);
  EXPECT_GT(head->targetHeight, 1.0f);
  ASSERT_NE(head->Head(), nullptr);
  // Looking level at a hero on the same ground: the head is not bowed.
  EXPECT_GT(head->Head()->Forward().y, -0.25f);
}

// A fight keeps the weapons out: the idle count starts again with every blow.
TEST(AiRulesTest, WeaponsStayOutWhileFightingAndHideOnlyAfterAWholeIdleSpell) {
  PackageWorld w;
  w.Ground();
  w.Player<CharacterMotor, ShooterMeleeInput>();
  auto& drawHide = w.player->AddComponent<DrawHideMeleeWeapons>();
  drawHide.hideWeaponsTimer = 1.0f;
  MeleeManager& m = w.player->AddComponent<MeleeManager>();
  SceneObject& bat = w.scene().CreateSceneObject("Bat", w.player);
  m.rightWeapon = &bat.AddComponent<MeleeWeapon>();
  w.Run(0.2);
  // Blows 0.9 s apart (each pause after one shorter than the idle time) for seven seconds.
  std::string script;
  for (int k = 0; k < 8; ++k) script += std::to_string(0.9 * k) + " tap Mouse0\n";
  w.Play(script);
  int hidden = 0;
  for (int frame = 0; frame < 60 * 7; ++frame) {
    w.engine.RunFrame();
    if (frame > 10 && !drawHide.isWeaponsDrawn) ++hidden;
  }
  EXPECT_EQ(hidden, 0) << "the weapons went away in the middle of the fight";
  w.Run(2.0);
  EXPECT_FALSE(drawHide.isWeaponsDrawn);
}

TEST(AiRulesTest, TheRestartKeyHeldDownReloadsOnce) {
  PackageWorld w;
  int loads = 0;
  w.engine.RegisterScene("Arena", [&](Scene& s) {
    ++loads;
    s.CreateSceneObject("DevKeys").AddComponent<axRestartScene>();
  });
  ASSERT_TRUE(w.engine.LoadSceneImmediately("Arena"));
  w.engine.RunFrame();
  w.Play("0 down Insert\n2 up Insert\n");
  w.Run(3.0);
  EXPECT_EQ(loads, 2);
}

// The idle's root motion places the character's transform: the body catches up with it in
// the next physics step, it is not the body that is placed.
TEST(AiRulesTest, IdleRootMotionPlacesTheTransformAndTheBodyFollows) {
  PackageWorld w;
  w.Ground();
  SceneObject& go = w.scene().CreateSceneObject("AI");
  go.SetLayer(9);
  Rigidbody& rb = go.AddComponent<Rigidbody>();
  rb.mass = 70.0f;
  go.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
  go.AddComponent<Animator>(AnimatorController::LoadFromJson(R"({
    "name": "Drift", "parameters": [{"name": "InputMagnitude", "type": "Float"}],
    "layers": [{"name": "Base Layer", "states": [
      {"name": "Idle", "length": 1, "loop": true, "rootMotion": {"velocity": [0, 0, 1]}}]}]})",
                                                             "drift"));
  auto& ai = go.AddComponent<axAIMotor>();
  w.Run(0.3);
  int ahead = 0;
  for (int frame = 0; frame < 30; ++frame) {
    w.engine.RunFrame();
    // After the frame's root motion the transform leads the body by that frame's drift.
    if (ai.GetTransform().Position().z - rb.Position().z > 0.5f / 60.0f) ++ahead;
  }
  EXPECT_GT(ahead, 20);
  EXPECT_NEAR(rb.Velocity().z, 0.0f, 0.05f);
}

// A thug who lost sight of the hero behind a wall does not swing at him through it, however
// close: he still remembers him and walks round instead.
TEST(AiRulesTest, NoBlowsAtARememberedTargetOutOfSight) {
  PackageWorld w;
  w.Ground();
  w.Player<axThirdPersonController, axShooterMeleeInput>({0.0f, 0.0f, 0.0f});
  EnemySettings s;
  s.position = {0.0f, 0.0f, 1.4f};
  s.yaw = 180.0f;
  s.useNavMesh = false;
  Enemy thug = BuildEnemy(w.scene(), s);
  w.Run(0.3);
  ASSERT_EQ(thug.combat->currentTarget.Get(), w.player);
  // A wall drops between them; he stays within arm's reach but cannot see.
  w.Box("Wall", {0.0f, 1.5f, 0.7f}, {6.0f, 3.0f, 0.2f});
  w.Teleport({0.0f, 0.0f, 0.0f});
  w.Run(0.3);
  const int before = thug.combat->attacksMade;
  ASSERT_FALSE(thug.combat->targetInSight);
  ASSERT_EQ(thug.combat->currentTarget.Get(), w.player) << "still remembered";
  w.Run(1.5);
  EXPECT_EQ(thug.combat->attacksMade, before);
}

// A hurt enemy shows how much health he has left over his head; an unhurt or dead one not.
TEST(AiRulesTest, AHealthBarShowsOverAHurtEnemyOnly) {
  PackageWorld w;
  w.Ground();
  EnemySettings s;
  s.useNavMesh = false;
  s.maxHealth = 80;
  Enemy e = BuildEnemy(w.scene(), s);
  auto* bar = e.object->GetComponent<EnemyHealthBar>();
  ASSERT_NE(bar, nullptr);
  w.Run(0.2);
  EXPECT_FALSE(bar->Shown());
  DamageInfo hit(20);
  e.combat->TakeDamage(hit);
  w.engine.RunFrame();
  EXPECT_TRUE(bar->Shown());
  EXPECT_NEAR(bar->Fill(), 0.75f, 1e-4f);
  DamageInfo lethal(1000);
  e.combat->TakeDamage(lethal);
  w.engine.RunFrame();
  EXPECT_FALSE(bar->Shown());
}

}  // namespace
}  // namespace vigil::testing_package
