#include "platform/package/free_climb.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
}  // namespace

FreeClimb::FreeClimb() = default;

MotorControllerCore* FreeClimb::Motor() const { return cc_.Get(); }

void FreeClimb::Start() {
  tpInput = GetSceneObject().GetComponent<CharacterInput>();
  for (const auto& c : GetSceneObject().Components()) {
    if (auto* core = dynamic_cast<MotorControllerCore*>(c.get())) {
      cc_ = RoleRef<MotorControllerCore>(core->Health(), *core);
      break;
    }
  }
}

bool FreeClimb::CanEnterClimb() const {
  const MotorControllerCore* cc = Motor();
  if (!cc || dragInfo.inDrag || isClimbingUp || cc->IsDead() || cc->Character().ragdolled) return false;
  if (cc->customAction) return false;
  // The stamp starts at minus infinity, so a first climb passes. After an exit at 10 s with the
  // default delay of 2, the next can start at 12 s.
  return GetTime().TimeSinceStart() - lastClimbTransitionTime >= reEnterDelay;
}

bool FreeClimb::FindClimbWall(RaycastHit& hit) const {
  const MotorControllerCore* cc = Motor();
  if (!cc) return false;
  const CapsuleCollider* cap = cc->Capsule();
  const float radius = cap ? cap->Radius() : cc->colliderRadiusDefault;
  const float height = cap ? cap->Height() : cc->colliderHeightDefault;
  const Transform& tr = GetTransform();
  const Vec3 forward = math::Normalize(Flat(tr.Forward()));
  // For a height of 1.8 the ray starts 1.08 above the transform's position. It starts on the
  // capsule's axis, which is why the radius is added to its reach below.
  const Vec3 chest = tr.Position() + kVec3Up * (height * 0.6f);
  if (!cc->RaycastOthers(chest, forward, radius + wallDetectDistance, climbLayer, hit)) return false;
  const Collider* col = hit.collider.Get();
  if (!col || !col->GetSceneObject().CompareTag(climbTag)) return false;
  // Accepts surfaces within 30 degrees of vertical. The flattened normal of such a hit keeps a
  // length above 0.86, so callers can normalise it.
  return std::fabs(hit.normal.y) < 0.5f;
}

bool FreeClimb::TryEnterClimb() {
  if (!CanEnterClimb()) return false;
  RaycastHit hit;
  if (!FindClimbWall(hit)) return false;
  dragInfo.position = hit.point;
  dragInfo.normal = math::Normalize(Flat(hit.normal));
  EnterClimb();
  // EnterClimb is virtual and returns nothing, so the flag tells whether it really attached.
  return dragInfo.inDrag;
}

void FreeClimb::EnterClimb() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  dragInfo.inDrag = true;
  isClimbingUp = false;
  MotorActionLocks locks;
  locks.customAction = true;
  locks.groundCheck = true;
  locks.noGravity = true;
  cc->BeginAction(*this, locks);
  cc->isJumping = false;
  cc->isGrounded = false;
  cc->EndSprint();
  cc->isCrouching(false);
  Transform& tr = GetTransform();
  const Vec3 n = dragInfo.normal;
  if (math::SqrMagnitude(n) > 0.0f) tr.SetRotation(math::LookRotation(-n));
  if (Rigidbody* rb = cc->Body()) {
    rb->SetVelocity(kVec3Zero);
    rb->SetRotation(tr.Rotation());
  }
  OnEnterClimb.Invoke();
}

void FreeClimb::Detach() {
  dragInfo.inDrag = false;
  isClimbingUp = false;
  if (MotorControllerCore* cc = Motor()) cc->EndAction(*this);
}

void FreeClimb::ExitClimb() {
  // Calls without a climb, such as OnDisable on a walking character, must neither stamp the time
  // nor fire the event.
  if (!dragInfo.inDrag && !isClimbingUp) return;
  Detach();
  lastClimbTransitionTime = GetTime().TimeSinceStart();
  OnExitClimb.Invoke();
}

void FreeClimb::OnDisable() { ExitClimb(); }

void FreeClimb::Update() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  if (!dragInfo.inDrag) {
    const bool pressed = climbInput.useInput && climbInput.GetButtonDown();
    const bool intoWallInAir = autoClimbInAir && !cc->isGrounded && cc->input.z > 0.5f;
    if (pressed || intoWallInAir) TryEnterClimb();
    return;
  }
  // The climb-over takes no input here; FixedUpdate carries it to its end.
  if (isClimbingUp) return;
  if (cc->IsDead()) {
    ExitClimb();
  } else if (jumpInput.useInput && jumpInput.GetButtonDown()) {
    const Vec3 away = dragInfo.normal;
    ExitClimb();
    // Set after ExitClimb has released the motor. The default speed of 4 gives 4 away from the
    // wall and 2 upwards.
    if (Rigidbody* rb = cc->Body()) rb->SetVelocity(away * jumpOffSpeed + kVec3Up * (jumpOffSpeed * 0.5f));
  } else if (cancelInput.useInput && cancelInput.GetButtonDown()) {
    ExitClimb();
  }
}

void FreeClimb::FixedUpdate() {
  if (isClimbingUp) {
    climbUpTimer_ += GetTime().FixedDeltaTime();
    MotorControllerCore* cc = Motor();
    Rigidbody* rb = cc ? cc->Body() : nullptr;
    // Without a body nothing can be moved, so the climb-over ends at once instead of leaving its
    // flag set.
    if (!rb) {
      FinishClimbUp();
      return;
    }
    // Up past the edge first, then in over the top.
    const float t = std::min(1.0f, climbUpTimer_ / std::max(0.05f, climbUpDuration));
    const Vec3 lift{climbUpStart_.x, climbUpTarget_.y + 0.1f, climbUpStart_.z};
    // With the default 0.6 s, t is 0.25 at 0.15 s and the goal is halfway up to lift; at 0.45 s t
    // is 0.75 and the goal is halfway from lift to the target.
    const Vec3 goal =
        t < 0.5f ? math::Lerp(climbUpStart_, lift, t * 2.0f) : math::Lerp(lift, climbUpTarget_, (t - 0.5f) * 2.0f);
    const Vec3 pos = GetTransform().Position();
    // Covers the whole remaining distance in one fixed step, so any lag behind the path is made
    // up: 0.1 m in 0.02 s gives 5 m/s.
    rb->SetVelocity((goal - pos) / GetTime().FixedDeltaTime());
    if (t >= 1.0f) FinishClimbUp();
    return;
  }
  if (dragInfo.inDrag) ClimbMovement();
}

void FreeClimb::ClimbMovement() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  Rigidbody* rb = cc->Body();
  if (!rb) return;
  const CapsuleCollider* cap = cc->Capsule();
  const float radius = cap ? cap->Radius() : cc->colliderRadiusDefault;
  const float height = cap ? cap->Height() : cc->colliderHeightDefault;
  Transform& tr = GetTransform();
  const float dt = GetTime().FixedDeltaTime();
  const Vec3 pos = tr.Position();
  // Aims by the last step's normal, which lets the character follow a wall that bends gradually.
  const Vec3 intoWall = -dragInfo.normal;
  const float probe = radius + wallDetectDistance;

  RaycastHit hit;
  const Vec3 chest = pos + kVec3Up * (height * 0.6f);
  auto climbable = [&](const RaycastHit& h) {
    const Collider* col = h.collider.Get();
    return col && col->GetSceneObject().CompareTag(climbTag) && std::fabs(h.normal.y) < 0.5f;
  };
  if (!cc->RaycastOthers(chest, intoWall, probe, climbLayer, hit) || !climbable(hit)) {
    ExitClimb();  // the wall ended under the hands
    return;
  }
  dragInfo.position = hit.point;
  dragInfo.normal = math::Normalize(Flat(hit.normal));
  tr.SetRotation(math::LookRotation(-dragInfo.normal));
  rb->SetRotation(tr.Rotation());

  const Vec3 right = tr.Right();
  float up = cc->input.z * climbSpeed;
  float side = cc->input.x * climbSpeed;

  if (up > 0.0f) {
    // Past the top edge the head finds no wall: climb over when there is a floor up there.
    const Vec3 head = pos + kVec3Up * (height + 0.1f);
    RaycastHit headHit;
    if (!cc->RaycastOthers(head, -dragInfo.normal, probe, climbLayer, headHit)) {
      const Vec3 above = dragInfo.position - dragInfo.normal * (radius + 0.3f);
      const Vec3 from{above.x, pos.y + height + 1.0f, above.z};
      RaycastHit top;
      // The ray starts 1 m above the head, beyond the wall's face, and reaches 0.5 m below the
      // character's position. All layers count, so the roof need not be climbable; 0.7 admits
      // slopes up to about 45 degrees.
      if (cc->RaycastOthers(from, kVec3Down, height + 1.5f, ~0u, top) && top.normal.y > 0.7f) {
        StartClimbUp(top.point);
        return;
      }
      // No floor to stand on up there, so the character stays below the edge but can still move
      // sideways.
      up = 0.0f;
    }
  } else if (up < 0.0f && cc->groundDistance <= 0.15f) {
    ExitClimb();  // feet on the ground
    return;
  }
  if (side != 0.0f) {
    const Vec3 edge = chest + right * (side > 0.0f ? radius : -radius);
    RaycastHit sideHit;
    // Looks one radius ahead to the side; where the climbable wall ends, only the sideways part
    // stops.
    if (!cc->RaycastOthers(edge, -dragInfo.normal, probe + radius, climbLayer, sideHit) || !climbable(sideHit))
      side = 0.0f;
  }
  // Hold the capsule a fixed gap off the wall.
  const float gap = math::Dot(Flat(pos - dragInfo.position), dragInfo.normal);
  const float wanted = radius + wallDistance;
  // Closes half the error per step. With wanted 0.35, gap 0.45 and dt 0.02 the result is 2.5 m/s
  // towards the wall.
  const Vec3 correction = dragInfo.normal * ((wanted - gap) / dt) * 0.5f;
  rb->SetVelocity(kVec3Up * up + right * side + correction);
}

void FreeClimb::StartClimbUp(const Vec3& top) {
  // inDrag stays true during the climb-over, so the hands keep their weight and CanEnterClimb
  // keeps refusing.
  isClimbingUp = true;
  climbUpTimer_ = 0.0f;
  climbUpStart_ = GetTransform().Position();
  climbUpTarget_ = top + kVec3Up * 0.02f;
  OnClimbUp.Invoke();
}

void FreeClimb::FinishClimbUp() {
  MotorControllerCore* cc = Motor();
  ExitClimb();
  if (cc) {
    // EnterClimb cleared this; setting it stops autoClimbInAir from treating the character as
    // airborne on arrival.
    cc->isGrounded = true;
    if (Rigidbody* rb = cc->Body()) rb->SetVelocity(kVec3Zero);
  }
}

void FreeClimb::UpdateHandIK() {
  const float target = dragInfo.inDrag ? 1.0f : 0.0f;
  // The default 8 fades the weight fully in or out in 0.125 s.
  handIKWeight = math::MoveTowards(handIKWeight, target, handIKSmooth * GetTime().DeltaTime());
  // After letting go the targets keep their last place while the weight fades.
  if (!dragInfo.inDrag) return;
  const Vec3 right = GetTransform().Right();
  const Vec3 up = kVec3Up * 0.4f;
  leftHandTarget = dragInfo.position - right * 0.25f + up;
  rightHandTarget = dragInfo.position + right * 0.25f + up;
}

void FreeClimb::LateUpdate() { UpdateHandIK(); }

}  // namespace vigil
