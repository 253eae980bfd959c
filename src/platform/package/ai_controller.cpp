#include "platform/package/ai_controller.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/package/combat_hit.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/package/melee_manager.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
constexpr std::int32_t kAIState = Animator::StringToHash("AIState");

Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
float FlatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The object a collider stands for: its body's when it rides on one.
SceneObject& OwnerOf(Collider& c) {
  if (Rigidbody* rb = c.AttachedRigidbody()) return rb->GetSceneObject();
  return c.GetSceneObject();
}

// The AIs whose controllers have started, in start order. Main thread only.
std::vector<AIControlCore*>& Registry() {
  static std::vector<AIControlCore*> all;
  return all;
}
}  // namespace

// ---------------------------------------------------------------- control

AIControlCore::AIControlCore() {
  waypoints.reserve(8);
  detectionTags.reserve(4);
}
AIControlCore::~AIControlCore() { Unregister(); }

void AIControlCore::Register() {
  if (registered_) return;
  registered_ = true;
  Registry().push_back(this);
}

void AIControlCore::Unregister() {
  if (!registered_) return;
  registered_ = false;
  auto& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<AIControlCore*>& AIControlCore::All() { return Registry(); }

bool AIControlCore::InScene(const AIControlCore& ai, const Scene& scene) {
  const HealthComponent& h = ai.Health();
  return &h.GetScene() == &scene && h.IsActiveAndEnabled();
}

void AIControlCore::AlertAround(const Scene& scene, const Vec3& at, float radius, SceneObject* culprit,
                                const AIControlCore* except) {
  if (!culprit) return;
  ForEachIn(scene, [&](AIControlCore& ai) {
    if (&ai == except || ai.IsDead()) return;
    const float hears = radius > 0.0f ? radius : ai.hearingRadius;
    if (FlatDistance(ai.MotorTransform().Position(), at) <= hears) ai.Hear(*culprit);
  });
}

void AIControlCore::Hear(SceneObject& culprit) {
  if (IsDead() || IsRagdolled() || &culprit == &Health().GetSceneObject()) return;
  if (!HasAnyTag(culprit, detectionTags)) return;
  if (const auto* h = culprit.GetComponent<HealthComponent>(); h && h->isDead) return;
  ++alertsHeard;
  // Already fighting him in plain view: nothing new.
  if (currentTarget.Get() == &culprit && targetInSight) return;
  const bool fresh = currentTarget.Get() != &culprit;
  currentTarget = &culprit;
  lastTargetPosition = culprit.GetTransform().Position();
  lastSeenTime = Health().GetTime().TimeSinceStart();
  targetInSight = CanSee(culprit);
  searchSweep_ = 0.0f;
  if (fresh) onDetectTarget.Invoke();
}

void AIControlCore::OnDamaged(const DamageInfo& damage) {
  SceneObject* attacker = damage.sender.Get();
  if (!attacker || attacker == &Health().GetSceneObject()) return;
  Hear(*attacker);
  // Turned on him: facing the attacker at once, even one that struck from behind.
  if (currentTarget.Get() == attacker) {
    targetInSight = targetInSight || FlatDistance(MotorTransform().Position(), attacker->GetTransform().Position()) <=
                                         std::max(minDetectDistance, 3.0f);
    const Vec3 to = Flat(attacker->GetTransform().Position() - MotorTransform().Position());
    if (math::SqrMagnitude(to) > 1e-6f) lookDirection = to;
  }
  AlertAround(Health().GetScene(), MotorTransform().Position(), hearingRadius, attacker, this);
}

Vec3 AIControlCore::Separation() const {
  const Vec3 here = MotorTransform().Position();
  Vec3 push{0.0f};
  for (AIControlCore* other : Registry()) {
    if (other == this || other->IsDead() || other->IsRagdolled()) continue;
    const HealthComponent& h = other->Health();
    if (&h.GetScene() != &Health().GetScene() || !h.IsActiveAndEnabled()) continue;
    Vec3 away = Flat(here - other->MotorTransform().Position());
    float d = math::Magnitude(away);
    if (d >= personalSpace) continue;
    if (d < 1e-3f) {
      // Exactly on top of each other: split by start order.
      away = std::less<const AIControlCore*>{}(other, this) ? kVec3Right : -kVec3Right;
      d = 1e-3f;
    }
    push += away / d * ((personalSpace - d) / personalSpace);
  }
  return push;
}

void AIControlCore::InitControl() {
  Register();
  Health().onReceiveDamage.AddListener(Health(), [this](const DamageInfo& d) { OnDamaged(d); });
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

void AIControlCore::Detect() {
  PhysicsWorld* physics = Physics();
  if (!physics) return;
  const Transform& tr = MotorTransform();
  const Vec3 pos = tr.Position();
  std::array<Handle<Collider>, 16> found;
  const int n =
      physics->OverlapSphere(pos + kVec3Up * (eyeHeight * 0.5f), DetectRadius(), found, detectionLayer,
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
    if (d > maxDetectDistance || d >= bestDistance) continue;
    const Vec3 to = Flat(at - pos);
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
    lookDirection = Flat(goal - pos);
    // Arrived, but not on top of another one: step aside round the goal.
    const Vec3 apart = Separation();
    if (math::SqrMagnitude(apart) > 0.01f) SetMovement(apart, 0.5f);
    else StopMoving();
    return;
  }
  Vec3 steer = goal;
  NavMeshAgent* agent = useNavMeshAgent ? navAgent.Get() : nullptr;
  if (agent) {
    const double now = Health().GetTime().TimeSinceStart();
    const bool moved = FlatDistance(plannedGoal_, goal) > repathDistance;
    if ((!agent->HasPath() && now - lastPlanTime_ >= repathInterval) ||
        (moved && now - lastPlanTime_ >= repathInterval)) {
      agent->SetDestination(goal);
      plannedGoal_ = goal;
      lastPlanTime_ = now;
    }
    if (agent->HasPath()) steer = agent->SteeringTarget();
  }
  Vec3 way = Flat(steer - pos);
  if (math::SqrMagnitude(way) > 1e-6f) way = math::Normalize(way);
  SetMovement(way + Separation() * 1.5f, level);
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

void AIControlCore::Search() {
  ChangeState(AIStateType::Chase);
  const Vec3 pos = MotorTransform().Position();
  if (FlatDistance(pos, lastTargetPosition) > waypointReach) {
    searchSweep_ = 0.0f;
    MoveTo(lastTargetPosition, chaseSpeed, waypointReach * 0.5f);
    return;
  }
  // There, and he is not: turn round slowly and look.
  StopMoving();
  searchSweep_ += DeltaTime();
  const float a = searchSweep_ * 2.0f;
  lookDirection = Vec3(std::sin(a), 0.0f, std::cos(a));
}

void AIControlCore::ThinkTarget() {
  if (!targetInSight) {
    Search();
    return;
  }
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
    const bool entering = currentState != AIStateType::Attack;
    ChangeState(AIStateType::Attack);
    lookDirection = Vec3(TargetPoint() - MotorTransform().Position());
    lookDirection.y = 0.0f;
    // Round the target, not in one knot: a step aside while another stands too close.
    const Vec3 apart = Separation();
    if (math::SqrMagnitude(apart) > 0.01f) SetMovement(apart, 0.5f);
    else StopMoving();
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

bool AIMeleeCore::TurnFree() const {
  const SceneObject* target = currentTarget.Get();
  if (!target) return false;
  int swinging = 0;
  ForEachIn(Health().GetScene(), [&](AIControlCore& ai) {
    if (&ai == this) return;
    const auto* melee = dynamic_cast<const AIMeleeCore*>(&ai);
    if (melee && melee->holdsTurn_ && melee->currentTarget.Get() == target) ++swinging;
  });
  return swinging < std::max(1, maxAttackers);
}

bool AIMeleeCore::TryAttack() {
  MeleeManager* m = GetMeleeManager();
  if (!m || m->isAttacking || IsWindingUp() || !TurnFree()) return false;
  strongPending_ = Health().GetEngine().GetRandom().Value() < strongAttackChance;
  holdsTurn_ = true;
  windUpTimer_ = std::max(windUpTime, 1e-3f);
  onWindUp.Invoke();
  return true;
}

void AIMeleeCore::AttackUpdate() {
  MeleeManager* m = GetMeleeManager();
  if (IsWindingUp()) {
    StopMoving();  // planted for the blow: the tell a player reads
    windUpTimer_ -= DeltaTime();
    if (windUpTimer_ <= 0.0f) {
      windUpTimer_ = 0.0f;
      if (!m || !m->StartAttack(strongPending_)) holdsTurn_ = false;
    }
    return;
  }
  // The turn passes on once the swing is over.
  if (holdsTurn_ && (!m || !m->isAttacking)) holdsTurn_ = false;
  AICombatCore::AttackUpdate();
  // Waiting for a turn: ready again as soon as one is free.
  if (!holdsTurn_ && attackTimer <= 0.0f) attackTimer = 0.1f;
}

void AIMeleeCore::OnLeaveAttack() {
  // Out of reach before the swing: the blow is called off.
  windUpTimer_ = 0.0f;
  MeleeManager* m = GetMeleeManager();
  if (!m || !m->isAttacking) holdsTurn_ = false;
}

}  // namespace vigil
