// A street corner with one building: enemies built by BuildEnemy patrol, notice the player
// only in sight, walk the navmesh around the building, hit the player, and die to the
// player's blows and shots; a knocked-down enemy does nothing.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "character/ax_control_ai.h"
#include "character/ax_control_ai_shooter.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_shooter_weapon.h"
#include "character/ax_third_person_controller.h"
#include "character/enemy_builder.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/package/melee_manager.h"
#include "platform/package/melee_weapon.h"
#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"
#include "platform/package/shooter_manager.h"

namespace vigil::testing_package {
namespace {

// Whole fights are played out on a baked navmesh, with a player who carries a bat and a pistol on
// the south side of a building. The fixture builds ground and building first, then bakes, then
// equips the player; each test adds its own enemies and lets simulated time pass. Player attacks
// go in as scripted mouse input, while enemies act on their own from what they detect. The tests
// then read states, counters and health, so positions and waiting times are chosen together and
// changing one can upset the other.
constexpr int kEnemyLayer = 9;

class CombatScene : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Ground();
    // The box is centred at y = 5 and ten units wide, so it stands on the ground and fills x and z
    // from -5 to 5. The tests rely on those bounds.
    w.Box("Building", {0.0f, 5.0f, 0.0f}, {10.0f, 10.0f, 10.0f});
    nav = &w.engine.AddSystem<NavigationWorld>(w.engine);
    // The bake comes after the ground and the building exist, so that paths lead around the walls.
    ASSERT_TRUE(nav->Bake());
    SceneObject& p = w.Player<axThirdPersonController, axShooterMeleeInput>({0.0f, 0.0f, -12.0f});
    melee = &p.AddComponent<MeleeManager>();
    SceneObject& bat = w.scene().CreateSceneObject("Bat", &p);
    bat.GetTransform().SetLocalPosition({0.3f, 1.1f, 0.4f});
    auto& batWeapon = bat.AddComponent<MeleeWeapon>();
    batWeapon.damageValue = 25;
    // The hit box sits 0.6 ahead of the bat, which hangs 0.4 ahead of the player, so blows centre
    // about one unit in front of him.
    batWeapon.hitBoxCenter = {0.0f, 0.0f, 0.6f};
    batWeapon.hitBoxSize = {0.8f, 0.8f, 1.4f};
    shooter = &p.AddComponent<ShooterManager>();
    SceneObject& gun = w.scene().CreateSceneObject("Pistol", &p);
    gun.GetTransform().SetLocalPosition({0.35f, 1.4f, 0.5f});
    pistol = &gun.AddComponent<axShooterWeapon>();
    pistol->hitLayers = LayerMask::Of(0, kEnemyLayer);
    playerHealth = &w.motor->Health();
  }

  // Builds an enemy and then widens its senses, overriding what BuildEnemy set. The losing
  // distance of 35 stays above the detection distance of 30, so a target noticed at the edge of
  // range is not dropped at once.
  Enemy Spawn(Vec3 at, std::vector<Vec3> waypoints = {}) {
    EnemySettings s;
    s.position = at;
    s.waypoints = std::move(waypoints);
    Enemy e = BuildEnemy(w.scene(), s);
    e.controller->maxDetectDistance = 30.0f;
    e.controller->fieldOfView = 360.0f;  // only the building may hide the player
    e.controller->loseTargetDistance = 35.0f;
    e.controller->targetMemoryTime = 10.0f;
    return e;
  }
  // Turns the player about the vertical axis only, by dropping the height difference. The
  // rigidbody gets the same rotation as the transform so the two agree. The point must not lie
  // straight above or below the player, since that leaves no direction to look along.
  void FacePlayerTo(const Vec3& point) {
    Vec3 to = point - w.PlayerPosition();
    to.y = 0.0f;
    w.player->GetTransform().SetRotation(math::LookRotation(to));
    w.player->GetComponent<Rigidbody>()->SetRotation(w.player->GetTransform().Rotation());
  }

  PackageWorld w;
  NavigationWorld* nav = nullptr;
  MeleeManager* melee = nullptr;
  ShooterManager* shooter = nullptr;
  axShooterWeapon* pistol = nullptr;
  HealthComponent* playerHealth = nullptr;
};

TEST_F(CombatScene, EnemyPatrolsSeesOnlyInSightPathsAroundTheBuildingAndHurtsThePlayer) {
  Enemy e = Spawn({6.0f, 0.0f, 13.0f}, {{6.0f, 0.0f, 13.0f}, {-6.0f, 0.0f, 13.0f}});
  axControlAICombat& ai = *e.combat;
  int detections = 0;
  ai.onDetectTarget.AddListener([&] { ++detections; });

  // Behind the building the player is in range but out of sight: the enemy keeps patrolling.
  bool reachedSecond = false;
  for (int i = 0; i < 60 * 8; ++i) {
    w.engine.RunFrames(1);
    reachedSecond = reachedSecond || ai.currentWaypoint == 1;
  }
  EXPECT_EQ(detections, 0);
  EXPECT_FALSE(ai.currentTarget);
  EXPECT_EQ(ai.currentState, AIControlCore::AIStateType::Patrol);
  EXPECT_TRUE(reachedSecond);
  EXPECT_GT(math::Distance(e.object->GetTransform().Position(), Vec3(6.0f, 0.0f, 13.0f)), 1.0f);
  EXPECT_LT(math::Distance(e.object->GetTransform().Position(), w.PlayerPosition()), ai.maxDetectDistance);
  EXPECT_FALSE(ai.CanSee(*w.player));

  // Out in the open the player is seen.
  w.Teleport({18.0f, 0.0f, 8.0f});
  w.Run(0.5);
  EXPECT_EQ(detections, 1);
  EXPECT_EQ(ai.currentTarget.Get(), w.player);

  // Back behind the building: the enemy goes where he last saw him, sees him again from
  // there and hunts him round the building on the navmesh.
  w.Teleport({0.0f, 0.0f, -12.0f});
  w.Run(0.8);
  const NavMeshAgent* agent = e.object->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(agent->HasPath());
  bool enteredBlock = false;
  std::size_t mostCorners = 0;
  for (int i = 0; i < 60 * 15 && ai.currentState != AIControlCore::AIStateType::Attack; ++i) {
    w.engine.RunFrames(1);
    const Vec3 p = e.object->GetTransform().Position();
    enteredBlock = enteredBlock || (std::fabs(p.x) < 5.0f && std::fabs(p.z) < 5.0f);
    if (agent->HasPath()) mostCorners = std::max(mostCorners, agent->Corners().size());
  }
  EXPECT_GE(mostCorners, 3u) << "a way round the building, not straight at it";
  EXPECT_FALSE(enteredBlock);
  ASSERT_EQ(ai.currentState, AIControlCore::AIStateType::Attack);
  EXPECT_LT(ai.TargetDistance(), ai.attackDistance + 0.1f);

  w.Run(3.0);
  EXPECT_GT(ai.attacksMade, 0);
  EXPECT_LT(playerHealth->currentHealth, 100.0f);
  EXPECT_FALSE(playerHealth->isDead);
}

TEST_F(CombatScene, PlayerKillsEnemiesWithBlowsAndWithShotsAndEachDiesOnce) {
  Enemy brawler = Spawn({0.0f, 0.0f, -10.4f});
  // The x of 0.35 equals the pistol's sideways offset from the player, which puts this enemy in
  // line with a shot fired straight up the street.
  Enemy target = Spawn({0.35f, 0.0f, -4.0f + 0.0f});
  target.object->GetTransform().SetPosition({0.35f, 0.0f, -4.0f});
  target.controller->detectionTags.clear();  // stands there
  brawler.controller->detectionTags.clear();
  int brawlerDeaths = 0, targetDeaths = 0;
  brawler.controller->onDead.AddListener([&] { ++brawlerDeaths; });
  target.controller->onDead.AddListener([&] { ++targetDeaths; });
  w.Run(0.2);

  // Light blows with the bat (the attack binding) until the brawler drops.
  FacePlayerTo(brawler.object->GetTransform().Position());
  std::string script;
  // Eight clicks 0.7 s apart, the last pressed at 4.9 s and released at 4.95 s, so the six seconds
  // run below cover the whole script.
  for (int i = 0; i < 8; ++i)
    script += std::to_string(i * 0.7) + " down Mouse0\n" + std::to_string(i * 0.7 + 0.05) + " up Mouse0\n";
  w.Play(script);
  w.Run(6.0);
  EXPECT_GE(melee->hitsLanded, 4);
  EXPECT_TRUE(brawler.controller->isDead);
  EXPECT_EQ(brawlerDeaths, 1);
  EXPECT_EQ(brawler.controller->currentState, AIControlCore::AIStateType::Dead);
  EXPECT_GT(brawler.controller->hitReactions, 0);

  // Aim and hold fire at the other one, four metres up the street (dead ahead of the view).
  w.Teleport({0.0f, 0.0f, -12.0f});
  FacePlayerTo({0.0f, 0.0f, 0.0f});
  w.Run(0.3);
  // Aiming starts 0.3 s before the trigger is pulled and ends after it is released, so the whole
  // burst is fired while aiming.
  w.Play("0 down Mouse1\n0.3 down Mouse0\n2.5 up Mouse0\n2.6 up Mouse1");
  w.Run(3.0);
  EXPECT_GE(pistol->shotsFired, 4);
  EXPECT_TRUE(target.controller->isDead);
  EXPECT_EQ(targetDeaths, 1);

  // Blows and shots at the dead change nothing.
  w.Play("0 down Mouse1\n0.2 down Mouse0\n1 up Mouse0\n1 up Mouse1");
  w.Run(1.5);
  EXPECT_EQ(brawlerDeaths, 1);
  EXPECT_EQ(targetDeaths, 1);
}

TEST_F(CombatScene, ShooterEnemyHoldsFireBehindTheBuildingAndShootsInTheOpen) {
  EnemySettings s;
  s.kind = EnemySettings::Kind::Shooter;
  // Player and enemy face each other across the building, 25 apart and within the range of 30, so
  // only the blocked view holds the fire.
  s.position = {0.0f, 0.0f, 13.0f};
  Enemy e = BuildEnemy(w.scene(), s);
  e.controller->maxDetectDistance = 30.0f;
  e.controller->fieldOfView = 360.0f;
  auto* gun = e.object->GetComponentInChildren<ShooterWeapon>();
  ASSERT_NE(gun, nullptr);
  w.Run(3.0);
  EXPECT_EQ(gun->shotsFired, 0);
  EXPECT_FLOAT_EQ(playerHealth->currentHealth, 100.0f);

  // Health and its maximum are both raised so the player outlives five seconds of fire and the
  // enemy still has a living target when its state is read.
  playerHealth->maxHealth = 1000;
  playerHealth->currentHealth = 1000.0f;
  w.Teleport({18.0f, 0.0f, 8.0f});
  w.Run(5.0);
  EXPECT_EQ(e.combat->currentState, AIControlCore::AIStateType::Attack);
  EXPECT_GT(gun->shotsFired, 0);
  EXPECT_LT(playerHealth->currentHealth, 1000.0f);
  EXPECT_LE(e.combat->TargetDistance(), e.combat->AttackRange() + 0.5f);
}

TEST_F(CombatScene, HurtEnemyFleesAndGivesUpOnATargetItLost) {
  Enemy e = Spawn({8.0f, 0.0f, -12.0f});
  axControlAICombat& ai = *e.combat;
  ai.fleeHealthPercent = 0.5f;
  // Tighter than Spawn's 35 and 10 s, so that the loss of the target fits into the time this test
  // runs.
  ai.loseTargetDistance = 20.0f;
  ai.targetMemoryTime = 2.0f;
  int lost = 0;
  ai.onLoseTarget.AddListener([&] { ++lost; });
  w.Run(0.5);
  ASSERT_EQ(ai.currentTarget.Get(), w.player);
  DamageInfo wound(60);
  // Without a hit reaction the wound only lowers health, and the flight need not wait for a
  // stagger.
  wound.hitReaction = false;
  ai.TakeDamage(wound);
  w.Run(0.5);
  EXPECT_EQ(ai.currentState, AIControlCore::AIStateType::Flee);
  const float before = ai.TargetDistance();
  w.Run(2.0);
  EXPECT_GT(ai.TargetDistance(), before + 3.0f);
  EXPECT_EQ(playerHealth->currentHealth, 100.0f) << "a fleeing enemy does not attack";
  // Far enough away, the target is dropped and the enemy stands guard.
  w.Run(6.0);
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(ai.currentTarget);
  // Spawned without waypoints, it has no patrol to return to.
  EXPECT_EQ(ai.currentState, AIControlCore::AIStateType::Idle);
}

TEST_F(CombatScene, RagdolledEnemyStopsActing) {
  Enemy e = Spawn({0.0f, 0.0f, -9.0f});
  axControlAI& ai = *e.controller;
  w.Run(1.0);
  ASSERT_EQ(ai.currentTarget.Get(), w.player);
  auto* manager = e.object->GetComponent<MeleeManager>();
  EXPECT_FALSE(ai.IsRagdolled());
  e.object->GetComponent<Ragdoll>()->ActivateRagdoll();
  // Counted after the ragdoll starts, so an attack begun during the first second does not matter;
  // only new ones would raise the number.
  const int attacks = manager->attacksStarted;
  const float health = playerHealth->currentHealth;
  w.Run(1.5);
  EXPECT_TRUE(ai.IsRagdolled());
  EXPECT_EQ(manager->attacksStarted, attacks);
  EXPECT_EQ(playerHealth->currentHealth, health);
  EXPECT_EQ(ai.speedLevel, 0.0f);
  // Up again, it carries on.
  w.Run(3.0);
  EXPECT_FALSE(ai.IsRagdolled());
  w.Run(3.0);
  EXPECT_GT(manager->attacksStarted, attacks);
}

}  // namespace
}  // namespace vigil::testing_package
