#pragma once
// Between the physics kind's own files only: what the character controller asks of the
// world. Our types only; the Bullet side lives in the physics .cpp files and physics_records.h.
#include <span>

#include "platform/core/math.h"

namespace vigil {

class CharacterController;
class PhysicsWorld;

namespace physics_detail {

struct ControllerHit {
  float distance = 0.0f;  // along the motion
  Vec3 normal{0.0f};      // surface normal, facing the controller
  Vec3 point{0.0f};
};

struct ControllerPenetration {
  Vec3 normal{0.0f};   // out of the obstacle, toward the controller
  float depth = 0.0f;  // how far the capsule is inside, metres (> 0)
};

// Sweeps the controller's capsule, centred at `center`, along `motion`; finds the closest
// surface that blocks the motion (facing against it), ignoring the controller's own object,
// triggers and layers the collision matrix keeps apart.
bool ControllerSweep(PhysicsWorld& world, const CharacterController& controller, const Vec3& center, const Vec3& motion,
                     ControllerHit& hit);
// A ray with the sweep's filter: the closest surface along `motion` from `origin`.
bool ControllerRay(PhysicsWorld& world, const CharacterController& controller, const Vec3& origin, const Vec3& motion,
                   ControllerHit& hit);
// Where the capsule at `center` is inside solid geometry (same filter as the sweep).
int ControllerPenetrations(PhysicsWorld& world, const CharacterController& controller, const Vec3& center,
                           std::span<ControllerPenetration> out);
// The controller's object has been placed; move its collision object along.
void ControllerPlaced(PhysicsWorld& world, CharacterController& controller);
// Pending additions and changes reach the world (cheap when there are none).
void Flush(PhysicsWorld& world);
// While alive, the controller queries whose reach lies inside the box min..max test only the
// objects that meet that box (gathered once here); queries reaching outside it walk the
// broadphase as usual, so the results are the same either way. Nothing may move meanwhile.
class ControllerMoveScope {
 public:
  ControllerMoveScope(PhysicsWorld& world, const Vec3& min, const Vec3& max);
  ~ControllerMoveScope();
  ControllerMoveScope(const ControllerMoveScope&) = delete;
  ControllerMoveScope& operator=(const ControllerMoveScope&) = delete;

 private:
  PhysicsWorld& world_;
};

}  // namespace physics_detail
}  // namespace vigil
