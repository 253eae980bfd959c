#include "traversal/rope/ropebehaviour.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/input/input_system.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/free_climb.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "traversal/rope/ax_rope.h"
#include "world/building_colliderchk.h"

namespace vigil {

float Ropebehaviour::FlightSpeed(float distance) {
  return math::Clamp(distance, kMinSpeedDistance, kMaxSpeedDistance) * kSpeedPerMetre;
}

void Ropebehaviour::Start() {
  if (!characterController) characterController = GetSceneObject().GetComponent<CharacterController>();
  state = State::Normal;
  if (SceneObject* hook = hookshot.Get()) hook->SetActive(false);
  Instance.In(GetEngine()) = this;
  PlayParticle(false);
}

void Ropebehaviour::Update() {
  switch (state) {
    case State::HookshotThrown:
      HandleHookshotThrow();
      break;
    case State::HookshotFlyingPlayer:
      HandleHookshotMovement();
      break;
    default:
      HandleHookshotStart();
      break;
  }
  if (Ropebutton) RopeButtonHook();
}

bool Ropebehaviour::TestInputDownHookshot() const {
  const InputSystem* input = GetEngine().GetSystem<InputSystem>();
  return input && input->GetKeyDown(kHookshotKey);
}

bool Ropebehaviour::CastCameraRay() {
  SceneObject* cam = playerCamera.Get();
  PhysicsWorld* world = PhysicsWorld::Of(GetEngine());
  if (!cam || !world) {
    if (!cam) Log::Error("NullReferenceException: Ropebehaviour.playerCamera is not set");
    return false;
  }
  const Transform& view = cam->GetTransform();
  RaycastHit hit;
  // Neither the character's own colliders nor trigger volumes (a building's marker volume, a
  // walk zone) are a hook point: the rope needs something solid to bite on.
  if (!world->Raycast(view.Position(), view.Forward(), hit, kInfiniteDistance, kDefaultRaycastLayers,
                      QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(GetSceneObject())))
    return false;
  raycastHit = hit;
  return true;
}

void Ropebehaviour::RopeButtonHook() {
  if (!CastCameraRay()) return;
  Collider* hit = raycastHit.collider.Get();
  if (!hit) return;
  SceneObject& building = hit->GetSceneObject();
  if (!building.CompareTag(kClimbTag)) return;
  const BuildingColliderchk* marker = building.GetComponent<BuildingColliderchk>();
  if (!marker) {
    // A climbable building without its marker cannot tell whether the hook is refused.
    if (std::find(reportedUnmarked_.begin(), reportedUnmarked_.end(), building.InstanceId()) ==
        reportedUnmarked_.end()) {
      reportedUnmarked_.push_back(building.InstanceId());
      Log::Error("Ropebehaviour: " + building.Name() +
                 " is tagged FreeClimb but has no BuildingColliderchk; not hooked");
    }
    return;
  }
  if (marker->IsCollider) return;
  // Still throwing or flying to this very building: hooking it again would restart the
  // throw every frame and the flight would never begin.
  if (state != State::Normal && hooked_.Get() == hit) return;
  Log::Message(building.Name());
  // The button's hooks show their line like the key's do.
  if (SceneObject* line = hookshot.Get()) {
    line->SetActive(true);
    line->GetTransform().SetLocalScale(kVec3Zero);
  }
  TakeFlightColliders();
  hookshotPosition = raycastHit.point;
  hookNormal_ = raycastHit.normal;
  hookshotSize = 0.0f;
  hooked_ = hit;
  state = State::HookshotThrown;
  ThrowWaveRope();
  Log::Message(kRopeButtonHookMessage);
}

void Ropebehaviour::HandleHookshotStart() {
  if (!TestInputDownHookshot() || !CastCameraRay()) return;
  GetTransform().SetRotation(playerCamera->GetTransform().Rotation());
  hookshotPosition = raycastHit.point;
  hookNormal_ = raycastHit.normal;
  hookshotSize = 0.0f;
  hooked_ = raycastHit.collider;
  if (SceneObject* hook = hookshot.Get()) {
    hook->SetActive(true);
    hook->GetTransform().SetLocalScale(kVec3Zero);
  }
  // The key hooks fly on the same collider as the button's: with the capsule still on and the
  // controller off the character would hang in the flight state without moving.
  TakeFlightColliders();
  state = State::HookshotThrown;
  ThrowWaveRope();
}

void Ropebehaviour::HandleHookshotThrow() {
  if (SceneObject* hook = hookshot.Get()) hook->GetTransform().LookAt(hookshotPosition);
  if (SceneObject* cam = playerCamera.Get())
    GetTransform().SetRotation(math::Euler(0.0f, cam->GetTransform().EulerAngles().y, 0.0f));
  hookshotSize += GetTime().DeltaTime() * kThrowSpeed;
  StretchHook(hookshotSize);
  if (axRope* rope = waveRope.Get(); rope && waveAttached_) rope->UpdateRope(true);
  if (hookshotSize >= DistanceToHook()) {
    state = State::HookshotFlyingPlayer;
    PlayParticle(true);
  }
  Log::Message(kThrowMessage);
}

void Ropebehaviour::HandleHookshotMovement() {
  if (SceneObject* hook = hookshot.Get()) hook->GetTransform().LookAt(hookshotPosition);
  Transform& self = GetTransform();
  const float d = DistanceToHook();
  const Vec3 u = math::Normalize(hookshotPosition - self.Position());
  if (CharacterController* cc = characterController.Get()) cc->Move(u * FlightSpeed(d) * GetTime().DeltaTime());
  StretchHook(std::numeric_limits<float>::infinity());
  if (axRope* rope = waveRope.Get(); rope && waveAttached_) rope->UpdateRope(true);
  if (DistanceToHook() < kArriveDistance) {
    const Handle<Collider> hooked = hooked_;
    StopHookshot();
    HandToFreeClimb(hooked.Get());
    return;
  }
  if (TestInputDownHookshot()) StopHookshot();
}

void Ropebehaviour::StopHookshot() {
  state = State::Normal;
  hooked_.Reset();
  if (SceneObject* hook = hookshot.Get()) hook->SetActive(false);
  // The motor gives the body and its capsule back as they were; the controller is ours.
  if (CharacterController* cc = characterController.Get()) cc->SetEnabled(false);
  if (MotorControllerCore* motor = Motor()) {
    motor->EndAction(*this);
  } else {
    SetOwnBody(false);
  }
  PlayParticle(false);
  waveAttached_ = false;
  if (axRope* rope = waveRope.Get()) rope->RemoveRope();
}

void Ropebehaviour::ThrowWaveRope() {
  axRope* rope = waveRope.Get();
  if (!rope) return;
  SceneObject* hand = hookshot.Get();
  rope->SetThrowTransform(hand ? hand : &GetSceneObject());
  waveAttached_ = false;
  rope->ThrowRope(hookshotPosition, Handle<Component>(this), [](Component& c) {
    // The throw has landed: from now on the line is drawn straight from the hand.
    auto& h = static_cast<Ropebehaviour&>(c);
    if (h.state != State::Normal) h.waveAttached_ = true;
  });
}

void Ropebehaviour::HandToFreeClimb(const Collider* hooked) {
  if (!hooked || !hooked->GetSceneObject().CompareTag(kClimbTag)) return;
  SceneObject& self = GetSceneObject();
  FreeClimb* climb = self.GetComponent<FreeClimb>();
  if (!climb) return;
  const Vec3 into(-hookNormal_.x, 0.0f, -hookNormal_.z);
  if (math::SqrMagnitude(into) > 1e-6f) GetTransform().SetRotation(math::LookRotation(math::Normalize(into), kVec3Up));
  if (Rigidbody* rb = self.GetComponent<Rigidbody>()) rb->SetVelocity(kVec3Zero);
  // A hand-over from the hook, not a regrab after letting go: no re-entry delay.
  climb->lastClimbTransitionTime = -std::numeric_limits<double>::infinity();
  climb->TryEnterClimb();
}

MotorControllerCore* Ropebehaviour::Motor() const {
  const CharacterInput* input = GetSceneObject().GetComponent<CharacterInput>();
  return input ? input->Motor() : nullptr;
}

void Ropebehaviour::TakeFlightColliders() {
  SceneObject& self = GetSceneObject();
  if (MotorControllerCore* motor = Motor(); motor && !motor->HoldsAction(*this)) {
    // The hook flies the hero: a climb lets go of its wall first, flight sees the hook and ends.
    if (FreeClimb* climb = self.GetComponent<FreeClimb>()) climb->ExitClimb();
    // A kinematic body without its capsule: the hook's controller carries the hero.
    MotorActionLocks hook;
    hook.kinematic = true;
    hook.capsuleOff = true;
    motor->BeginAction(*this, hook);
  } else if (!motor) {
    SetOwnBody(true);
  }
  if (CharacterController* cc = characterController.Get()) cc->SetEnabled(true);
  else Log::Error("NullReferenceException: Ropebehaviour.characterController is not set");
}

void Ropebehaviour::SetOwnBody(bool flying) {
  // Only for a body no motor moves; a motor's body and capsule are switched by its action.
  SceneObject& self = GetSceneObject();
  if (Rigidbody* rb = self.GetComponent<Rigidbody>()) rb->isKinematic = flying;
  if (CapsuleCollider* capsule = self.GetComponent<CapsuleCollider>()) capsule->SetEnabled(!flying);
}

void Ropebehaviour::StretchHook(float length) {
  SceneObject* hook = hookshot.Get();
  if (!hook || waveRope) return;
  // The hook line is a unit length along its forward: as long as the rope is out, never past
  // the hook point.
  const float reach = math::Distance(hook->GetTransform().Position(), hookshotPosition);
  hook->GetTransform().SetLocalScale(Vec3(1.0f, 1.0f, std::min(length, reach)));
}

void Ropebehaviour::PlayParticle(bool play) {
  SceneObject* holder = Particle.Get();
  ParticleSystem* particles = holder ? holder->GetComponent<ParticleSystem>() : nullptr;
  if (!particles) return;
  if (play) particles->Play();
  else particles->Stop();
}

float Ropebehaviour::DistanceToHook() const { return math::Distance(GetTransform().Position(), hookshotPosition); }

}  // namespace vigil
