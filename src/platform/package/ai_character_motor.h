#pragma once
// The motor of AI characters (enemies, companions). It is the character motor underneath
// (ground checks, stamina, damage rules, the ragdoll hook-up) steered by the AI instead of
// by input: the AI levels above set a world direction and a speed level (0 stand, 0.5 walk,
// 1 run, 1.5 sprint) each frame; every physics step the motor turns the body toward where
// it goes (or looks) and, when no animator drives it, applies the speed profile.
//
// With an animator the speed is applied in the root-motion callback, as the animation runs:
// idle (or in a custom action) the rigid body is held at the animator's root pose; moving,
// the speed comes from the current profile (free: walk up to 0.5, run up to 1, sprint
// above; strafe: by the strafe magnitude), crouch speed last when crouched.
//
// Chain (see character_motor.h): AIMotorLevel<Base> sits on a character level; the AI
// controller levels (ai_controller.h) sit on it.
#include <type_traits>

#include "platform/animation/animator.h"
#include "platform/core/math.h"
#include "platform/package/character_motor.h"

namespace vigil {

class AIMotorCore : public virtual MotorControllerCore, public AnimatorMoveReceiver {
 public:
  AIMotorCore();
  ~AIMotorCore() override;

  // Set by the AI each frame.
  Vec3 desiredDirection{0.0f};  // world, flat; zero to stand
  float speedLevel = 0.0f;      // 0.5 walk, 1 run, 1.5 sprint
  Vec3 lookDirection{0.0f};     // where to face while standing; zero keeps the heading
  float strafeMagnitude = 0.0f;

  void SetMovement(const Vec3& worldDirection, float level);
  void StopMoving();
  bool IsRagdolled() const { return Character().ragdolled; }
  // The speed the profile gives for the current speed level.
  float ProfileSpeed() const;

  // Per frame: the AI's thinking (levels above extend it) and the animator feed.
  virtual void UpdateAI();
  // Per physics step: motor, rotation and (without animator root motion) speed.
  virtual void FixedUpdateAI();
  // The platform's speed control: moves the body along the desired direction at `speed`.
  virtual void ControlSpeed(float speed);
  // The root-motion callback.
  void OnAnimatorMove() override;
  // The moving part of the root-motion callback: locked movement, locked rotation, speed.
  // True when locked movement ended the callback.
  bool MoveWithRootMotion(Animator& animator, Rigidbody* body);
  // Whether this frame's movement comes from the root-motion callback.
  bool RootMotionDriven() const;

  void InitAI();
};

template <class Base>
class AIMotorLevel : public ControllerLevel<AnimatorLevel<MotorLevel<Base>>>, public virtual AIMotorCore {
  using Chain = ControllerLevel<AnimatorLevel<MotorLevel<Base>>>;

 public:
  void Start() override {
    Chain::Start();
    AIMotorCore::InitAI();
  }
  void Update() override {
    Chain::Update();
    this->UpdateAI();
  }
  void FixedUpdate() override {
    Chain::FixedUpdate();
    this->FixedUpdateAI();
  }
};

using AICharacterMotor = AIMotorLevel<CharacterBase>;

}  // namespace vigil
