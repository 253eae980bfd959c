// One physics step: settings and moved transforms reach Bullet, forces are applied, the
// simulation advances, poses are written back; between steps, interpolated poses are shown.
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

// ---- stepping ----

void Impl::ApplySettings() {
  const DetailFocus* focus = engine ? &engine->Detail() : nullptr;
  const std::uint32_t changed = matrixChangedLayers;
  matrixChangedLayers = 0;
  auto layerChanged = [&](ObjectInfo& info, int now) {
    const bool moved = info.layer != now;
    info.layer = now;
    return moved || (changed != 0 && ((changed >> now) & 1u) != 0);
  };
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    bool reAdd = false;
    if (rb.isKinematic != b.kinematic) {
      b.kinematic = rb.isKinematic;
      ApplyMassProps(b);
      const btTransform t = b.body->getWorldTransform();
      b.body->setInterpolationWorldTransform(t);
      if (!b.kinematic) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->setDeactivationTime(0.0f);
      }
      reAdd = true;
      for (ColliderRecord* c : b.triggers) ReAdd(c->info, c->object.get());
    } else if (!b.kinematic && rb.mass != b.mass) {
      ApplyMassProps(b);
    }
    if (layerChanged(b.info, rb.GetSceneObject().Layer())) reAdd = true;
    if (reAdd) ReAdd(b.info, b.body.get());
    const bool gravityOn = rb.useGravity && !b.kinematic;
    if (gravityOn != b.gravityOn) {
      b.gravityOn = gravityOn;
      if (!b.kinematic) b.body->activate(true);  // a body asleep in the air must fall
    }
    b.body->setGravity(gravityOn ? ToBt(gravity) : btVector3(0, 0, 0));
    b.body->setLinearFactor(LinearFactor(rb.constraints));
    b.body->setAngularFactor(AngularFactor(rb.constraints));
    b.mayRest = false;
    if (focus && focus->Active() && !b.kinematic) {
      const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
      const Vec3 min = FromBt(proxy->m_aabbMin), max = FromBt(proxy->m_aabbMax);
      b.mayRest = focus->TierOf((min + max) * 0.5f, math::Magnitude(max - min) * 0.5f) != DetailTier::Near;
    }
  }
  // Thousands of buildings keep their layers: look at them only when some layer changed.
  const std::uint64_t layerChanges = SceneObject::LayerChanges();
  if (changed == 0 && layerChanges == seenLayerChanges && collidersLayered == colliders.size()) return;
  seenLayerChanges = layerChanges;
  collidersLayered = colliders.size();
  for (auto& cp : colliders) {
    ColliderRecord& c = *cp;
    if (!c.object) continue;
    if (layerChanged(c.info, c.collider->GetSceneObject().Layer())) ReAdd(c.info, c.object.get());
  }
}

void Impl::SyncPoses() {
  // Buildings come in rows under one parent: its hierarchy's stamp is read once for them all
  // (nothing moves transforms during this loop).
  const Transform* stampedParent = nullptr;
  std::uint64_t parentStamp = 0;
  for (auto& cp : colliders) {
    ColliderRecord& c = *cp;
    if (!c.built) continue;
    Transform& t = c.collider->GetTransform();
    // A city's buildings never move: a few integer reads instead of working out each pose.
    const bool placedStatic = c.object && c.info.kind == ObjKind::Static;
    if (placedStatic && c.placedStamp != 0) {
      const Transform* parent = t.Parent();
      if (parent != stampedParent) {
        stampedParent = parent;
        parentStamp = parent ? parent->HierarchyStamp() : 0;
      }
      if (std::max(t.Stamp(), parentStamp) <= c.placedStamp) continue;
    }
    const std::uint64_t stampNow = Transform::CurrentStamp();
    if (!c.isController && t.LossyScale() != c.builtScale) {
      MarkDirty(&c);
      continue;
    }
    if (!c.object) {
      // A compound child. One on a child of its body's object follows that child's own motion.
      BodyRecord& b = *c.body;
      if (&c.collider->GetSceneObject() == &b.rb->GetSceneObject() || !b.inWorld) continue;
      const btTransform rel = ToBt(ReadPose(b.rb->GetTransform())).inverse() * ToBt(ReadPose(t)) * c.offset;
      if (Moved(rel, c.childLocal)) b.compoundDirty = anyBodyDirty = true;
    } else if (c.info.kind == ObjKind::Static) {
      const Pose now = ReadPose(t);
      if (!Finite(now)) {
        ReportBadPose(c.reportedBadPose, c.collider->GetSceneObject(),
                      "has a non-finite transform; its collider stays where it was");
      } else if (!(now == c.lastPose)) {
        c.placedStamp = 0;  // read again next step: whoever moved it may move it on
        const btBroadphaseProxy* proxy = c.object->getBroadphaseHandle();
        const btVector3 oldMin = proxy->m_aabbMin, oldMax = proxy->m_aabbMax;
        PlaceStatic(c, now);
        world.updateSingleAabb(c.object.get());
        // Bodies asleep where it was or where it is now.
        btVector3 min = proxy->m_aabbMin, max = proxy->m_aabbMax;
        min.setMin(oldMin);
        max.setMax(oldMax);
        WakeBodiesIn(min, max);
      } else {
        c.placedStamp = stampNow;
      }
    } else if (c.info.kind == ObjKind::Controller) {
      const Pose now = ReadPose(t);
      if (!Finite(now.position)) {
        ReportBadPose(c.reportedBadPose, c.collider->GetSceneObject(),
                      "has a non-finite transform; its controller stays where it was");
      } else if (now.position != c.lastPose.position) {
        c.lastPose = now;
        c.object->setWorldTransform(Translation(now.position + c.desc.center));
        world.updateSingleAabb(c.object.get());
      }
    } else if (c.info.kind == ObjKind::BodyTrigger && &c.collider->GetSceneObject() != &c.body->rb->GetSceneObject()) {
      const btTransform rel = ToBt(ReadPose(c.body->rb->GetTransform())).inverse() * ToBt(ReadPose(t)) * c.offset;
      if (Moved(rel, c.childLocal)) c.childLocal = rel;
    }
  }
  if (!dirtyColliders.empty() || anyBodyDirty) Flush();
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    // Most bodies' transforms show just what the last step wrote: no need to work the pose out.
    const Pose now = b.TransformStill(rb.GetTransform()) ? b.written : ReadPose(rb.GetTransform());
    if (!Finite(now)) {
      ReportBadPose(b.reportedBadPose, rb.GetSceneObject(), "has a non-finite transform; its body keeps its last pose");
      b.Wrote(WritePose(rb.GetTransform(), b.curr));
      continue;
    }
    Pose target = b.curr;
    bool moved = false;
    if (!(now == b.written)) {
      target = now;
      moved = true;
    }
    if (rb.hasMovePosition_) {
      target.position = rb.movePosition_;
      rb.hasMovePosition_ = false;
      moved = true;
    }
    if (rb.hasMoveRotation_) {
      target.rotation = math::Normalize(rb.moveRotation_);
      rb.hasMoveRotation_ = false;
      moved = true;
    }
    if (!moved) continue;
    const btTransform pose = ToBt(target) * Translation(b.com);
    b.body->setWorldTransform(pose);
    if (!b.kinematic) {
      // A teleport: no velocity from the jump, and interpolation starts over.
      b.body->setInterpolationWorldTransform(pose);
      b.body->activate(true);
      b.prev = target;
    }
    b.curr = target;
    // The transform already shows it when game code moved it; MovePosition writes after the step.
    if (now == target) b.Wrote(now);
    world.updateSingleAabb(b.body.get());
  }
  for (auto& bp : bodies)
    if (bp->inWorld) PlaceFollowers(*bp);
}

void Impl::ApplyForces(float dt) {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    Rigidbody::Pending p = rb.pending_;
    // Cleared before the kinematic check, so forces given to a kinematic body are dropped and
    // don't burst out when it turns dynamic.
    rb.pending_ = Rigidbody::Pending{};
    btRigidBody& body = *b.body;
    if (b.kinematic) {
      // Bullet gives a kinematic body the velocity of this step's move only inside the step;
      // contacts made in the step must see that one, not the last step's.
      btVector3 linear, angular;
      // A move of 0.1 m in a 0.02 s step gives 5 m/s.
      btTransformUtil::calculateVelocity(body.getInterpolationWorldTransform(), body.getWorldTransform(), dt, linear,
                                         angular);
      b.velocityAtContact = FromBt(linear);
      continue;
    }
    const float drag = std::isfinite(rb.drag) ? std::max(rb.drag, 0.0f) : 0.0f;
    const float angularDrag = std::isfinite(rb.angularDrag) ? std::max(rb.angularDrag, 0.0f) : 0.0f;
    // Dividing can slow a body but never reverse it. With drag 100 and dt 0.02 the speed falls to
    // a third, where multiplying by 1 - drag * dt would give -1.
    btVector3 v = body.getLinearVelocity() / (1.0f + drag * dt);
    btVector3 w = body.getAngularVelocity() / (1.0f + angularDrag * dt);
    if (p.any) {
      // Added after drag, so an instant change is not damped in its first step. An impulse of 10
      // on 2 kg adds 5 m/s.
      v += ToBt(p.impulse) / b.mass + ToBt(p.velocityChange);
      w += body.getInvInertiaTensorWorld() * ToBt(p.angularImpulse) + ToBt(p.angularVelocityChange);
    }
    // Setting a velocity does not apply Bullet's factors, so frozen axes are zeroed here.
    v *= body.getLinearFactor();
    w *= body.getAngularFactor();
    body.setLinearVelocity(v);
    body.setAngularVelocity(w);
    if (p.any) {
      body.applyCentralForce(ToBt(p.force + p.acceleration * b.mass));
      const btMatrix3x3& R = body.getWorldTransform().getBasis();
      // The inertia is diagonal in the body frame only; R * D * R^T turns it to world axes, so an
      // angular acceleration can be passed on as a torque.
      const btMatrix3x3 inertiaWorld = R.scaled(ToBt(b.inertiaPerKg * b.mass)) * R.transpose();
      body.applyTorque(ToBt(p.torque) + inertiaWorld * ToBt(p.angularAcceleration));
      body.activate(true);
    }
    b.velocityAtContact = FromBt(v);
  }
}

void Impl::WriteBack() {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    b.prev = b.curr;
    if (b.kinematic || b.body->isActive()) {
      const Pose next = BodyObjectPose(b);
      if (Finite(next) && Finite(FromBt(b.body->getLinearVelocity())) && Finite(FromBt(b.body->getAngularVelocity()))) {
        b.curr = next;
      } else {
        ReportBadPose(b.reportedBadPose, b.rb->GetSceneObject(),
                      "left the simulation's range; its body is put back at rest");
        const btTransform back = ToBt(b.curr) * Translation(b.com);
        b.body->setWorldTransform(back);
        b.body->setInterpolationWorldTransform(back);
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
      }
    }
    Transform& t = b.rb->GetTransform();
    const Pose shown = b.TransformStill(t) ? b.written : ReadPose(t);
    if (!(shown == b.curr) || !(b.written == b.curr)) b.Wrote(WritePose(t, b.curr));
    PlaceFollowers(b);
  }
}

}  // namespace physics_detail

using physics_detail::Impl;

void PhysicsWorld::OnPhysicsStep(float step) {
  Impl& m = *impl_;
  if (!(step > 0.0f) || !std::isfinite(step)) return;
  m.Flush();
  if (m.topUpBlocks) {
    // The level's colliders are built: what it used up is replaced before play.
    m.topUpBlocks = false;
    physics_detail::TopUpBulletBlocks();
  }
  m.ApplySettings();
  m.SyncPoses();
  m.ApplyForces(step);
  m.dispatcher.focus = m.engine ? &m.engine->Detail() : nullptr;
  ++m.dispatcher.step;
  // Exactly one step of the engine's fixed length; Bullet's own substepping stays off.
  m.world.stepSimulation(step, 0, step);
  m.WriteBack();
  m.CollectContacts();
}

void PhysicsWorld::OnFrameBegin() {
  Impl& m = *impl_;
  if (!m.engine) return;
  const Time& time = m.engine->GetTime();
  const double step = time.FixedDeltaTime();
  if (!(step > 0.0)) return;
  const float alpha = static_cast<float>(std::clamp((time.FrameTime() - time.FixedTime()) / step, 0.0, 1.0));
  for (auto& bp : m.bodies) {
    physics_detail::BodyRecord& b = *bp;
    if (!b.inWorld || b.rb->interpolation != RigidbodyInterpolation::Interpolate) continue;
    physics_detail::Pose shown{math::LerpUnclamped(b.prev.position, b.curr.position, alpha),
                               math::SlerpUnclamped(b.prev.rotation, b.curr.rotation, alpha)};
    Transform& t = b.rb->GetTransform();
    // Moved by game code: a teleport to pick up.
    if (!b.TransformStill(t) && !(physics_detail::ReadPose(t) == b.written)) continue;
    b.Wrote(physics_detail::WritePose(t, shown));
  }
}

}  // namespace vigil
