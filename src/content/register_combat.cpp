// Enemies, weapons, holders, equip areas and the navmesh, as scenes name them.
#include "character/ax_ai_companion.h"
#include "character/ax_ai_headtrack.h"
#include "character/ax_ai_shooter_manager.h"
#include "character/ax_control_ai.h"
#include "character/ax_control_ai_shooter.h"
#include "character/ax_draw_hide_shooter_weapons.h"
#include "character/ax_shooter_weapon.h"
#include "character/ax_simple_holder.h"
#include "content/component_registry.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/package/melee_manager.h"
#include "platform/package/melee_weapon.h"
#include "platform/package/shooter_manager.h"

namespace vigil::content {
namespace {

// Fields reached through an accessor: the AI's settings live in shared bases that a
// member pointer of the component's own type cannot name.
template <class T, class Get>
void FloatOf(ComponentRegistry::Builder<T>& b, std::string name, Get get, double min, double max) {
  // The lambda copies get, min and max because the builder runs it later, when a scene is read and
  // this call's parameters are gone. For "fieldOfView", get returns c.fieldOfView and the limits
  // are 0 and 360.
  b.Field(std::move(name), [get, min, max](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
    // get must return a reference, as the value is written through it. That is why the accessors
    // below spell out "-> float&": without it a lambda would return a copy, and there would be no
    // member to write into.
    return ReadFloat(j, ctx, p, get(c), min, max);
  });
}
// The same scheme as FloatOf for flags; the accessor returns bool& and there is no range to carry.
template <class T, class Get>
void BoolOf(ComponentRegistry::Builder<T>& b, std::string name, Get get) {
  b.Field(std::move(name),
          [get](T& c, const Json& j, LoadContext& ctx, const std::string& p) { return ReadBool(j, ctx, p, get(c)); });
}

// Registers what the melee and the shooter AI have in common, so a key added here becomes
// available to both. T must reach all the members named below, whether its own or inherited.
template <class T>
void AIFields(ComponentRegistry::Builder<T>& b) {
  b.Int("maxHealth", &T::maxHealth, 1, 100000).Calls("onDead", &T::onDead);
  BoolOf(b, "useNavMeshAgent", [](T& c) -> bool& { return c.useNavMeshAgent; });
  FloatOf(
      b, "maxDetectDistance", [](T& c) -> float& { return c.maxDetectDistance; }, 0.0, 1000.0);
  FloatOf(
      b, "fieldOfView", [](T& c) -> float& { return c.fieldOfView; }, 0.0, 360.0);
  FloatOf(
      b, "loseTargetDistance", [](T& c) -> float& { return c.loseTargetDistance; }, 0.0, 1000.0);
  FloatOf(
      b, "patrolWaitTime", [](T& c) -> float& { return c.patrolWaitTime; }, 0.0, 3600.0);
  FloatOf(
      b, "attackDistance", [](T& c) -> float& { return c.attackDistance; }, 0.0, 100.0);
  // A fraction despite the name: a quarter is written 0.25, and 25 falls outside the range.
  FloatOf(
      b, "fleeHealthPercent", [](T& c) -> float& { return c.fleeHealthPercent; }, 0.0, 1.0);
  // Reads the whole list into a local before touching the component, so one bad point leaves the
  // old route unbroken. Each element gets its own path: a fault in the third point is reported at
  // the field's path followed by [2].
  b.Field("waypoints", [](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
    if (!ReadArray(j, ctx, p)) return false;
    std::vector<Vec3> points(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
      if (!ReadVec3(j[i], ctx, p + "[" + std::to_string(i) + "]", points[i])) return false;
    // Replaces the route and does not append to it, so an empty array in the file clears it.
    c.waypoints = std::move(points);
    return true;
  });
  // Follows the same steps as waypoints: each tag is read under its own index and the finished
  // list replaces the old one as a whole.
  b.Field("detectionTags", [](T& c, const Json& j, LoadContext& ctx, const std::string& p) {
    if (!ReadArray(j, ctx, p)) return false;
    std::vector<std::string> tags(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
      if (!ReadString(j[i], ctx, p + "[" + std::to_string(i) + "]", tags[i])) return false;
    c.detectionTags = std::move(tags);
    return true;
  });
}

}  // namespace

void RegisterCombatComponents(ComponentRegistry& r) {
  auto melee = r.Add<axControlAIMelee>("axControlAIMelee");
  AIFields(melee);
  auto shooter = r.Add<axControlAIShooter>("axControlAIShooter");
  AIFields(shooter);
  FloatOf(
      shooter, "shotDistance", [](axControlAIShooter& c) -> float& { return c.shotDistance; }, 0.0, 1000.0);
  FloatOf(
      shooter, "minTimeShooting", [](axControlAIShooter& c) -> float& { return c.minTimeShooting; }, 0.0, 60.0);
  FloatOf(
      shooter, "maxTimeShooting", [](axControlAIShooter& c) -> float& { return c.maxTimeShooting; }, 0.0, 60.0);
  FloatOf(
      shooter, "minShotWaiting", [](axControlAIShooter& c) -> float& { return c.minShotWaiting; }, 0.0, 60.0);
  FloatOf(
      shooter, "maxShotWaiting", [](axControlAIShooter& c) -> float& { return c.maxShotWaiting; }, 0.0, 60.0);
  shooter.Method("RestoreShootingFrequency", &axControlAIShooter::RestoreShootingFrequency);

  r.Add<MeleeManager>("MeleeManager")
      .Int("unarmedDamage", &MeleeManager::unarmedDamage, 0, 100000)
      .Field("hitLayers", [](MeleeManager& m, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadLayerMask(j, ctx, p, m.hitLayers);
      });
  r.Add<MeleeWeapon>("MeleeWeapon")
      .Int("damageValue", &MeleeWeapon::damageValue, 0, 100000)
      .Vector3("hitBoxCenter", &MeleeWeapon::hitBoxCenter)
      .Vector3("hitBoxSize", &MeleeWeapon::hitBoxSize)
      .Bool("activeRagdollOnStrong", &MeleeWeapon::activeRagdollOnStrong);
  r.Add<ShooterManager>("ShooterManager");
  r.Add<axShooterWeapon>("axShooterWeapon")
      .Int("damage", &axShooterWeapon::damage, 0, 100000)
      .Int("clipSize", &axShooterWeapon::clipSize, 1, 10000)
      .Int("ammo", &axShooterWeapon::ammo, 0, 10000)
      .Int("totalAmmo", &axShooterWeapon::totalAmmo, 0, 1000000)
      .Bool("infiniteAmmo", &axShooterWeapon::infiniteAmmo)
      .Float("fireRate", &axShooterWeapon::fireRate, 0.0, 100.0)
      .Float("range", &axShooterWeapon::range, 0.0, 10000.0)
      .Float("reloadTime", &axShooterWeapon::reloadTime, 0.0, 60.0)
      .StringList("ignoreTags", &axShooterWeapon::ignoreTags)
      .Object("muzzle", &axShooterWeapon::muzzle)
      .Field("hitLayers", [](axShooterWeapon& w, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadLayerMask(j, ctx, p, w.hitLayers);
      });
  r.Add<axAIShooterManager>("axAIShooterManager")
      .StringList("ignoreTags", &axAIShooterManager::ignoreTags)
      .Method("Init", &axAIShooterManager::Init);
  r.Add<axAICompanion>("axAICompanion").Float("followDistance", &axAICompanion::followDistance, 0.0, 1000.0);
  r.Add<axAIHeadtrack>("axAIHeadtrack");
  r.Add<axDrawHideShooterWeapons>("axDrawHideShooterWeapons")
      .Float("hideWeaponsTimer", &axDrawHideShooterWeapons::hideWeaponsTimer, 0.0, 3600.0)
      .Method("ForceHideWeapons", &axDrawHideShooterWeapons::ForceHideWeapons);
  r.Add<axSimpleHolder>("axSimpleHolder")
      .Object("holderObject", &axSimpleHolder::holderObject)
      .Object("weaponObject", &axSimpleHolder::weaponObject)
      .String("equipAnim", &axSimpleHolder::equipAnim)
      .Float("equipDelay", &axSimpleHolder::equipDelay, 0.0, 60.0)
      .Bool("equipOnStart", &axSimpleHolder::equipOnStart)
      .Method("EquipWeaponImmediatly", &axSimpleHolder::EquipWeaponImmediatly)
      .Method("UnequipWeaponImmediatly", &axSimpleHolder::UnequipWeaponImmediatly);
  r.Add<NavMeshAgent>("NavMeshAgent")
      .Float("speed", &NavMeshAgent::speed, 0.0, 100.0)
      .Float("stoppingDistance", &NavMeshAgent::stoppingDistance, 0.0, 100.0);
  r.Add<NavMeshSurface>("NavMeshSurface");
}

}  // namespace vigil::content
