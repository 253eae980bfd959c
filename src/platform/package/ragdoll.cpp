#include "platform/package/ragdoll.h"

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_motor.h"
#include "platform/package/free_climb.h"
#include "platform/package/generic_action.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

MotorControllerCore* Ragdoll::Motor() const { return cc_.Get(); }

void Ragdoll::Start() {
  // Takes the first component that derives from the motor core, whatever its concrete class, and
  // listens to that one alone.
  for (const auto& c : GetSceneObject().Components()) {
    if (auto* core = dynamic_cast<MotorControllerCore*>(c.get())) {
      cc_ = RoleRef<MotorControllerCore>(core->Health(), *core);
      listener_ =
          core->Character().onActiveRagdoll.AddListener(*this, [this](const DamageInfo& d) { ActivateRagdoll(d); });
      break;
    }
  }
}

void Ragdoll::OnDestroy() {
  if (MotorControllerCore* cc = Motor()) cc->Character().onActiveRagdoll.RemoveListener(listener_);
}

void Ragdoll::ActivateRagdoll(const DamageInfo& damage) {
  MotorControllerCore* cc = Motor();
  if (!cc || isActive) return;
  // A knock-down ends whatever the character was doing. Those actions release the motor's
  // custom action when they end, so they must end before the ragdoll takes it.
  if (FreeClimb* climb = GetSceneObject().GetComponent<FreeClimb>()) climb->ExitClimb();
  if (GenericAction* action = GetSceneObject().GetComponent<GenericAction>()) action->EndAction();
  isActive = true;
  timer = 0.0f;
  cc->Character().ragdolled = true;
  MotorActionLocks tumbling;
  tumbling.customAction = true;
  cc->BeginAction(*this, tumbling);
  cc->EndSprint();
  cc->isJumping = false;
  cc->StopCharacter();
  if (Animator* a = cc->MotorAnimator()) {
    animatorWasEnabled_ = a->Enabled();
    a->SetEnabled(false);
  }
  // A frictionless, undamped capsule would roll forever; grip the ground while down.
  if (CapsuleCollider* cap = cc->Capsule()) {
    savedFriction_ = cap->Friction();
    cap->SetFriction(1.0f);
  }
  if (Rigidbody* rb = cc->Body()) {
    savedAngularDrag_ = rb->angularDrag;
    rb->angularDrag = 1.0f;
    rb->constraints = RigidbodyConstraints::None;
    rb->useGravity = true;
    Transform& tr = GetTransform();
    Vec3 push = tr.Forward() * -1.0f;
    if (SceneObject* sender = damage.sender.Get()) {
      const Vec3 away = tr.Position() - sender->GetTransform().Position();
      if (math::SqrMagnitude(away) > 1e-6f) push = math::Normalize(Vec3(away.x, 0.0f, away.z));
    }
    rb->AddForce(push * hitImpulse + kVec3Up * (hitImpulse * 0.5f), ForceMode::VelocityChange);
    spinPending_ = true;  // after the step that frees the rotation
  }
}

void Ragdoll::ResetRagdoll() {
  MotorControllerCore* cc = Motor();
  if (!cc || !isActive) return;
  isActive = false;
  Transform& tr = GetTransform();
  const float yaw = tr.EulerAngles().y;
  tr.SetEulerAngles({0.0f, yaw, 0.0f});
  if (Rigidbody* rb = cc->Body()) {
    rb->SetAngularVelocity(kVec3Zero);
    rb->SetRotation(tr.Rotation());
    rb->constraints = RigidbodyConstraints::FreezeRotation;
    rb->angularDrag = savedAngularDrag_;
  }
  if (CapsuleCollider* cap = cc->Capsule()) cap->SetFriction(savedFriction_);
  if (Animator* a = cc->MotorAnimator()) a->SetEnabled(animatorWasEnabled_);
  cc->EndAction(*this);
  cc->Character().ResetRagdoll();
}

void Ragdoll::FixedUpdate() {
  if (!isActive) return;
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  timer += GetTime().FixedDeltaTime();
  if (spinPending_) {
    spinPending_ = false;
    if (Rigidbody* body = cc->Body()) body->SetAngularVelocity(GetTransform().Right() * -tumbleSpeed);
  }
  if (cc->IsDead()) return;
  const Rigidbody* rb = cc->Body();
  const bool settled =
      !rb || (math::Magnitude(rb->Velocity()) < settleSpeed && math::Magnitude(rb->AngularVelocity()) < 1.0f);
  // Both must hold: a body at rest after 1.2 seconds still waits for a ragdollTime of 2, and one
  // still sliding then stays down until it slows.
  if (timer >= ragdollTime && settled) ResetRagdoll();
}

}  // namespace vigil
