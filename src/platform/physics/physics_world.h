#pragma once
// The physics world: an engine system (engine.AddSystem<PhysicsWorld>()) that owns the
// simulation of the colliders and rigid bodies of the scene, and answers scene queries. Add it
// before building scenes: components enabled while there is none stay out of the simulation
// until they are enabled again.
//
// Each physics step of the engine: settings and moved transforms are read, the simulation
// advances by exactly that one fixed step (no internal substeps), poses are written back to
// the transforms, and the step's new contacts are collected. Then, between steps, the
// callbacks are delivered to the active, enabled components on the objects involved (the
// collider's object, and its Rigidbody's object when that is another one):
//   OnTriggerEnter / OnTriggerExit   once each per pair of colliders, a trigger and another
//                                    collider, at least one of them on a Rigidbody or a
//                                    CharacterController; a collider that is disabled while
//                                    inside counts as leaving; one that is destroyed has
//                                    its exits delivered as it goes (in its OnDestroy),
//                                    while it can still be read
//   OnCollisionEnter                 once per pair of solid colliders that start touching,
//                                    at least one of them on a non-kinematic Rigidbody
//
// Layers: a 32 x 32 matrix says which layers collide (all by default); queries filter by a
// layer mask instead and ignore the matrix. A pair is judged by the layers of the colliders'
// objects; a body made of several colliders is judged by the layer of the body's object.
// Layer and matrix changes apply at the next step.
//
// Queries see the world as of the last step, plus colliders added, removed or reshaped since,
// plus CharacterController moves; transforms moved since the last step are seen after the
// next step or SyncTransforms(). Rays and casts never report a collider they start inside,
// except the *CastAll shape casts, which report such colliders at distance 0. Queries
// allocate nothing on the heap once warm. Hits of the *All queries are sorted nearest first;
// when there are more than the buffer holds, the nearest ones are kept. Overlaps report
// colliders in the engine's order (not sorted), at most the buffer's length.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class CharacterController;
class Collider;
class Rigidbody;

namespace physics_detail {
struct BodyRecord;
struct ColliderRecord;
struct Impl;
}  // namespace physics_detail

class PhysicsWorld : public EngineSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of an engine, or null when none was added.
  static PhysicsWorld* Of(const Engine& engine) { return engine.GetSystem<PhysicsWorld>(); }

  Vec3 Gravity() const;
  void SetGravity(const Vec3& gravity);  // non-finite vectors are refused; default (0, -9.81, 0)

  // Whether queries with QueryTriggerInteraction::UseGlobal report triggers.
  bool queriesHitTriggers = true;

  // Layer collision matrix (symmetric). Takes effect at the next step; layers outside 0..31
  // are refused.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  // Reads every moved transform now instead of before the next step.
  void SyncTransforms();

  // ---- queries ----
  // Direction need not be unit length; a zero or non-finite direction finds nothing. Every
  // query takes an optional QueryIgnore: colliders it names are skipped before any shape test.
  bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfiniteDistance,
               LayerMask layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfiniteDistance,
               LayerMask layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  // Every collider along the ray (one hit each) into results; returns how many were written.
  int RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results,
                 float maxDistance = kInfiniteDistance, LayerMask layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  // Convenience that allocates: every hit.
  std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfiniteDistance,
                                     LayerMask layerMask = kDefaultRaycastLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                                     const QueryIgnore& ignore = {});

  bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                  float maxDistance = kInfiniteDistance, LayerMask layerMask = kDefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                  const QueryIgnore& ignore = {});
  int SphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::span<RaycastHit> results,
                    float maxDistance = kInfiniteDistance, LayerMask layerMask = kDefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                    const QueryIgnore& ignore = {});
  bool BoxCast(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, RaycastHit& hit,
               const Quat& orientation = kQuatIdentity, float maxDistance = kInfiniteDistance,
               LayerMask layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  int BoxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, std::span<RaycastHit> results,
                 const Quat& orientation = kQuatIdentity, float maxDistance = kInfiniteDistance,
                 LayerMask layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  // A capsule given by the centres of its two end spheres and its radius.
  bool CapsuleCast(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction, RaycastHit& hit,
                   float maxDistance = kInfiniteDistance, LayerMask layerMask = kDefaultRaycastLayers,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                   const QueryIgnore& ignore = {});
  int CapsuleCastAll(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                     std::span<RaycastHit> results, float maxDistance = kInfiniteDistance,
                     LayerMask layerMask = kDefaultRaycastLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                     const QueryIgnore& ignore = {});

  // Colliders overlapping the shape (touching counts) into results; returns how many.
  int OverlapSphere(const Vec3& center, float radius, std::span<Handle<Collider>> results,
                    LayerMask layerMask = kAllLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                    const QueryIgnore& ignore = {});
  int OverlapBox(const Vec3& center, const Vec3& halfExtents, std::span<Handle<Collider>> results,
                 const Quat& orientation = kQuatIdentity, LayerMask layerMask = kAllLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  int OverlapCapsule(const Vec3& point1, const Vec3& point2, float radius, std::span<Handle<Collider>> results,
                     LayerMask layerMask = kAllLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                     const QueryIgnore& ignore = {});
  bool CheckSphere(const Vec3& center, float radius, LayerMask layerMask = kDefaultRaycastLayers,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                   const QueryIgnore& ignore = {});
  bool CheckBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation = kQuatIdentity,
                LayerMask layerMask = kDefaultRaycastLayers,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal, const QueryIgnore& ignore = {});
  bool CheckCapsule(const Vec3& point1, const Vec3& point2, float radius, LayerMask layerMask = kDefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                    const QueryIgnore& ignore = {});

  // The solid colliders that belong to no body (level geometry), in the order they joined
  // the world, appended to out. Triggers and character controllers are left out.
  void GetStaticColliders(std::vector<Collider*>& out);

  // Counts, for tests and diagnostics.
  int ColliderCount() const;
  int BodyCount() const;
  // Since the world was made: pairs whose shapes were tested in a step, and far pairs at rest
  // that kept their contacts instead.
  struct PairTestCounts {
    std::uint64_t tested = 0;
    std::uint64_t kept = 0;
  };
  PairTestCounts PairTests() const;

  // The Bullet side, for the physics kind's own files.
  physics_detail::Impl& Internals() const { return *impl_; }

  // EngineSystem
  void OnPhysicsStep(float step) override;
  void OnPhysicsCallbacks() override;
  void OnFrameBegin() override;
  void OnSceneUnloading() override;

 private:
  friend class CharacterController;
  friend class Collider;
  friend class Rigidbody;
  std::unique_ptr<physics_detail::Impl> impl_;
};

}  // namespace vigil
