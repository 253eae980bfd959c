// Gunmen in the real levels: each stands at a roof edge the street can see him on, moves to
// another cover point when the hero flanks him (and holds when he does not), and reloads in
// the open after a clip: no shots and no moves for the reload, even when hit meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "character/ax_shooter_weapon.h"
#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/package/ai_controller.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil::test {
namespace {

float FlatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Level {
  explicit Level(int n) {
    w.settings.SetInt("VigilLevel", n);
    w.Start("GamePlay");
    w.Play("0.1 click InstructionOk\n");
    w.Run(0.5);
    auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
    hero = gc ? gc->Player.Get() : nullptr;
    if (hero) {
      auto* h = hero->GetComponent<HealthComponent>();
      h->maxHealth = 100000;
      h->currentHealth = 100000.0f;
    }
  }
  // The living gunmen up on the roofs.
  std::vector<AIShooterCore*> RoofGunmen() {
    std::vector<SceneObject*> tagged;
    w.engine.GetScene().FindSceneObjectsWithTag("Enemy", tagged);
    std::vector<AIShooterCore*> out;
    for (SceneObject* e : tagged)
      if (auto* g = dynamic_cast<AIShooterCore*>(e->GetComponent<HealthComponent>()))
        if (e->GetTransform().Position().y > 2.5f) out.push_back(g);
    return out;
  }
  void Place(const Vec3& at) {
    hero->GetTransform().SetPosition(at);
    if (auto* rb = hero->GetComponent<Rigidbody>()) {
      rb->SetPosition(at);
      rb->SetVelocity(Vec3(0.0f));
    }
  }
  PhysicsWorld& Physics() { return *w.engine.GetSystem<PhysicsWorld>(); }
  GameWorld w;
  SceneObject* hero = nullptr;
};

bool PartOf(const SceneObject& part, const SceneObject& whole) {
  for (const Transform* t = &part.GetTransform(); t; t = t->Parent())
    if (&t->GetSceneObject() == &whole) return true;
  return false;
}

// The box of the roof under a point.
bool RoofUnder(PhysicsWorld& physics, const Vec3& at, const SceneObject& ignore, Bounds& box) {
  RaycastHit hit;
  if (!physics.Raycast(at + Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), hit, 2.0f, LayerMask{1u},
                       QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(ignore)))
    return false;
  const Collider* c = hit.collider.Get();
  if (!c) return false;
  box = c->GetBounds();
  return true;
}

// The first thing a ray from `from` to his head meets is he.
bool Sees(PhysicsWorld& physics, const Vec3& from, const SceneObject& gunman) {
  const Vec3 head = gunman.GetTransform().Position() + Vec3(0.0f, 1.6f, 0.0f);
  RaycastHit hit;
  if (!physics.Raycast(from, head - from, hit, math::Distance(head, from) + 1.0f, kDefaultRaycastLayers,
                       QueryTriggerInteraction::Ignore))
    return false;
  const Collider* c = hit.collider.Get();
  return c && PartOf(c->GetSceneObject(), gunman);
}

// Open street (not a building) under a point.
bool OnStreet(PhysicsWorld& physics, const Vec3& p) {
  RaycastHit hit;
  return physics.Raycast(Vec3(p.x, 300.0f, p.z), Vec3(0.0f, -1.0f, 0.0f), hit, 400.0f, LayerMask{1u},
                         QueryTriggerInteraction::Ignore) &&
         hit.point.y < 0.5f;
}

// Every roof gunman of every level stands within a metre of his roof's edge, and from some
// point of the street in front of that edge, at a walker's eye height, a ray reaches his head.
// His clip grows and his reload shortens (never the other way) from level 0 to level 4.
TEST(GunmenTest, EveryRoofGunmanStandsAtAnEdgeTheStreetSeesHimOn) {
  int lastClip = 0;
  float lastReload = 1e9f;
  for (int n = 0; n <= 4; ++n) {
    Level lv(n);
    ASSERT_NE(lv.hero, nullptr) << "level " << n;
    const std::vector<AIShooterCore*> gunmen = lv.RoofGunmen();
    EXPECT_FALSE(gunmen.empty()) << "level " << n;
    for (AIShooterCore* g : gunmen) {
      const SceneObject& body = g->Health().GetSceneObject();
      const auto* gun = body.GetComponentInChildren<axShooterWeapon>(true);
      ASSERT_NE(gun, nullptr) << body.Name();
      EXPECT_GE(gun->clipSize, lastClip) << body.Name() << ": a shorter clip than an earlier level's";
      EXPECT_LE(gun->reloadTime, lastReload) << body.Name() << ": a slower reload than an earlier level's";
      EXPECT_EQ(gun->ammo, gun->clipSize) << body.Name() << " starts with his clip not full";
      const Vec3 p = body.GetTransform().Position();
      Bounds box;
      ASSERT_TRUE(RoofUnder(lv.Physics(), p, body, box)) << body.Name();
      const Vec3 lo = box.Min(), hi = box.Max();
      const float gaps[4] = {p.x - lo.x, hi.x - p.x, p.z - lo.z, hi.z - p.z};
      const Vec3 normals[4] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
      const int side = static_cast<int>(std::min_element(gaps, gaps + 4) - gaps);
      EXPECT_LT(gaps[side], 1.0f) << body.Name() << " stands " << gaps[side] << " m in from his roof's edge";
      const Vec3 out = normals[side];
      const Vec3 along(out.z, 0.0f, -out.x);
      int seen = 0, tried = 0;
      for (float d : {6.0f, 10.0f, 14.0f, 18.0f, 24.0f, 30.0f})
        for (float t = -20.0f; t <= 20.0f; t += 5.0f) {
          Vec3 q = p + out * d + along * t;
          q.y = 1.6f;
          if (!OnStreet(lv.Physics(), q)) continue;
          ++tried;
          seen += Sees(lv.Physics(), q, body);
        }
      EXPECT_GT(seen, 0) << body.Name() << " (level " << n << "): none of " << tried << " street points sees him";
    }
    for (AIShooterCore* g : gunmen) {
      const auto* gun = g->Health().GetSceneObject().GetComponentInChildren<axShooterWeapon>(true);
      lastClip = std::max(lastClip, gun->clipSize);
      lastReload = std::min(lastReload, gun->reloadTime);
    }
  }
  EXPECT_GT(lastClip, 6) << "the last level's gunmen have the first level's clip";
  EXPECT_LT(lastReload, 2.0f) << "the last level's gunmen reload as slowly as the first level's";
}

struct Flank {
  const char* name;
  Vec3 hero;  // where the hero goes once the gunman has him
  bool moves;
};

// Level 0's lower gunman looks out over the avenue from (-8.55, 23.6, 25.5). The hero is
// first seen on the street, then comes round behind him on his roof, or up on the roof across
// the avenue above him, or stays on the street in front.
TEST(GunmenTest, AFlankedGunmanMovesToTheCoverPointFarthestFromTheHero) {
  const Flank cases[] = {
      {"on the street in front", {-1.0f, 0.05f, 27.0f}, false},
      {"behind him on his roof", {-15.0f, 23.7f, 25.5f}, true},
      {"on the higher roof across the avenue", {10.5f, 59.5f, 25.5f}, true},
  };
  for (const Flank& c : cases) {
    SCOPED_TRACE(c.name);
    Level lv(0);
    ASSERT_NE(lv.hero, nullptr);
    SceneObject* body = lv.w.Find("L0_Enemy_4");
    ASSERT_NE(body, nullptr);
    auto* g = dynamic_cast<AIShooterCore*>(body->GetComponent<HealthComponent>());
    ASSERT_NE(g, nullptr);
    lv.Place({-1.0f, 0.05f, 27.0f});
    for (int frame = 0; frame < 120 && g->currentTarget.Get() != lv.hero; ++frame) lv.w.engine.RunFrame();
    ASSERT_EQ(g->currentTarget.Get(), lv.hero) << "he never saw the hero on the street";
    ASSERT_GE(g->coverPoints.size(), 2u) << "no cover points to move between";
    const int first = g->coverIndex;
    const Vec3 start = g->coverPoints[static_cast<std::size_t>(first)];
    lv.Place(c.hero);
    int reached = -1;
    for (int frame = 0; frame < 60 * 4; ++frame) {
      lv.w.engine.RunFrame();
      if (c.hero.y > 2.0f) lv.Place(c.hero);  // he holds still up there
      const Vec3 at = body->GetTransform().Position();
      for (std::size_t i = 0; i < g->coverPoints.size(); ++i)
        if (static_cast<int>(i) != first && FlatDistance(at, g->coverPoints[i]) < 0.6f) reached = static_cast<int>(i);
    }
    if (!c.moves) {
      EXPECT_EQ(g->flankMoves, 0);
      EXPECT_EQ(reached, -1) << "he left his post with the hero in front of him below";
      EXPECT_LT(FlatDistance(body->GetTransform().Position(), start), 0.6f);
      continue;
    }
    EXPECT_GE(g->flankMoves, 1);
    ASSERT_NE(reached, -1) << "he never reached another cover point";
    // Of the cover points, one of the farthest from the hero.
    const Vec3 heroAt = c.hero;
    float farthest = 0.0f;
    for (const Vec3& p : g->coverPoints) farthest = std::max(farthest, FlatDistance(p, heroAt));
    EXPECT_GT(FlatDistance(g->coverPoints[static_cast<std::size_t>(reached)], heroAt), farthest - 0.5f);
    EXPECT_GT(FlatDistance(g->coverPoints[static_cast<std::size_t>(reached)], heroAt), FlatDistance(start, heroAt));
  }
}

// The hero below in front of him: after a clip the gunman reloads where he stands, seen from
// the street, firing nothing for the reload's length; a hit taken meanwhile moves him only once
// the gun is ready.
TEST(GunmenTest, AfterAClipHeReloadsInTheOpenWithoutFiringOrMoving) {
  Level lv(0);
  ASSERT_NE(lv.hero, nullptr);
  SceneObject* body = lv.w.Find("L0_Enemy_4");
  ASSERT_NE(body, nullptr);
  auto* g = dynamic_cast<AIShooterCore*>(body->GetComponent<HealthComponent>());
  ASSERT_NE(g, nullptr);
  auto* gun = body->GetComponentInChildren<axShooterWeapon>(true);
  ASSERT_NE(gun, nullptr);
  const Vec3 street{-1.0f, 0.05f, 27.0f};
  lv.Place(street);
  const int clip = gun->clipSize;
  ASSERT_GT(clip, 1);
  int shots = 0, shotsInReload = 0, reloadFrames = 0, framesSeenInReload = 0;
  float movedInReload = 0.0f;
  bool hitDuringReload = false, reloadDone = false;
  Vec3 reloadSpot{0.0f};
  gun->onShot.AddListener([&] {
    ++shots;
    if (gun->isReloading) ++shotsInReload;
  });
  for (int frame = 0; frame < 60 * 30 && !reloadDone; ++frame) {
    lv.w.engine.RunFrame();
    lv.Place(street);  // he stands there whatever hits him
    if (!gun->isReloading) {
      if (reloadFrames > 0) reloadDone = true;
      continue;
    }
    if (reloadFrames == 0) {
      EXPECT_EQ(shots, clip) << "the reload came before the clip was empty";
      reloadSpot = body->GetTransform().Position();
    }
    ++reloadFrames;
    movedInReload = std::max(movedInReload, FlatDistance(body->GetTransform().Position(), reloadSpot));
    framesSeenInReload += Sees(lv.Physics(), street + Vec3(0.0f, 1.6f, 0.0f), *body);
    if (reloadFrames == 30) {
      // Shot by the hero in the middle of the reload.
      DamageInfo d(5);
      d.damageType = "Shot";
      d.sender = lv.hero;
      d.receiver = body;
      g->Health().TakeDamage(d);
      hitDuringReload = true;
    }
  }
  ASSERT_TRUE(reloadDone) << shots << " shots and no finished reload in 30 s";
  EXPECT_EQ(shotsInReload, 0);
  EXPECT_GE(reloadFrames, static_cast<int>(gun->reloadTime * 60.0f) - 2) << "a reload shorter than its time";
  EXPECT_GE(gun->reloadTime, 1.5f) << "too short a reload to be a player's moment";
  EXPECT_LT(movedInReload, 0.15f) << "he moved while reloading";
  EXPECT_GT(framesSeenInReload, reloadFrames * 9 / 10) << "the street lost sight of him while he reloaded";
  ASSERT_TRUE(hitDuringReload);
  // Once the gun is ready the hit's move goes ahead: to another cover point.
  bool left = false;
  for (int frame = 0; frame < 60 * 3; ++frame) {
    lv.w.engine.RunFrame();
    lv.Place(street);
    left = left || FlatDistance(body->GetTransform().Position(), reloadSpot) > 1.5f;
  }
  EXPECT_TRUE(left) << "the hit taken during the reload never moved him";
}

}  // namespace
}  // namespace vigil::test
