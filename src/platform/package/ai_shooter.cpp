// The shooter level of the AI: aim, bursts and scatter, the reload, and a gunman's post and
// cover points on his roof.
#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/ai_controller.h"
#include "platform/package/ai_weapon_manager.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
constexpr std::int32_t kIsAiming = Animator::StringToHash("IsAiming");
constexpr std::int32_t kCanAim = Animator::StringToHash("CanAim");
constexpr std::int32_t kReloadState = Animator::StringToHash("Reload");
// A roof is this far above the street at least.
constexpr float kRoofHeight = 2.5f;

Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
float FlatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

void SetBoolIfPresent(Animator* a, std::int32_t id, bool v) {
  if (a && a->HasController() && a->HasParameter(id)) a->SetBool(id, v);
}

void PlayStateIfPresent(Animator* a, std::int32_t state) {
  if (!a || !a->HasController()) return;
  for (int layer = a->LayerCount() - 1; layer >= 0; --layer) {
    if (!a->HasState(layer, state)) continue;
    a->CrossFadeInFixedTime(state, 0.1f, layer);
    return;
  }
}
}  // namespace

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

Vec3 AIShooterCore::ScatteredAim(const SceneObject& target, const Vec3& aim) {
  const Vec3 from = MotorTransform().Position() + kVec3Up * eyeHeight;
  const Vec3 to = aim - from;
  const float distance = math::Magnitude(to);
  if (distance < 1e-3f) return aim;
  float speed = 0.0f;
  if (const auto* rb = target.GetComponent<Rigidbody>()) {
    const Vec3 v = rb->Velocity();
    speed = std::hypot(v.x, v.z);
  }
  const float cone = std::max(0.0f, (baseSpread + spreadPerMetre * distance + spreadPerSpeed * speed) * spreadScale);
  // A point in the disc the cone cuts at the target, evenly spread over its area.
  Random& random = Health().GetEngine().GetRandom();
  const float r = distance * std::tan(std::min(cone, 0.6f)) * std::sqrt(random.Value());
  const float a = random.Range(0.0f, 6.2831853f);
  const Vec3 dir = to / distance;
  Vec3 side = math::Cross(kVec3Up, dir);
  if (math::SqrMagnitude(side) < 1e-6f) side = kVec3Right;
  side = math::Normalize(side);
  const Vec3 up = math::Cross(dir, side);
  return aim + side * (r * std::cos(a)) + up * (r * std::sin(a));
}

namespace {
int AIShooterCoverSteps(float postRadius, float coverSpacing) {
  return coverSpacing > 0.1f ? static_cast<int>(postRadius / coverSpacing) : 0;
}
}  // namespace

void AIShooterCore::ReserveCoverPoints() {
  const int steps = std::max(AIShooterCoverSteps(postRadius, coverSpacing), 0);
  coverPoints.reserve(coverPoints.size() + 1 + 2 * static_cast<std::size_t>(steps));
}

void AIShooterCore::TakePost(const Vec3& at) {
  hasPost_ = true;
  post_ = at;
  edgeNormal_ = Vec3(0.0f);
  PhysicsWorld* physics = Physics();
  RaycastHit hit;
  const QueryIgnore self = QueryIgnore::Hierarchy(Health().GetSceneObject());
  const auto floorAt = [&](const Vec3& p, Vec3& out) {
    if (!physics || !physics->Raycast(p + kVec3Up * 1.0f, -kVec3Up, hit, 1.6f, obstacleLayer,
                                      QueryTriggerInteraction::Ignore, self))
      return false;
    out = Vec3(p.x, hit.point.y, p.z);
    return std::fabs(hit.point.y - at.y) <= 0.3f;
  };
  Vec3 floor;
  if (!floorAt(at, floor) || at.y < kRoofHeight) {
    if (coverPoints.empty()) coverPoints.push_back(at);
    coverIndex = 0;
    return;
  }
  // The edge of his roof nearest to him is the one he looks out from.
  const Collider* roof = hit.collider.Get();
  if (!roof) return;
  const Bounds box = roof->GetBounds();
  const Vec3 lo = box.Min(), hi = box.Max();
  const float gaps[4] = {at.x - lo.x, hi.x - at.x, at.z - lo.z, hi.z - at.z};
  const int side = static_cast<int>(std::min_element(gaps, gaps + 4) - gaps);
  const Vec3 normals[4] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
  edgeNormal_ = normals[side];
  if (!coverPoints.empty()) {
    coverIndex = 0;
    return;
  }
  // Along that edge, as far in from it as his post, within postRadius and a metre short of the
  // corners: the street sees every one of them.
  const Vec3 along = side < 2 ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(1.0f, 0.0f, 0.0f);
  const float lowEnd = side < 2 ? lo.z : lo.x, highEnd = side < 2 ? hi.z : hi.x;
  const float here = side < 2 ? at.z : at.x;
  coverPoints.push_back(at);
  const int steps = AIShooterCoverSteps(postRadius, coverSpacing);
  for (int k = 1; k <= steps; ++k) {
    for (float sign : {-1.0f, 1.0f}) {
      const float offset = sign * coverSpacing * static_cast<float>(k);
      if (here + offset < lowEnd + 1.0f || here + offset > highEnd - 1.0f) continue;
      Vec3 spot;
      if (floorAt(at + along * offset, spot)) coverPoints.push_back(spot);
    }
  }
  coverIndex = 0;
}

float AIShooterCore::DetectRadius() const {
  // The streets are at the ground's level.
  const float height = MotorTransform().Position().y;
  return height > kRoofHeight ? std::hypot(maxDetectDistance, height) : maxDetectDistance;
}

bool AIShooterCore::MoveToCover(int index) {
  if (index < 0 || index >= static_cast<int>(coverPoints.size()) || index == coverIndex) return false;
  coverIndex = index;
  relocating_ = true;
  relocateTo_ = coverPoints[static_cast<std::size_t>(index)];
  flankTimer_ = flankCooldown;
  ++relocations;
  return true;
}

bool AIShooterCore::Reloading() {
  const ShooterWeapon* weapon = CurrentWeapon();
  return weapon && (weapon->isReloading || isReloading);
}

bool AIShooterCore::Flanked() const {
  const SceneObject* target = currentTarget.Get();
  if (!target || !targetInSight || !hasPost_ || post_.y < kRoofHeight) return false;
  const Vec3 pos = MotorTransform().Position();
  const Vec3 at = target->GetTransform().Position();
  if (FlatDistance(pos, at) < flankReach) return false;
  if (at.y > pos.y - 1.0f) return true;
  const Vec3 to = Flat(at - pos);
  return to.x * edgeNormal_.x + to.z * edgeNormal_.z < 0.0f;
}

void AIShooterCore::ThinkTarget() {
  const Vec3 pos = MotorTransform().Position();
  if (!hasPost_) TakePost(pos);
  flankTimer_ -= ThinkDeltaTime();
  if (Reloading()) {
    // Out in the open with the gun down until it is ready: the moment to close in.
    if (currentState == AIStateType::Attack) OnLeaveAttack();
    StopMoving();
    lookDirection = Flat(TargetPoint() - pos);
    return;
  }
  if (!relocating_ && flankTimer_ <= 0.0f && coverPoints.size() > 1 && Flanked()) {
    // The cover point farthest from the target.
    const Vec3 at = TargetPoint();
    int best = -1;
    float bestDistance = 0.0f;
    for (std::size_t i = 0; i < coverPoints.size(); ++i) {
      const float d = FlatDistance(coverPoints[i], at);
      if (static_cast<int>(i) != coverIndex && d > bestDistance) {
        best = static_cast<int>(i);
        bestDistance = d;
      }
    }
    if (MoveToCover(best)) ++flankMoves;
  }
  if (relocating_) {
    // To the new spot first, shooting on the way is for films.
    if (FlatDistance(pos, relocateTo_) > 0.5f && FlatDistance(pos, post_) <= postRadius + 1.0f) {
      if (currentState == AIStateType::Attack) OnLeaveAttack();
      ChangeState(AIStateType::Chase);
      MoveTo(relocateTo_, chaseSpeed, 0.3f);
      return;
    }
    relocating_ = false;
  }
  // On the street he closes in like anyone; up on a roof he keeps it.
  const Vec3 hold = coverIndex >= 0 && coverIndex < static_cast<int>(coverPoints.size())
                        ? coverPoints[static_cast<std::size_t>(coverIndex)]
                        : post_;
  const bool perched = post_.y > lastTargetPosition.y + 2.0f;
  if (!perched || (targetInSight && TargetDistance() <= AttackRange())) {
    AICombatCore::ThinkTarget();
    return;
  }
  // Out of range or out of sight: he keeps his cover and watches the way the hero went.
  if (currentState == AIStateType::Attack) OnLeaveAttack();
  ChangeState(AIStateType::Chase);
  if (FlatDistance(pos, hold) > 0.5f) {
    MoveTo(hold, patrolSpeed, 0.3f);
  } else {
    StopMoving();
    lookDirection = Flat(TargetPoint() - pos);
  }
}

void AIShooterCore::OnDamaged(const DamageInfo& damage) {
  AIControlCore::OnDamaged(damage);
  if (IsDead() || relocating_ || !hasPost_) return;
  Random& random = Health().GetEngine().GetRandom();
  if (coverPoints.size() > 1) {
    // Any other cover point; a move asked for while he reloads waits for the reload.
    const int n = static_cast<int>(coverPoints.size());
    int pick = random.Range(0, n - 1);
    if (pick >= coverIndex && coverIndex >= 0) ++pick;
    MoveToCover(std::min(pick, n - 1));
    return;
  }
  PhysicsWorld* physics = Physics();
  if (!physics) return;
  // No cover points (a small roof): a few tries for a spot on the same floor, away from where
  // he stood when hit.
  const Vec3 here = MotorTransform().Position();
  for (int attempt = 0; attempt < 6; ++attempt) {
    const float a = random.Range(0.0f, 6.2831853f);
    const float r = random.Range(postRadius * 0.4f, postRadius);
    const Vec3 spot = post_ + Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
    if (FlatDistance(spot, here) < 1.5f) continue;
    RaycastHit hit;
    if (!physics->Raycast(spot + kVec3Up * 1.0f, -kVec3Up, hit, 1.6f, obstacleLayer, QueryTriggerInteraction::Ignore,
                          QueryIgnore::Hierarchy(Health().GetSceneObject())))
      continue;
    if (std::fabs(hit.point.y - post_.y) > 0.3f) continue;
    relocating_ = true;
    relocateTo_ = Vec3(spot.x, hit.point.y, spot.z);
    ++relocations;
    return;
  }
}

void AIShooterCore::AttackUpdate() {
  isAiming = true;
  ShooterWeapon* weapon = CurrentWeapon();
  if (!weapon) return;
  if (weapon->ammo <= 0 && !weapon->infiniteAmmo) {
    if (weapon->Reload()) {
      ++reloads;
      PlayStateIfPresent(MotorAnimator(), kReloadState);
    }
    inBurst = false;
    return;
  }
  if (!canAim) return;
  const float dt = ThinkDeltaTime();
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
    const Vec3 point = ScatteredAim(*target, target->GetTransform().Position() + kVec3Up * aimHeight);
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
