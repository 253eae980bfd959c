#include "traversal/forces/ax_wind_force.h"

#include <algorithm>
#include <span>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace vigil {

axWindForce::axWindForce() { forceTargetList.reserve(static_cast<std::size_t>(maxForceTargets)); }
axWindForce::~axWindForce() = default;

void axWindForce::Start() {
  instance_.In(GetEngine()) = this;
  originalForce = force;
  originalMaxForceTargets = maxForceTargets;
  if (SceneObject* vfx = onGroundVfx.Get()) vfx->SetActive(false);
  if (SceneObject* vfx = onAirVfx.Get()) vfx->SetActive(false);
}

void axWindForce::OnDisable() {
  // Before its first activity nothing was saved yet: a reset would lose the scene's values.
  if (Started()) StopWindForce();
}

void axWindForce::SetEffectActive(const Handle<SceneObject>& effect, bool active, const char* name) {
  if (SceneObject* go = effect.Get()) {
    go->SetActive(active);
    return;
  }
  Log::Error(std::string("[AXS-WindForce]") + name + " is not set");
}

void axWindForce::StartOneTimeForce(bool fromGround) {
  SetEffectActive(fromGround ? onGroundVfx : onAirVfx, true, fromGround ? "onGroundVfx" : "onAirVfx");
  if (!usePhysicalForce) return;
  // With nobody in range it ends here, and force and maxForceTargets keep their current
  // multipliers.
  if (!FindWindStormTargets()) return;
  // A one-time push always has the saved strength, whatever multipliers were set.
  force = originalForce;
  maxForceTargets = originalMaxForceTargets;
  ApplyForce();
}

void axWindForce::StartContinuousForce(bool fromGround) {
  SetEffectActive(fromGround ? onGroundVfx : onAirVfx, true, fromGround ? "onGroundVfx" : "onAirVfx");
  if (!usePhysicalForce) return;
  // Multipliers set after this call do reach the running routine, since each pass reads the fields
  // again.
  force = originalForce;
  maxForceTargets = originalMaxForceTargets;
  // Without this a second start would leave two loops pushing side by side.
  if (routine_) StopRoutine(routine_);
  routine_ = StartRoutine(WindForce());
}

// Ends the pushing and drops the multipliers; the effect objects are left as they are.
void axWindForce::StopWindForce() {
  force = originalForce;
  maxForceTargets = originalMaxForceTargets;
  if (routine_) StopRoutine(routine_);
  routine_ = RoutineHandle{};
}

// Works on the current value, so calls add up: 300 doubled twice gives 1200 until a reset.
void axWindForce::SetForceMultiplier(float multiplier) { force *= multiplier; }
void axWindForce::ResetForce() { force = originalForce; }
void axWindForce::SetMaxForceTargetsMultiplier(float multiplier) {
  // The fraction is cut off: 10 x 0.25 = 2.5 becomes 2.
  maxForceTargets = math::TruncateToInt(static_cast<float>(maxForceTargets) * multiplier);
}
void axWindForce::ResetMaxForceTargets() { maxForceTargets = originalMaxForceTargets; }
void axWindForce::JetActive() { SetEffectActive(Jet, true, "Jet"); }

bool axWindForce::FindWindStormTargets() {
  // The buffer length caps how many colliders one search can return; a negative count becomes 0
  // and the search reports failure.
  const std::size_t slots = static_cast<std::size_t>(std::max(defaultForceTargetCount, 0));
  if (forceTargetCollider.size() != slots) forceTargetCollider.resize(slots);
  PhysicsWorld* world = PhysicsWorld::Of(GetEngine());
  if (!world || slots == 0) return false;
  const int found = world->OverlapSphere(GetTransform().Position(), forceRadius,
                                         std::span<Handle<Collider>>(forceTargetCollider), forceTargetLayerMaks);
  // This early return, like the one above, leaves the previous search's list in place, so callers
  // must go by the result before applying force.
  if (found <= 0) return false;
  forceTargetList.clear();
  for (int i = 0; i < found; ++i) {
    const Collider* c = forceTargetCollider[static_cast<std::size_t>(i)].Get();
    if (!c) continue;
    if (axWindForceTarget* target = c->GetSceneObject().GetComponent<axWindForceTarget>()) {
      forceTargetList.emplace_back(target);
      // Tested after the append: a limit below 1 still lets one target in.
      if (static_cast<std::int32_t>(forceTargetList.size()) >= maxForceTargets) break;
    }
  }
  return !forceTargetList.empty();
}

void axWindForce::ApplyForce() {
  const Vec3 e = GetTransform().Position();
  for (const Handle<axWindForceTarget>& entry : forceTargetList) {
    axWindForceTarget* target = entry.Get();
    if (!target) continue;
    const Vec3 p = target->Position();
    // Height is removed before normalizing: an offset of (3, -4, 4) becomes (3, 0, 4), then (0.6,
    // 0, 0.8), so distance does not change the strength.
    const Vec3 d = math::Normalize(math::ProjectOnPlane(p - e, kVec3Up));
    target->WindStorm(e, d, force);
    ++pushCount_;
  }
}

Routine axWindForce::WindForce() {
  co_await NextFrame();
  const double delay = continuousForceDelay;  // read once per run
  delaySeconds = delay;
  for (;;) {
    // A search without targets does not end the loop; someone who walks in later is pushed on a
    // later pass.
    if (FindWindStormTargets()) ApplyForce();
    co_await WaitForSeconds(delay);
  }
}

}  // namespace vigil
