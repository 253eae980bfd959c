#pragma once
// The player's input component. It reads the bindings, feeds the motor (MotorControllerCore,
// on the same object) and drives the third-person camera's state.
//
// Order, which abilities rely on: every frame it raises onUpdate, then handles its own input
// and feeds the animator; every physics step it raises onFixedUpdate, then runs the motor's
// step (ground, stamina, locomotion, rotation). Abilities that take the character over
// subscribe to these two events and set the locks below.
//
// The input chain is built like the motor's (character_motor.h): CharacterInput is the
// basic level; MeleeInputLevel<Base> and ShooterMeleeInputLevel<Base> are mixin levels so a
// layer from elsewhere can sit between them.
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/role_ref.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/input_binding.h"

namespace vigil {

class Animator;
class CharacterCamera;
class HealthComponent;
class MeleeManager;
class MotorControllerCore;
class ShooterManager;

class CharacterInput : public ActionBehaviour {
 public:
  CharacterInput();
  ~CharacterInput() override;

  // Movement and action bindings: keyboard, gamepad and on-screen names.
  InputBinding horizontalInput{"Horizontal", "LeftStickX", "Horizontal"};
  InputBinding verticalInput{"Vertical", "LeftStickY", "Vertical"};
  InputBinding sprintInput{"LeftShift", "LeftStickClick", "Sprint"};
  InputBinding crouchInput{"C", "Y", "Crouch"};
  InputBinding strafeInput{"Tab", "RightStickClick", "RightStickClick"};
  InputBinding jumpInput{"Space", "A", "Jump"};
  InputBinding rollInput{"Q", "B", "Roll"};
  InputBinding rotateCameraXInput{"Mouse X", "RightStickX"};
  InputBinding rotateCameraYInput{"Mouse Y", "RightStickY"};
  InputBinding cameraZoomInput{"Mouse ScrollWheel"};

  // Locks
  bool lockInput = false;        // basic input: movement and actions
  bool lockMoveInput = false;    // movement only: the motor's input reads 0
  bool lockCameraInput = false;  // look input
  bool lockUpdateMoveDirection = false;
  // Look input per second from a fully held stick, in the units a mouse gives per frame
  // (60: at 60 frames per second a held stick turns as far each frame as one mouse unit).
  float stickLookRate = 60.0f;

  // Camera
  Handle<CharacterCamera> tpCamera;
  Handle<CharacterCamera> cameraMain;  // the view movement is relative to (tpCamera by default)
  bool changeCameraState = false;      // a custom state chosen by an ability is in force
  bool smoothCameraState = true;
  std::string customCameraState;
  std::string defaultCameraState = "Default";

  Event<> onUpdate;
  Event<> onFixedUpdate;

  // Companions
  MotorControllerCore* Motor() const;
  Animator* GetAnimator() const;
  CharacterCamera* MainCamera() const { return cameraMain.Get(); }

  // Locks
  virtual void SetBasicInputLock(bool value) { lockInput = value; }
  void SetLockBasicInput(bool value) { SetBasicInputLock(value); }
  virtual void SetLockAllInput(bool value);
  virtual void SetLockCameraInput(bool value) { lockCameraInput = value; }
  virtual void SetStrafeLocomotion(bool value);

  // Camera states
  virtual void ChangeCameraState(std::string_view cameraState, bool useLerp);
  virtual void ResetCameraState();
  virtual void RestoreDefaultCameraState();
  virtual void UpdateCameraStates();

  // Handling, in the order InputHandle runs it.
  virtual void InputHandle();
  virtual void MoveInput();
  virtual void CameraInput();
  virtual void SprintInput();
  virtual void CrouchInput();
  virtual void StrafeInput();
  virtual bool JumpConditions() const;
  virtual void JumpInput();
  virtual bool RollConditions() const;
  virtual void RollInput();
  virtual void UpdateMotorAnimation();

  virtual void InitializeController();
  virtual void InitializeCamera();

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  RoleRef<MotorControllerCore> cc_;
  const InputSystem* registeredInput_ = nullptr;
};

// Melee level: attack and block inputs. A light or strong attack press starts that attack on
// the character's melee manager (which owns the hit boxes and the damage); no attack starts
// while the shooter level aims, so the shot and the light attack can share a button.
class MeleeInputCore {
 public:
  virtual ~MeleeInputCore() = default;
  Handle<MeleeManager> meleeManager;  // the character's, found on first use
  // On a touch screen the HUD's "Attack" button throws the light blow.
  InputBinding weakAttackInput{"Mouse0", "RightShoulder", "Attack"};
  InputBinding strongAttackInput{"Alpha1", "RightTrigger"};
  InputBinding blockInput{"Mouse1", "LeftShoulder"};
  bool isAttacking = false;
  bool isBlocking = false;
  bool lockMeleeInput = false;  // an ability holds the attack and block inputs
  virtual void SetLockMeleeInput(bool value) { lockMeleeInput = value; }
  Event<> onWeakAttack;
  Event<> onStrongAttack;
  virtual void MeleeInput();
  virtual bool MeleeAttackConditions() const;
  MeleeManager* GetMeleeManager();

 protected:
  void BindMelee(CharacterInput& input) { input_ = &input; }
  CharacterInput* input_ = nullptr;
};

template <class Base>
class MeleeInputLevel : public Base, public MeleeInputCore {
  static_assert(std::is_base_of_v<CharacterInput, Base>, "the melee level sits on a character input");

 public:
  MeleeInputLevel() { MeleeInputCore::BindMelee(*this); }
  void InputHandle() override {
    Base::InputHandle();
    if (!this->lockInput && !this->lockMeleeInput) MeleeInputCore::MeleeInput();
  }
};

// Shooter level: aiming and shooting. Aiming needs a firearm in hand (`hasShooterWeapon`,
// kept up to date from the character's shooter manager when it has one); while aiming the
// camera takes "Aiming" or, crouched, "CrouchingAiming", the motor strafes so the character
// turns to the view, shots go to the view's aim point and the animator's "IsAiming" follows.
class ShooterInputCore {
 public:
  virtual ~ShooterInputCore() = default;
  Handle<ShooterManager> shooterManager;  // the character's, found on first use
  // The HUD's one "Shoot" button aims while held and fires as it goes down (the shot waits
  // for the turn to the view), as touch shooters do.
  InputBinding aimInput{"Mouse1", "LeftTrigger", "Shoot"};
  InputBinding shotInput{"Mouse0", "RightTrigger", "Shoot"};
  InputBinding reloadInput{"R", "X"};
  bool hasShooterWeapon = false;
  bool isAiming = false;
  bool isShooting = false;
  bool lockShooterInput = false;  // an ability holds the aim, shot and reload inputs
  virtual void SetLockShooterInput(bool value) { lockShooterInput = value; }
  Event<> onShot;
  Event<> onReload;
  virtual void ShooterInput();
  ShooterManager* GetShooterManager();
  // The view and the character face the same way (the arm can point along the view).
  virtual bool IsAimAlignWithForward() const;
  // Camera state while aiming, or empty.
  std::string_view AimingCameraState() const;
  // Ends aiming while an ability holds the shooter input; the strafing aiming forced goes back.
  void ReleaseAim();

 protected:
  void BindShooter(CharacterInput& input) { input_ = &input; }
  CharacterInput* input_ = nullptr;

 private:
  void UpdateAimStrafe();
  bool aimingShown_ = false;
  bool aimStrafe_ = false;          // aiming holds the motor in strafe
  bool strafeBeforeAim_ = false;    // what it goes back to when aiming ends
  double pendingShotUntil_ = -1.0;  // a pressed shot not fired yet waits until then
};

template <class Base>
class ShooterMeleeInputLevel : public Base, public ShooterInputCore {
  static_assert(std::is_base_of_v<CharacterInput, Base>, "the shooter level sits on a character input");

 public:
  ShooterMeleeInputLevel() { ShooterInputCore::BindShooter(*this); }
  void InputHandle() override {
    Base::InputHandle();
    if (!this->lockInput && !this->lockShooterInput) ShooterInputCore::ShooterInput();
    else ShooterInputCore::ReleaseAim();
  }
  void UpdateCameraStates() override {
    const std::string_view aiming = ShooterInputCore::AimingCameraState();
    if (!this->changeCameraState && !aiming.empty()) {
      if (CharacterCamera* cam = this->tpCamera.Get()) ChangeStateOf(*cam, aiming);
      return;
    }
    Base::UpdateCameraStates();
  }

 private:
  static void ChangeStateOf(CharacterCamera& cam, std::string_view state);
};

// Defined out of line so this header needs no camera include.
void ChangeCharacterCameraState(CharacterCamera& cam, std::string_view state, bool smooth);
template <class Base>
void ShooterMeleeInputLevel<Base>::ChangeStateOf(CharacterCamera& cam, std::string_view state) {
  ChangeCharacterCameraState(cam, state, true);
}

using MeleeCombatInput = MeleeInputLevel<CharacterInput>;
using ShooterMeleeInput = ShooterMeleeInputLevel<MeleeCombatInput>;

}  // namespace vigil
