/*
 * Decides what an AI does each frame and turns it into movement, facing and attacks for the motor
 * below. ControlUpdate is the entry: it refreshes the target through Detect at intervals, then
 * flees, handles the target, follows a friend or patrols. Combat overrides ThinkTarget to attack
 * in range and otherwise falls back to the chase; melee fills in TryAttack, while the shooter
 * replaces AttackUpdate with timed bursts. The levels share currentState and currentTarget.
 * InitControl has to run first, as it fetches the navmesh agent and picks the starting state.
 */
#include "platform/package/ai_controller.h"

#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/package/ai_weapon_manager.h"
#include "platform/package/combat_hit.h"
#include "platform/package/health_component.h"
#include "platform/package/melee_manager.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
constexpr std::int32_t kAIState = Animator::StringToHash("AIState");
constexpr std::int32_t kIsAiming = Animator::StringToHash("IsAiming");
constexpr std::int32_t kCanAim = Animator::StringToHash("CanAim");

Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
float FlatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The object a collider stands for: its body's when it rides on one.
SceneObject& OwnerOf(Collider& c) {
  if (Rigidbody* rb = c.AttachedRigidbody()) return rb->GetSceneObject();
  return c.GetSceneObject();
}

void SetBoolIfPresent(Animator* a, std::int32_t id, bool v) {
  if (a && a->HasController() && a->HasParameter(id)) a->SetBool(id, v);
}
}  // namespace

// ---------------------------------------------------------------- control

AIControlCore::AIControlCore() {
  waypoints.reserve(8);
  detectionTags.reserve(4);
}
AIControlCore::~AIControlCore() = default;

void AIControlCore::InitControl() {
  SceneObject& go = Health().GetSceneObject();
  if (!navAgent) navAgent = go.GetComponent<NavMeshAgent>();
  // The motor walks the body; the agent only keeps the way.
  if (NavMeshAgent* agent = navAgent.Get()) agent->updatePosition = false;
  currentState = waypoints.empty() ? AIStateType::Idle : AIStateType::Patrol;
  detectTimer_ = 0.0f;
}

// Does nothing for the state already held, so callers may ask every frame and listeners hear real
// changes only. OnLeaveAttack runs while currentState is still Attack; the shooter drops its aim,
// burst and strafing there, whichever state comes next.
void AIControlCore::ChangeState(AIStateType state) {
  if (state == currentState) return;
  if (currentState == AIStateType::Attack) OnLeaveAttack();
  currentState = state;
  if (Animator* a = MotorAnimator(); a && a->HasController() && a->HasParameter(kAIState))
    a->SetInteger(kAIState, static_cast<int>(state));
  onChangeState.Invoke(static_cast<int>(state));
}

Vec3 AIControlCore::TargetPoint() const {
  if (const SceneObject* t = currentTarget.Get()) return t->GetTransform().Position();
  return lastTargetPosition;
}

float AIControlCore::TargetDistance() const {
  // Infinity fails the attack range test, so no attack starts without a target.
  if (!currentTarget) return std::numeric_limits<float>::infinity();
  return FlatDistance(MotorTransform().Position(), TargetPoint());
}

bool AIControlCore::CanSee(const SceneObject& target) const {
  PhysicsWorld* physics = Physics();
  if (!physics) return false;
  const Vec3 eye = MotorTransform().Position() + kVec3Up * eyeHeight;
  const Vec3 aim = target.GetTransform().Position() + kVec3Up * (eyeHeight * 0.6f);
  const Vec3 to = aim - eye;
  const float dist = math::Magnitude(to);
  if (dist < 1e-4f) return true;
  RaycastHit hit;
  // The ray ends at the aim point, 0.6 of the eye height above the target's position (0.96 for an
  // eye height of 1.6). No obstacle on the way means it is seen; a hit still counts when the
  // collider belongs to the target itself, whose layer may be among the obstacles.
  if (!physics->Raycast(eye, to, hit, dist, obstacleLayer, QueryTriggerInteraction::Ignore,
                        QueryIgnore::Hierarchy(Health().GetSceneObject())))
    return true;
  Collider* c = hit.collider.Get();
  return c && &OwnerOf(*c) == &target;
}

// Picks the nearest visible candidate and makes it the target, even over one already held. Only
// when the scan finds nobody is the held target judged by looser rules: no view cone, and
// loseTargetDistance instead of maxDetectDistance.
void AIControlCore::Detect() {
  PhysicsWorld* physics = Physics();
  if (!physics) return;
  const Transform& tr = MotorTransform();
  const Vec3 pos = tr.Position();
  std::array<Handle<Collider>, 16> found;
  const int n =
      physics->OverlapSphere(pos + kVec3Up * (eyeHeight * 0.5f), maxDetectDistance, found, detectionLayer,
                             QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(Health().GetSceneObject()));
  SceneObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  const Vec3 forward = Flat(tr.Forward());
  for (int i = 0; i < n; ++i) {
    Collider* c = found[static_cast<std::size_t>(i)].Get();
    if (!c) continue;
    SceneObject& candidate = OwnerOf(*c);
    if (!HasAnyTag(candidate, detectionTags)) continue;
    if (const auto* h = candidate.GetComponent<HealthComponent>(); h && h->isDead) continue;
    const Vec3 at = candidate.GetTransform().Position();
    const float d = FlatDistance(pos, at);
    // The sphere touches colliders, whose object's own position may lie farther away, so the range
    // is measured again, flat. On equal distances the first one found stays.
    if (d > maxDetectDistance || d >= bestDistance) continue;
    const Vec3 to = Flat(at - pos);
    // The cone is split to both sides: 140 degrees allows 70 left or right of forward. Within
    // minDetectDistance the angle is not checked, and a candidate exactly above or below has no
    // flat direction to measure.
    if (d > minDetectDistance && math::SqrMagnitude(to) > 0.0f && math::Angle(forward, to) > fieldOfView * 0.5f)
      continue;
    if (!CanSee(candidate)) continue;
    best = &candidate;
    bestDistance = d;
  }
  const double now = Health().GetTime().TimeSinceStart();
  SceneObject* current = currentTarget.Get();
  if (best) {
    const bool fresh = best != current;
    currentTarget = best;
    lastTargetPosition = best->GetTransform().Position();
    lastSeenTime = now;
    targetInSight = true;
    if (fresh) onDetectTarget.Invoke();
    return;
  }
  // The current target out of the view cone is still known while in sight nearby.
  if (current) {
    const auto* h = current->GetComponent<HealthComponent>();
    targetInSight = (!h || !h->isDead) && FlatDistance(pos, current->GetTransform().Position()) <= loseTargetDistance &&
                    CanSee(*current);
    if (targetInSight) {
      lastTargetPosition = current->GetTransform().Position();
      lastSeenTime = now;
    }
    // Death or distance drops the target at once, but lost sight only after targetMemoryTime: last
    // seen at 20.0 s with a memory of 4, it is kept through 24.0 s. Until then the chase still
    // heads for the target's actual position.
    const bool lost = (h && h->isDead) || FlatDistance(pos, current->GetTransform().Position()) > loseTargetDistance ||
                      now - lastSeenTime > targetMemoryTime;
    if (lost) {
      currentTarget.Reset();
      targetInSight = false;
      onLoseTarget.Invoke();
    }
  }
}

void AIControlCore::MoveTo(const Vec3& goal, float level, float stopDistance) {
  const Vec3 pos = MotorTransform().Position();
  if (FlatDistance(pos, goal) <= stopDistance) {
    StopMoving();
    lookDirection = Flat(goal - pos);
    return;
  }
  Vec3 steer = goal;
  NavMeshAgent* agent = useNavMeshAgent ? navAgent.Get() : nullptr;
  if (agent) {
    const double now = Health().GetTime().TimeSinceStart();
    const bool moved = FlatDistance(plannedGoal_, goal) > repathDistance;
    // Both cases wait out repathInterval, so neither a missing path nor a running goal causes a
    // plan every frame. The first plan is immediate because lastPlanTime_ starts far in the past.
    if ((!agent->HasPath() && now - lastPlanTime_ >= repathInterval) ||
        (moved && now - lastPlanTime_ >= repathInterval)) {
      agent->SetDestination(goal);
      plannedGoal_ = goal;
      lastPlanTime_ = now;
    }
    if (agent->HasPath()) steer = agent->SteeringTarget();
  }
  SetMovement(steer - pos, level);
  // The steering point can coincide with the AI's own position and give no direction; head
  // straight for the goal then.
  if (math::SqrMagnitude(desiredDirection) == 0.0f) SetMovement(goal - pos, level);
}

bool AIControlCore::ShouldFlee() const {
  if (fleeHealthPercent <= 0.0f || !currentTarget) return false;
  const HealthComponent& h = Health();
  return h.MaxHealth() > 0.0f && h.currentHealth <= h.MaxHealth() * fleeHealthPercent;
}

void AIControlCore::Patrol() {
  if (waypoints.empty()) {
    ChangeState(AIStateType::Idle);
    StopMoving();
    return;
  }
  ChangeState(AIStateType::Patrol);
  if (currentWaypoint >= static_cast<int>(waypoints.size())) currentWaypoint = 0;
  const Vec3 goal = waypoints[static_cast<std::size_t>(currentWaypoint)];
  // Arrival counts within waypointReach, while MoveTo below stops only at half of it (0.8 against
  // 0.4), so the walk does not halt short of the waiting zone.
  if (FlatDistance(MotorTransform().Position(), goal) <= waypointReach) {
    StopMoving();
    waitTimer += DeltaTime();
    if (waitTimer >= patrolWaitTime) {
      waitTimer = 0.0f;
      currentWaypoint = (currentWaypoint + 1) % static_cast<int>(waypoints.size());
    }
    return;
  }
  MoveTo(goal, patrolSpeed, waypointReach * 0.5f);
}

void AIControlCore::Flee() {
  ChangeState(AIStateType::Flee);
  const Vec3 pos = MotorTransform().Position();
  Vec3 away = Flat(pos - TargetPoint());
  // Standing on the threat leaves no direction to run, so back away from the current facing.
  if (math::SqrMagnitude(away) < 1e-6f) away = -Flat(MotorTransform().Forward());
  // The goal is measured from the present position and moves along with the AI, so fleeing goes on
  // until ControlUpdate chooses otherwise.
  MoveTo(pos + math::Normalize(away) * fleeDistance, fleeSpeed, 0.1f);
}

void AIControlCore::ThinkTarget() {
  ChangeState(AIStateType::Chase);
  MoveTo(TargetPoint(), chaseSpeed, chaseStopDistance);
}

// The order of the checks sets the priority. Death comes before ragdoll, and both skip detection.
// Detection comes before the hit reaction, so a staggered AI still gains or loses targets while it
// stands still. A target outranks a friend, and a friend outranks the patrol.
void AIControlCore::ControlUpdate() {
  if (IsDead()) {
    ChangeState(AIStateType::Dead);
    StopMoving();
    return;
  }
  if (IsRagdolled()) {
    StopMoving();
    return;
  }
  detectTimer_ -= DeltaTime();
  if (detectTimer_ <= 0.0f) {
    detectTimer_ = detectionInterval;
    Detect();
  }
  if (Character().IsInHitReaction()) {
    StopMoving();
    return;
  }
  lookDirection = kVec3Zero;
  if (currentTarget) {
    if (ShouldFlee()) Flee();
    else ThinkTarget();
    return;
  }
  if (SceneObject* friendObject = followTarget.Get()) {
    ChangeState(AIStateType::Follow);
    const Vec3 at = friendObject->GetTransform().Position();
    const float d = FlatDistance(MotorTransform().Position(), at);
    // Hurries only when far behind: with followDistance 3, it uses chaseSpeed beyond 9, then
    // patrolSpeed until it is 3 away.
    MoveTo(at, d > followDistance * 3.0f ? chaseSpeed : patrolSpeed, followDistance);
    return;
  }
  Patrol();
}

// ---------------------------------------------------------------- combat

void AICombatCore::ThinkTarget() {
  const float d = TargetDistance();
  if (targetInSight && d <= AttackRange()) {
    // Read before ChangeState, which would make the comparison false on the first frame too.
    const bool entering = currentState != AIStateType::Attack;
    ChangeState(AIStateType::Attack);
    StopMoving();
    lookDirection = Vec3(TargetPoint() - MotorTransform().Position());
    lookDirection.y = 0.0f;
    if (entering) attackTimer = 0.25f;  // a beat to face the target first
    AttackUpdate();
    return;
  }
  AIControlCore::ThinkTarget();
}

// The timer restarts only when an attack really started; a refused one, such as a melee swing
// asked for during another, is tried again next frame.
void AICombatCore::AttackUpdate() {
  attackTimer -= DeltaTime();
  if (attackTimer > 0.0f) return;
  if (TryAttack()) {
    ++attacksMade;
    attackTimer = Health().GetEngine().GetRandom().Range(minTimeToAttack, std::max(minTimeToAttack, maxTimeToAttack));
  }
}

// ---------------------------------------------------------------- melee

MeleeManager* AIMeleeCore::GetMeleeManager() {
  if (!meleeManager) meleeManager = Health().GetSceneObject().GetComponent<MeleeManager>();
  return meleeManager.Get();
}

bool AIMeleeCore::TryAttack() {
  MeleeManager* m = GetMeleeManager();
  if (!m || m->isAttacking) return false;
  const bool strong = Health().GetEngine().GetRandom().Value() < strongAttackChance;
  return m->StartAttack(strong);
}

// ---------------------------------------------------------------- shooter

AIShooterCore::AIShooterCore() { chaseStopDistance = 0.0f; }

AIWeaponManager* AIShooterCore::GetWeaponManager() {
  if (!weaponManager) weaponManager = Health().GetSceneObject().GetComponent<AIWeaponManager>();
  return weaponManager.Get();
}

ShooterWeapon* AIShooterCore::CurrentWeapon() {
  AIWeaponManager* m = GetWeaponManager();
  return m ? m->CurrentWeapon() : nullptr;
}

void AIShooterCore::ReadReloading(ShooterWeapon& weapon) {
  const Animator* a = MotorAnimator();
  const bool animReload = a && a->HasController() && a->IsTagPlaying("IsReloading");
  isReloading = weapon.isReloading || animReload;
}

void AIShooterCore::SetAimEnabled(bool enabled, ShooterWeapon* weapon) {
  if (aimEnabled == enabled) return;
  aimEnabled = enabled;
  if (!weapon) return;
  if (enabled) weapon->onEnableAim.Invoke();
  else weapon->onDisableAim.Invoke();
}

bool AIShooterCore::CheckCanAiming() {
  const Animator* a = MotorAnimator();
  const bool equipping = a && a->HasController() && a->IsTagPlaying("IsEquipping");
  return CurrentWeapon() && !isReloading && !equipping && !IsDead() && !IsRagdolled();
}

void AIShooterCore::UpdateShooterAnimator() {
  ShooterWeapon* weapon = CurrentWeapon();
  Animator* a = MotorAnimator();
  if (!weapon) {
    SetBoolIfPresent(a, kIsAiming, false);
    return;
  }
  // CheckCanAiming reads isReloading, so the reload state has to be refreshed first. The canAim
  // set here is what AttackUpdate sees on the following frame, since it runs earlier in UpdateAI.
  ReadReloading(*weapon);
  canAim = CheckCanAiming();
  // Aiming makes this AI strafe around its target.
  if (isAiming || debugAimLock) {
    isStrafing = true;
    SetAimEnabled(true, weapon);
  } else {
    SetAimEnabled(false, weapon);
  }
  SetBoolIfPresent(a, kIsAiming, (isAiming || debugAimLock) && canAim);
  SetBoolIfPresent(a, kCanAim, canAim);
}

void AIShooterCore::OnLeaveAttack() {
  isAiming = false;
  inBurst = false;
  isStrafing = false;
}

// Alternates between waiting and shooting, using its own two timers instead of attackTimer and
// TryAttack. isAiming is raised first so the animator can be told to aim while canAim still blocks
// the shots. waitingTimer starts at zero, so the first burst opens on the first frame that can
// aim; a burst drawn as 1.5 s then calls ShootAt every frame until that time is used up.
void AIShooterCore::AttackUpdate() {
  isAiming = true;
  ShooterWeapon* weapon = CurrentWeapon();
  if (!weapon) return;
  if (weapon->ammo <= 0 && !weapon->infiniteAmmo) {
    weapon->Reload();
    inBurst = false;
    return;
  }
  if (!canAim) return;
  const float dt = DeltaTime();
  Random& random = Health().GetEngine().GetRandom();
  if (!inBurst) {
    waitingTimer -= dt;
    if (waitingTimer > 0.0f) return;
    inBurst = true;
    shootingTimer = random.Range(minTimeShooting, std::max(minTimeShooting, maxTimeShooting));
  }
  const SceneObject* target = currentTarget.Get();
  if (target) {
    AIWeaponManager* m = GetWeaponManager();
    const Vec3 point = target->GetTransform().Position() + kVec3Up * aimHeight;
    if (weapon->ShootAt(point, &Health().GetSceneObject(),
                        m ? std::span<const std::string>(m->ignoreTags) : std::span<const std::string>()))
      ++attacksMade;
  }
  shootingTimer -= dt;
  if (shootingTimer <= 0.0f) {
    inBurst = false;
    waitingTimer = random.Range(minShotWaiting, std::max(minShotWaiting, maxShotWaiting));
  }
}

}  // namespace vigil
