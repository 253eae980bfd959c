#pragma once
// A character moved by game code rather than by forces: an upright capsule (whatever the
// object's rotation) that Move() pushes through the world, colliding with and sliding along
// every solid collider except those on its own object. Dynamic bodies feel it as a kinematic
// obstacle; triggers see it enter and leave. Like every collider it is in the world only while
// enabled, so it can be switched on and off at run time.
//
// Move(motion), in this order:
//   1. if the capsule overlaps geometry (placed there by a teleport or by something that moved
//      into it) it is pushed out first;
//   2. three passes of kinematic capsule sweeps: up by the rising part of the motion, level by
//      the horizontal part, down by the falling part. Each pass sweeps to the first obstacle,
//      stops skinWidth short of it (along its normal), and slides the rest of the way along
//      its surface, up to five times (following the crease between two surfaces). Walkable
//      ground (sloped up to slopeLimit) stops the down pass, so standing on a slope does not
//      slide down it; walking into a walkable slope climbs it; a surface steeper than
//      slopeLimit is a wall: sliding along it never gains height, and falling onto it slides
//      down. The edge of walkable ground under the capsule (a kerb, a roof edge) counts as
//      ground too.
//   3. when the last move ended on the ground and the level part was blocked, the move is
//      tried again lifted by stepOffset (and put down again afterwards); it is kept when it
//      got further and ended on ground at most stepOffset above the feet, so kerbs and stairs
//      are climbed and higher walls are not;
//   4. a final push-out, so the capsule never ends inside geometry.
// Hits of walkable ground set CollisionFlags::Below and isGrounded; hits on the top cap
// (facing down) set Above; the rest set Sides.
//
// The capsule is upright in world axes whatever the object's rotation, with its centre
// offset from the object's position in world axes, and is not scaled.
#include <cstdint>

#include "platform/physics/collider.h"

namespace vigil {

enum class CollisionFlags : std::uint32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasFlag(CollisionFlags set, CollisionFlags flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

class CharacterController : public Collider {
 public:
  CharacterController() = default;
  CharacterController(float radius, float height, const Vec3& center = Vec3(0.0f))
      : center_(center), radius_(radius), height_(height) {}

  // Settings read by Move.
  float stepOffset = 0.3f;       // metres
  float slopeLimit = 45.0f;      // degrees from level
  float skinWidth = 0.02f;       // the gap Move keeps to surfaces, metres
  float minMoveDistance = 0.0f;  // shorter motions are ignored (no move, flags unchanged)

  Vec3 Center() const { return center_; }
  void SetCenter(const Vec3& center);
  float Radius() const { return radius_; }
  void SetRadius(float radius);  // clamped to 0.01 or more
  float Height() const { return height_; }
  void SetHeight(float height);  // end to end, caps included

  // Moves the object's transform by up to `motion` (world space) and returns what was hit.
  // Does nothing while the controller is disabled or has no world (returns None).
  CollisionFlags Move(const Vec3& motion);
  // Move by speed * the engine's frame time, plus gravity if the capsule is in the air
  // (velocity of the fall is kept between calls and reset on landing).
  bool SimpleMove(const Vec3& speed);

  bool IsGrounded() const { return isGrounded_; }
  CollisionFlags Flags() const { return flags_; }
  // Displacement of the last Move divided by the frame's delta time (zero for a zero delta).
  Vec3 Velocity() const { return velocity_; }

  ColliderShape Describe() const override;

 private:
  Vec3 center_{0.0f};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  bool isGrounded_ = false;
  CollisionFlags flags_ = CollisionFlags::None;
  Vec3 velocity_{0.0f};
  float fallSpeed_ = 0.0f;
};

}  // namespace vigil
