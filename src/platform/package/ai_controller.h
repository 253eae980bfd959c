#pragma once
// The AI controller levels over the AI motor:
//   control   patrol between waypoints, detection (tags, layer mask, range, field of view,
//             line of sight against the obstacle layers), chase, flee, follow a friend;
//             moves straight or along a navmesh path (useNavMeshAgent + a NavMeshAgent)
//   combat    attack when the target is in range and in sight, at random intervals
//   melee     attacks through the character's melee manager
//   shooter   aims and shoots the weapon of the AI weapon manager in bursts: each burst
//             lasts minTimeShooting..maxTimeShooting s, then it waits minShotWaiting..
//             maxShotWaiting s; reloads when the clip is empty
// Like the motor, each level is a mixin template over a non-template core compiled once.
// A dead or ragdolled AI does nothing; a staggered one (hit reaction) stands still.
#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/ai_character_motor.h"
#include "platform/physics/layer_mask.h"

namespace vigil {

class NavMeshAgent;
class MeleeManager;
class ShooterWeapon;
class AIWeaponManager;
class SceneObject;

class AIControlCore : public virtual AIMotorCore {
 public:
  enum class AIStateType { Idle = 0, Patrol = 1, Chase = 2, Attack = 3, Flee = 4, Follow = 5, Dead = 6 };

  AIControlCore();
  ~AIControlCore() override;

  // Detection
  std::vector<std::string> detectionTags{"Player"};
  LayerMask detectionLayer = LayerMask::Layer(8);
  LayerMask obstacleLayer = LayerMask::Layer(0);
  float maxDetectDistance = 15.0f;
  float minDetectDistance = 2.0f;  // sensed this close whatever the view
  float fieldOfView = 140.0f;      // degrees, centred on the forward
  float loseTargetDistance = 25.0f;
  float targetMemoryTime = 4.0f;  // seconds a target out of sight is still hunted
  float detectionInterval = 0.1f;
  float eyeHeight = 1.6f;
  // Movement
  bool useNavMeshAgent = false;
  float repathDistance = 1.0f;  // re-plan when the goal has moved this far
  float repathInterval = 0.5f;  // at most this often
  std::vector<Vec3> waypoints;
  float waypointReach = 0.8f;
  float patrolWaitTime = 1.0f;
  float patrolSpeed = 0.5f;
  float chaseSpeed = 1.0f;
  float fleeSpeed = 1.5f;
  float chaseStopDistance = 1.2f;
  float fleeHealthPercent = 0.0f;  // flee at or below this share of the maximum; 0 never
  float fleeDistance = 15.0f;
  Handle<SceneObject> followTarget;  // a friend to stay near when there is no enemy
  float followDistance = 3.0f;

  // State
  AIStateType currentState = AIStateType::Idle;
  Handle<SceneObject> currentTarget;
  Vec3 lastTargetPosition{0.0f};
  bool targetInSight = false;
  double lastSeenTime = -1e9;
  int currentWaypoint = 0;
  float waitTimer = 0.0f;
  Handle<NavMeshAgent> navAgent;

  Event<> onDetectTarget;
  Event<> onLoseTarget;
  Event<int> onChangeState;

  // Distance (flat) to the current target; infinity without one.
  float TargetDistance() const;
  Vec3 TargetPoint() const;
  bool CanSee(const SceneObject& target) const;
  virtual void Detect();
  void ChangeState(AIStateType state);
  // Steering toward a point, straight or along the navmesh.
  void MoveTo(const Vec3& goal, float level, float stopDistance);

  void InitControl();
  // The AI's thinking for this frame.
  void ControlUpdate();

 protected:
  // What to do about a target in hand; the combat level decides on attacks.
  virtual void ThinkTarget();
  virtual void OnLeaveAttack() {}
  void Patrol();
  void Flee();
  bool ShouldFlee() const;

 private:
  float detectTimer_ = 0.0f;
  double lastPlanTime_ = -1e9;
  Vec3 plannedGoal_{1e9f};
};

class AICombatCore : public virtual AIControlCore {
 public:
  float attackDistance = 1.6f;
  float minTimeToAttack = 0.6f;
  float maxTimeToAttack = 1.4f;
  float attackTimer = 0.0f;
  int attacksMade = 0;

  virtual float AttackRange() const { return attackDistance; }
  // One attack now; false when none could start.
  virtual bool TryAttack() { return false; }

 protected:
  void ThinkTarget() override;
  // Every frame in the attack state, facing the target.
  virtual void AttackUpdate();
};

class AIMeleeCore : public virtual AICombatCore {
 public:
  float strongAttackChance = 0.3f;
  Handle<MeleeManager> meleeManager;
  MeleeManager* GetMeleeManager();
  bool TryAttack() override;
};

class AIShooterCore : public virtual AICombatCore {
 public:
  AIShooterCore();
  float shotDistance = 12.0f;
  float minTimeShooting = 1.0f;
  float maxTimeShooting = 2.0f;
  float minShotWaiting = 0.6f;
  float maxShotWaiting = 1.4f;
  float aimHeight = 1.2f;  // where on the target the shots go, above its feet
  bool debugAimLock = false;

  bool isAiming = false;
  bool isReloading = false;
  bool canAim = false;
  bool aimEnabled = false;  // the weapon has been told it aims
  bool inBurst = false;
  float shootingTimer = 0.0f;
  float waitingTimer = 0.0f;

  Handle<AIWeaponManager> weaponManager;
  AIWeaponManager* GetWeaponManager();
  ShooterWeapon* CurrentWeapon();
  float AttackRange() const override { return shotDistance; }

  // The animator's aiming bools and the weapon's aim events from isAiming.
  virtual void UpdateShooterAnimator();
  virtual bool CheckCanAiming();

 protected:
  void AttackUpdate() override;
  void OnLeaveAttack() override;
  // Shared by the animator updates: reload state from the animator and the weapon.
  void ReadReloading(ShooterWeapon& weapon);
  void SetAimEnabled(bool enabled, ShooterWeapon* weapon);
};

template <class Base>
class AIControlLevel : public Base, public virtual AIControlCore {
  static_assert(std::is_base_of_v<AIMotorCore, Base>, "the control level sits on an AI motor");

 public:
  void Start() override {
    Base::Start();
    AIControlCore::InitControl();
  }
  void UpdateAI() override {
    Base::UpdateAI();
    AIControlCore::ControlUpdate();
  }
};

template <class Base>
class AICombatLevel : public Base, public virtual AICombatCore {
  static_assert(std::is_base_of_v<AIControlCore, Base>, "the combat level sits on an AI control level");
};

template <class Base>
class AIMeleeLevel : public Base, public virtual AIMeleeCore {
  static_assert(std::is_base_of_v<AICombatCore, Base>, "the melee level sits on an AI combat level");
};

template <class Base>
class AIShooterLevel : public Base, public virtual AIShooterCore {
  static_assert(std::is_base_of_v<AICombatCore, Base>, "the shooter level sits on an AI combat level");

 public:
  void UpdateAI() override {
    Base::UpdateAI();
    this->UpdateShooterAnimator();
  }
};

using AIController = AIControlLevel<AICharacterMotor>;
using AIControllerCombat = AICombatLevel<AIController>;
using AIControllerMelee = AIMeleeLevel<AIControllerCombat>;
using AIControllerShooter = AIShooterLevel<AIControllerCombat>;

}  // namespace vigil
