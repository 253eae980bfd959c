#pragma once
// Knocks an AI character into a physics ragdoll when a vehicle hits it faster than 10 m/s,
// and removes the character 10 s later. The reaction runs once: the component destroys
// itself as it reacts.
//
// The knock-down is also the character's death: its health drops to 0, so the death event
// the level counts fires once (a body that was already dead is not counted again).
//
// The AI pieces it stands down can be wired; left empty they are found on the character at
// impact: the AI (whose single component carries the state machine, the controller levels
// and their melee level) and its melee manager. The package has no hit-damage particle
// component, so that one is stood down only when wired. The ragdoll and head tracking are
// the package's, looked up on the character.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class NavMeshAgent;
class SceneObject;

class AIDamage : public Component {
 public:
  static constexpr float kKnockSpeed = 10.0f;   // m/s; exactly 10 does not count
  static constexpr double kRemoveDelay = 10.0;  // s of game time
  static constexpr const char* kVehicleTag = "Vehicle";
  // Shares of the car's speed the bones leave with: along its way, to the side, upwards.
  static constexpr float kThrowShare = 0.5f;
  static constexpr float kSideShare = 0.5f;
  static constexpr float kLiftShare = 0.35f;

  AIDamage() = default;

  // Destroyed on impact when set. Nothing in the game sets it by default.
  Handle<NavMeshAgent> agent;
  // Root of the ragdoll bones; every rigid body at or under it is handed to the simulation.
  Handle<SceneObject> playerRoot;
  // Body parts, each with a collider and a damage receiver.
  std::vector<Handle<SceneObject>> AllCollider;

  // AI pieces stood down on impact (see the note above).
  Handle<Component> aiStateMachine;     // found when empty; must exist
  Handle<Component> aiController;       // optional
  Handle<Component> meleeAIController;  // optional
  Handle<Component> meleeManager;       // found when empty; optional
  Handle<Component> hitDamageParticle;  // optional

  void SetAgent(Handle<NavMeshAgent> value) { agent = std::move(value); }

  // Rigid bodies at and under playerRoot (active part only) get kinematic = !active.
  void DisableRagdoll(bool active);

  // True once the reaction ran (for the dump and tests; the component is gone a frame later).

  void OnCollisionEnter(const Collision& collision) override;

 private:
  void React(const Vec3& vehicleVelocity, SceneObject* vehicle);
  void Throw(const Vec3& vehicleVelocity, const SceneObject* vehicle);
  bool reacted_ = false;
};

}  // namespace vigil
