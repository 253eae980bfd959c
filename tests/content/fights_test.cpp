// Fights in the real levels, played through the game's own input: a thug shot in the back
// turns on the hero, a gunman at 20 m hits some shots and misses others, and thugs round the
// hero keep apart and take turns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/ax_shooter_weapon.h"
#include "character/wind_up_tell.h"
#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/package/ai_controller.h"
#include "platform/package/health_component.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/rigidbody.h"

namespace vigil::test {
namespace {

struct Level0 {
  Level0() {
    w.settings.SetInt("VigilLevel", 0);
    w.Start("GamePlay");
    w.Play("0.1 click InstructionOk\n");
    w.Run(0.5);
    gc = w.engine.GetScene().FindObjectOfType<GameController>();
    hero = gc ? gc->Player.Get() : nullptr;
  }
  AIControlCore* Ai(const std::string& name) {
    SceneObject* o = w.Find(name);
    return o ? dynamic_cast<AIControlCore*>(o->GetComponent<HealthComponent>()) : nullptr;
  }
  static void Place(SceneObject& o, const Vec3& at, float yaw) {
    o.GetTransform().SetPosition(at);
    o.GetTransform().SetEulerAngles(Vec3(0.0f, yaw, 0.0f));
    if (auto* rb = o.GetComponent<Rigidbody>()) {
      rb->SetPosition(at);
      rb->SetRotation(o.GetTransform().Rotation());
    }
  }
  GameWorld w;
  GameController* gc = nullptr;
  SceneObject* hero = nullptr;
};

// The hero walks up behind a thug who faces away and fires: the thug turns and comes for him.
TEST(FightsTest, AThugShotInTheBackTurnsAndComesForTheHero) {
  Level0 lv;
  ASSERT_NE(lv.hero, nullptr);
  AIControlCore* thug = lv.Ai("L0_Enemy_0");
  ASSERT_NE(thug, nullptr);
  SceneObject& body = thug->Health().GetSceneObject();
  // Facing away from the hero, 7 m up the avenue from him.
  Level0::Place(*lv.hero, {3.0f, 0.05f, 13.0f}, 0.0f);
  Level0::Place(body, {3.0f, 0.0f, 20.0f}, 0.0f);
  lv.w.Run(0.5);
  ASSERT_FALSE(thug->currentTarget) << "he should not have noticed the hero yet";
  lv.w.Play("0 aim 3 1.2 20\n0 down Mouse1\n0.6 tap Mouse0\n1.0 up Mouse1\n");
  lv.w.Run(1.2);
  ASSERT_LT(thug->Health().currentHealth, thug->Health().MaxHealth()) << "the shot missed";
  EXPECT_EQ(thug->currentTarget.Get(), lv.hero);
  const float before = math::Distance(body.GetTransform().Position(), lv.hero->GetTransform().Position());
  lv.w.Run(2.0);
  const Vec3 to = lv.hero->GetTransform().Position() - body.GetTransform().Position();
  const Vec3 facing = body.GetTransform().Forward();
  EXPECT_GT((facing.x * to.x + facing.z * to.z) / std::hypot(to.x, to.z), 0.7f) << "he did not turn round";
  EXPECT_LT(math::Distance(body.GetTransform().Position(), lv.hero->GetTransform().Position()), before - 2.0f);
}

// A gunman on the street 20 m from a hero standing still: some shots hit, some miss.
TEST(FightsTest, AGunmanAtTwentyMetresHitsSomeShotsAndMissesOthers) {
  Level0 lv;
  ASSERT_NE(lv.hero, nullptr);
  auto* hurt = lv.hero->GetComponent<HealthComponent>();
  hurt->maxHealth = 100000;
  hurt->currentHealth = 100000.0f;
  AIControlCore* gunman = lv.Ai("L0_Enemy_4");
  ASSERT_NE(gunman, nullptr);
  auto* shooter = dynamic_cast<AIShooterCore*>(gunman);
  ASSERT_NE(shooter, nullptr);
  shooter->shotDistance = 25.0f;
  SceneObject& body = gunman->Health().GetSceneObject();
  // He faces up the avenue as the level places him; the hero 20 m ahead of him.
  Level0::Place(*lv.hero, {0.0f, 0.05f, 52.0f}, 180.0f);
  Level0::Place(body, {0.0f, 0.0f, 32.0f}, 0.0f);
  auto* gun = body.GetComponentInChildren<axShooterWeapon>(true);
  ASSERT_NE(gun, nullptr);
  gun->infiniteAmmo = true;
  int shots = 0, hits = 0;
  gun->onShot.AddListener([&] { ++shots; });
  hurt->onReceiveDamage.AddListener([&](const DamageInfo& d) { hits += d.sender.Get() == &body; });
  for (int frame = 0; frame < 60 * 25; ++frame) {
    lv.w.engine.RunFrame();
    // The hero stands his ground; the gunman stays at 20 m.
    Level0::Place(body, {0.0f, 0.0f, 32.0f}, 0.0f);
  }
  ASSERT_GE(shots, 12);
  EXPECT_GT(hits, 0) << shots << " shots";
  EXPECT_LT(hits, shots) << "every shot hit at 20 m";
  EXPECT_LT(hits, shots * 3 / 4);
}

// Three thugs come for the hero: they stand round him a body's width apart at least, and with
// one swinging at a time (level 0) no two wind up together.
TEST(FightsTest, ThreeThugsRoundTheHeroKeepApartAndTakeTurns) {
  Level0 lv;
  ASSERT_NE(lv.hero, nullptr);
  auto* hurt = lv.hero->GetComponent<HealthComponent>();
  hurt->maxHealth = 100000;
  hurt->currentHealth = 100000.0f;
  std::vector<AIControlCore*> thugs;
  for (int k = 0; k < 3; ++k) thugs.push_back(lv.Ai("L0_Enemy_" + std::to_string(k)));
  for (AIControlCore* t : thugs) ASSERT_NE(t, nullptr);
  Level0::Place(*lv.hero, {0.0f, 0.05f, 26.0f}, 180.0f);
  // All three in one spot 5 m from him, facing him.
  for (int k = 0; k < 3; ++k)
    Level0::Place(thugs[k]->Health().GetSceneObject(), {0.2f * static_cast<float>(k), 0.0f, 21.0f}, 0.0f);
  float closest = 10.0f;
  int together = 0, windUps = 0, glowing = 0;
  for (int frame = 0; frame < 60 * 10; ++frame) {
    lv.w.engine.RunFrame();
    if (frame < 60 * 4) continue;  // time to close in and spread out
    int winding = 0;
    for (std::size_t a = 0; a < thugs.size(); ++a) {
      const auto* melee = dynamic_cast<const AIMeleeCore*>(thugs[a]);
      winding += melee && melee->IsWindingUp();
      // The tell shows: the figure glows while he winds up.
      if (melee && melee->IsWindingUp())
        glowing += thugs[a]->Health().GetSceneObject().GetComponent<WindUpTell>()->Glowing();
      for (std::size_t b = a + 1; b < thugs.size(); ++b)
        closest = std::min(
            closest, math::Distance(thugs[a]->MotorTransform().Position(), thugs[b]->MotorTransform().Position()));
    }
    windUps += winding;
    together += winding > 1;
  }
  for (AIControlCore* t : thugs) {
    EXPECT_EQ(t->currentTarget.Get(), lv.hero);
    EXPECT_LT(math::Distance(t->MotorTransform().Position(), lv.hero->GetTransform().Position()), 3.0f);
  }
  EXPECT_GE(closest, 0.6f) << "two thugs stood in one another";
  EXPECT_GT(windUps, 0) << "nobody wound up a blow";
  EXPECT_GT(glowing, windUps / 2) << "a wind-up nobody can see";
  EXPECT_EQ(together, 0) << "two wound up at once";
  EXPECT_LT(hurt->currentHealth, 100000.0f) << "nobody landed a blow";
}

}  // namespace
}  // namespace vigil::test
