#pragma once
// The hookshot: a straight-line pull of the player to the point the camera looks at.
//
// Two triggers. The E key hooks whatever the camera ray hits. The on-screen rope button
// (Ropebtn) latches: from then on, every frame the camera looks at a climbable building
// (collider tagged "FreeClimb") whose BuildingColliderchk does not refuse it, that building is
// hooked without another press, also in the middle of a throw or flight.
//
// A hook first throws the rope (500 m/s); once it has reached the hook point the character
// flies there on its character-controller collider (capsule off, body kinematic) at
// 5 m/s per metre of distance, held within 50..200 m/s, and lands within 1 m of it.
// Everything runs in the per-frame update: the state's handler first, then the rope-button
// test, so a re-hook takes effect from the next frame.
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine_instance.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/input/input_names.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class CapsuleCollider;
class CharacterController;
class Rigidbody;
class axRope;
class MotorControllerCore;
class SceneObject;

class Ropebehaviour : public Component {
 public:
  enum class State : std::int32_t { Normal = 0, HookshotThrown = 1, HookshotFlyingPlayer = 2 };

  static constexpr float kThrowSpeed = 500.0f;   // m/s of rope
  static constexpr float kSpeedPerMetre = 5.0f;  // flight speed per metre of distance
  static constexpr float kMinSpeedDistance = 10.0f;
  static constexpr float kMaxSpeedDistance = 40.0f;
  static constexpr float kArriveDistance = 1.0f;
  static constexpr const char* kClimbTag = "FreeClimb";
  static constexpr const char* kRopeButtonHookMessage = "workinggggggggggggg";
  static constexpr const char* kThrowMessage = "Working";

  Ropebehaviour() = default;

  // The last hookshot that became active.
  static inline EngineInstance<Ropebehaviour> Instance;

  Handle<SceneObject> Particle;                     // carries the flight's particle system
  Handle<SceneObject> hookshot;                     // the hook line: stretched along its forward to the hook
  Handle<CharacterController> characterController;  // found on the character when not set
  Handle<SceneObject> playerCamera;                 // the camera's object; its forward is the view
  Handle<axRope> waveRope;                          // draws the line when set (the hook stays hidden)
  State state = State::Normal;
  Vec3 hookshotPosition{0.0f};
  float hookshotSize = 0.0f;
  bool Ropebutton = false;
  RaycastHit raycastHit;

  // Bound to the on-screen rope button.
  void Ropebtn() { Ropebutton = true; }
  // The key that fires the hookshot (the mission panel's key hint names it).
  static constexpr KeyCode kHookshotKey = KeyCode::E;

  void HandleHookshotStart();
  void HandleHookshotThrow();
  void HandleHookshotMovement();
  void StopHookshot();
  bool TestInputDownHookshot() const;

  // Flight speed for a distance to the hook.
  static float FlightSpeed(float distance);

  void Start() override;
  void Update() override;

 private:
  bool CastCameraRay();
  void RopeButtonHook();
  // Capsule off, character controller on, body kinematic: the flight's collider.
  void SetOwnBody(bool flying);
  void TakeFlightColliders();
  MotorControllerCore* Motor() const;
  void StretchHook(float length);
  void PlayParticle(bool play);
  float DistanceToHook() const;
  void ThrowWaveRope();
  // Arrived at a climbable wall: the hero clings to it instead of dropping.
  void HandToFreeClimb(const Collider* hooked);

  Handle<Collider> hooked_;  // the collider of the hook in progress
  Vec3 hookNormal_{0.0f};    // the surface normal at the hook point
  bool waveAttached_ = false;
  std::vector<std::uint64_t> reportedUnmarked_;
};

}  // namespace vigil
