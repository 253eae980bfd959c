// Health, damage intake and the ragdoll request of the package's own character chain.
#include <gtest/gtest.h>

#include <limits>

#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"

namespace vigil::testing_package {
namespace {

// Each test builds its own world, and the table tests build one per row so that nothing carries
// over. HealthComponent is exercised alone or as part of a spawned player reached through the
// motor. A DamageInfo handed to TakeDamage carries both the damage and, through activeRagdoll, the
// ragdoll request. The tests then read health, the death flag, event counts and ragdoll state,
// often with no frame in between, so those effects have to happen inside the call.
TEST(HealthTest, ChangeMaxHealthNeverGoesBelowZeroAndKeepsCurrentWithin) {
  struct Case {
    int max, change, expectedMax;
    float current, expectedCurrent;
  };
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // A raise leaves current health alone: 100 + 50 gives a maximum of 150 with current still at
  // 100. A cut pulls it down: 100 - 30 = 70 takes current from 100 to 70, and 20 - 30 stops at 0
  // for both.
  const Case cases[] = {{100, 50, 150, 100, 100},
                        {100, -30, 70, 100, 70},
                        {20, -30, 0, 20, 0},
                        {0, -5, 0, 0, 0},
                        // Huge changes stop at the int range instead of overflowing.
                        {100, kMax, kMax, 100, 100},
                        {100, kMin, 0, 100, 0}};
  for (const Case& c : cases) {
    PackageWorld w;
    HealthComponent& h = w.scene().CreateSceneObject("h").AddComponent<HealthComponent>();
    h.maxHealth = c.max;
    h.currentHealth = c.current;
    h.ChangeMaxHealth(c.change);
    EXPECT_EQ(h.maxHealth, c.expectedMax) << c.max << " " << c.change;
    EXPECT_FLOAT_EQ(h.currentHealth, c.expectedCurrent) << c.max << " " << c.change;
  }
}

TEST(HealthTest, NegativeDamageHealsUpToTheMaximum) {
  PackageWorld w;
  HealthComponent& h = w.scene().CreateSceneObject("h").AddComponent<HealthComponent>();
  w.Run(0.05);
  h.currentHealth = 80.0f;
  // Healing goes through the damage path with the sign turned: 80 + 50 would be 130, so the result
  // shows the cap at 100.
  DamageInfo heal(-50);
  h.TakeDamage(heal);
  EXPECT_FLOAT_EQ(h.currentHealth, 100.0f);
}

TEST(HealthTest, DeathEventFiresOnceAndDeadCharactersIgnoreHits) {
  PackageWorld w;
  w.Ground();
  w.Player();
  w.Run(0.1);
  MotorControllerCore& m = *w.motor;
  HealthComponent& h = m.Health();
  int deaths = 0, hits = 0;
  h.onDead.AddListener([&] { ++deaths; });
  h.onReceiveDamage.AddListener([&](const DamageInfo&) { ++hits; });
  DamageInfo d(60);
  h.TakeDamage(d);
  EXPECT_FLOAT_EQ(h.currentHealth, 40.0f);
  EXPECT_FALSE(h.isDead);
  h.TakeDamage(d);
  EXPECT_EQ(h.currentHealth, 0.0f);
  EXPECT_TRUE(h.isDead);
  // 100 - 60 leaves 40, and the second hit stops at 0 instead of -20. This third hit and the
  // direct change below find a dead character, so neither event counts them: two hits, one death.
  h.TakeDamage(d);
  h.ChangeHealth(-10);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(hits, 2);
}

TEST(HealthTest, RollingRulesDecideDamageAndRagdoll) {
  struct Case {
    bool rolling, noDamage, noRagdoll;
    float expectedHealth;
    int expectedRagdolls;
  };
  const Case cases[] = {
      {false, true, true, 90, 1},   // not rolling: hit and ragdoll
      {true, true, true, 100, 0},   // protected from both
      {true, true, false, 100, 1},  // no damage, still ragdolled
      {true, false, true, 90, 0},   // damage, ragdoll request dropped
  };
  for (const Case& c : cases) {
    PackageWorld w;
    w.Ground();
    w.Player();
    w.Run(0.1);
    MotorControllerCore& m = *w.motor;
    int ragdolls = 0;
    m.Character().onActiveRagdoll.AddListener([&](const DamageInfo&) { ++ragdolls; });
    // The flags are written by hand and no frame runs before the hit, so the motor has no chance
    // to end the roll first.
    m.isRolling = c.rolling;
    m.noDamageWhileRolling = c.noDamage;
    m.noActiveRagdollWhileRolling = c.noRagdoll;
    DamageInfo d(10);
    d.activeRagdoll = true;
    m.Health().TakeDamage(d);
    EXPECT_FLOAT_EQ(m.Health().currentHealth, c.expectedHealth) << c.rolling << c.noDamage << c.noRagdoll;
    EXPECT_EQ(ragdolls, c.expectedRagdolls) << c.rolling << c.noDamage << c.noRagdoll;
  }
}

TEST(HealthTest, FallDamageFromAHighDrop) {
  PackageWorld w;
  w.Ground();
  w.Player({0.0f, 12.0f, 0.0f});
  MotorControllerCore& m = *w.motor;
  m.fallMinHeight = 6.0f;
  m.fallDamageFactor = 10.0f;
  // The run has to outlast the fall. While the player is still in the air the health says nothing,
  // hence the ASSERT before it is read.
  w.Run(3.0);
  ASSERT_TRUE(m.isGrounded);
  // A 12 m drop is 6 m over the limit: about 60 damage.
  EXPECT_NEAR(m.Health().currentHealth, 40.0f, 4.0f);
}

TEST(RagdollTest, HitTumblesTheBodyAndALivingCharacterGetsUp) {
  PackageWorld w;
  w.Ground();
  w.Player();
  Ragdoll& ragdoll = w.player->AddComponent<Ragdoll>();
  ragdoll.ragdollTime = 1.0f;
  w.Run(0.1);
  MotorControllerCore& m = *w.motor;
  DamageInfo d(5);
  d.activeRagdoll = true;
  m.Health().TakeDamage(d);
  EXPECT_TRUE(ragdoll.isActive);
  EXPECT_TRUE(m.Character().ragdolled);
  float lowestUp = 1.0f;
  // The y part of the up vector is the cosine of the tilt, so a lowest value under 0.7 means the
  // body leaned more than about 45 degrees in one of these frames.
  for (int i = 0; i < 60; ++i) {
    w.engine.RunFrame();
    lowestUp = std::min(lowestUp, w.player->GetTransform().Up().y);
  }
  EXPECT_LT(lowestUp, 0.7f);  // it went over
  // Well past the one second of ragdollTime, so getting up is finished too and customAction has
  // been released.
  w.Run(4.0);
  EXPECT_FALSE(ragdoll.isActive);
  EXPECT_FALSE(m.Character().ragdolled);
  EXPECT_FALSE(m.customAction);
  const Vec3 up = w.player->GetTransform().Up();
  EXPECT_GT(up.y, 0.99f);
}

}  // namespace
}  // namespace vigil::testing_package
