#include "character/camera_blocker_fade.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

namespace {

// The whole of what was hit: the character (or car) the collider belongs to.
SceneObject* OwnerOf(SceneObject& o) {
  for (Transform* t = &o.GetTransform(); t; t = t->Parent()) {
    SceneObject& s = t->GetSceneObject();
    if (s.GetComponent<HealthComponent>() || s.GetComponent<Rigidbody>()) return &s;
  }
  return &o;
}

}  // namespace

float CameraBlockerFade::FadeOf(const SceneObject& object) const {
  for (const Entry& e : faded_)
    if (e.root && e.root.Get() == &object) return e.amount;
  return -1.0f;
}

void CameraBlockerFade::Start() {
  // A figure, its health bar and a weapon fit with room to spare.
  constexpr std::size_t kMeshes = 64;
  for (Entry& e : faded_) {
    e.meshes.reserve(kMeshes);
    e.alphas.reserve(kMeshes);
  }
  scratch_.reserve(kMeshes);
}

int CameraBlockerFade::Faded() const {
  int n = 0;
  for (const Entry& e : faded_) n += e.root.Get() != nullptr;
  return n;
}

CameraBlockerFade::Entry* CameraBlockerFade::Slot(SceneObject& owner) {
  Entry* free = nullptr;
  for (Entry& e : faded_) {
    if (e.root.Get() == &owner) return &e;
    if (!e.root.Get() && !free) free = &e;
  }
  if (!free) return nullptr;  // more in the way than slots: the rest stay solid
  free->root = &owner;
  free->amount = 0.0f;
  free->blocking = false;
  free->meshes.clear();
  free->alphas.clear();
  scratch_.clear();
  owner.GetComponentsInChildren(scratch_, true);
  for (MeshRenderer* m : scratch_) {
    free->meshes.emplace_back(m);
    free->alphas.push_back(m->material.baseColor.w);
  }
  return free;
}

void CameraBlockerFade::Apply(Entry& e) const {
  for (std::size_t i = 0; i < e.meshes.size(); ++i)
    if (MeshRenderer* m = e.meshes[i].Get())
      m->material.baseColor.w = e.alphas[i] + (std::min(e.alphas[i], fadedAlpha) - e.alphas[i]) * e.amount;
}

void CameraBlockerFade::LateUpdate() {
  for (Entry& e : faded_) e.blocking = false;
  blocking_ = 0;
  const auto* cam = GetSceneObject().GetComponent<CharacterCamera>();
  auto* physics = GetEngine().GetSystem<PhysicsWorld>();
  const SceneObject* target = cam ? cam->mainTarget.Get() : nullptr;
  if (cam && physics && target) {
    const Vec3 head = target->GetTransform().Position() + kVec3Up * cam->currentState.height;
    const Vec3 to = GetTransform().Position() - head;
    const float length = math::Magnitude(to);
    if (length > 1e-3f) {
      // The camera's own cast (its radius, the hero's colliders ignored), on the fading layers.
      const int n = physics->SphereCastAll(head, cam->cullingRadius, to / length, hits_, length, LayerMask(fadeLayers),
                                           QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(*target));
      for (int i = 0; i < n; ++i) {
        Collider* c = hits_[static_cast<std::size_t>(i)].collider.Get();
        if (!c) continue;
        Entry* e = Slot(*OwnerOf(c->GetSceneObject()));
        if (!e) continue;
        if (!e->blocking) ++blocking_;
        e->blocking = true;
      }
    }
  }
  const float step = fadePerSecond * GetEngine().GetTime().UnscaledDeltaTime();
  for (Entry& e : faded_) {
    if (!e.root.Get()) {
      e.root = Handle<SceneObject>();
      continue;
    }
    e.amount = std::clamp(e.amount + (e.blocking ? step : -step), 0.0f, 1.0f);
    Apply(e);
    // Clear again: the slot is free.
    if (!e.blocking && e.amount <= 0.0f) e.root = Handle<SceneObject>();
  }
}

void CameraBlockerFade::OnDisable() {
  for (Entry& e : faded_) {
    e.amount = 0.0f;
    if (e.root.Get()) Apply(e);
    e.root = Handle<SceneObject>();
  }
}

}  // namespace vigil
