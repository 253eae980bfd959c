#pragma once
// Private to the physics folder: the records the world keeps for each collider and body, the
// pair and event bookkeeping, and Impl, the Bullet world with everything the physics .cpp
// files share. How scene components map onto Bullet:
//   - a Rigidbody is one btRigidBody whose shape is a compound of its solid colliders, with
//     the body's origin at the centre of mass;
//   - a static collider, a CharacterController and every trigger are their own
//     btCollisionObject; a trigger on a body follows the body each step;
//   - a broadphase filter decides which pairs may ever touch (layer matrix, owners, motion
//     kinds), so Bullet never builds contacts we would throw away.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/detail_focus.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/bullet_conversions.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"

namespace vigil {

class CharacterController;

namespace physics_detail {

constexpr float kMaxQueryDistance = 100000.0f;  // what an unlimited ray or cast means
constexpr float kTriggerDistance = 0.0f;        // a trigger pair overlaps at this distance or closer
constexpr float kMinExtent = 1e-4f;
constexpr float kBoxMargin = 0.002f;

enum class ObjKind : std::uint8_t { Static, Body, BodyTrigger, Controller };

// The user pointer of every Bullet object of ours.
struct ObjectInfo {
  ObjKind kind = ObjKind::Static;
  ColliderRecord* collider = nullptr;  // Static, BodyTrigger, Controller
  BodyRecord* body = nullptr;          // Body, BodyTrigger
  const SceneObject* owner = nullptr;  // the object the Bullet object stands for
  int layer = 0;
  bool trigger = false;
  // The narrowphase gate's last look at the object (see GatedDispatcher): its pose then, the
  // step of that look, the last step that found it moved, and whether it was far from the
  // hero and the camera.
  btTransform seen = btTransform::getIdentity();
  std::uint64_t seenStep = 0;
  std::uint64_t movedStep = 0;
  bool far = false;
};

struct ColliderRecord {
  Collider* collider = nullptr;
  Handle<Collider> handle;
  std::uint32_t id = 0;
  bool isController = false;
  bool isMesh = false;
  bool dirty = false;    // rebuild before the next query or step
  bool built = false;    // shape exists and is in the world (as object or compound child)
  bool trigger = false;  // as built
  bool everBuilt = false;
  BodyRecord* body = nullptr;
  ColliderShape desc;  // as built
  Vec3 builtScale{1.0f};
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<int> meshIndices;
  std::unique_ptr<btCollisionObject> object;  // Static, BodyTrigger, Controller
  ObjectInfo info;
  btTransform offset = btTransform::getIdentity();      // collider frame in its object's frame (scaled centre)
  btTransform childLocal = btTransform::getIdentity();  // body children: in the body object's frame
  Pose lastPose;                                        // the object pose last given to Bullet (Static, Controller)
  float volume = 0.0f;
  bool reportedBadPose = false;
  // A static's transform stamp counter when its pose was last found placed: nothing under
  // it has changed while the hierarchy's stamps stay at or below it.
  std::uint64_t placedStamp = 0;
};

struct BodyRecord {
  Rigidbody* rb = nullptr;
  Handle<Rigidbody> handle;
  std::uint32_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  ObjectInfo info;
  std::vector<ColliderRecord*> solids;    // compound children in this order
  std::vector<ColliderRecord*> triggers;  // followers
  // Shapes of children that left; the compound points at them until it is rebuilt.
  std::vector<std::unique_ptr<btCollisionShape>> retired;
  bool compoundDirty = true;
  bool inWorld = false;
  // One solid child sitting at the centre of mass is the body's shape itself: Bullet only
  // sweeps convex shapes against tunnelling, and a compound is not one.
  bool direct = false;
  Vec3 com{0.0f};           // centre of mass in the object's frame
  Vec3 inertiaPerKg{1.0f};  // diagonal, body frame
  // Settings as applied to Bullet.
  bool kinematic = false;
  bool gravityOn = false;
  float mass = 1.0f;
  // Poses of the object (pivot) after the last two steps, and what we last wrote.
  Pose prev, curr, written;
  // The transform stamp counter when `written` was read back from the transform: while the
  // transform's hierarchy stamps stay at or below it, the transform still reads `written`.
  std::uint64_t writtenStamp = 0;
  void Wrote(const Pose& readBack) {
    written = readBack;
    writtenStamp = Transform::CurrentStamp();
  }
  bool TransformStill(const Transform& t) const { return writtenStamp != 0 && t.HierarchyStamp() <= writtenStamp; }
  Vec3 velocityAtContact{0.0f};  // linear velocity entering the last step
  // Far from the hero and the camera this step: a velocity set below the sleeping threshold
  // (a motor holding a standing character still) lets the body fall asleep instead of
  // waking it; near, every velocity set wakes it, as always.
  bool mayRest = false;
  bool reportedBadPose = false;
};

// A NaN or infinity in a pose would spread through the simulation: it is refused, once
// reported per object.
inline void ReportBadPose(bool& reported, const SceneObject& go, std::string_view what) {
  if (reported) return;
  reported = true;
  Log::Error("Physics: '" + go.Name() + "' " + std::string(what));
}

// Bullet's solver grows its working arrays to each new peak of contacts; starting them at a
// size a busy level needs keeps steady steps free of heap allocations.
class Solver final : public btSequentialImpulseConstraintSolver {
 public:
  Solver() {
    m_tmpSolverBodyPool.reserve(256);
    m_tmpSolverContactConstraintPool.reserve(512);
    m_tmpSolverContactFrictionConstraintPool.reserve(1024);
    m_tmpSolverContactRollingFrictionConstraintPool.reserve(128);
    m_tmpSolverNonContactConstraintPool.reserve(64);
    m_orderTmpConstraintPool.reserve(512);
    m_orderFrictionConstraintPool.reserve(1024);
    m_orderNonContactConstraintPool.reserve(64);
    m_tmpConstraintSizesPool.reserve(64);
  }
};

// Bullet tests every overlapping pair's shapes each step. A pair far from the hero and the
// camera whose two objects have not moved since its last test would find the same contacts
// again, so it keeps the ones it has: a city of resting far enemies costs nothing there.
// Anything near either, anything that moved, and every pair Bullet itself would skip run as
// before.
class GatedDispatcher final : public btCollisionDispatcher {
 public:
  explicit GatedDispatcher(btCollisionConfiguration* config);
  const DetailFocus* focus = nullptr;  // this step's; none: nothing is far
  std::uint64_t step = 0;              // counts the steps; a pair remembers the one of its last test
  std::uint64_t tested = 0;            // pairs whose shapes were tested
  std::uint64_t kept = 0;              // pairs that kept their contacts untested

 private:
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
  void Look(ObjectInfo& info, const btCollisionObject& object);
};

// Decides which Bullet object pairs may touch at all.
class PairFilter final : public btOverlapFilterCallback {
 public:
  explicit PairFilter(Impl& impl) : impl_(impl) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

 private:
  Impl& impl_;
};

struct PairState {
  std::uint64_t key = 0;
  ColliderRecord* a = nullptr;  // lower id
  ColliderRecord* b = nullptr;
  const btPersistentManifold* manifold = nullptr;
  float minDistance = 0.0f;
  bool trigger = false;
  bool operator<(const PairState& o) const { return key < o.key; }
};

enum class EventType : std::uint8_t { TriggerEnter, TriggerExit, CollisionEnter };

struct PendingEvent {
  EventType type = EventType::TriggerEnter;
  Handle<Collider> a, b;
  std::uint32_t contactStart = 0, contactCount = 0;  // contacts seen from a
  Vec3 velocityA{0.0f}, velocityB{0.0f};
  Vec3 impulseOnA{0.0f};
  bool done = false;  // taken for delivery
};

struct ScratchHit {
  ColliderRecord* collider = nullptr;
  float distance = 0.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
};

// After a level's load: a few free blocks of each small size Bullet allocates, so the first
// objects made in play (a collider switched on, a trigger rebuilt) do not go to the heap.
void TopUpBulletBlocks();

struct Impl {
  explicit Impl(PhysicsWorld& w);
  ~Impl();

  PhysicsWorld& owner;
  Engine* engine = nullptr;
  // ApplySettings' last look at the colliders' layers (SceneObject::LayerChanges, their count).
  std::uint64_t seenLayerChanges = ~std::uint64_t{0};
  std::size_t collidersLayered = ~std::size_t{0};
  btDefaultCollisionConfiguration config;
  GatedDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  Solver solver;
  btDiscreteDynamicsWorld world;
  PairFilter filter;
  btCollisionObject queryObject;
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  std::array<std::uint32_t, 32> collides{};  // bit j of row i: layers i and j collide
  std::uint32_t matrixChangedLayers = 0;

  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  // Records of removed colliders, cleared, for the next ones added.
  static constexpr std::size_t kSpareColliders = 64;
  std::vector<std::unique_ptr<ColliderRecord>> spareColliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<ColliderRecord*> dirtyColliders;
  bool attachmentsDirty = false;
  bool anyBodyDirty = false;
  bool topUpBlocks = true;  // at the first step after a scene load
  std::uint32_t nextId = 1;

  std::vector<PairState> prevPairs, currPairs;
  std::vector<PendingEvent> events;
  int delivering = 0;  // depth of Deliver (callbacks may destroy colliders inside it)
  std::vector<ContactPoint> contacts;
  std::vector<ContactPoint> flipped;

  std::vector<ScratchHit> hits;
  std::vector<btCollisionObject*> candidates;
  // One character controller Move: the objects whose boxes meet the region the move can reach,
  // gathered once; its queries inside that region test these instead of walking the tree.
  std::vector<btCollisionObject*> moveCandidates;
  btVector3 moveMin{0, 0, 0}, moveMax{0, 0, 0};
  bool moveScope = false;
  std::vector<ColliderRecord*> startOverlaps;
  std::vector<std::uint8_t> childHits;

  // ---- records ----
  void SetEngine(Component& c) {
    if (!engine) engine = &c.GetEngine();
  }
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void MarkDirty(ColliderRecord* r) {
    if (!r->dirty) {
      r->dirty = true;
      dirtyColliders.push_back(r);
    }
  }
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);

  // ---- building ----
  void Flush();
  BodyRecord* ResolveBody(const ColliderRecord& r) const;
  void Unbuild(ColliderRecord& r);
  void Build(ColliderRecord& r);
  bool BuildShape(ColliderRecord& r, const Vec3& scale);
  void CreateBody(BodyRecord& b);
  void RebuildCompound(BodyRecord& b);
  void ApplyMassProps(BodyRecord& b);
  void AddObject(btCollisionObject* o) { world.addCollisionObject(o, 1, -1); }
  void ReAdd(ObjectInfo& info, btCollisionObject* o);
  // Static objects sleep in Bullet, and a pair of sleeping objects is never tested: what
  // appears, changes or goes around a sleeping body must wake it.
  void WakeBodiesIn(const btVector3& min, const btVector3& max);
  void WakeBodiesAround(const btCollisionObject& o);
  void PlaceStatic(ColliderRecord& r, const Pose& objectPose);
  void PlaceFollowers(BodyRecord& b);
  void PlaceController(CharacterController& controller);
  Pose BodyObjectPose(const BodyRecord& b) const { return FromBt(b.body->getWorldTransform() * Translation(-b.com)); }

  // ---- stepping ----
  void ApplySettings();
  void SyncPoses();
  void ApplyForces(float dt);
  void WriteBack();
  void CollectContacts();
  void DropPairs(ColliderRecord& r, bool queueExits);
  void Deliver();
  void DeliverEvent(std::size_t index);
  void DeliverTriggerEventsOf(const Collider& c);

  // ---- filtering ----
  bool LayersCollide(int a, int b) const {
    return a >= 0 && a < 32 && b >= 0 && b < 32 && ((collides[a] >> b) & 1u) != 0;
  }
  bool ShouldPair(const ObjectInfo& a, const ObjectInfo& b) const;
  static bool Accept(const ColliderRecord& r, LayerMask mask, bool triggers) {
    return mask.Contains(r.collider->GetSceneObject().Layer()) && (triggers || !r.trigger);
  }
  bool HitTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && owner.queriesHitTriggers);
  }
  static ObjectInfo* InfoOf(const btCollisionObject* o) { return static_cast<ObjectInfo*>(o->getUserPointer()); }
  static ColliderRecord* ChildOf(const ObjectInfo& info, int index) {
    if (info.kind != ObjKind::Body) return info.collider;
    const auto& solids = info.body->solids;
    if (info.body->direct) return solids.empty() ? nullptr : solids.front();
    if (index < 0 || index >= static_cast<int>(solids.size())) return nullptr;
    return solids[static_cast<std::size_t>(index)];
  }
  static const SceneObject* OwnerOf(const ObjectInfo& info) { return info.owner; }
  static bool InHierarchy(const SceneObject& go, const SceneObject& root) {
    return &go == &root || go.GetTransform().IsChildOf(root.GetTransform());
  }
  // Whether a query with this filter passes over the collider.
  static bool Ignores(const QueryIgnore& ignore, const ColliderRecord& c) {
    if (ignore.body && c.body && c.body->rb == ignore.body) return true;
    return ignore.root && InHierarchy(c.collider->GetSceneObject(), *ignore.root);
  }
  // Whether any collider of a Bullet object can be a hit, decided before Bullet tests its
  // shape: a body is one object for all its colliders, and a cast from inside one of them
  // (a character's own capsule) costs a penetration solve even when the hit is dropped.
  template <class Wants>
  static bool AnyWanted(const ObjectInfo& info, const QueryIgnore& ignore, Wants&& wants) {
    if (info.kind != ObjKind::Body) return wants(*info.collider) && !Ignores(ignore, *info.collider);
    if (ignore.body && info.body->rb == ignore.body) return false;
    if (ignore.root && InHierarchy(*info.owner, *ignore.root)) return false;  // its colliders sit below it
    for (const ColliderRecord* c : info.body->solids)
      if (wants(*c) && !Ignores(ignore, *c)) return true;
    return false;
  }

  // ---- queries ----
  bool RayClosest(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
                  const QueryIgnore& ignore, RaycastHit* out);
  int RayAll(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
             const QueryIgnore& ignore);
  // Overlaps: calls fn(record) for each overlapping collider until it returns false.
  template <class Fn>
  void ForEachOverlap(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
                      const QueryIgnore& ignore, Fn&& fn);
  int Overlap(const btConvexShape& shape, const btTransform& pose, std::span<Handle<Collider>> results, LayerMask mask,
              bool triggers, const QueryIgnore& ignore);
  bool Check(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
             const QueryIgnore& ignore);
  // Shape casts. all: every hit into `hits` (sorted); else the closest into out.
  bool Sweep(const btConvexShape& shape, const btQuaternion& orientation, const Vec3& origin, const Vec3& dir,
             float maxDistance, LayerMask mask, bool triggers, const QueryIgnore& ignore, RaycastHit* out);
  int SweepAll(const btConvexShape& shape, const btQuaternion& orientation, const Vec3& origin, const Vec3& dir,
               float maxDistance, LayerMask mask, bool triggers, const QueryIgnore& ignore);
  int CopyHits(std::span<RaycastHit> results);
  void AddScratchHit(ColliderRecord* c, float distance, const Vec3& point, const Vec3& normal);
  static void FillHit(RaycastHit& hit, const ScratchHit& s);
};

}  // namespace physics_detail
}  // namespace vigil
