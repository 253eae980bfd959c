#include "platform/package/character_input.h"

#include <cmath>

#include "platform/animation/animator.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/input/input_system.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_motor.h"
#include "platform/package/melee_manager.h"
#include "platform/package/shooter_manager.h"
#include "platform/package/shooter_weapon.h"

namespace vigil {

CharacterInput::CharacterInput() { customCameraState.reserve(kCameraStateNameCapacity); }
CharacterInput::~CharacterInput() = default;

void ChangeCharacterCameraState(CharacterCamera& cam, std::string_view state, bool smooth) {
  // This is called every frame, so a smooth request for the state already in force is dropped. A
  // request without smoothing goes through each time.
  if (cam.currentStateName != state || !smooth) cam.ChangeState(state, smooth);
}

MotorControllerCore* CharacterInput::Motor() const { return cc_.Get(); }

Animator* CharacterInput::GetAnimator() const {
  MotorControllerCore* cc = Motor();
  return cc ? cc->MotorAnimator() : nullptr;
}

void CharacterInput::Awake() {
  // Bindings read the engine's input model; the player's input component registers it.
  if (auto* input = GetEngine().GetSystem<InputSystem>()) {
    InputBinding::AcquireInputSystem(input);
    // Stays null when the engine has no input system, so OnDestroy releases only what was acquired
    // here.
    registeredInput_ = input;
  }
}

void CharacterInput::OnDestroy() {
  if (registeredInput_) InputBinding::ReleaseInputSystem(registeredInput_);
  registeredInput_ = nullptr;
}

void CharacterInput::Start() {
  InitializeController();
  InitializeCamera();
}

// Start calls this first; Update and FixedUpdate repeat it until a motor is found, so a motor
// added later is still picked up.
void CharacterInput::InitializeController() {
  if (cc_) return;
  for (const auto& c : GetSceneObject().Components()) {
    // The motor core is not itself a component type, so the cast goes across from the component to
    // the core mixed into the same object. The first match wins.
    if (auto* core = dynamic_cast<MotorControllerCore*>(c.get())) {
      cc_ = RoleRef<MotorControllerCore>(core->Health(), *core);
      core->Init();
      return;
    }
  }
}

// A camera or target that is already set is kept; the scene search and the assignment to this
// object only fill gaps.
void CharacterInput::InitializeCamera() {
  if (!tpCamera) tpCamera = GetScene().FindObjectOfType<CharacterCamera>();
  if (CharacterCamera* cam = tpCamera.Get()) {
    if (!cam->mainTarget) cam->SetMainTarget(&GetSceneObject());
    cam->Init();
  }
  if (!cameraMain) cameraMain = tpCamera;
}

void CharacterInput::Update() {
  if (!cc_) InitializeController();
  onUpdate.Invoke();
  InputHandle();
  UpdateMotorAnimation();
}

void CharacterInput::FixedUpdate() {
  if (!cc_) InitializeController();
  onFixedUpdate.Invoke();
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  cc->UpdateMotor();
  cc->ControlLocomotionType();
  cc->ControlRotationType();
}

void CharacterInput::UpdateMotorAnimation() {
  if (MotorControllerCore* cc = Motor()) cc->UpdateAnimator();
}

void CharacterInput::InputHandle() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  // A dead or ragdolled character gets zero input and a refreshed move direction, and the early
  // return also skips look input and the camera state choice.
  if (cc->IsDead() || cc->Character().ragdolled) {
    cc->input = kVec3Zero;
    cc->UpdateMoveDirection(MainCamera());
    return;
  }
  // Sits outside the lockInput test, so the player can still look around while basic input is
  // locked; only lockCameraInput stops it.
  CameraInput();
  if (!lockInput) {
    MoveInput();
    SprintInput();
    CrouchInput();
    StrafeInput();
    JumpInput();
    RollInput();
  } else {
    // Locked while a key was held: the last movement must not keep running on its own.
    cc->input = kVec3Zero;
    if (!lockUpdateMoveDirection) cc->UpdateMoveDirection(MainCamera());
  }
  UpdateCameraStates();
}

void CharacterInput::MoveInput() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  if (lockMoveInput) {
    cc->input = kVec3Zero;
  } else {
    cc->input.x = horizontalInput.GetAxisRaw();
    cc->input.z = verticalInput.GetAxisRaw();
  }
  if (!lockUpdateMoveDirection) cc->UpdateMoveDirection(MainCamera());
}

void CharacterInput::CameraInput() {
  CharacterCamera* cam = tpCamera.Get();
  // A paused game holds the view still, whatever the mouse or a stick does.
  if (!cam || lockCameraInput || GetTime().TimeScale() == 0.0f) return;
  // A mouse reports how far it moved this frame; a stick how far it is held, which turns the
  // view at a rate, the same at any frame rate.
  const float dt = GetTime().UnscaledDeltaTime();
  const auto look = [&](const InputBinding& b) {
    const float perFrame = b.GetAxisExceptJoystick();
    const float stick = b.GetJoystickAxis() * stickLookRate * dt;
    return std::fabs(stick) > std::fabs(perFrame) ? stick : perFrame;
  };
  cam->RotateCamera(look(rotateCameraXInput), look(rotateCameraYInput));
}

void CharacterInput::SprintInput() {
  MotorControllerCore* cc = Motor();
  if (!cc || !sprintInput.useInput) return;
  // In continuous mode only the frame of the press passes true; otherwise the held state is
  // passed, so letting go passes false.
  cc->Sprint(cc->useContinuousSprint ? sprintInput.GetButtonDown() : sprintInput.GetButton());
}

void CharacterInput::CrouchInput() {
  MotorControllerCore* cc = Motor();
  if (cc && crouchInput.useInput && crouchInput.GetButtonDown()) cc->Crouch();
}

void CharacterInput::StrafeInput() {
  MotorControllerCore* cc = Motor();
  if (cc && strafeInput.useInput && strafeInput.GetButtonDown()) cc->Strafe();
}

bool CharacterInput::JumpConditions() const {
  MotorControllerCore* cc = Motor();
  return cc && cc->JumpConditions();
}

void CharacterInput::JumpInput() {
  // JumpConditions is false without a motor, so testing it first is what allows Motor() to be
  // dereferenced.
  if (jumpInput.useInput && jumpInput.GetButtonDown() && JumpConditions()) Motor()->Jump(true);
}

bool CharacterInput::RollConditions() const {
  MotorControllerCore* cc = Motor();
  return cc && cc->RollConditions();
}

void CharacterInput::RollInput() {
  if (rollInput.useInput && rollInput.GetButtonDown() && RollConditions()) Motor()->Roll();
}

void CharacterInput::SetLockAllInput(bool value) {
  SetBasicInputLock(value);
  lockCameraInput = value;
}

void CharacterInput::SetStrafeLocomotion(bool value) {
  if (MotorControllerCore* cc = Motor()) {
    // The sprint is ended before the strafe flag is set, so its listeners get the finish event.
    if (value && cc->sprintOnlyFree) cc->EndSprint();
    cc->isStrafing = value;
  }
}

// Applies the state at once and also stores it, because UpdateCameraStates would otherwise replace
// it with the crouch, strafe or default state on the next frame.
void CharacterInput::ChangeCameraState(std::string_view cameraState, bool useLerp) {
  changeCameraState = true;
  customCameraState.assign(cameraState);
  smoothCameraState = useLerp;
  if (CharacterCamera* cam = tpCamera.Get()) cam->ChangeState(cameraState, useLerp);
}

// Only drops the custom choice; the view moves when UpdateCameraStates next picks a state.
void CharacterInput::ResetCameraState() {
  changeCameraState = false;
  customCameraState.clear();
}

void CharacterInput::RestoreDefaultCameraState() {
  ResetCameraState();
  if (CharacterCamera* cam = tpCamera.Get()) cam->ChangeState(defaultCameraState, true);
}

void CharacterInput::UpdateCameraStates() {
  CharacterCamera* cam = tpCamera.Get();
  MotorControllerCore* cc = Motor();
  if (!cam || !cc) return;
  // The order is the priority: a custom state beats crouching, which beats strafing.
  if (changeCameraState) {
    ChangeCharacterCameraState(*cam, customCameraState, smoothCameraState);
  } else if (cc->isCrouching()) {
    ChangeCharacterCameraState(*cam, "Crouch", true);
  } else if (cc->isStrafing) {
    ChangeCharacterCameraState(*cam, "Strafing", true);
  } else {
    ChangeCharacterCameraState(*cam, defaultCameraState, true);
  }
}

// ---------------------------------------------------------------- melee and shooter levels

namespace {
constexpr std::int32_t kIsAimingParam = Animator::StringToHash("IsAiming");
constexpr std::int32_t kShootState = Animator::StringToHash("Shoot");
constexpr std::int32_t kReloadState = Animator::StringToHash("Reload");
constexpr double kPendingShotSeconds = 0.3;

void PlayStateIfPresent(Animator* a, std::int32_t state) {
  if (!a || !a->HasController()) return;
  // Searches from the top layer down and plays on the first that has the state. With three layers
  // and the state on 0 and 1, it plays on layer 1.
  for (int layer = a->LayerCount() - 1; layer >= 0; --layer) {
    if (!a->HasState(layer, state)) continue;
    a->CrossFadeInFixedTime(state, 0.05f, layer);
    return;
  }
}
}  // namespace

bool MeleeInputCore::MeleeAttackConditions() const {
  MotorControllerCore* cc = input_ ? input_->Motor() : nullptr;
  // The cast finds the shooter level when this object has one and gives null in a melee-only
  // chain.
  if (const auto* shooter = dynamic_cast<const ShooterInputCore*>(input_); shooter && shooter->isAiming) return false;
  return cc && !cc->customAction && !cc->isRolling && !cc->IsDead() && cc->isGrounded;
}

MeleeManager* MeleeInputCore::GetMeleeManager() {
  if (!meleeManager && input_) meleeManager = input_->GetSceneObject().GetComponent<MeleeManager>();
  return meleeManager.Get();
}

void MeleeInputCore::MeleeInput() {
  // Blocking is worked out first and rules out an attack in the same frame.
  isBlocking = blockInput.useInput && blockInput.GetButton() && MeleeAttackConditions();
  isAttacking = false;
  if (!MeleeAttackConditions() || isBlocking) return;
  // The weak attack is tested first, so pressing both buttons together starts only that one.
  if (weakAttackInput.useInput && weakAttackInput.GetButtonDown()) {
    isAttacking = true;
    if (MeleeManager* m = GetMeleeManager()) m->StartAttack(false);
    onWeakAttack.Invoke();
  } else if (strongAttackInput.useInput && strongAttackInput.GetButtonDown()) {
    isAttacking = true;
    if (MeleeManager* m = GetMeleeManager()) m->StartAttack(true);
    onStrongAttack.Invoke();
  }
}

ShooterManager* ShooterInputCore::GetShooterManager() {
  if (!shooterManager && input_) shooterManager = input_->GetSceneObject().GetComponent<ShooterManager>();
  return shooterManager.Get();
}

void ShooterInputCore::ShooterInput() {
  MotorControllerCore* cc = input_ ? input_->Motor() : nullptr;
  ShooterManager* manager = GetShooterManager();
  // Without a manager the flag keeps whatever value was set on it from outside.
  if (manager) hasShooterWeapon = manager->CurrentWeapon() != nullptr;
  const bool can = cc && hasShooterWeapon && !cc->customAction && !cc->IsDead() && !cc->isRolling;
  isAiming = can && aimInput.useInput && aimInput.GetButton();
  isShooting = false;
  // Runs before the early return below, so losing the weapon or starting a roll while aiming also
  // gives the strafe mode back.
  UpdateAimStrafe();
  // Only on a change: the rope's aim drives the same parameter.
  if (isAiming != aimingShown_) {
    aimingShown_ = isAiming;
    // input_ needs no test: the flags first differ when aiming starts, which already required a
    // motor reached through it.
    if (Animator* a = input_->GetAnimator(); a && a->HasParameter(kIsAimingParam)) a->SetBool(kIsAimingParam, isAiming);
  }
  if (!can) return;
  // A press while the character still turns to the view (or the gun is not ready yet) is kept
  // a moment and fires as soon as it can.
  const double now = input_->GetTime().TimeSinceStart();
  // A press at 10.0 s stays wanted until 10.3 s: if the character lines up at 10.2 it fires even
  // though the button was released. Letting go of the aim cancels it.
  if (isAiming && shotInput.useInput && shotInput.GetButtonDown()) pendingShotUntil_ = now + kPendingShotSeconds;
  if (!isAiming) pendingShotUntil_ = -1.0;
  const bool wantsShot = shotInput.useInput && (shotInput.GetButton() || now <= pendingShotUntil_);
  if (isAiming && wantsShot && IsAimAlignWithForward()) {
    // Held fire: the weapon's rate of fire decides which frames shoot.
    const bool fired = !manager || manager->Shoot(input_->MainCamera());
    isShooting = fired;
    const ShooterWeapon* w = manager ? manager->CurrentWeapon() : nullptr;
    // Fired, or nothing to fire: an empty clip clicks once, not for every waiting frame.
    if (fired || (w && (w->isReloading || (w->ammo <= 0 && !w->infiniteAmmo)))) pendingShotUntil_ = -1.0;
    if (fired) {
      PlayStateIfPresent(input_->GetAnimator(), kShootState);
      onShot.Invoke();
    }
  }
  if (reloadInput.useInput && reloadInput.GetButtonDown()) {
    if (!manager || manager->Reload()) {
      PlayStateIfPresent(input_->GetAnimator(), kReloadState);
      onReload.Invoke();
    }
  }
}

// Leaves the animator alone: aimingShown_ keeps the last value sent, and the next ShooterInput
// compares against it.
void ShooterInputCore::ReleaseAim() {
  isAiming = false;
  isShooting = false;
  pendingShotUntil_ = -1.0;
  UpdateAimStrafe();
}

// The gun fires only near where the character faces and the view may look anywhere: while
// aiming the motor strafes, which turns the character to the view and keeps the feet sidestepping.
void ShooterInputCore::UpdateAimStrafe() {
  MotorControllerCore* cc = input_ ? input_->Motor() : nullptr;
  if (!cc) return;
  if (isAiming) {
    // The earlier mode is saved only on the first aiming frame; saving it later would record the
    // strafing forced here.
    if (!aimStrafe_) strafeBeforeAim_ = cc->isStrafing;
    aimStrafe_ = true;
    // Checked on every aiming frame, so a strafe toggle pressed while aiming is overridden.
    if (!cc->isStrafing) input_->SetStrafeLocomotion(true);
  } else if (aimStrafe_) {
    aimStrafe_ = false;
    if (cc->isStrafing != strafeBeforeAim_) input_->SetStrafeLocomotion(strafeBeforeAim_);
  }
}

bool ShooterInputCore::IsAimAlignWithForward() const {
  MotorControllerCore* cc = input_ ? input_->Motor() : nullptr;
  CharacterCamera* cam = input_ ? input_->MainCamera() : nullptr;
  if (!cc || !cam) return false;
  Vec3 view = cam->Forward();
  view.y = 0.0f;
  Vec3 fwd = cc->MotorTransform().Forward();
  fwd.y = 0.0f;
  // Looking straight up or down leaves no horizontal direction to compare, so any facing is
  // accepted.
  if (math::SqrMagnitude(math::Normalize(view)) == 0.0f) return true;
  // Heading only, since both vectors were flattened: a view 50 degrees to the side may fire, one
  // at 70 has to wait for the turn.
  return math::Angle(view, fwd) <= 60.0f;
}

std::string_view ShooterInputCore::AimingCameraState() const {
  // The empty result makes the shooter level fall back to the base camera choice.
  if (!isAiming) return {};
  MotorControllerCore* cc = input_ ? input_->Motor() : nullptr;
  return cc && cc->isCrouching() ? "CrouchingAiming" : "Aiming";
}

}  // namespace vigil
