// Collide-and-slide movement for the character controller, on the world's kinematic capsule
// sweeps and penetration tests (physics_internal.h).
#include "platform/physics/character_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace vigil {

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

constexpr int kSlideIterations = 5;
constexpr int kPushOutIterations = 8;
constexpr float kPushOutSlack = 1e-3f;  // how far past contact a push-out goes

}  // namespace

void CharacterController::SetCenter(const Vec3& center) {
  if (!Finite(center) || center == center_) return;
  center_ = center;
  Changed();
}

void CharacterController::SetRadius(float radius) {
  if (!std::isfinite(radius)) return;
  radius = std::max(radius, 0.01f);
  if (radius == radius_) return;
  radius_ = radius;
  Changed();
}

void CharacterController::SetHeight(float height) {
  if (!std::isfinite(height)) return;
  height = std::max(height, 0.0f);
  if (height == height_) return;
  height_ = height;
  Changed();
}

ColliderShape CharacterController::Describe() const {
  ColliderShape d;
  d.kind = ColliderShape::Kind::Capsule;
  d.center = center_;
  d.radius = radius_;
  d.height = height_;
  d.direction = CapsuleDirection::Y;
  return d;
}

namespace {

// One Move's working state.
struct Mover {
  PhysicsWorld* world;
  const CharacterController* cc;
  float skin;
  float cosSlope;
  float halfCylinder;
  CollisionFlags flags = CollisionFlags::None;
  bool hitGround = false;
  physics_detail::ControllerHit ground;

  bool Walkable(const Vec3& n) const { return n.y >= cosSlope - 1e-4f; }

  // Ground is a walkable surface, or the edge of one under the bottom of the capsule (a kerb
  // or a roof edge: just beyond the contact, seen from the capsule's axis, the surface
  // below is walkable).
  bool Supports(const Vec3& center, const physics_detail::ControllerHit& hit) const {
    if (Walkable(hit.normal)) return true;
    if (hit.normal.y <= 0.0f || hit.point.y > center.y - halfCylinder) return false;
    const Vec3 outward = math::Normalize(Vec3(hit.point.x - center.x, 0.0f, hit.point.z - center.z));
    const Vec3 probe = hit.point + outward * 0.02f + Vec3(0.0f, 0.05f, 0.0f);
    physics_detail::ControllerHit below;
    return physics_detail::ControllerRay(*world, *cc, probe, Vec3(0.0f, -0.1f, 0.0f), below) && Walkable(below.normal);
  }

  // Returns whether the hit is ground.
  bool Classify(const Vec3& center, const physics_detail::ControllerHit& hit) {
    if (Supports(center, hit)) {
      flags = flags | CollisionFlags::Below;
      hitGround = true;
      ground = hit;
      return true;
    }
    if (hit.normal.y < -1e-3f && hit.point.y > center.y + halfCylinder) flags = flags | CollisionFlags::Above;
    else flags = flags | CollisionFlags::Sides;
    return false;
  }

  Vec3 PushOutCopy(const Vec3& center) const {
    Mover copy = *this;
    return copy.PushOut(center);
  }

  Vec3 PushOut(Vec3 center) {
    std::array<physics_detail::ControllerPenetration, 16> found;
    for (int iter = 0; iter < kPushOutIterations; ++iter) {
      const int n = physics_detail::ControllerPenetrations(*world, *cc, center, found);
      int deepest = -1;
      for (int i = 0; i < n; ++i)
        if (found[static_cast<std::size_t>(i)].depth > 1e-4f &&
            (deepest < 0 || found[static_cast<std::size_t>(i)].depth > found[static_cast<std::size_t>(deepest)].depth))
          deepest = i;
      if (deepest < 0) break;
      const auto& p = found[static_cast<std::size_t>(deepest)];
      center += p.normal * (p.depth + kPushOutSlack);
    }
    return center;
  }

  // Sweeps along `motion` and moves up to the first surface, keeping skin between them
  // (measured along the surface normal). Returns whether a surface was reached.
  bool Advance(Vec3& center, const Vec3& motion, physics_detail::ControllerHit& hit) {
    const float len = math::Magnitude(motion);
    if (len < 1e-6f) return false;
    const Vec3 dir = motion / len;
    if (!physics_detail::ControllerSweep(*world, *cc, center, dir * (len + skin), hit)) {
      center += motion;
      return false;
    }
    const float facing = std::max(-math::Dot(dir, hit.normal), 0.05f);
    const float travel = std::clamp(hit.distance - skin / facing, 0.0f, len);
    center += dir * travel;
    // Already nearer than the skin (after rolling over an edge, say): step back out to it.
    const float gap = (hit.distance - travel) * facing;
    if (gap < skin) center += hit.normal * (skin - gap);
    return true;
  }

  // Moves along `motion`, sliding along what is hit. In the down pass the slide stops on
  // walkable ground (standing on a slope does not slide down it) and follows steeper ones.
  void Slide(Vec3& center, const Vec3& motion, bool downPass) {
    Vec3 remaining = motion;
    Vec3 lastNormal(0.0f);
    bool hadPlane = false;
    for (int iter = 0; iter < kSlideIterations; ++iter) {
      const Vec3 from = center;
      physics_detail::ControllerHit hit;
      if (!Advance(center, remaining, hit)) break;
      const bool isGround = Classify(center, hit);
      const Vec3 n = hit.normal;
      if (downPass && isGround) break;
      const Vec3 leftover = remaining - (center - from);
      Vec3 next = math::ProjectOnPlane(leftover, n);
      // A surface too steep to walk is a wall: sliding along it never gains height.
      if (!Walkable(n) && next.y > std::max(leftover.y, 0.0f)) {
        const Vec3 wall = math::Normalize(Vec3(n.x, 0.0f, n.z));
        next = wall != kVec3Zero ? math::ProjectOnPlane(leftover, wall) : Vec3(0.0f);
        if (leftover.y <= 0.0f) next.y = std::min(next.y, 0.0f);
      }
      // Between two surfaces, follow the crease instead of bouncing between them.
      if (hadPlane && math::Dot(next, lastNormal) < 0.0f) {
        const Vec3 crease = math::Normalize(math::Cross(lastNormal, n));
        next = crease * math::Dot(leftover, crease);
      }
      // Never turn back against the requested motion.
      if (math::Dot(next, motion) <= 1e-9f) break;
      remaining = next;
      lastNormal = n;
      hadPlane = true;
    }
  }

  // The three passes: up (jump or step), level (walls), down (gravity and putting the step down).
  Vec3 Passes(Vec3 center, const Vec3& motion, float step) {
    const Vec3 level(motion.x, 0.0f, motion.z);
    const float up = std::max(motion.y, 0.0f);
    const Vec3 before = center;
    if (up + step > 0.0f) {
      physics_detail::ControllerHit hit;
      if (Advance(center, Vec3(0.0f, up + step, 0.0f), hit)) Classify(center, hit);
    }
    const float lifted = std::max(center.y - before.y - up, 0.0f);  // the part that was step
    Slide(center, level, false);
    hitGround = false;
    const float down = std::max(-motion.y, 0.0f) + lifted;
    if (down > 0.0f) Slide(center, Vec3(0.0f, -down, 0.0f), true);
    return center;
  }
};

}  // namespace

CollisionFlags CharacterController::Move(const Vec3& motion) {
  if (!IsActiveAndEnabled() || !Finite(motion)) return CollisionFlags::None;
  PhysicsWorld* world = PhysicsWorld::Of(GetEngine());
  if (!world) return CollisionFlags::None;
  if (math::Magnitude(motion) < minMoveDistance) return CollisionFlags::None;
  physics_detail::Flush(*world);

  Transform& t = GetTransform();
  const Vec3 start = t.Position();
  const float skin = std::isfinite(skinWidth) ? std::clamp(skinWidth, 0.0f, radius_) : 0.0f;
  const float limit = std::isfinite(slopeLimit) ? std::clamp(slopeLimit, 0.0f, 90.0f) : 45.0f;
  const Mover fresh{world, this, skin, std::cos(limit * math::kDeg2Rad), std::max(height_ * 0.5f - radius_, 0.0f)};

  const float step = std::isfinite(stepOffset) ? std::max(stepOffset, 0.0f) : 0.0f;
  // Every query of this move tests the few objects near it, gathered once: the box the capsule
  // can reach (the motion, the step and the skin, with room for small push-outs). A query that
  // reaches further (a deep push-out) walks the whole world as before.
  const Vec3 here = start + center_;
  const Vec3 half(radius_ + skin, std::max(height_ * 0.5f, radius_) + skin, radius_ + skin);
  const Vec3 room(0.1f);
  const Vec3 lifted(0.0f, step, 0.0f);
  const physics_detail::ControllerMoveScope scope(*world, glm::min(here, here + motion) - half - room,
                                                  glm::max(here, here + motion) + lifted + half + room);
  const Vec3 from = fresh.PushOutCopy(here);
  const Vec3 level(motion.x, 0.0f, motion.z);
  Mover m = fresh;
  Vec3 center = m.Passes(from, motion, 0.0f);
  // Blocked while walking on the ground: try again lifted by the step offset. The lifted try
  // counts only if it got further, ended higher (on the kerb, not just nearer the wall), and
  // stands on ground that is at most the step offset above the feet.
  auto progress = [&](const Vec3& c) { return math::Magnitude(Vec3(c.x - from.x, 0.0f, c.z - from.z)); };
  const float levelLength = math::Magnitude(level);
  if (isGrounded_ && step > 0.0f && levelLength > 1e-6f && progress(center) < levelLength * 0.999f) {
    Mover lifted = fresh;
    const Vec3 up = lifted.Passes(from, motion, step);
    const float feet = from.y - (fresh.halfCylinder + radius_);
    if (progress(up) > progress(center) + 1e-4f && up.y > from.y + 1e-3f && lifted.hitGround &&
        lifted.ground.point.y - feet <= step + 1e-3f) {
      m = lifted;
      center = up;
    }
  }
  center = m.PushOut(center);

  const Vec3 end = center - center_;
  t.SetPosition(end);
  physics_detail::ControllerPlaced(*world, *this);
  const float dt = GetTime().DeltaTime();
  velocity_ = dt > 0.0f ? (end - start) / dt : Vec3(0.0f);
  flags_ = m.flags;
  isGrounded_ = HasFlag(m.flags, CollisionFlags::Below);
  return m.flags;
}

bool CharacterController::SimpleMove(const Vec3& speed) {
  if (!Finite(speed)) return isGrounded_;
  PhysicsWorld* world = PhysicsWorld::Of(GetEngine());
  const float g = world ? world->Gravity().y : -9.81f;
  const float dt = GetTime().DeltaTime();
  if (isGrounded_) fallSpeed_ = 0.0f;
  fallSpeed_ += g * dt;
  Move(Vec3(speed.x * dt, fallSpeed_ * dt, speed.z * dt));
  if (isGrounded_) fallSpeed_ = 0.0f;
  return isGrounded_;
}

}  // namespace vigil
