#pragma once
// Casts and overlaps that leave out what a caller's filter excludes. Each cast starts
// `backOffset` behind its origin (and runs that much further), so a collider the shape
// already touches at the origin is still found; the reported distance is measured from the
// origin again. A hit that starts inside the shifted shape (distance 0) is dropped.
//
// At most kBufferSize hits per cast are considered (the nearest ones). The outermost cast
// writes them into the shared `hits` buffer, which GetClosestHit and GetFilteredHits read
// when given only a count. A filter may itself cast: such a nested cast runs on a buffer of
// its own, so it never overwrites the hits the outer cast is still going through.
#include <array>
#include <span>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class Collider;
class IAXSColliderFilter;
class PhysicsWorld;

struct axFilterRayCast {
  static constexpr float BACK_OFFSET = 0.5f;
  static constexpr int kBufferSize = 8;

  // Hits of the last outermost cast.
  static std::array<RaycastHit, kBufferSize> hits;

  // Each returns the number of hits kept; `hit` is the nearest of them (empty when none).
  static int Raycast(PhysicsWorld& world, const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                     LayerMask layerMask, QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal,
                     const IAXSColliderFilter* filter = nullptr, bool debugMode = false,
                     float backOffset = BACK_OFFSET);
  static int SphereCast(PhysicsWorld& world, const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                        float maxDistance, LayerMask layerMask,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal,
                        const IAXSColliderFilter* filter = nullptr, bool debugMode = false,
                        float backOffset = BACK_OFFSET);
  static int BoxCast(PhysicsWorld& world, const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                     RaycastHit& hit, const Quat& orientation, float maxDistance, LayerMask layerMask,
                     QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal,
                     const IAXSColliderFilter* filter = nullptr, bool debugMode = false,
                     float backOffset = BACK_OFFSET);
  static int CapsuleCast(PhysicsWorld& world, const Vec3& point1, const Vec3& point2, float radius,
                         const Vec3& direction, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                         QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal,
                         const IAXSColliderFilter* filter = nullptr, bool debugMode = false,
                         float backOffset = BACK_OFFSET);

  // Overlaps into the caller's array, then only the colliders the filter keeps, moved to the
  // front. Returns how many were kept.
  static int OverlapBox(PhysicsWorld& world, const Vec3& center, const Vec3& halfExtents,
                        std::span<Handle<Collider>> results, const Quat& orientation, LayerMask layerMask,
                        QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal,
                        const IAXSColliderFilter* filter = nullptr);
  static int OverlapCapsule(PhysicsWorld& world, const Vec3& point1, const Vec3& point2, float radius,
                            std::span<Handle<Collider>> results, LayerMask layerMask,
                            QueryTriggerInteraction query = QueryTriggerInteraction::UseGlobal,
                            const IAXSColliderFilter* filter = nullptr);

  // Over the first hitCount entries of `hits`: drops distances <= 0 and excluded colliders,
  // takes BACK_OFFSET off the rest and copies the nearest into `hit`.
  static int GetClosestHit(int hitCount, RaycastHit& hit, const IAXSColliderFilter* filter);
  static int GetFilteredHits(int hitCount, std::span<Handle<Collider>> results, const IAXSColliderFilter* filter);

 private:
  static int ClosestHit(std::span<RaycastHit> buffer, int hitCount, RaycastHit& hit, const IAXSColliderFilter* filter,
                        float backOffset);
  static int depth_;
};

}  // namespace vigil
