// Building and removing what the world simulates: the records of colliders and bodies,
// their Bullet shapes and objects, compounds, mass properties and placement.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_records.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace physics_detail {

// ---- records ----

void Impl::AddCollider(Collider& c) {
  SetEngine(c);
  std::unique_ptr<ColliderRecord> rec;
  if (!spareColliders.empty()) {
    rec = std::move(spareColliders.back());
    spareColliders.pop_back();
  } else {
    rec = std::make_unique<ColliderRecord>();
  }
  rec->collider = &c;
  rec->handle = Handle<Collider>(&c);
  rec->id = nextId++;
  rec->isController = dynamic_cast<CharacterController*>(&c) != nullptr;
  rec->isMesh = dynamic_cast<MeshCollider*>(&c) != nullptr;
  c.record_ = rec.get();
  MarkDirty(rec.get());
  rec->body = ResolveBody(*rec);
  if (rec->body) rec->body->compoundDirty = anyBodyDirty = true;
  colliders.push_back(std::move(rec));
}

void Impl::RemoveCollider(Collider& c) {
  ColliderRecord* r = c.record_;
  if (!r) return;
  DropPairs(*r, true);
  Unbuild(*r);
  std::erase(dirtyColliders, r);
  c.record_ = nullptr;
  auto it = std::find_if(colliders.begin(), colliders.end(), [&](const auto& p) { return p.get() == r; });
  if (it != colliders.end()) {
    std::swap(*it, colliders.back());
    std::unique_ptr<ColliderRecord> gone = std::move(colliders.back());
    colliders.pop_back();
    // Kept for the next collider switched on (a hookshot's, a motor's action collider), so
    // switching one off and on again in play does not go to the heap.
    if (spareColliders.size() < kSpareColliders) {
      *gone = ColliderRecord{};
      spareColliders.push_back(std::move(gone));
    }
  }
}

void Impl::AddBody(Rigidbody& rb) {
  SetEngine(rb);
  auto rec = std::make_unique<BodyRecord>();
  rec->rb = &rb;
  rec->handle = Handle<Rigidbody>(&rb);
  rec->id = nextId++;
  rb.record_ = rec.get();
  // Creates the Bullet body without adding it to the world. RebuildCompound adds it at the next
  // Flush, once its colliders are known.
  CreateBody(*rec);
  bodies.push_back(std::move(rec));
  attachmentsDirty = true;
}

void Impl::RemoveBody(Rigidbody& rb) {
  BodyRecord* b = rb.record_;
  if (!b) return;
  // Its colliders become static (or join another body) at the next flush.
  if (b->inWorld) {
    world.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
  for (auto& c : colliders)
    if (c->body == b) {
      // Unbuild takes the collider off the lists of the body it still points to, so it has to run
      // before the pointer is cleared.
      Unbuild(*c);
      c->body = nullptr;
      MarkDirty(c.get());
    }
  rb.record_ = nullptr;
  // What was collected for the next step goes with it, not into the step after a re-enable.
  rb.pending_ = Rigidbody::Pending{};
  rb.hasMovePosition_ = rb.hasMoveRotation_ = false;
  attachmentsDirty = true;
  auto it = std::find_if(bodies.begin(), bodies.end(), [&](const auto& p) { return p.get() == b; });
  if (it != bodies.end()) {
    std::swap(*it, bodies.back());
    bodies.pop_back();
  }
}

// Walks up from the collider's own object and stops at the first Rigidbody component it meets. If
// that one has no record the result is null and the collider is static; bodies further up are not
// tried.
BodyRecord* Impl::ResolveBody(const ColliderRecord& r) const {
  if (r.isController || r.isMesh) return nullptr;
  for (const Transform* t = &r.collider->GetTransform(); t; t = t->Parent()) {
    if (Rigidbody* rb = t->GetSceneObject().GetComponent<Rigidbody>()) return rb->record_;
  }
  return nullptr;
}

// ---- building ----

void Impl::Flush() {
  // The three stages feed each other in this order: a changed attachment marks its collider dirty,
  // and rebuilding a collider marks its body's compound dirty. One pass therefore settles
  // everything, and each compound is rebuilt once however many of its colliders changed.
  if (attachmentsDirty) {
    attachmentsDirty = false;
    for (auto& c : colliders) {
      BodyRecord* b = ResolveBody(*c);
      if (b != c->body) {
        Unbuild(*c);
        c->body = b;
        MarkDirty(c.get());
      }
    }
  }
  if (!dirtyColliders.empty()) {
    // Index loop: Build never adds to the list, but keep it robust.
    for (std::size_t i = 0; i < dirtyColliders.size(); ++i) {
      ColliderRecord* r = dirtyColliders[i];
      r->dirty = false;
      // Build adds the collider to its body's lists or to the world without looking for an earlier
      // entry, so the old one has to go first.
      Unbuild(*r);
      Build(*r);
    }
    dirtyColliders.clear();
  }
  if (anyBodyDirty) {
    anyBodyDirty = false;
    for (auto& b : bodies)
      if (b->compoundDirty) RebuildCompound(*b);
  }
}

void Impl::Unbuild(ColliderRecord& r) {
  if (r.object) {
    // Must happen before the removal, because the search uses the object's broadphase box. Without
    // it, bodies asleep on this collider would stay hanging where it was.
    if (r.info.kind == ObjKind::Static) WakeBodiesAround(*r.object);
    world.removeCollisionObject(r.object.get());
    r.object.reset();
  }
  if (r.body) {
    BodyRecord& b = *r.body;
    // Only solid children change the compound; a trigger has its own object and adds no mass. The
    // shape is retired instead of freed because the body's current collision shape still points to
    // it until RebuildCompound swaps that out.
    if (std::erase(b.solids, &r) > 0) {
      b.compoundDirty = anyBodyDirty = true;
      if (r.shape) b.retired.push_back(std::move(r.shape));
    }
    std::erase(b.triggers, &r);
  }
  r.built = false;
}

// Fills shape, offset and volume from r.desc, with scale already applied. Returns false when there
// is nothing to collide with.
bool Impl::BuildShape(ColliderRecord& r, const Vec3& scaleIn) {
  const ColliderShape& d = r.desc;
  // Sizes use the scale without its sign, but the centre keeps it, so a mirrored object mirrors
  // its offset. With scale -2 on an axis, a centre of 1 moves to -2 and a box size of 1 becomes 2.
  const Vec3 s = glm::abs(scaleIn);
  const Vec3 center = d.center * scaleIn;
  r.offset = Translation(center);
  // A mesh shape points into meshArray, which points into meshIndices, so they are dropped in that
  // order.
  r.shape.reset();
  r.meshArray.reset();
  r.meshIndices.clear();
  constexpr float kPi = math::kPi;
  switch (d.kind) {
    case ColliderShape::Kind::Box: {
      // The lower limit keeps a box with a zero size or scale on some axis from having no
      // thickness there.
      const Vec3 half = glm::max(glm::abs(d.size) * s * 0.5f, Vec3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // Bullet rounds convex edges by the margin (4 cm by default) for rays and casts; boxes
      // here keep sharp edges. Box contacts use their own algorithms and do not need it.
      box->setMargin(std::min(kBoxMargin, box->getMargin()));
      r.shape = std::move(box);
      r.volume = 8.0f * half.x * half.y * half.z;
      break;
    }
    case ColliderShape::Kind::Sphere: {
      const float radius = std::max(d.radius * std::max({s.x, s.y, s.z}), kMinExtent);
      r.shape = std::make_unique<btSphereShape>(radius);
      r.volume = 4.0f / 3.0f * kPi * radius * radius * radius;
      break;
    }
    case ColliderShape::Kind::Capsule: {
      const int axis = static_cast<int>(d.direction);
      const float axisScale = s[axis];
      // Adding 1 and 2 modulo 3 gives the two other axes: for Y (1) these are 2 and 0, so Z and X.
      const float crossScale = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      const float radius = std::max(d.radius * crossScale, kMinExtent);
      const float total = std::max(d.height * axisScale, 0.0f);
      // Bullet's capsule height is the cylinder alone, without the caps. Radius 0.5 and height 2
      // give a cylinder of 1. If cross scale makes the radius 1.5, 2 - 3 is cut to 0 and the shape
      // is a sphere 3 high, more than the height set.
      const float cylinder = std::max(total - 2.0f * radius, 0.0f);
      if (axis == 0) r.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
      else if (axis == 2) r.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      else r.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
      r.volume = kPi * radius * radius * cylinder + 4.0f / 3.0f * kPi * radius * radius * radius;
      break;
    }
    case ColliderShape::Kind::Mesh: {
      const TriangleMesh* mesh = d.mesh.get();
      if (!mesh || mesh->vertices.empty()) return false;
      const auto vertexCount = static_cast<std::uint32_t>(mesh->vertices.size());
      // The bound leaves out an incomplete triangle at the end: 7 indices give two triangles.
      for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        const std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        r.meshIndices.push_back(static_cast<int>(a));
        r.meshIndices.push_back(static_cast<int>(b));
        r.meshIndices.push_back(static_cast<int>(c));
      }
      if (r.meshIndices.empty()) return false;
      // Bullet reads both arrays in place and copies neither. The indices live in the record, and
      // the shared pointer in r.desc keeps the vertices alive, so both must stay unchanged as long
      // as the shape exists.
      r.meshArray = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(r.meshIndices.size() / 3), r.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(vertexCount), const_cast<btScalar*>(&mesh->vertices[0].x), static_cast<int>(sizeof(Vec3)));
      auto shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true);
      // Scaling the shape leaves the shared vertices as they are, so colliders with different
      // scales can use one mesh. The sign is kept, which mirrors the triangles.
      shape->setLocalScaling(ToBt(scaleIn));
      r.shape = std::move(shape);
      // A mesh takes no centre: its vertices are already in the object's frame.
      r.offset = btTransform::getIdentity();
      r.volume = 0.0f;
      break;
    }
  }
  return r.shape != nullptr;
}

void Impl::Build(ColliderRecord& r) {
  Collider& c = *r.collider;
  // Saved before r.trigger is overwritten. It also decides whether the dropped pairs queue exits,
  // which happens only if the collider was a trigger until now.
  const bool wasTrigger = r.trigger;
  r.desc = c.Describe();
  const bool trigger = c.IsTrigger();
  // A collider that turns into a trigger (or back) starts its pairs afresh.
  if (r.everBuilt && trigger != wasTrigger) DropPairs(r, wasTrigger);
  r.trigger = trigger;
  Transform& t = c.GetTransform();
  // A controller is upright and unscaled, its centre in world axes (see CharacterController).
  r.builtScale = r.isController ? Vec3(1.0f) : t.LossyScale();
  // Without a shape the collider keeps its record but has nothing in the world, and built stays
  // false until a later rebuild succeeds.
  if (!BuildShape(r, r.builtScale)) return;
  r.everBuilt = true;
  r.shape->setUserPointer(&r);
  r.info = ObjectInfo{};
  r.info.collider = &r;
  r.info.owner = &c.GetSceneObject();
  r.info.layer = c.GetSceneObject().Layer();
  r.info.trigger = trigger;

  // Solid colliders of a body get no Bullet object of their own. A trigger on a body does, so it
  // neither blocks nor counts towards the mass.
  if (r.body && !trigger) {
    // A compound child: placed by RebuildCompound.
    r.body->solids.push_back(&r);
    r.body->compoundDirty = anyBodyDirty = true;
    r.built = true;
    return;
  }
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(r.shape.get());
  obj->setUserPointer(&r.info);
  obj->setFriction(c.Friction());
  obj->setRestitution(c.Bounciness());
  int flags = 0;
  if (r.isController) {
    r.info.kind = ObjKind::Controller;
    flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  } else if (r.body) {
    r.info.kind = ObjKind::BodyTrigger;
    r.info.body = r.body;
    flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    r.info.kind = ObjKind::Static;
    flags = btCollisionObject::CF_STATIC_OBJECT;
  }
  if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj->setCollisionFlags(flags);
  r.object = std::move(obj);
  if (r.info.kind == ObjKind::BodyTrigger) {
    r.body->triggers.push_back(&r);
    // Bullet skips a pair when neither object is active, so a follower that fell asleep would miss
    // sleeping bodies.
    r.object->forceActivationState(DISABLE_DEACTIVATION);
    // Placed relative to the body's object.
    const btTransform bodyFrame = ToBt(ReadPose(r.body->rb->GetTransform()));
    // The scale is already in the offset, so only poses are combined. With no rotation, a body at
    // x = 5 and a trigger at x = 7 give a local x of 2; if the simulated body stands at 5.5, the
    // trigger is placed at 7.5.
    r.childLocal = bodyFrame.inverse() * ToBt(ReadPose(t)) * r.offset;
    r.object->setWorldTransform(ToBt(BodyObjectPose(*r.body)) * r.childLocal);
    AddObject(r.object.get());
  } else if (r.info.kind == ObjKind::Controller) {
    r.object->forceActivationState(DISABLE_DEACTIVATION);
    const Pose pose = ReadPose(t);
    r.lastPose = pose;
    r.object->setWorldTransform(Translation(pose.position + r.desc.center));
    AddObject(r.object.get());
  } else {
    PlaceStatic(r, ReadPose(t));
    AddObject(r.object.get());
    // A static object left active would make Bullet keep working on its pairs with sleeping
    // bodies.
    r.object->forceActivationState(ISLAND_SLEEPING);
    // Bullet widens the box by its contact threshold here, so the search below also finds bodies
    // that only rest against the surface.
    world.updateSingleAabb(r.object.get());
    WakeBodiesAround(*r.object);
  }
  r.built = true;
}

// Needs r.object to exist. lastPose is the object's pose without the shape's offset.
void Impl::PlaceStatic(ColliderRecord& r, const Pose& objectPose) {
  r.lastPose = objectPose;
  r.object->setWorldTransform(ToBt(objectPose) * r.offset);
}

void Impl::CreateBody(BodyRecord& b) {
  // Shapes of children that leave wait here until the compound is rebuilt; room for a few, so
  // a collider resized in play does not grow the list.
  b.retired.reserve(4);
  b.compound = std::make_unique<btCompoundShape>(false, 0);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.compound.get(), btVector3(1, 1, 1));
  b.body = std::make_unique<btRigidBody>(info);
  b.info.kind = ObjKind::Body;
  b.info.body = &b;
  b.info.owner = &b.rb->GetSceneObject();
  b.info.layer = b.rb->GetSceneObject().Layer();
  b.body->setUserPointer(&b.info);
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b.body->setDamping(0.0f, 0.0f);
  b.body->setSleepingThresholds(0.1f, 0.1f);
  const Pose pose = ReadPose(b.rb->GetTransform());
  b.prev = b.curr = pose;
  b.Wrote(pose);
  b.body->setWorldTransform(ToBt(pose));
  b.body->setInterpolationWorldTransform(ToBt(pose));
  b.kinematic = b.rb->isKinematic;
  b.compoundDirty = anyBodyDirty = true;
}

void Impl::ApplyMassProps(BodyRecord& b) {
  btRigidBody& body = *b.body;
  const float m = b.rb->mass;
  // Zero, negative, infinite or NaN masses become a tiny positive one, because Bullet takes a mass
  // of 0 to mean an immovable body.
  b.mass = (std::isfinite(m) && m > 0.0f) ? m : 1e-7f;
  int flags =
      body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  // In both branches the flags are set after the mass: setMassProps with 0 marks the body static,
  // and the saved flags, without that bit, undo this.
  if (b.kinematic) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // Inertia grows linearly with mass: a solid unit cube has 1/6 per kilogram, so 0.5 at a mass
    // of 3.
    body.setMassProps(b.mass, ToBt(b.inertiaPerKg * b.mass));
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    // A body that was kinematic until now gets back the ability to fall asleep.
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
  }
}

// Gathers the solid children into a new compound around their centre of mass, works out the
// inertia, and puts the body back into the world with the object's pose unchanged.
void Impl::RebuildCompound(BodyRecord& b) {
  b.compoundDirty = false;
  // Taken before b.com changes, because the Bullet body sits at the centre of mass and its pose
  // only leads back to the object's with the old offset.
  Pose objectPose = b.inWorld ? BodyObjectPose(b) : ReadPose(b.rb->GetTransform());
  if (b.inWorld) {
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  const Pose bodyObject = ReadPose(b.rb->GetTransform());
  const btTransform bodyFrameInv = ToBt(bodyObject).inverse();
  // Children in the body object's frame; volumes weigh them.
  float totalVolume = 0.0f;
  btVector3 weighted(0, 0, 0);
  for (ColliderRecord* c : b.solids) {
    const SceneObject& go = c->collider->GetSceneObject();
    // Using the offset directly avoids rounding from a product with an inverse, which could spoil
    // the exact identity test for b.direct below.
    if (&go == &b.rb->GetSceneObject()) {
      c->childLocal = c->offset;
    } else {
      c->childLocal = bodyFrameInv * ToBt(ReadPose(go.GetTransform())) * c->offset;
    }
    const float v = std::max(c->volume, 1e-9f);
    totalVolume += v;
    weighted += c->childLocal.getOrigin() * v;
  }
  // Volumes act as weights, as if all children had the same density: volume 1 at x = 0 and volume
  // 3 at x = 4 put the centre at x = 3.
  b.com = totalVolume > 0.0f ? FromBt(weighted / totalVolume) : Vec3(0.0f);

  auto compound = std::make_unique<btCompoundShape>(b.solids.size() > 4, static_cast<int>(b.solids.size()));
  const btTransform toCom = Translation(-b.com);
  btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (ColliderRecord* c : b.solids) {
    const btTransform local = toCom * c->childLocal;
    compound->addChildShape(local, c->shape.get());
    // The child's fraction of the volume serves as its mass, so the sum is the inertia of a body
    // of mass 1, which ApplyMassProps multiplies by the real mass.
    const float share = totalVolume > 0.0f ? std::max(c->volume, 1e-9f) / totalVolume : 0.0f;
    btVector3 diag(0, 0, 0);
    c->shape->calculateLocalInertia(share, diag);
    const btMatrix3x3 R = local.getBasis();
    // Turns the child's diagonal inertia from its own axes into the body's: R D R^T.
    btMatrix3x3 I = R.scaled(diag) * R.transpose();
    const btVector3 d = local.getOrigin();
    // Parallel axis: share * (|d|^2 E - d d^T).
    const btScalar dd = d.length2();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) I[i][j] += share * ((i == j ? dd : 0.0f) - d[i] * d[j]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) inertia[i][j] += I[i][j];
  }
  if (b.solids.empty()) {
    b.inertiaPerKg = Vec3(0.1f);
  } else {
    // Bullet takes inertia as a diagonal, so only that part is kept. The lower limit avoids a
    // zero, which Bullet would take as no rotation about that axis.
    b.inertiaPerKg =
        Vec3(std::max(inertia[0][0], 1e-6f), std::max(inertia[1][1], 1e-6f), std::max(inertia[2][2], 1e-6f));
  }
  // A lone child is its own centre of mass, so in practice its rotation decides. If it has none,
  // the body uses the shape itself and Bullet is spared the compound.
  b.direct = b.solids.size() == 1 && compound->getChildTransform(0).getOrigin().length2() < 1e-12f &&
             compound->getChildTransform(0).getBasis() == btMatrix3x3::getIdentity();
  b.body->setCollisionShape(b.direct ? b.solids.front()->shape.get() : compound.get());
  // The body already has its new shape, so the old compound can go, and after it the retired
  // shapes it pointed to.
  b.compound = std::move(compound);
  b.retired.clear();
  const bool letGo = b.kinematic && !b.rb->isKinematic;
  b.kinematic = b.rb->isKinematic;
  ApplyMassProps(b);
  if (letGo) {
    // As at the switch in a step: a body let go starts from rest, not with the speed its
    // last kinematic move gave it.
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
  }
  if (!b.solids.empty()) {
    const Collider& first = *b.solids.front()->collider;
    b.body->setFriction(first.Friction());
    b.body->setRestitution(first.Bounciness());
    // Fast bodies sweep a sphere a bit smaller than their thinnest extent each step, so they
    // do not pass through walls.
    btVector3 mn, mx;
    b.body->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 ext = mx - mn;
    const float thinnest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    // A body whose thinnest side is 0.2 starts sweeping once it moves more than 0.1 in a step,
    // with a sphere of radius 0.09.
    b.body->setCcdMotionThreshold(thinnest * 0.5f);
    b.body->setCcdSweptSphereRadius(thinnest * 0.45f);
  } else {
    // Zero turns the sweep off in Bullet.
    b.body->setCcdMotionThreshold(0.0f);
  }
  // Goes from the object's origin to the centre of mass: an unrotated object at y = 2 with its
  // centre 0.5 higher puts the body at 2.5.
  const btTransform worldPose = ToBt(objectPose) * Translation(b.com);
  b.body->setWorldTransform(worldPose);
  b.body->setInterpolationWorldTransform(worldPose);
  b.info.layer = b.rb->GetSceneObject().Layer();
  world.addRigidBody(b.body.get(), 1, -1);
  b.inWorld = true;
  b.gravityOn = b.rb->useGravity && !b.kinematic;
  // Bullet turns this acceleration into a force with the current mass, so it has to follow
  // ApplyMassProps.
  b.body->setGravity(b.gravityOn ? ToBt(gravity) : btVector3(0, 0, 0));
  // Re-adding dropped its contacts; a sleeping body would not find them again, so its
  // pairs would end (false exits) and start again when it wakes.
  if (b.kinematic) b.body->forceActivationState(DISABLE_DEACTIVATION);
  else b.body->activate(true);
  PlaceFollowers(b);
}

void Impl::PlaceFollowers(BodyRecord& b) {
  if (b.triggers.empty()) return;
  const btTransform pose = ToBt(BodyObjectPose(b));
  for (ColliderRecord* c : b.triggers) {
    const btTransform placed = pose * c->childLocal;
    // Followers that have not moved skip the bounds update.
    if (placed == c->object->getWorldTransform()) continue;
    c->object->setWorldTransform(placed);
    // Bullet refreshes bounds only inside a step; queries between steps read these.
    world.updateSingleAabb(c->object.get());
  }
}

void Impl::PlaceController(CharacterController& controller) {
  ColliderRecord* r = controller.record_;
  if (!r || !r->object) return;
  const Pose pose = ReadPose(controller.GetTransform());
  r->lastPose = pose;
  r->object->setWorldTransform(Translation(pose.position + r->desc.center));
  world.updateSingleAabb(r->object.get());
}

// Taking the object out and adding it again drops the pairs Bullet has cached for it, so they are
// formed and filtered anew.
void Impl::ReAdd(ObjectInfo& info, btCollisionObject* o) {
  if (info.kind == ObjKind::Body) {
    world.removeRigidBody(info.body->body.get());
    world.addRigidBody(info.body->body.get(), 1, -1);
    if (info.body->kinematic) info.body->body->forceActivationState(DISABLE_DEACTIVATION);
    else info.body->body->activate(true);
  } else {
    // Put back after adding, so statics stay asleep and followers and controllers stay exempt from
    // sleeping.
    const int state = o->getActivationState();
    world.removeCollisionObject(o);
    AddObject(o);
    o->forceActivationState(state);
    world.updateSingleAabb(o);
    if (info.kind == ObjKind::Static) WakeBodiesAround(*o);
  }
}

namespace {
// Wakes the sleeping dynamic bodies among the objects the broadphase reports. Kinematic bodies are
// left out, and returning true keeps the search going.
struct BodyWaker final : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ObjectInfo* info = Impl::InfoOf(o);
    if (info && info->kind == ObjKind::Body && !info->body->kinematic && o->getActivationState() == ISLAND_SLEEPING)
      o->activate(true);
    return true;
  }
};
}  // namespace

void Impl::WakeBodiesIn(const btVector3& min, const btVector3& max) {
  BodyWaker waker;
  // Compares bounding boxes only, so a body near the region may wake without touching anything in
  // it.
  broadphase.aabbTest(min, max, waker);
}

void Impl::WakeBodiesAround(const btCollisionObject& o) {
  // An object outside the world has no proxy and wakes nothing.
  if (const btBroadphaseProxy* proxy = o.getBroadphaseHandle()) WakeBodiesIn(proxy->m_aabbMin, proxy->m_aabbMax);
}

}  // namespace physics_detail
}  // namespace vigil
