#pragma once
// The AI controller levels over the AI motor:
//   control   patrol between waypoints, detection (tags, layer mask, range, field of view,
//             line of sight against the obstacle layers), chase, flee, follow a friend;
//             moves straight or along a navmesh path (useNavMeshAgent + a NavMeshAgent)
//   combat    attack when the target is in range and in sight, at random intervals
//   melee     attacks through the character's melee manager
//   shooter   aims and shoots the weapon of the AI weapon manager in bursts: each burst
//             lasts minTimeShooting..maxTimeShooting s, then it waits minShotWaiting..
//             maxShotWaiting s; reloads when the clip is empty, standing where he is;
//             moves between cover points on his roof when hit or flanked
// Like the motor, each level is a mixin template over a non-template core compiled once.
// A dead or ragdolled AI does nothing; a staggered one (hit reaction) stands still.
//
// What makes them opponents rather than targets:
//   - a hit turns the victim on whoever dealt it, and a fight, a shot or a death is heard by
//     the others within `hearingRadius` (shots: `ShooterWeapon::hearingRadius`), who come to
//     where it happened;
//   - a target out of sight is hunted at the place he was last seen, where the AI looks round
//     until its memory runs out (no tracking through walls);
//   - AIs keep `personalSpace` from each other, so chasers spread round their target instead
//     of stacking up; melee AIs take turns (at most `maxAttackers` swinging at one target)
//     and wind up for `windUpTime` before a blow (`IsWindingUp`, `onWindUp`);
//   - shooters scatter their shots: the cone widens with the distance and with the target's
//     speed, scaled by `spreadScale`.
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
class Scene;
struct DamageInfo;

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
  float hearingRadius = 15.0f;  // a fight or a death nearby is heard this far
  float personalSpace = 1.1f;   // kept from other AIs: a body's width and a margin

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
  int alertsHeard = 0;

  // The AIs whose controllers have started and are not yet destroyed, of every scene.
  static const std::vector<AIControlCore*>& All();
  // Every active AI of a scene. By index: a callback that ends an AI skips nothing after it.
  template <class F>
  static void ForEachIn(const Scene& scene, F&& fn) {
    const std::vector<AIControlCore*>& all = All();
    for (std::size_t i = 0; i < all.size(); ++i) {
      AIControlCore* ai = all[i];
      if (InScene(*ai, scene)) fn(*ai);
    }
  }
  // Tells the AIs of the scene within `radius` of `at` that `culprit` made a noise there.
  static void AlertAround(const Scene& scene, const Vec3& at, float radius, SceneObject* culprit,
                          const AIControlCore* except = nullptr);
  // A noise from `culprit`: one of its detection tags is hunted where it stands now.
  virtual void Hear(SceneObject& culprit);
  // A hit taken: the attacker becomes the target, and the fight is heard around.
  virtual void OnDamaged(const DamageInfo& damage);
  // Push away from the other AIs closer than personalSpace (flat; zero when none is).
  Vec3 Separation() const;

  // Distance (flat) to the current target; infinity without one.
  float TargetDistance() const;
  Vec3 TargetPoint() const;
  bool CanSee(const SceneObject& target) const;
  virtual void Detect();
  // How far round him Detect looks (the flat distance still has to be within
  // maxDetectDistance).
  virtual float DetectRadius() const { return maxDetectDistance; }
  void ChangeState(AIStateType state);
  // Steering toward a point, straight or along the navmesh.
  void MoveTo(const Vec3& goal, float level, float stopDistance);

  void InitControl();
  // The AI's thinking for this frame. Far from the hero and the camera (DetailFocus) it
  // thinks every few frames, over the time it skipped; near them, every frame.
  void ControlUpdate();
  bool ControlStarted() const { return registered_; }
  // How many times it has thought, and the interval of the last frame (1 near the focus).
  std::uint64_t ThinkCount() const { return thinkCount_; }
  int ThinkInterval() const { return thinkInterval_; }

 protected:
  // What to do about a target in hand; the combat level decides on attacks.
  virtual void ThinkTarget();
  virtual void OnLeaveAttack() {}
  void Patrol();
  void Flee();
  bool ShouldFlee() const;
  // Walks to where the target was last seen and looks round there.
  void Search();
  // The time this think covers: one frame's near the focus, the skipped frames' far away.
  float ThinkDeltaTime() const { return thinkDelta_; }

 private:
  static bool InScene(const AIControlCore& ai, const Scene& scene);
  void Register();
  void Unregister();
  bool registered_ = false;
  float searchSweep_ = 0.0f;
  float detectTimer_ = 0.0f;
  float thinkDelta_ = 0.0f;
  float skippedThink_ = 0.0f;
  std::uint64_t thinkCount_ = 0;
  std::uint32_t thinkSlot_ = 0;
  bool thinkSlotTaken_ = false;
  int thinkInterval_ = 1;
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
  float windUpTime = 0.45f;  // s between the tell and the swing: time to block or dodge
  int maxAttackers = 1;      // AIs swinging at one target at once; the others wait their turn
  Handle<MeleeManager> meleeManager;
  Event<> onWindUp;
  MeleeManager* GetMeleeManager();
  // Starts the wind-up of a blow; the swing follows windUpTime later.
  bool TryAttack() override;
  bool IsWindingUp() const { return windUpTimer_ > 0.0f; }
  // Winding up or swinging at its target: what the others wait for.
  bool HoldsTurn() const { return holdsTurn_; }

 protected:
  void AttackUpdate() override;
  void OnLeaveAttack() override;

 private:
  bool TurnFree() const;
  float windUpTimer_ = 0.0f;
  bool strongPending_ = false;
  bool holdsTurn_ = false;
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
  // Scatter cone (radians, half angle): base + per metre of distance + per m/s of the
  // target's speed, all times spreadScale (lower is deadlier).
  float baseSpread = 0.01f;
  float spreadPerMetre = 0.0015f;
  float spreadPerSpeed = 0.025f;
  float spreadScale = 1.0f;
  // A gunman above his target (on a roof) holds his post, where he first took a target: he
  // does not chase off it. He moves between cover points within postRadius of it on the
  // same floor: along the roof's edge his post looks out from, built when he takes the post
  // unless the level gives them. When hit he makes for another one; when flanked (the target
  // in sight, beyond arm's reach, on his level or above, or round behind his edge) for the
  // one farthest from the target, at most once every flankCooldown seconds.
  float postRadius = 6.0f;
  std::vector<Vec3> coverPoints;
  float coverSpacing = 3.0f;
  float flankCooldown = 3.0f;
  float flankReach = 3.5f;  // closer than this it is a brawl, not a flank
  int coverIndex = -1;      // the cover point he holds or makes for; -1 before he has any
  int relocations = 0;
  int flankMoves = 0;
  // With the clip empty he reloads where he stands, gun lowered, facing the target: no
  // shots and no moves until the weapon is ready (a move asked for meanwhile waits).
  int reloads = 0;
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
  // Where this shot goes: the aim point scattered within the cone.
  Vec3 ScatteredAim(const SceneObject& target, const Vec3& aim);
  void ThinkTarget() override;

 public:
  void OnDamaged(const DamageInfo& damage) override;
  // Up on a roof he watches the street below as far out as on the ground.
  float DetectRadius() const override;
  // The target stands where he is flanked (see coverPoints).
  bool Flanked() const;
  // Reloading now: the weapon or the reload clip.
  bool Reloading();
  bool Relocating() const { return relocating_; }
  // The street side of his roof's edge (flat, unit); zero off a roof or before the post.
  const Vec3& EdgeNormal() const { return edgeNormal_; }

 private:
  void TakePost(const Vec3& at);
  bool MoveToCover(int index);

 protected:
  // Room for every cover point TakePost can find, made at the start: a gunman first taking his
  // post in the middle of play does not allocate then.
  void ReserveCoverPoints();

 private:
  bool hasPost_ = false;
  Vec3 post_{0.0f};
  Vec3 edgeNormal_{0.0f};
  bool relocating_ = false;
  Vec3 relocateTo_{0.0f};
  float flankTimer_ = 0.0f;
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
  void Start() override {
    Base::Start();
    this->ReserveCoverPoints();
  }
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
