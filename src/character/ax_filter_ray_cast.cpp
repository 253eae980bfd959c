/*
 * Runs physics casts and overlaps and thins their results through an optional collider filter. A
 * cast normalizes its direction, opens a CastScope to pick a buffer, queries the world from a
 * start moved back by backOffset, and leaves the choice of the nearest hit to ClosestHit. Overlaps
 * write into the caller's span, which GetFilteredHits then compacts. The shared buffer and the
 * depth counter are plain statics, so casts must run on one thread at a time.
 */
#include "character/ax_filter_ray_cast.h"

#include <algorithm>

#include "character/iaxs_collider_filter.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace vigil {

std::array<RaycastHit, axFilterRayCast::kBufferSize> axFilterRayCast::hits{};
int axFilterRayCast::depth_ = 0;

namespace {

// Gives the outermost cast the shared buffer and any cast made from inside a filter its own.
class CastScope {
 public:
  explicit CastScope(int& depth, std::span<RaycastHit> shared) : depth_(depth) {
    // The depth is tested before it is raised: the outermost cast sees 0, a cast made from its
    // filter sees 1 or more.
    buffer_ = depth_ == 0 ? shared : std::span<RaycastHit>(local_);
    ++depth_;
  }
  // Runs on every way out of a cast, so the next outermost one finds the depth at 0 again.
  ~CastScope() { --depth_; }
  // A copy would lower the depth twice for one raise, and its buffer_ could still point into the
  // other object's local_.
  CastScope(const CastScope&) = delete;
  CastScope& operator=(const CastScope&) = delete;
  std::span<RaycastHit> Buffer() const { return buffer_; }

 private:
  int& depth_;
  std::array<RaycastHit, axFilterRayCast::kBufferSize> local_{};
  std::span<RaycastHit> buffer_;
};

// A cast length of infinity stays infinite.
float Lengthen(float maxDistance, float backOffset) { return maxDistance + backOffset; }

}  // namespace

// Makes a single pass, so the hits may come in any order. Kept entries are rewritten in place with
// the offset taken off; a second pass over the same entries would take it off again.
int axFilterRayCast::ClosestHit(std::span<RaycastHit> buffer, int hitCount, RaycastHit& hit,
                                const IAXSColliderFilter* filter, float backOffset) {
  // Cleared first, so a caller whose hits are all rejected doesn't go on reading an old result.
  hit = RaycastHit{};
  // A negative count becomes an empty pass, and one larger than the buffer can't index past its
  // end.
  const int count = std::clamp(hitCount, 0, static_cast<int>(buffer.size()));
  int kept = 0;
  float nearest = kInfiniteDistance;
  for (int i = 0; i < count; ++i) {
    RaycastHit& h = buffer[static_cast<std::size_t>(i)];
    // Tests the raw distance, measured from the shifted start. With an offset of 0.5, a raw 0.3
    // passes and becomes -0.2, so a kept hit can lie behind the origin and count as the nearest.
    if (h.distance <= 0.0f) continue;
    const Collider* other = h.collider.Get();
    // A hit whose collider handle is empty can't be put to the filter and is kept.
    if (filter && other && filter->FilterCollider(*other)) continue;
    ++kept;
    h.distance -= backOffset;
    // Strictly less, so of two equally near hits the earlier in the buffer wins.
    if (h.distance < nearest) {
      nearest = h.distance;
      hit = h;
    }
  }
  return kept;
}

// Fits hits gathered with the default offset, since BACK_OFFSET is taken off whatever the cast
// used.
int axFilterRayCast::GetClosestHit(int hitCount, RaycastHit& hit, const IAXSColliderFilter* filter) {
  return ClosestHit(hits, hitCount, hit, filter, BACK_OFFSET);
}

// Compacts the caller's span in place, with kept handles staying in their order. If B is rejected
// from A, B, C, then C swaps with B, leaving A, C, B and a return of 2.
int axFilterRayCast::GetFilteredHits(int hitCount, std::span<Handle<Collider>> results,
                                     const IAXSColliderFilter* filter) {
  const int count = std::clamp(hitCount, 0, static_cast<int>(results.size()));
  if (!filter) return count;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const Collider* c = results[static_cast<std::size_t>(i)].Get();
    // Empty handles pass the filter and are counted as kept.
    if (c && filter->FilterCollider(*c)) continue;
    if (kept != i) std::swap(results[static_cast<std::size_t>(kept)], results[static_cast<std::size_t>(i)]);
    ++kept;
  }
  return kept;
}

int axFilterRayCast::Raycast(PhysicsWorld& world, const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                             float maxDistance, LayerMask layerMask, QueryTriggerInteraction query,
                             const IAXSColliderFilter* filter, bool /*debugMode*/, float backOffset) {
  // Has to outlive ClosestHit, because the filter runs in there and may cast again.
  CastScope scope(depth_, hits);
  const Vec3 dir = math::Normalize(direction);
  // Start and length shift together, so the end point stays put. From 0 with maxDistance 2 and
  // offset 0.5, the ray runs from -0.5 for 2.5; a wall at 1 is hit at 1.5 and reported as 1.
  const int n = world.RaycastAll(origin - dir * backOffset, dir, scope.Buffer(), Lengthen(maxDistance, backOffset),
                                 layerMask, query);
  return ClosestHit(scope.Buffer(), n, hit, filter, backOffset);
}

int axFilterRayCast::SphereCast(PhysicsWorld& world, const Vec3& origin, float radius, const Vec3& direction,
                                RaycastHit& hit, float maxDistance, LayerMask layerMask, QueryTriggerInteraction query,
                                const IAXSColliderFilter* filter, bool /*debugMode*/, float backOffset) {
  CastScope scope(depth_, hits);
  const Vec3 dir = math::Normalize(direction);
  const int n = world.SphereCastAll(origin - dir * backOffset, radius, dir, scope.Buffer(),
                                    Lengthen(maxDistance, backOffset), layerMask, query);
  return ClosestHit(scope.Buffer(), n, hit, filter, backOffset);
}

int axFilterRayCast::BoxCast(PhysicsWorld& world, const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                             RaycastHit& hit, const Quat& orientation, float maxDistance, LayerMask layerMask,
                             QueryTriggerInteraction query, const IAXSColliderFilter* filter, bool /*debugMode*/,
                             float backOffset) {
  CastScope scope(depth_, hits);
  const Vec3 dir = math::Normalize(direction);
  const int n = world.BoxCastAll(center - dir * backOffset, halfExtents, dir, scope.Buffer(), orientation,
                                 Lengthen(maxDistance, backOffset), layerMask, query);
  return ClosestHit(scope.Buffer(), n, hit, filter, backOffset);
}

int axFilterRayCast::CapsuleCast(PhysicsWorld& world, const Vec3& point1, const Vec3& point2, float radius,
                                 const Vec3& direction, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                                 QueryTriggerInteraction query, const IAXSColliderFilter* filter, bool /*debugMode*/,
                                 float backOffset) {
  CastScope scope(depth_, hits);
  const Vec3 dir = math::Normalize(direction);
  // Both end points move by the same vector, which keeps the capsule's length and tilt.
  const Vec3 back = dir * backOffset;
  const int n = world.CapsuleCastAll(point1 - back, point2 - back, radius, dir, scope.Buffer(),
                                     Lengthen(maxDistance, backOffset), layerMask, query);
  return ClosestHit(scope.Buffer(), n, hit, filter, backOffset);
}

int axFilterRayCast::OverlapBox(PhysicsWorld& world, const Vec3& center, const Vec3& halfExtents,
                                std::span<Handle<Collider>> results, const Quat& orientation, LayerMask layerMask,
                                QueryTriggerInteraction query, const IAXSColliderFilter* filter) {
  // Needs no CastScope, since the results go to the caller's span and not to the shared buffer.
  const int n = world.OverlapBox(center, halfExtents, results, orientation, layerMask, query);
  if (n == 0) return 0;
  return GetFilteredHits(n, results, filter);
}

int axFilterRayCast::OverlapCapsule(PhysicsWorld& world, const Vec3& point1, const Vec3& point2, float radius,
                                    std::span<Handle<Collider>> results, LayerMask layerMask,
                                    QueryTriggerInteraction query, const IAXSColliderFilter* filter) {
  const int n = world.OverlapCapsule(point1, point2, radius, results, layerMask, query);
  if (n == 0) return 0;
  return GetFilteredHits(n, results, filter);
}

}  // namespace vigil
