#pragma once
// The grappling rope, the hero's main way across the city. Aim ("T"): the camera takes its
// aiming state, the crosshair shows and a ray from the camera looks for a surface within
// reach. Throw ("Mouse0") with a valid target: the throw animation calls ThrowRope, which
// sends the rope from the right hand, then ReadyToGrappleRope, which starts the pull: each
// physics step places the character on a curved path to one capsule height above the hooked
// point. Arrival finishes it; cancel ("Y"), death, running out of stamina or another ability
// (through Interrupt) end it early.
//
// Runs from its own hooks: input and aiming per frame, the pull per physics step, head
// tracking after the frame's updates. The rope itself is drawn by axSpringRope.
//
// A player needs, on its own object: axThirdPersonInput (or a layer of it),
// axThirdPersonController, HeadTrack and an Animator with a right-hand bone; `springRope`
// pointing at an axSpringRope (with an AudioSource on its object); and, in the scene, one
// axGrapplingRopeUI and one axScreenCrosshair. Missing companions on the character leave the
// rope unavailable quietly; a missing hand, display or crosshair is logged once as an error.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "character/ax_grappling_rope_base.h"
#include "platform/animation/animator.h"
#include "platform/core/animation_curve.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/package/input_binding.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_types.h"
#include "platform/utility/float_min_max.h"
#include "traversal/rope/transform_ref.h"

namespace vigil {

class AudioClip;
class AudioSource;
class HeadTrack;
class axGrapplingRopeUI;
class axScreenCrosshair;
class axSpringRope;
class axThirdPersonController;
class axThirdPersonInput;

class axGrapplingRope : public axGrapplingRopeBase {
 public:
  enum class GrapplingRopeStateType : std::int32_t { None = 0, Aiming = 1, Throw = 2, GrapplingMove = 3 };

  axGrapplingRope();
  ~axGrapplingRope() override;

  // ---- Settings (the scene may change any of them)
  InputBinding aimInput{"T"};
  InputBinding throwInput{"Mouse0"};
  InputBinding cancelInput{"Y"};
  bool aimHoldingButton = false;  // hold to aim; otherwise each press toggles
  std::string cameraState = "GrapplingRope";
  float gravityMultiplier = 0.5f;  // vertical speed while the throw plays; 1 leaves it alone
  Handle<axSpringRope> springRope;
  bool useUnlimitedRope = true;
  std::int32_t ropeAmount = 0;
  std::int32_t ropeMaxAmount = 10;
  // noDamageOnAction, noRagdollOnAction: in axGrapplingRopeBase.
  LayerMask targetLayerMask{1u};
  AnimationCurve moveSpeedCurve{{0.0f, 1.0f, 0.0f, 0.0f}, {0.95f, 1.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
  AnimationCurve offsetYCurve{{0.0f, 0.0f, 0.0f, 0.35f}, {0.65f, 0.06f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  FloatMinMax distanceLimit{1.0f, 20.0f, 0.0f};  // max: reach of the aim ray
  float moveSpeed = 10.0f;
  float grapplingStamina = 20.0f;  // per second of pull; 0 or less: no stamina rules
  float staminaRecoveryDelay = 1.5f;
  float timer = 0.0f;
  bool canMoveOnAiming = true;
  std::shared_ptr<const AudioClip> acThrowRope;
  std::shared_ptr<const AudioClip> acStartGrappling;
  float pitchRange = 0.2f;
  Event<> OnStartAction;
  Event<> OnCancelAction;
  Event<> OnMoving;
  Event<> OnFinishAction;
  Event<std::int32_t> OnRopeCollected;
  Event<> OnRopeEmpty;
  std::string aimingCameraState = "Aiming";  // empty: the camera is left alone

  // ---- State
  // isAvailable, isOnAction, isOnMoveAction: in axGrapplingRopeBase.
  bool isAiming = false;
  bool isValidTarget = false;
  bool isThrowing = false;
  bool allowFromFreeClimb = true;
  float maxAimingAngleOnFreeClimb = 100.0f;
  bool autoTransitToFreeClimb = true;
  std::int32_t grapplingRopeStateHash = Animator::StringToHash("GrapplingRopeState");
  GrapplingRopeStateType grapplingRopeState = GrapplingRopeStateType::None;
  TransformRef rightHandTransform;
  Vec3 aimPosition{0.0f};
  float remainDistance = 0.0f;
  float targetDistance = 0.0f;
  Handle<axThirdPersonInput> tpInput;
  Handle<axThirdPersonController> cc;
  TransformRef tr;
  Handle<HeadTrack> headTrack;
  Handle<AudioSource> audioSource;
  float colliderRadius = 0.0f;
  Vec3 startPosition{0.0f};
  Vec3 targetPosition{0.0f};
  Vec3 newPosition{0.0f};
  Handle<axGrapplingRopeUI> grapplingRopeUI;
  Handle<axScreenCrosshair> screenCrosshair;

  // ---- Virtual operations, in slot order
  virtual axScreenCrosshair* ScreenCrosshair();
  virtual Vec3 AimPoint() const;
  virtual Vec3 AimDirection() const;
  bool IsAvailable() const override { return isAvailable; }
  void IsAvailable(bool value) override { isAvailable = value; }
  // The set-up, started when the component is first active: waits for the end of the first
  // frame, then finds the companions.
  virtual Routine SetUp();
  void Update() override;
  virtual bool GrapplingRopeAimingCondition() const;
  virtual bool GrapplingRopeThrowCondition() const;
  virtual void CheckChainedAction();
  virtual void UpdateThrowInput();
  virtual void UpdateCancelInput();
  virtual void SetAimingMode(bool enable, bool isCancled);
  virtual void MoveAndRotate();
  virtual void UpdateAimPosition();
  virtual void ReadyToGrappleRope();
  void FixedUpdate() override;
  void LateUpdate() override;
  virtual void ReleaseHook(bool immediate);
  virtual void FinishGrapplingMove(bool byForce);
  void Interrupt() override;

  // ---- Plain operations
  void ThrowRope();
  // Adds value (no upper bound here: pickups keep to the maximum), refreshes the display
  // and reports the amount added.
  void SetAmount(std::int32_t value);
  GrapplingRopeStateType GrapplingRopeState() const { return grapplingRopeState; }
  void GrapplingRopeState(GrapplingRopeStateType value);
  axGrapplingRopeUI* GrapplingRopeUI();

  void Start() override;

 protected:
  axThirdPersonController* Cc() const;
  axThirdPersonInput* Input() const;
  bool FreeClimbing() const;
  // At the end of a pull: turns the hero along it and tells whether a climbable wall is ahead.
  bool HandToFreeClimb();
  void TakeFreeClimb();
  void PlayWithRandomPitch(const std::shared_ptr<const AudioClip>& clip);
  // Finish and interrupt undo the pull's changes to the motor the same way.
  void RestoreMotor(bool markGrounded);

 private:
  std::array<RaycastHit, 16> aimHits_{};
  int throwEventId_ = 0;
  int readyEventId_ = 0;
};

}  // namespace vigil
