// Far from the hero the enemies thin their work (animation, thinking, ground probes) by frame
// count; near him nothing changes: a gunman in front of the hero fires at exactly the same
// moments with the thinning on as with it off.
#include <gtest/gtest.h>

#include <vector>

#include "character/ax_control_ai_shooter.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_shooter_weapon.h"
#include "character/ax_third_person_controller.h"
#include "character/enemy_builder.h"
#include "platform/animation/animator.h"
#include "platform/package/detail_focus_system.h"
#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

Enemy Gunman(PackageWorld& w, Vec3 at, std::vector<Vec3> patrol = {}) {
  EnemySettings s;
  s.kind = EnemySettings::Kind::Shooter;
  s.position = at;
  s.yaw = 180.0f;
  s.useNavMesh = false;
  s.waypoints = std::move(patrol);
  Enemy e = BuildEnemy(w.scene(), s);
  e.object->GetComponentInChildren<axShooterWeapon>(true)->infiniteAmmo = true;
  return e;
}

void Hero(PackageWorld& w) {
  w.Ground();
  // A second block of ground 200 m off, beyond the hero's full-rate reach.
  w.Box("FarGround", {0.0f, -0.5f, -200.0f}, {100.0f, 1.0f, 100.0f});
  w.Player<axThirdPersonController, axShooterMeleeInput>({0.0f, 0.0f, 0.0f});
  w.motor->Health().maxHealth = 1000000;
  w.motor->Health().currentHealth = 1e6f;
}

// Shot times of a gunman 8 m in front of the hero, with or without the detail focus.
std::vector<double> ShotsNearTheHero(bool thinning) {
  PackageWorld w;
  if (thinning) w.engine.AddSystem<DetailFocusSystem>(w.engine);
  Hero(w);
  Enemy e = Gunman(w, {0.0f, 0.0f, 8.0f});
  // A far one too: its thinned work must not change what happens near the hero.
  Gunman(w, {0.0f, 0.0f, -200.0f}, {{10.0f, 0.0f, -200.0f}, {-10.0f, 0.0f, -200.0f}});
  std::vector<double> shots;
  auto* gun = e.object->GetComponentInChildren<axShooterWeapon>(true);
  gun->onShot.AddListener([&] { shots.push_back(w.engine.GetTime().TimeSinceStart()); });
  w.Run(6.0);
  return shots;
}

TEST(DetailLodTest, AGunmanNearTheHeroFiresAtTheSameMomentsWithTheThinningOn) {
  const std::vector<double> plain = ShotsNearTheHero(false);
  const std::vector<double> thinned = ShotsNearTheHero(true);
  ASSERT_GE(plain.size(), 5u);
  EXPECT_EQ(plain, thinned);
}

TEST(DetailLodTest, AFarEnemyThinksAnimatesAndProbesLessAndCatchesUpWhenTheHeroComes) {
  PackageWorld w;
  w.engine.AddSystem<DetailFocusSystem>(w.engine);
  Hero(w);
  Enemy near = Gunman(w, {0.0f, 0.0f, 30.0f});
  Enemy far = Gunman(w, {0.0f, 0.0f, -200.0f});
  Animator* nearAnim = near.object->GetComponent<Animator>();
  Animator* farAnim = far.object->GetComponent<Animator>();
  ASSERT_NE(nearAnim, nullptr);
  ASSERT_NE(farAnim, nullptr);
  w.Run(1.0);
  const std::uint64_t thinkNear0 = near.controller->ThinkCount(), thinkFar0 = far.controller->ThinkCount();
  const std::uint64_t animNear0 = nearAnim->UpdateCount(), animFar0 = farAnim->UpdateCount();
  const std::uint64_t skippedNear0 = near.controller->GroundProbesSkipped();
  const std::uint64_t skippedFar0 = far.controller->GroundProbesSkipped();
  constexpr int kFrames = 120;
  w.engine.RunFrames(kFrames);
  // Near: every frame, no probe left out.
  EXPECT_EQ(near.controller->ThinkCount() - thinkNear0, static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(nearAnim->UpdateCount() - animNear0, static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(nearAnim->DetailInterval(), 1);
  EXPECT_EQ(near.controller->GroundProbesSkipped(), skippedNear0);
  // Far and out of every view: one frame in four, and a standing enemy keeps its probe.
  EXPECT_EQ(far.controller->ThinkInterval(), DetailFocus::kHiddenInterval);
  EXPECT_EQ(far.controller->ThinkCount() - thinkFar0,
            static_cast<std::uint64_t>(kFrames / DetailFocus::kHiddenInterval));
  EXPECT_EQ(farAnim->UpdateCount() - animFar0, static_cast<std::uint64_t>(kFrames / DetailFocus::kHiddenInterval));
  EXPECT_GT(far.controller->GroundProbesSkipped(), skippedFar0);
  EXPECT_TRUE(far.controller->isGrounded);
  // The thinned animator still covers all the time: its state has played as long as the near one's.
  EXPECT_NEAR(farAnim->GetCurrentAnimatorStateInfo(0).normalizedTime * farAnim->GetCurrentAnimatorStateInfo(0).length,
              nearAnim->GetCurrentAnimatorStateInfo(0).normalizedTime * nearAnim->GetCurrentAnimatorStateInfo(0).length,
              0.25f);

  // The hero arrives: from the next frame on the far enemy runs at the full rate again.
  w.Teleport({0.0f, 0.0f, -190.0f});
  w.engine.RunFrames(2);
  const std::uint64_t thinkFar1 = far.controller->ThinkCount(), animFar1 = farAnim->UpdateCount();
  w.engine.RunFrames(8);
  EXPECT_EQ(far.controller->ThinkCount() - thinkFar1, 8u);
  EXPECT_EQ(farAnim->UpdateCount() - animFar1, 8u);
  EXPECT_EQ(farAnim->DetailInterval(), 1);
}

TEST(DetailLodTest, AFarEnemyOverAHoleStillFalls) {
  PackageWorld w;
  w.engine.AddSystem<DetailFocusSystem>(w.engine);
  Hero(w);
  Enemy far = Gunman(w, {0.0f, 0.0f, -200.0f});
  w.Run(1.0);
  ASSERT_TRUE(far.controller->isGrounded);
  // Carried off the ground: the probes it kept while standing still must not hold it up.
  const Vec3 off(120.0f, 0.0f, -200.0f);
  far.object->GetComponent<Rigidbody>()->SetPosition(off);
  far.object->GetTransform().SetPosition(off);
  // The very next physics step probes again and finds nothing under it.
  const std::uint64_t step = w.engine.PhysicsStepCount();
  while (w.engine.PhysicsStepCount() == step) w.engine.RunFrame();
  EXPECT_FALSE(far.controller->isGrounded);
  w.Run(1.0);
  EXPECT_LT(far.object->GetTransform().Position().y, -1.0f);
  EXPECT_FALSE(far.controller->isGrounded);
}

}  // namespace
}  // namespace vigil::testing_package
