// The demo bot, its plans: which enemy to go for next, and how to reach a gunman on a roof
// (the rope at a wall or at a roof below, the hookshot at him or up a climbable wall, or a
// flight to the roof that leads on best); and the count of the moves each level showed.
#include <algorithm>
#include <cmath>
#include <span>

#include "app/demo_bot.h"
#include "app/demo_bot_world.h"
#include "app/script_verbs.h"
#include "platform/core/core.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::app {
namespace bot {

bool BuildingAt(Engine& engine, const Vec3& at, const SceneObject* ignore, Bounds& box, bool& climbable) {
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  if (!world) return false;
  RaycastHit hit;
  // The city is on the default layer: people standing about are not roofs.
  if (!world->Raycast(at + Vec3(0.0f, 0.5f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), hit, 3.0f, LayerMask{1u},
                      QueryTriggerInteraction::Ignore, ignore ? QueryIgnore::Hierarchy(*ignore) : QueryIgnore{}))
    return false;
  const Collider* c = hit.collider.Get();
  if (!c) return false;
  box = c->GetBounds();
  climbable = c->GetSceneObject().CompareTag("FreeClimb");
  return box.Max().y > 2.5f;
}

bool BuildingUnder(Engine& engine, const SceneObject& who, Bounds& box, bool& climbable) {
  return BuildingAt(engine, who.GetTransform().Position(), &who, box, climbable);
}

bool NearBuilding(const Bounds& box, const Vec3& p) {
  Bounds grown = box;
  grown.extents += Vec3(box.extents.x * 0.03f + 0.3f, box.extents.y * 0.04f + 0.3f, box.extents.z * 0.03f + 0.3f);
  return grown.Contains(p);
}

bool LandsOn(const Bounds& box, const Vec3& from, const Vec3& aim, float shortfall) {
  Vec3 toward = Vec3(aim.x - from.x, 0.0f, aim.z - from.z);
  const float len = Flat(toward);
  toward = len > 0.1f ? toward / len : Vec3(0.0f);
  const Vec3 end = aim - toward * shortfall;
  const Vec3 lo = box.Min(), hi = box.Max();
  return end.x > lo.x + 0.3f && end.x < hi.x - 0.3f && end.z > lo.z + 0.3f && end.z < hi.z - 0.3f;
}

}  // namespace bot

namespace {

using namespace bot;

// Nothing between the two points (trigger volumes too: the rope meets them) but the building
// the far one is on.
bool ClearLine(Engine& engine, const SceneObject& player, const Vec3& from, const Vec3& to, const Bounds* target,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide) {
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  if (!world) return false;
  const Vec3 d = to - from;
  const float len = std::sqrt(math::SqrMagnitude(d));
  RaycastHit hit;
  if (!world->Raycast(from, d, hit, len + 1.0f, kDefaultRaycastLayers, triggers, QueryIgnore::Hierarchy(player)))
    return true;
  return hit.distance > len - 1.0f || (target && NearBuilding(*target, hit.point));
}

// Street, not a building, under this point.
bool OpenGround(Engine& engine, const Vec3& p) {
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  RaycastHit hit;
  if (!world || !world->Raycast(Vec3(p.x, 300.0f, p.z), Vec3(0.0f, -1.0f, 0.0f), hit, 400.0f, kDefaultRaycastLayers,
                                QueryTriggerInteraction::Ignore))
    return false;
  return hit.point.y < 0.5f;
}

// The side of a box's footprint that faces `from`: the point on it nearest to `from` (kept
// `margin` away from the corners) and its outward normal.
void NearestSide(const Bounds& box, const Vec3& from, float margin, Vec3& foot, Vec3& normal) {
  const Vec3 lo = box.Min(), hi = box.Max();
  const float gx = from.x < lo.x ? lo.x - from.x : (from.x > hi.x ? from.x - hi.x : 0.0f);
  const float gz = from.z < lo.z ? lo.z - from.z : (from.z > hi.z ? from.z - hi.z : 0.0f);
  auto inside = [margin](float v, float a, float b) {
    return a + margin < b - margin ? std::clamp(v, a + margin, b - margin) : (a + b) * 0.5f;
  };
  if (gx >= gz) {
    normal = Vec3(from.x < box.center.x ? -1.0f : 1.0f, 0.0f, 0.0f);
    foot = Vec3(normal.x < 0.0f ? lo.x : hi.x, 0.0f, inside(from.z, lo.z, hi.z));
  } else {
    normal = Vec3(0.0f, 0.0f, from.z < box.center.z ? -1.0f : 1.0f);
    foot = Vec3(inside(from.x, lo.x, hi.x), 0.0f, normal.z < 0.0f ? lo.z : hi.z);
  }
}

// A point on the roof a little short of the enemy, seen from `from`.
Vec3 RoofPointBefore(const Bounds& box, const Vec3& enemy, const Vec3& from) {
  Vec3 back = Vec3(enemy.x - from.x, 0.0f, enemy.z - from.z);
  const float len = Flat(back);
  back = len > 0.1f ? back * (1.5f / len) : Vec3(0.0f);
  const Vec3 lo = box.Min(), hi = box.Max();
  return Vec3(std::clamp(enemy.x - back.x, lo.x + 0.5f, hi.x - 0.5f), hi.y,
              std::clamp(enemy.z - back.z, lo.z + 0.5f, hi.z - 0.5f));
}

// A hook high on the wall that faces the bot, from where it stands (on a roof) or from a
// free spot on the street `distances` away: within `reach` and at most `maxClimb` below the
// top, so the climb over the edge is short.
bool WallHook(Engine& engine, const SceneObject& player, const Bounds& box, const Vec3& here, float reach,
              float maxClimb, std::span<const float> distances, Vec3& aim, Vec3& stand, bool& walk) {
  Vec3 foot, n;
  NearestSide(box, here, 1.5f, foot, n);
  const float top = box.Max().y;
  const bool street = here.y < 1.0f;
  // Off the street the hero pulls from where he stands.
  const float fromHere[1] = {(here.x - foot.x) * n.x + (here.z - foot.z) * n.z};
  for (float d : street ? distances : std::span<const float>(fromHere)) {
    if (d < 2.5f) continue;
    const Vec3 spot = street ? foot + n * d : here;
    // A free spot on the street, with nothing in the way of the walk there.
    if (street && (!OpenGround(engine, spot) ||
                   !ClearLine(engine, player, here + Vec3(0.0f, 0.5f, 0.0f), spot + Vec3(0.0f, 0.5f, 0.0f), nullptr,
                              QueryTriggerInteraction::Ignore)))
      continue;
    const float eye = spot.y + kEyeHeight;
    const float h = std::min(top - 0.6f, eye + d * std::tan(kUpLimit / kDegrees));
    if (h < eye - 1.0f || top - h > maxClimb || std::hypot(d, h - eye) > reach) continue;
    aim = Vec3(foot.x, h, foot.z) + n * 0.02f;
    stand = spot;
    walk = street;
    return true;
  }
  return false;
}

float UpDistance(float top, const Vec3& here) {
  return (top - 0.6f - here.y - kEyeHeight) / std::tan(kUpLimit / kDegrees);
}

}  // namespace

using namespace bot;

SceneObject* DemoBot::CloseThreat(const Vec3& from) const {
  std::vector<SceneObject*>& enemies = enemyScratch_;
  enemies.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  SceneObject* best = nullptr;
  float bestDistance = kThreatDistance;
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (!h || h->IsDead()) continue;
    const Vec3 d = e->GetTransform().Position() - from;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (std::fabs(d.y) < 1.0f && flat < bestDistance) {
      best = e;
      bestDistance = flat;
    }
  }
  return best;
}

SceneObject* DemoBot::NextEnemy(const Vec3& from) const {
  std::vector<SceneObject*>& enemies = enemyScratch_;
  enemies.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  SceneObject* best = nullptr;
  float bestDistance = 0.0f;
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (!h || h->IsDead()) continue;
    const Vec3 d = e->GetTransform().Position() - from;
    // Enemies up on the roofs count as farther: the street is cleared first.
    const float dist = std::sqrt(d.x * d.x + d.z * d.z) + std::fabs(d.y) * 3.0f;
    if (!best || dist < bestDistance) {
      best = e;
      bestDistance = dist;
    }
  }
  return best;
}

const std::vector<SceneObject*>& DemoBot::RoofEnemies(const Vec3& from) const {
  std::vector<SceneObject*>& enemies = enemyScratch_;
  std::vector<SceneObject*>& roofs = roofScratch_;
  enemies.clear();
  roofs.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (h && !h->IsDead() && e->GetTransform().Position().y > 2.5f) roofs.push_back(e);
  }
  auto measure = [&from](const SceneObject* e) {
    const Vec3 d = e->GetTransform().Position() - from;
    return Flat(d) + std::fabs(d.y) * 3.0f;
  };
  std::sort(roofs.begin(), roofs.end(),
            [&](const SceneObject* a, const SceneObject* b) { return measure(a) < measure(b); });
  return roofs;
}

SceneObject* DemoBot::Goal() const {
  if (goal_ == 0) return nullptr;
  std::vector<SceneObject*>& enemies = enemyScratch_;
  enemies.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (e->InstanceId() == goal_ && h && !h->IsDead()) return e;
  }
  return nullptr;
}

bool DemoBot::Tried(std::uint64_t target, Move move) const {
  return std::find(failed_.begin(), failed_.end(), std::make_pair(target, move)) != failed_.end();
}

DemoBot::Plan DemoBot::ChooseMove(const Vec3& here, SceneObject& enemy, const std::vector<SceneObject*>& roofs) const {
  Plan plan;
  // Each way across once a level, where the layout allows it; flight does the rest.
  if (enemy.GetTransform().Position().y < 1.0f) return plan;
  // Any gunman the rope, or else the hookshot, reaches from here.
  for (Move move : {Move::Rope, Move::Hook}) {
    if ((move == Move::Rope ? ropePulls_ : hookshots_) > 0) continue;
    for (SceneObject* e : roofs) {
      Plan p;
      p.target = e->InstanceId();
      if (Tried(p.target, move)) continue;
      if (move == Move::Rope ? RopePlan(here, *e, p) : HookPlan(here, *e, p)) {
        p.move = move;
        return p;
      }
    }
  }
  return plan;
}

SceneObject* DemoBot::FlightGoal(const Vec3& here, const std::vector<SceneObject*>& roofs) const {
  // Of the nearest few, the roof from which the rope or the hookshot, still to be shown,
  // reaches another gunman.
  SceneObject* best = roofs.empty() ? nullptr : roofs.front();
  int bestScore = 0;
  for (std::size_t i = 0; i < roofs.size() && i < 4; ++i) {
    Bounds box;
    bool climbable = false;
    if (!BuildingUnder(engine_, *roofs[i], box, climbable)) continue;
    const Vec3 spot = RoofPointBefore(box, roofs[i]->GetTransform().Position(), here);
    int score = 0;
    for (Move move : {Move::Rope, Move::Hook}) {
      if ((move == Move::Rope ? ropePulls_ : hookshots_) > 0) continue;
      for (SceneObject* other : roofs) {
        Plan p;
        if (other == roofs[i]) continue;
        if (move == Move::Rope ? RopePlan(spot, *other, p) : HookPlan(spot, *other, p)) {
          // A rope up a wall is the surer throw: a roof below may be hidden by the near edge.
          score += move == Move::Rope && p.wall ? 2 : 1;
          break;
        }
      }
    }
    if (score > bestScore) {
      best = roofs[i];
      bestScore = score;
    }
  }
  return best;
}

bool DemoBot::RopePlan(const Vec3& here, SceneObject& enemy, Plan& plan) const {
  Bounds box;
  bool climbable = false;
  if (!BuildingUnder(engine_, enemy, box, climbable)) return false;
  plan.box = box;
  const float top = box.Max().y;
  const Vec3 eye = here + Vec3(0.0f, kEyeHeight, 0.0f);
  if (here.y > 2.5f && eye.y > top + 0.8f) return RoofBelow(here, enemy, box, kRopeReach, 0.0f, plan);
  // Up a wall: only a climbable one holds the hero after the pull.
  if (!climbable || eye.y > top) return false;
  plan.wall = true;
  const SceneObject* self = FindPlayer(engine_);
  if (!self) return false;
  static constexpr float kStreetTries[] = {12.0f, 10.0f, 8.0f, 6.0f};
  return WallHook(engine_, *self, box, here, kRopeReach, here.y < 1.0f ? 16.0f : 20.0f, kStreetTries, plan.aim,
                  plan.stand, plan.walk);
}

bool DemoBot::HookPlan(const Vec3& here, SceneObject& enemy, Plan& plan) const {
  const Vec3 there = enemy.GetTransform().Position();
  plan.walk = plan.wall = false;
  Bounds box;
  bool climbable = false;
  if (!BuildingUnder(engine_, enemy, box, climbable)) return false;
  plan.box = box;
  const float top = box.Max().y;
  const float eye = here.y + kEyeHeight;
  const Vec3 chest = there + Vec3(0.0f, 1.2f, 0.0f);
  // Level with him or above: straight at him. A hook that ends climbing still carries its
  // speed upwards, so from below only a wall the hero can catch hold of will do.
  SceneObject* player = FindPlayer(engine_);
  if (!player) return false;
  if (eye > chest.y - 0.5f) {
    // From a roof, from its edge nearest to him: nothing of this roof (nor anyone on it) in
    // the way.
    Vec3 from = here;
    Bounds own;
    bool ownClimbable = false;
    if (here.y > 2.5f && BuildingAt(engine_, here, player, own, ownClimbable)) {
      const Vec3 lo = own.Min(), hi = own.Max();
      from = Vec3(std::clamp(there.x, lo.x + 0.8f, std::max(lo.x + 0.8f, hi.x - 0.8f)), here.y,
                  std::clamp(there.z, lo.z + 0.8f, std::max(lo.z + 0.8f, hi.z - 0.8f)));
    }
    // A gunman at his roof's edge: then the roof beyond him, or a flight.
    if (LandsOn(box, from, chest, kHookShortfall) &&
        ClearLine(engine_, *player, from + Vec3(0.0f, kEyeHeight, 0.0f), chest, &box)) {
      plan.aim = chest;
      plan.stand = from;
      plan.walk = Flat(from - here) > 0.5f;
      return true;
    }
  }
  if (here.y > 2.5f && eye > top + 0.8f && RoofBelow(here, enemy, box, 1e6f, kHookShortfall, plan)) return true;
  if (!climbable) return false;
  plan.wall = true;
  // On the street, as far back as the climb wants but within a short walk.
  const float up = std::min(16.0f, UpDistance(top, here));
  const float tries[] = {up, 12.0f, 9.0f};
  return WallHook(engine_, *player, box, here, 1e6f, 20.0f, tries, plan.aim, plan.stand, plan.walk);
}

bool DemoBot::RoofBelow(const Vec3& here, SceneObject& enemy, const Bounds& box, float reach, float shortfall,
                        Plan& plan) const {
  SceneObject* player = FindPlayer(engine_);
  if (!player) return false;
  const Vec3 there = enemy.GetTransform().Position();
  const Vec3 up(0.0f, kEyeHeight, 0.0f);
  // Short of him, at his feet or beyond him: a gunman at the near edge is seen only at a
  // steep angle, the roof behind him at a flatter one.
  // Beyond him, to either side too: a gunman at the far edge stands in the way of a flat
  // look across the roof behind him.
  Vec3 points[8];
  Vec3 on = Vec3(there.x - here.x, 0.0f, there.z - here.z);
  const float len = Flat(on);
  on = len > 0.1f ? on / len : Vec3(0.0f);
  const Vec3 side(on.z, 0.0f, -on.x);
  const float steps[8] = {-1.5f, 0.0f, 3.0f, 6.0f, 3.0f, 3.0f, 6.0f, 6.0f};
  const float aside[8] = {0.0f, 0.0f, 0.0f, 0.0f, 2.5f, -2.5f, 2.5f, -2.5f};
  for (int i = 0; i < 8; ++i) points[i] = RoofPointBefore(box, there + on * (steps[i] + 1.5f) + side * aside[i], here);
  // The bot's own roof, if it stands on one: it may step to its edge for a better view.
  Bounds own;
  bool climbable = false;
  const bool onRoof = BuildingAt(engine_, here, player, own, climbable);
  for (const Vec3& p : points) {
    auto seen = [&](const Vec3& from) {
      // The aiming view looks from a little behind the hero's head.
      Vec3 eye = from + up;
      const Vec3 ahead = Vec3(p.x - from.x, 0.0f, p.z - from.z);
      if (Flat(ahead) > 0.1f) eye -= ahead * (1.2f / Flat(ahead));
      // He stands on the roof, so the line's test takes him for it: kept clear of him apart.
      const Vec3 body = there + Vec3(0.0f, 0.9f, 0.0f);
      const Vec3 line = p - eye;
      const float t = std::clamp(math::Dot(body - eye, line) / std::max(1e-4f, math::SqrMagnitude(line)), 0.0f, 1.0f);
      const bool pastHim = math::SqrMagnitude(eye + line * t - body) > 1.2f * 1.2f;
      return std::sqrt(math::SqrMagnitude(p - eye)) <= reach && pastHim && LandsOn(box, from, p, shortfall) &&
             ClearLine(engine_, *player, eye, p, &box);
    };
    plan.aim = p;
    plan.wall = false;
    plan.roof = true;
    plan.walk = false;
    if (seen(here)) return true;
    if (!onRoof) continue;
    const Vec3 lo = own.Min(), hi = own.Max();
    plan.stand = Vec3(std::clamp(p.x, lo.x + 0.8f, std::max(lo.x + 0.8f, hi.x - 0.8f)), here.y,
                      std::clamp(p.z, lo.z + 0.8f, std::max(lo.z + 0.8f, hi.z - 0.8f)));
    plan.walk = true;
    if (seen(plan.stand)) return true;
  }
  return false;
}

void DemoBot::GiveUp() {
  failed_.emplace_back(plan_.target, plan_.move);
  plan_ = Plan{};
  goal_ = 0;
}

void DemoBot::CountMoves(SceneObject& player) {
  const axFreeFlying* flight = player.GetComponent<axFreeFlying>();
  const bool flying = flight && flight->isOnAction;
  if (flying && !wasFlying_) ++flights_;
  wasFlying_ = flying;
  const Ropebehaviour* hook = player.GetComponent<Ropebehaviour>();
  const bool hooked = hook && hook->state == Ropebehaviour::State::HookshotFlyingPlayer;
  if (hooked && !wasHooked_) ++hookshots_;
  wasHooked_ = hooked;
  const axGrapplingRope* rope = player.GetComponent<axGrapplingRope>();
  const bool pulled = rope && rope->grapplingRopeState == axGrapplingRope::GrapplingRopeStateType::GrapplingMove;
  if (pulled && !wasPulled_) ++ropePulls_;
  wasPulled_ = pulled;
}

}  // namespace vigil::app
