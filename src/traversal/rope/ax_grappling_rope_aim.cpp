// Aiming: entering and leaving it, moving and facing while aiming, and the aim ray.
#include <span>

#include "character/ax_third_person_controller.h"
#include "character/ax_third_person_input.h"
#include "platform/package/character_camera.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_screen_crosshair.h"

namespace vigil {

// Falls back from the camera to the character's own facing, then to world forward, so there is a
// direction even before the set-up has filled tr.
Vec3 axGrapplingRope::AimDirection() const {
  const axThirdPersonInput* input = Input();
  const CharacterCamera* cam = input ? input->MainCamera() : nullptr;
  if (cam) return cam->Forward();
  const Transform* self = tr.Get();
  return self ? self->Forward() : kVec3Forward;
}

Vec3 axGrapplingRope::AimPoint() const {
  const axThirdPersonInput* input = Input();
  const CharacterCamera* cam = input ? input->MainCamera() : nullptr;
  // The same order of fallbacks as AimDirection, so point and direction share one source. A camera
  // at (0, 2, 0) looking along x with a reach of 20 gives (20, 2, 0).
  Vec3 origin = cam ? cam->Position() : (tr ? tr->Position() : kVec3Zero);
  return origin + AimDirection() * distanceLimit.max;
}

void axGrapplingRope::SetAimingMode(bool enable, bool isCancled) {
  isAiming = enable;
  axThirdPersonInput* input = Input();
  axThirdPersonController* c = Cc();
  if (input) input->SetStrafeLocomotion(enable);
  if (axScreenCrosshair* crosshair = ScreenCrosshair()) crosshair->SetActiveAim(enable);
  if (enable) {
    if (!canMoveOnAiming) {
      if (input) input->SetLockBasicInput(true);
      if (c) c->HoldMovementLock(true);
    }
    isOnAction = true;
    GrapplingRopeState(GrapplingRopeStateType::Aiming);
    OnStartAction.Invoke();
    return;
  }
  // Released whoever locked them: leaving the aim always gives the movement back.
  if (input) input->SetLockBasicInput(false);
  if (c) c->HoldMovementLock(false);
  if (isCancled) {
    isOnAction = false;
    GrapplingRopeState(GrapplingRopeStateType::None);
    OnCancelAction.Invoke();
  }
}

void axGrapplingRope::MoveAndRotate() {
  // The throw counts too, so the character keeps turning with the camera until it is over.
  if (!isAiming && !isThrowing) return;
  axThirdPersonInput* input = Input();
  axThirdPersonController* c = Cc();
  if (!input || !c) return;
  const bool climbing = c->IsVFreeClimbOnAction();
  if (canMoveOnAiming && !climbing) input->MoveInput();
  // On a wall the climb stays in charge of position and facing.
  if (climbing) return;
  c->RotateToDirection(AimDirection(), true);
}

void axGrapplingRope::UpdateAimPosition() {
  aimPosition = AimPoint();
  const axThirdPersonInput* input = Input();
  const CharacterCamera* cam = input ? input->MainCamera() : nullptr;
  PhysicsWorld* physics = PhysicsWorld::Of(GetEngine());
  Transform* self = tr.Get();
  bool valid = false;
  if (cam && physics && self) {
    const Vec3 origin = cam->Position();
    const Vec3 direction = AimDirection();
    const float reach = distanceLimit.max;
    RaycastHit hit;
    // Trigger volumes (walk zones, pickups, the walkers' capsules) give the rope nothing to bite.
    if (physics->Raycast(origin, direction, hit, reach, targetLayerMask, QueryTriggerInteraction::Ignore)) {
      const Transform* hitTransform = hit.GetTransform();
      if (hitTransform && hitTransform->IsChildOf(*self)) {
        // The ray met the character first (a camera close behind it): look past it.
        const SceneObject* first = &hitTransform->GetSceneObject();
        const int count = physics->RaycastAll(origin, direction, std::span<RaycastHit>(aimHits_), reach,
                                              targetLayerMask, QueryTriggerInteraction::Ignore);
        float best = reach;
        const RaycastHit* retained = &hit;
        for (int i = 0; i < count; ++i) {
          const RaycastHit& h = aimHits_[static_cast<std::size_t>(i)];
          const Transform* t = h.GetTransform();
          if (!t || h.distance >= best || &t->GetSceneObject() == first || t->IsChildOf(*self)) continue;
          best = h.distance;
          retained = &h;
        }
        aimPosition = retained->point;
      } else {
        aimPosition = hit.point;
      }
      valid = true;
      if (allowFromFreeClimb && FreeClimbing())
        valid = math::Angle(self->Forward(), direction) <= maxAimingAngleOnFreeClimb;
    }
  }
  isValidTarget = valid;
  if (axScreenCrosshair* crosshair = ScreenCrosshair()) crosshair->SetAimToCenter(isValidTarget);
}

}  // namespace vigil
