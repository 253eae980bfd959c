#pragma once
// Free climbing on walls whose object carries the tag "FreeClimb". The character attaches
// to a climbable wall in front of it (climb input, or moving into it in the air), then the
// movement input climbs up, down and sideways along the wall. At the top it climbs over
// onto the roof; near the ground climbing down lets go; the jump input jumps off and the
// cancel input drops. While attached the motor runs a custom action with gravity off.
//
// Leaving a climb stamps the game time; a new climb can start only `reEnterDelay` seconds
// after that stamp, so a character that just let go does not grab the same wall again.
#include <cstdint>
#include <limits>
#include <string>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/role_ref.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/input_binding.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class CharacterInput;
class MotorControllerCore;
class HealthComponent;

struct ClimbDragInfo {
  bool inDrag = false;  // attached to a climbable surface
  Vec3 position{0.0f};  // the wall point in front of the chest
  Vec3 normal{0.0f};    // the wall's normal, pointing out of the wall
};

class FreeClimb : public ActionBehaviour {
 public:
  FreeClimb();

  // Settings
  std::string climbTag = "FreeClimb";
  std::uint32_t climbLayer = 1u;
  InputBinding climbInput{"E", "Y", "Climb"};
  InputBinding jumpInput{"Space", "A", "Jump"};
  InputBinding cancelInput{"C", "B", "Crouch"};
  bool autoClimbInAir = true;  // moving into a climbable wall in the air grabs it
  float wallDetectDistance = 0.8f;
  float wallDistance = 0.05f;    // gap kept between the capsule and the wall
  float climbSpeed = 1.5f;       // metres per second
  float climbUpDuration = 0.6f;  // the move over the top edge
  float jumpOffSpeed = 4.0f;
  float reEnterDelay = 2.0f;
  float handIKSmooth = 8.0f;

  // State
  ClimbDragInfo dragInfo;
  bool isClimbingUp = false;
  double lastClimbTransitionTime = -std::numeric_limits<double>::infinity();
  float handIKWeight = 0.0f;
  Vec3 leftHandTarget{0.0f};
  Vec3 rightHandTarget{0.0f};

  Event<> OnEnterClimb;
  Event<> OnExitClimb;
  Event<> OnClimbUp;

  MotorControllerCore* Motor() const;
  CharacterInput* Input() const { return tpInput.Get(); }

  // Whether a climb may start now (not climbing, not dead, the re-entry delay is over).
  virtual bool CanEnterClimb() const;
  // A climbable wall straight ahead: fills `hit`.
  virtual bool FindClimbWall(RaycastHit& hit) const;
  // Attaches to the wall found last (dragInfo).
  virtual void EnterClimb();
  virtual void ExitClimb();
  // Where the hands should be on the wall, with their weight.
  virtual void UpdateHandIK();
  // Tries to start a climb against the wall ahead; true when it started.
  bool TryEnterClimb();

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  // A climb switched off or destroyed mid-wall lets go, or the motor would stay held.
  void OnDisable() override;

 protected:
  virtual void ClimbMovement();
  virtual void StartClimbUp(const Vec3& top);
  void FinishClimbUp();
  void Detach();

  Handle<CharacterInput> tpInput;
  RoleRef<MotorControllerCore> cc_;
  Vec3 climbUpStart_{0.0f};
  Vec3 climbUpTarget_{0.0f};
  float climbUpTimer_ = 0.0f;
};

}  // namespace vigil
