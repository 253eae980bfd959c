/*
 * Prepares the grappling rope and drives it frame by frame. A routine finds the companions, hooks
 * into the throw animation and only then makes the ability available; until that point the frame
 * hooks return at once. Update then turns input into the steps from aiming to throwing, and the
 * animation's events carry the throw on. The state value, isAiming, isThrowing and isOnAction
 * describe one situation between them, so a change to one usually needs the others to follow.
 */
#include "traversal/rope/ax_grappling_rope.h"

#include <string>

#include "character/ax_free_climb.h"
#include "character/ax_third_person_controller.h"
#include "character/ax_third_person_input.h"
#include "platform/animation/human_body_bones.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/package/head_track.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "traversal/rope/ax_grappling_rope_ui.h"
#include "traversal/rope/ax_screen_crosshair.h"
#include "traversal/rope/ax_spring_rope.h"

namespace vigil {

axGrapplingRope::axGrapplingRope() = default;
axGrapplingRope::~axGrapplingRope() = default;

axThirdPersonController* axGrapplingRope::Cc() const { return cc.Get(); }
axThirdPersonInput* axGrapplingRope::Input() const { return tpInput.Get(); }

bool axGrapplingRope::FreeClimbing() const {
  const axThirdPersonController* c = Cc();
  return c && c->IsVFreeClimbOnAction();
}

void axGrapplingRope::Start() { StartRoutine(SetUp()); }

Routine axGrapplingRope::SetUp() {
  co_await WaitForEndOfFrame();
  tr = &GetTransform();
  // A missing AudioSource does not stop the set-up; PlayWithRandomPitch just stays silent.
  if (axSpringRope* rope = springRope.Get()) audioSource = rope->GetSceneObject().GetComponent<AudioSource>();
  if (!springRope) co_return;
  SceneObject& self = GetSceneObject();
  tpInput = self.GetComponent<axThirdPersonInput>();
  if (!tpInput) co_return;
  cc = self.GetComponent<axThirdPersonController>();
  if (!cc) co_return;
  headTrack = self.GetComponent<HeadTrack>();
  if (!headTrack) co_return;

  // Half a set-up would fail later, mid-swing: say once what is missing and stay unavailable.
  Animator* animator = cc->MotorAnimator();
  Transform* hand = animator ? animator->GetBoneTransform(HumanBodyBones::RightHand) : nullptr;
  std::string missing;
  if (!hand) missing += " a right-hand bone on the character's animator;";
  if (!GrapplingRopeUI()) missing += " a rope amount display (axGrapplingRopeUI) in the scene;";
  if (!ScreenCrosshair()) missing += " a screen crosshair (axScreenCrosshair) in the scene;";
  if (!missing.empty()) {
    // Each piece ends in a semicolon so that several can be joined; this drops the last one.
    missing.pop_back();
    Log::Error("[AXS-GrapplingRope]the rope stays unavailable, it needs" + missing);
    co_return;
  }

  rightHandTransform = hand;
  springRope->throwTransform = hand;
  const CapsuleCollider* capsule = cc->Capsule();
  // Without a capsule the controller's default radius stands in.
  colliderRadius = capsule ? capsule->Radius() : cc->colliderRadiusDefault;
  // The throw animation's moments call back into the ability. A throw that was cancelled
  // still plays out while it blends away: its moments must not throw or pull any more.
  throwEventId_ = animator->RegisterEvent("ThrowRope", *this, [this] {
    if (grapplingRopeState == GrapplingRopeStateType::Throw) ThrowRope();
  });
  readyEventId_ = animator->RegisterEvent("ReadyToGrappleRope", *this, [this] {
    if (grapplingRopeState == GrapplingRopeStateType::Throw) ReadyToGrappleRope();
  });

  axGrapplingRopeUI* ui = GrapplingRopeUI();
  ui->UpdateAmount(ropeAmount, ropeMaxAmount);
  ui->SetActive(!useUnlimitedRope);
  // Done last, so the frame hooks cannot run on a half-filled set of companions.
  IsAvailable(true);
}

axGrapplingRopeUI* axGrapplingRope::GrapplingRopeUI() {
  if (!grapplingRopeUI) grapplingRopeUI = GetScene().FindObjectOfType<axGrapplingRopeUI>();
  return grapplingRopeUI.Get();
}

axScreenCrosshair* axGrapplingRope::ScreenCrosshair() {
  if (screenCrosshair) return screenCrosshair.Get();
  screenCrosshair = GetScene().FindObjectOfType<axScreenCrosshair>();
  // Init receives the controller, which is why SetUp resolves cc before it first asks for the
  // crosshair. A crosshair assigned beforehand returns above and is not initialised here.
  if (axScreenCrosshair* found = screenCrosshair.Get()) found->Init(Cc());
  return screenCrosshair.Get();
}

void axGrapplingRope::GrapplingRopeState(GrapplingRopeStateType value) {
  // The animator is written only on a real change. It gets the enum's number as it stands (Throw
  // sends 2), so renumbering the enum would change what its transitions see.
  if (value == grapplingRopeState) return;
  grapplingRopeState = value;
  const axThirdPersonController* c = Cc();
  if (Animator* a = c ? c->MotorAnimator() : nullptr)
    a->SetInteger(grapplingRopeStateHash, static_cast<std::int32_t>(value));
}

void axGrapplingRope::Update() {
  if (!IsAvailable()) return;
  axThirdPersonController* c = Cc();
  if (!c || !Input()) return;  // the character went away: idle
  // Another custom action blocks the rope; a free climb is the exception, as the rope may start
  // from it.
  if (!c->IsVFreeClimbOnAction() && c->customAction) return;
  if (c->isDead) {
    SetAimingMode(false, true);
    ReleaseHook(true);
    // The throw died with him: its animation's moments are ignored now, so nothing else
    // would clear the flag, and a revived character could never aim again.
    isThrowing = false;
    return;
  }
  if (!IsAvailable()) return;
  if (axGrapplingRopeUI* ui = GrapplingRopeUI()) ui->SetActive(!useUnlimitedRope);
  // With grapplingStamina at 0 or less this test is off; otherwise empty stamina skips input,
  // turning and the aim ray for the frame.
  if (grapplingStamina > 0.0f && c->currentStamina <= 0.0f) return;
  UpdateThrowInput();
  UpdateCancelInput();
  if (grapplingRopeState == GrapplingRopeStateType::Throw && gravityMultiplier != 1.0f) {
    if (Rigidbody* rb = c->Body()) {
      const Vec3 v = rb->Velocity();
      // The vertical speed is replaced, not scaled: with 0.5, a velocity of (2, -6, 1) becomes (2,
      // 0.5, 1), so the fall is held up for as long as the throw state lasts.
      rb->SetVelocity({v.x, gravityMultiplier, v.z});
    }
  }
  MoveAndRotate();
  // Comes after the input, so a throw is judged by the target the previous frame's ray found.
  if (isAiming) UpdateAimPosition();
}

bool axGrapplingRope::GrapplingRopeAimingCondition() const {
  if (isAiming || isThrowing) return false;
  if (FreeClimbing()) return allowFromFreeClimb;
  return true;
}

bool axGrapplingRope::GrapplingRopeThrowCondition() const { return isAiming && isValidTarget && !isThrowing; }

void axGrapplingRope::CheckChainedAction() {
  axThirdPersonController* c = Cc();
  if (!c || !c->IsVFreeClimbOnAction() || !allowFromFreeClimb) return;
  if (axFreeClimb* climb = c->FreeClimb()) climb->Interrupt();
}

void axGrapplingRope::UpdateThrowInput() {
  // During the pull aim and throw are ignored; only the cancel input is still read.
  if (grapplingRopeState == GrapplingRopeStateType::GrapplingMove) return;
  axThirdPersonInput* input = Input();
  if (!input) return;
  const bool aimDown = aimInput.GetButtonDownIfUsed();
  const bool aimUp = aimInput.useInput && aimInput.GetButtonUp();
  if (aimDown && GrapplingRopeAimingCondition()) {
    // An empty rope is reported before anything has changed, so there is no camera or aiming state
    // to undo.
    if (!useUnlimitedRope && ropeAmount <= 0) {
      OnRopeEmpty.Invoke();
      return;
    }
    if (!aimingCameraState.empty()) input->ChangeCameraState(aimingCameraState, false);
    SetAimingMode(true, false);
  } else if (aimUp && aimHoldingButton && isAiming) {
    input->ResetCameraState();
    SetAimingMode(false, true);
  } else if (throwInput.GetButtonDownIfUsed() && GrapplingRopeThrowCondition()) {
    // isThrowing blocks a new aim from here on. The aim is left as not cancelled, which keeps
    // isOnAction set and OnCancelAction silent, and the Throw state must follow because the
    // animation callbacks check for it.
    isAiming = false;
    isThrowing = true;
    SetAimingMode(false, false);
    input->ResetCameraState();
    GrapplingRopeState(GrapplingRopeStateType::Throw);
  } else if (aimDown && !aimHoldingButton && isAiming) {
    // Toggle mode: a second press gets this far because the aiming condition refuses while
    // isAiming is set. The throw is tested earlier, so it wins if both buttons go down in one
    // frame on a valid target.
    input->ResetCameraState();
    SetAimingMode(false, true);
  }
}

void axGrapplingRope::UpdateCancelInput() {
  // isOnAction is set when aiming starts and survives the change to the throw, so cancel works in
  // both phases.
  if (cancelInput.GetButtonDownIfUsed() && isOnAction) Interrupt();
}

void axGrapplingRope::LateUpdate() {
  // Only a rope action begun during a free climb needs the head tracking driven from here.
  if (!IsAvailable() || !isOnAction || !allowFromFreeClimb || !FreeClimbing()) return;
  if (HeadTrack* head = headTrack.Get()) head->UpdateHeadTrack();
}

void axGrapplingRope::SetAmount(std::int32_t value) {
  // A sum beyond the integer range stops at its limit instead of wrapping. A negative value lowers
  // the amount and is reported with its sign.
  ropeAmount = math::SaturatingAdd(ropeAmount, value);
  if (axGrapplingRopeUI* ui = GrapplingRopeUI()) ui->UpdateAmount(ropeAmount, ropeMaxAmount);
  OnRopeCollected.Invoke(value);
}

void axGrapplingRope::PlayWithRandomPitch(const std::shared_ptr<const AudioClip>& clip) {
  AudioSource* source = audioSource.Get();
  if (!clip || !source) return;
  // A pitchRange of 0.2 gives a pitch between 0.8 and 1.2.
  source->SetPitch(GetEngine().GetRandom().RangeInclusive(1.0f - pitchRange, 1.0f + pitchRange));
  source->PlayOneShot(clip);
}

}  // namespace vigil
