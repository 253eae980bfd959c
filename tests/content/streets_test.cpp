// The streets of the real levels: walkers on the pavement, cars on the road, and what a fast
// car does to a thug or to the hero it reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content/scene_loader.h"
#include "game_fixture.h"
#include "game_flow/ai_damage.h"
#include "game_flow/game_controller.h"
#include "game_flow/vehicle_impact.h"
#include "game_flow/way_points.h"
#include "platform/animation/animator.h"
#include "platform/package/health_component.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

std::string L(int n, const std::string& rest) { return "L" + std::to_string(n) + "_" + rest; }

struct Level {
  explicit Level(int n) : n(n) {
    w.settings.SetInt("VigilLevel", n);
    w.Start("GamePlay");
    w.Run(0.3);
    gc = w.engine.GetScene().FindObjectOfType<GameController>();
  }
  SceneObject& Get(const std::string& rest) {
    SceneObject* o = w.Find(L(n, rest));
    EXPECT_NE(o, nullptr) << L(n, rest);
    return *o;
  }
  // The street slabs as flat rectangles (centre x, z; half width, half depth).
  struct Rect {
    float x, z, hx, hz;
  };
  std::vector<Rect> Streets() {
    std::vector<Rect> out;
    for (const char* axis : {"StreetX_", "StreetZ_"})
      for (int k = 0; k < 8; ++k)
        if (SceneObject* s = w.Find(L(n, axis + std::to_string(k)))) {
          const Vec3 p = s->GetTransform().Position(), size = s->GetTransform().LocalScale();
          out.push_back({p.x, p.z, size.x * 0.5f, size.z * 0.5f});
        }
    return out;
  }
  int n;
  GameWorld w;
  GameController* gc = nullptr;
};

bool OnAStreet(const std::vector<Level::Rect>& streets, const Vec3& p, float margin) {
  for (const auto& r : streets)
    if (std::abs(p.x - r.x) <= r.hx - margin && std::abs(p.z - r.z) <= r.hz - margin) return true;
  return false;
}

class StreetsTest : public ::testing::TestWithParam<int> {};

// The hero walks left into the walk trigger: all three walkers walk, feet on the pavement
// (which is the ground, y = 0), and every car rides on the road, its box just clearing it.
TEST_P(StreetsTest, WalkersWalkOnThePavementAndCarsRideOnTheRoad) {
  Level lv(GetParam());
  ASSERT_NE(lv.gc, nullptr);
  std::vector<SceneObject*> walkers, cars;
  std::vector<Vec3> starts;
  for (int k = 0; k < 3; ++k) {
    walkers.push_back(&lv.Get("Walker_" + std::to_string(k)));
    starts.push_back(walkers.back()->GetTransform().Position());
    cars.push_back(&lv.Get("Car_" + std::to_string(k)));
  }
  const auto streets = lv.Streets();
  ASSERT_GE(streets.size(), 6u);
  lv.w.Play("0 down A\n2.5 up A\n");
  float worstWalker = 0.0f, worstCar = 0.0f;
  for (int frame = 0; frame < 60 * 14; ++frame) {
    lv.w.engine.RunFrame();
    for (SceneObject* wk : walkers) worstWalker = std::max(worstWalker, std::abs(wk->GetTransform().Position().y));
    for (SceneObject* car : cars) {
      const Vec3 p = car->GetTransform().Position();
      worstCar = std::max(worstCar, std::abs(p.y - 0.8f));
      ASSERT_TRUE(OnAStreet(streets, p, 0.9f)) << car->Name() << " left the road at " << p.x << ", " << p.z;
    }
  }
  EXPECT_LE(worstWalker, 0.1f);
  EXPECT_LE(worstCar, 0.1f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(walkers[k]->GetComponent<WayPoints>()->Enabled()) << k;
    EXPECT_TRUE(walkers[k]->GetComponent<Animator>()->GetBool(Animator::StringToHash("walk"))) << k;
    EXPECT_GT(math::Distance(walkers[k]->GetTransform().Position(), starts[k]), 8.0f) << "walker " << k;
  }
  // Some lane of the level is fast enough to knock an enemy down.
  float fastest = 0.0f;
  for (SceneObject* car : cars) fastest = std::max(fastest, car->GetComponent<WayPoints>()->Speed);
  EXPECT_GT(fastest, AIDamage::kKnockSpeed);
  EXPECT_TRUE(lv.w.log.errors().empty()) << lv.w.log.errors().front();
}

INSTANTIATE_TEST_SUITE_P(Levels, StreetsTest, ::testing::Values(0, 2, 4));

// Where the fast car will be `ahead` metres on along its straight, on its centre line.
Vec3 AheadOf(SceneObject& car, float ahead) {
  const Transform& t = car.GetTransform();
  const Vec3 p = t.Position() + t.Forward() * ahead;
  return {p.x, 0.05f, p.z};
}

// Waits until the fast car has a long straight ahead (its next point far off).
void WaitForStraight(Level& lv, SceneObject& car, float length) {
  auto* mover = car.GetComponent<WayPoints>();
  for (int i = 0; i < 60 * 60; ++i) {
    const SceneObject* target = mover->targetWaypoint.Get();
    if (target && math::Distance(target->GetTransform().Position(), car.GetTransform().Position()) > length) return;
    lv.w.engine.RunFrame();
  }
  FAIL() << "no straight for " << car.Name();
}

TEST(StreetsKnockDownTest, AThugHitByAFastCarTumblesOnTheStreetDiesAndTheLevelCanStillBeWon) {
  Level lv(0);
  ASSERT_NE(lv.gc, nullptr);
  SceneObject& car = lv.Get("Car_2");
  ASSERT_GT(car.GetComponent<WayPoints>()->Speed, AIDamage::kKnockSpeed);
  WaitForStraight(lv, car, 40.0f);
  SceneObject& thug = lv.Get("Enemy_0");
  Handle<SceneObject> thugHandle = &thug;
  Animator* animator = thug.GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  SceneObject& hips = animator->GetBoneTransform(HumanBodyBones::Hips)->GetSceneObject();
  Handle<SceneObject> hipsHandle = &hips;
  const int before = lv.gc->deadno;
  // The thug steps onto the lane 15 m in front of the car.
  const Vec3 spot = AheadOf(car, 15.0f);
  thug.GetTransform().SetPosition(spot);
  thug.GetComponent<Rigidbody>()->SetPosition(spot);
  bool knocked = false;
  float lowest = 10.0f, furthest = 0.0f, maxTilt = 0.0f, longestStep = 0.0f;
  Vec3 last = hips.GetTransform().Position();
  for (int frame = 0; frame < 60 * 6; ++frame) {
    lv.w.engine.RunFrame();
    if (!thugHandle) break;
    if (!thug.GetComponent<AIDamage>()) knocked = true;
    const Vec3 p = hips.GetTransform().Position();
    // The body flies from where the car met it: no jump between two frames.
    if (knocked) longestStep = std::max(longestStep, math::Distance(p, last));
    last = p;
    if (!knocked) continue;
    lowest = std::min(lowest, p.y);
    furthest = std::max(furthest, math::Distance(Vec3(p.x, 0, p.z), Vec3(spot.x, 0, spot.z)));
    maxTilt = std::max(maxTilt, math::Angle(hips.GetTransform().Up(), kVec3Up));
  }
  ASSERT_TRUE(knocked) << "the car never knocked the thug down";
  EXPECT_GT(lowest, 0.0f) << "the body went through the street";
  EXPECT_GT(furthest, 2.0f) << "the body was not thrown";
  EXPECT_LT(longestStep, 0.6f) << "the body jumped away from the car in one frame";
  EXPECT_GT(maxTilt, 45.0f) << "the body never tumbled";
  EXPECT_TRUE(thug.GetComponent<HealthComponent>()->IsDead());
  EXPECT_EQ(lv.gc->deadno, before - 1);
  lv.w.engine.RunFrame();
  SceneObject* left = lv.w.FindAny("EnemiesLeft");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->GetComponent<Text>()->text, "Enemies left: " + std::to_string(before - 1));
  // Gone 10 s later, counted once; the rest can still be beaten for the win.
  lv.w.Run(10.5);
  EXPECT_FALSE(thugHandle);
  EXPECT_FALSE(hipsHandle);
  EXPECT_EQ(lv.gc->deadno, before - 1);
  std::vector<SceneObject*> enemies;
  lv.w.engine.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  for (SceneObject* e : enemies) {
    auto* h = e->GetComponent<HealthComponent>();
    if (!h || h->IsDead()) continue;
    DamageInfo lethal(100000, true);
    h->TakeDamage(lethal);
  }
  lv.w.Run(0.5);
  EXPECT_EQ(lv.gc->deadno, 0);
  EXPECT_EQ(lv.gc->LevelEnd, GameController::kWon);
}

// A car that reaches the hero throws him clear and hurts him by its speed: a faster car more.
TEST(StreetsCarHitsHeroTest, TheHeroIsThrownAsideAndHurtByTheCarsSpeedNeverDrivenThrough) {
  std::vector<std::pair<int, int>> lost;  // car index, health lost
  for (int c : {0, 2}) {
    SCOPED_TRACE(c);
    Level lv(0);
    ASSERT_NE(lv.gc, nullptr);
    SceneObject& car = lv.Get("Car_" + std::to_string(c));
    WaitForStraight(lv, car, 40.0f);
    SceneObject& hero = *lv.gc->Player;
    auto* health = hero.GetComponent<HealthComponent>();
    const float start = health->currentHealth;
    const Vec3 spot = AheadOf(car, 12.0f);
    hero.GetTransform().SetPosition(spot);
    hero.GetComponent<Rigidbody>()->SetPosition(spot);
    const auto* impact = car.GetComponent<VehicleImpact>();
    ASSERT_NE(impact, nullptr);
    bool passed = false;
    for (int frame = 0; frame < 60 * 4; ++frame) {
      lv.w.engine.RunFrame();
      // Never inside the car's box, and never carried along its way.
      const Vec3 local = car.GetTransform().InverseTransformPoint(hero.GetTransform().Position());
      EXPECT_FALSE(std::abs(local.x) < 0.9f && std::abs(local.z) < 2.1f && local.y > -1.6f)
          << "inside the car at frame " << frame;
      if (local.z < -3.0f) passed = true;
    }
    EXPECT_TRUE(passed) << "the car never got past the hero";
    EXPECT_EQ(impact->hits, 1);
    const Vec3 now = hero.GetTransform().Position();
    EXPECT_LT(math::Distance(Vec3(now.x, 0, now.z), Vec3(spot.x, 0, spot.z)), 8.0f) << "carried down the street";
    lost.emplace_back(c, static_cast<int>(std::lround(start - health->currentHealth)));
    EXPECT_NEAR(lost.back().second, impact->damagePerSpeed * car.GetComponent<WayPoints>()->Speed, 1.5f);
  }
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_GT(lost[1].second, lost[0].second);
}

// A scene may start a mover part way round its route.
TEST(StreetsRouteTest, ASceneSetsTheStartIndexOfARoute) {
  GameWorld w;
  TempDir assets;
  auto r = content::LoadSceneText(w.engine.GetScene(), R"({"objects": [
      {"name": "P0", "position": [0, 0, 0]}, {"name": "P1", "position": [10, 0, 0]},
      {"name": "P2", "position": [10, 0, 10]},
      {"name": "Cart", "components": [{"type": "WayPoints", "waypoints": ["P0", "P1", "P2"], "Speed": 2,
                                       "CurrentIndex": 2}]}]})",
                                  "t.json", assets.path());
  ASSERT_TRUE(r.ok()) << r.error;
  w.engine.RunFrame();
  auto* mover = w.Find("Cart")->GetComponent<WayPoints>();
  EXPECT_EQ(mover->CurrentIndex, 2);
  EXPECT_EQ(mover->targetWaypoint.Get(), w.Find("P2"));
  EXPECT_TRUE(w.log.errors().empty()) << w.log.errors().front();
  // A negative index is refused by the loader.
  auto bad = content::LoadSceneText(w.engine.GetScene(), R"({"objects": [
      {"name": "Q", "components": [{"type": "WayPoints", "CurrentIndex": -1}]}]})",
                                    "u.json", assets.path());
  EXPECT_FALSE(bad.ok());
}

}  // namespace
}  // namespace vigil::test
