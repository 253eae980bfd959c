// Contacts and trigger pairs of a step, and their delivery as callbacks. Delivery is
// re-entrant: any callback may destroy colliders, load a scene or step into queries.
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

GatedDispatcher::GatedDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
  setNearCallback(&GatedDispatcher::NearCallback);
}

// Once per step per object: has it moved since the last look, and is it far?
void GatedDispatcher::Look(ObjectInfo& info, const btCollisionObject& object) {
  if (info.seenStep == step) return;
  info.seenStep = step;
  const btTransform& now = object.getWorldTransform();
  if (!(now == info.seen)) {
    info.seen = now;
    info.movedStep = step;
  }
  if (info.kind == ObjKind::Static) {
    info.far = true;  // a building is as far as what touches it
    return;
  }
  if (!focus || !focus->Active()) {
    info.far = false;
    return;
  }
  const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
  const Vec3 min = FromBt(proxy->m_aabbMin), max = FromBt(proxy->m_aabbMax);
  info.far = focus->TierOf((min + max) * 0.5f, math::Magnitude(max - min) * 0.5f) != DetailTier::Near;
}

void GatedDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                   const btDispatcherInfo& dispatchInfo) {
  auto& self = static_cast<GatedDispatcher&>(dispatcher);
  const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  auto* i0 = static_cast<ObjectInfo*>(o0->getUserPointer());
  auto* i1 = static_cast<ObjectInfo*>(o1->getUserPointer());
  // Bullet skips a pair of sleeping objects by itself: such a pass is no test of the shapes.
  if (!i0 || !i1 || !dispatcher.needsCollision(o0, o1)) {
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, dispatchInfo);
    return;
  }
  self.Look(*i0, *o0);
  self.Look(*i1, *o1);
  // The step of the pair's last test rides in the pair's spare field (0 for a new pair).
  const auto last = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pair.m_internalInfo1));
  if (last != 0 && pair.m_algorithm && i0->far && i1->far && i0->movedStep <= last && i1->movedStep <= last) {
    ++self.kept;
    return;
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, dispatchInfo);
  pair.m_internalInfo1 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(self.step));
  ++self.tested;
}

void Impl::DropPairs(ColliderRecord& r, bool queueExits) {
  std::erase_if(prevPairs, [&](const PairState& p) {
    if (p.a != &r && p.b != &r) return false;
    if (queueExits && p.trigger) {
      PendingEvent e;
      e.type = EventType::TriggerExit;
      e.a = p.a->handle;
      e.b = p.b->handle;
      events.push_back(e);
    }
    return true;
  });
}

void Impl::CollectContacts() {
  currPairs.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (n == 0) continue;
    const ObjectInfo* i0 = InfoOf(m->getBody0());
    const ObjectInfo* i1 = InfoOf(m->getBody1());
    if (!i0 || !i1) continue;
    const std::size_t first = currPairs.size();
    for (int k = 0; k < n; ++k) {
      const btManifoldPoint& cp = m->getContactPoint(k);
      ColliderRecord* c0 = ChildOf(*i0, cp.m_index0);
      ColliderRecord* c1 = ChildOf(*i1, cp.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      ColliderRecord* a = c0->id < c1->id ? c0 : c1;
      ColliderRecord* b = a == c0 ? c1 : c0;
      const std::uint64_t key = (std::uint64_t(a->id) << 32) | b->id;
      PairState* found = nullptr;
      for (std::size_t j = first; j < currPairs.size(); ++j)
        if (currPairs[j].key == key) found = &currPairs[j];
      if (!found) {
        PairState s;
        s.key = key;
        s.a = a;
        s.b = b;
        s.manifold = m;
        s.minDistance = cp.getDistance();
        s.trigger = a->trigger || b->trigger;
        currPairs.push_back(s);
      } else {
        found->minDistance = std::min(found->minDistance, cp.getDistance());
      }
    }
  }
  std::sort(currPairs.begin(), currPairs.end());
  std::size_t out = 0;
  for (std::size_t i = 0; i < currPairs.size(); ++i) {
    if (out > 0 && currPairs[out - 1].key == currPairs[i].key) {
      currPairs[out - 1].minDistance = std::min(currPairs[out - 1].minDistance, currPairs[i].minDistance);
      continue;
    }
    currPairs[out++] = currPairs[i];
  }
  currPairs.resize(out);
  // Solid pairs count from their first contact point (Bullet keeps points from 2 cm apart, and
  // its solver already acts on them, so this is the step that sees the velocities of the
  // approach); trigger pairs only while the volumes really overlap.
  std::erase_if(currPairs, [&](const PairState& p) { return p.trigger && p.minDistance > kTriggerDistance; });

  // New pairs become enter events, trigger pairs gone become exits.
  std::size_t i = 0, j = 0;
  while (i < currPairs.size() || j < prevPairs.size()) {
    if (j >= prevPairs.size() || (i < currPairs.size() && currPairs[i].key < prevPairs[j].key)) {
      const PairState& p = currPairs[i++];
      PendingEvent e;
      e.type = p.trigger ? EventType::TriggerEnter : EventType::CollisionEnter;
      e.a = p.a->handle;
      e.b = p.b->handle;
      if (!p.trigger) {
        auto velocityOf = [](const ColliderRecord* c) {
          if (c->body) return c->body->velocityAtContact;
          if (c->isController) return static_cast<const CharacterController*>(c->collider)->Velocity();
          return Vec3(0.0f);
        };
        e.velocityA = velocityOf(p.a);
        e.velocityB = velocityOf(p.b);
        e.contactStart = static_cast<std::uint32_t>(contacts.size());
        const btPersistentManifold* m = p.manifold;
        const ObjectInfo* i0 = InfoOf(m->getBody0());
        const ObjectInfo* i1 = InfoOf(m->getBody1());
        for (int k = 0; k < m->getNumContacts(); ++k) {
          const btManifoldPoint& cp = m->getContactPoint(k);
          ColliderRecord* c0 = ChildOf(*i0, cp.m_index0);
          ColliderRecord* c1 = ChildOf(*i1, cp.m_index1);
          bool aIsBody0;
          if (c0 == p.a && c1 == p.b) aIsBody0 = true;
          else if (c0 == p.b && c1 == p.a) aIsBody0 = false;
          else continue;
          // Bullet's normal points from body 1 to body 0.
          const Vec3 n = FromBt(cp.m_normalWorldOnB) * (aIsBody0 ? 1.0f : -1.0f);
          ContactPoint c;
          c.point = FromBt((cp.m_positionWorldOnA + cp.m_positionWorldOnB) * 0.5f);
          c.normal = n;
          c.separation = cp.getDistance();
          c.thisCollider = p.a->collider;
          c.otherCollider = p.b->collider;
          contacts.push_back(c);
          e.impulseOnA += n * cp.m_appliedImpulse;
        }
        e.contactCount = static_cast<std::uint32_t>(contacts.size()) - e.contactStart;
      }
      events.push_back(e);
    } else if (i >= currPairs.size() || prevPairs[j].key < currPairs[i].key) {
      const PairState& p = prevPairs[j++];
      if (p.trigger) {
        PendingEvent e;
        e.type = EventType::TriggerExit;
        e.a = p.a->handle;
        e.b = p.b->handle;
        events.push_back(e);
      }
    } else {
      ++i;
      ++j;
    }
  }
  std::swap(prevPairs, currPairs);
}

namespace {

// The components that hear about a collider: those on its object, and on its body's object
// when that is another one. Only active, enabled components. Any callback may destroy
// scene objects (an immediate scene load), so the object and both colliders are looked up
// again through their handles before every call, and nothing is read once one is gone.
template <class Fn>
void ForReceivers(const Handle<Collider>& self, const Handle<Collider>& other, Fn&& fn) {
  Collider* c = self.Get();
  if (!c || !other.Get()) return;
  const Handle<SceneObject> own(&c->GetSceneObject());
  Handle<SceneObject> bodyObject;
  if (Rigidbody* rb = c->AttachedRigidbody(); rb && &rb->GetSceneObject() != &c->GetSceneObject())
    bodyObject = Handle<SceneObject>(&rb->GetSceneObject());
  auto visit = [&](const Handle<SceneObject>& target) {
    SceneObject* go = target.Get();
    if (!go) return;
    const std::size_t n = go->Components().size();  // not those added by the callbacks
    for (std::size_t i = 0; i < n; ++i) {
      go = target.Get();
      Collider* me = self.Get();
      Collider* them = other.Get();
      if (!go || !me || !them || !go->ActiveInHierarchy() || go->IsBeingDestroyed()) return;
      const auto& comps = go->Components();
      if (i >= comps.size()) return;
      Component* comp = comps[i].get();
      if (comp->IsActiveAndEnabled()) fn(*comp, *me, *them);
    }
  };
  visit(own);
  visit(bodyObject);
}

// A collision as `self` sees it: the other side's collider, body, object and velocity.
Collision SeenBy(Collider& self, Collider& other, std::span<const ContactPoint> contacts, Vec3 otherVelocity,
                 Vec3 ownVelocity, Vec3 impulse) {
  Collision c;
  c.collider = &other;
  c.rigidbody = other.AttachedRigidbody();
  c.sceneObject = &other.GetSceneObject();
  c.thisCollider = &self;
  c.contacts = contacts;
  c.otherVelocity = otherVelocity;
  c.relativeVelocity = otherVelocity - ownVelocity;
  c.impulse = impulse;
  return c;
}

}  // namespace

void Impl::Deliver() {
  ++delivering;
  // Index loop: callbacks may disable colliders, which queues more exits.
  for (std::size_t i = 0; i < events.size(); ++i) DeliverEvent(i);
  --delivering;
  if (delivering > 0) return;
  events.clear();
  contacts.clear();
}

void Impl::DeliverEvent(std::size_t index) {
  if (events[index].done) return;
  events[index].done = true;
  const PendingEvent e = events[index];  // the queue may grow during the callbacks
  switch (e.type) {
    case EventType::TriggerEnter:
      ForReceivers(e.a, e.b, [](Component& c, Collider&, Collider& other) { c.OnTriggerEnter(other); });
      ForReceivers(e.b, e.a, [](Component& c, Collider&, Collider& other) { c.OnTriggerEnter(other); });
      break;
    case EventType::TriggerExit:
      ForReceivers(e.a, e.b, [](Component& c, Collider&, Collider& other) { c.OnTriggerExit(other); });
      ForReceivers(e.b, e.a, [](Component& c, Collider&, Collider& other) { c.OnTriggerExit(other); });
      break;
    case EventType::CollisionEnter: {
      // The contacts name both colliders: read only while both handles are live.
      const std::span<const ContactPoint> seenFromA(contacts.data() + e.contactStart, e.contactCount);
      ForReceivers(e.a, e.b, [&](Component& c, Collider& self, Collider& other) {
        c.OnCollisionEnter(SeenBy(self, other, seenFromA, e.velocityB, e.velocityA, e.impulseOnA));
      });
      flipped.clear();
      for (const ContactPoint& seen : seenFromA) {
        ContactPoint p = seen;
        p.normal = -p.normal;
        std::swap(p.thisCollider, p.otherCollider);
        flipped.push_back(p);
      }
      const std::span<const ContactPoint> seenFromB(flipped.data(), flipped.size());
      ForReceivers(e.b, e.a, [&](Component& c, Collider& self, Collider& other) {
        c.OnCollisionEnter(SeenBy(self, other, seenFromB, e.velocityA, e.velocityB, -e.impulseOnA));
      });
      break;
    }
  }
}

void Impl::DeliverTriggerEventsOf(const Collider& c) {
  // Once it is gone its handle reads empty and Deliver would drop these: they go now, while
  // it can still be read. Collision events stay with Deliver, which owns the contact buffers.
  bool any = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const PendingEvent& e = events[i];
    if (e.done || e.type == EventType::CollisionEnter || (e.a.Get() != &c && e.b.Get() != &c)) continue;
    DeliverEvent(i);
    any = true;
  }
  if (any && delivering == 0) std::erase_if(events, [](const PendingEvent& e) { return e.done; });
}

}  // namespace physics_detail

void PhysicsWorld::OnPhysicsCallbacks() { impl_->Deliver(); }

}  // namespace vigil
