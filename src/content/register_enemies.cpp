// Whole enemies (AI, fists or pistol, navmesh agent, ragdoll, vehicle knock-down) built onto
// the objects a level file places, and the navmesh bake of a level.
#include "character/ax_control_ai.h"
#include "character/ax_shooter_weapon.h"
#include "character/enemy_builder.h"
#include "content/component_registry.h"
#include "game_flow/ai_damage.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/package/melee_manager.h"
#include "platform/package/melee_weapon.h"
#include "platform/package/shooter_manager.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/physics_world.h"
#include "platform/render/particle_system.h"

namespace vigil::content {
namespace {

// An enemy of the given kind on the object the file placed, and the vehicle knock-down wired
// to its AI pieces.
axControlAICombat& MakeEnemy(SceneObject& o, EnemySettings::Kind kind) {
  EnemySettings s;
  s.kind = kind;
  s.name = o.Name();
  s.tag = o.Tag();
  s.layer = o.Layer();
  s.position = o.GetTransform().Position();
  Enemy e = ArmEnemy(o, s);
  // Street thugs with pistols, not marksmen: a player on a phone has to be able to close in.
  std::vector<axShooterWeapon*> guns;
  o.GetComponentsInChildren(guns, true);
  for (axShooterWeapon* gun : guns) {
    gun->damage = 10;
    gun->fireRate = 1.5f;
    // A short clip and a slow reload: every few bursts a gunman stands with his gun down,
    // the player's moment to break cover. The reserve lasts a long fight.
    gun->clipSize = gun->ammo = 6;
    gun->totalAmmo = 600;
    gun->reloadTime = 2.0f;
    // From a roof's edge down to the street.
    gun->range = 90.0f;
  }
  SceneObject& sparks = o.GetScene().CreateSceneObject(o.Name() + " Hit", &o);
  sparks.GetTransform().SetLocalPosition({0.0f, 1.2f, 0.0f});
  auto& particle = sparks.AddComponent<ParticleSystem>();
  particle.main.playOnAwake = false;
  particle.main.startLifetime = ParticleRange(0.3f);
  particle.main.startSpeed = ParticleRange(3.0f);
  particle.main.startSize = ParticleRange(0.12f);
  particle.main.startColor = Vec4(1.0f, 0.8f, 0.3f, 1.0f);
  auto& knock = o.AddComponent<AIDamage>();
  knock.aiStateMachine = static_cast<Component*>(e.combat);
  knock.aiController = static_cast<Component*>(e.combat);
  knock.meleeManager = static_cast<Component*>(o.GetComponent<MeleeManager>());
  knock.hitDamageParticle = static_cast<Component*>(&particle);
  if (SceneObject* bones = e.ragdollRoot) {
    knock.playerRoot = bones;
    knock.AllCollider.push_back(bones);
  }
  knock.agent = o.GetComponent<NavMeshAgent>();
  return *e.combat;
}

template <class B>
void EnemyFields(B& b) {
  using T = axControlAICombat;
  b.Field("maxHealth",
          [](T& ai, const Json& j, LoadContext& ctx, const std::string& p) {
            std::int32_t v = 0;
            if (!ReadInt(j, ctx, p, v, 1, 100000)) return false;
            ai.maxHealth = v;
            ai.currentHealth = static_cast<float>(v);
            return true;
          })
      .Field("maxDetectDistance",
             [](T& ai, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, ai.maxDetectDistance, 0.0, 1000.0);
             })
      .Field("fieldOfView", [](T& ai, const Json& j, LoadContext& ctx,
                               const std::string& p) { return ReadFloat(j, ctx, p, ai.fieldOfView, 0.0, 360.0); })
      .Field("hearingRadius", [](T& ai, const Json& j, LoadContext& ctx,
                                 const std::string& p) { return ReadFloat(j, ctx, p, ai.hearingRadius, 0.0, 1000.0); })
      .Field("minTimeToAttack",
             [](T& ai, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, ai.minTimeToAttack, 0.0, 60.0);
             })
      .Field("maxTimeToAttack",
             [](T& ai, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, ai.maxTimeToAttack, 0.0, 60.0);
             })
      .Field("onDead", [](T& ai, const Json& j, LoadContext& ctx, const std::string& p) {
        std::vector<BoundCall> calls;
        if (!BindCalls(j, ctx, p, calls)) return false;
        for (auto& call : calls) ai.onDead.AddListener(std::move(call));
        return true;
      });
}

}  // namespace

// The level's navmesh once the level it stands in is active, so enemies path around the
// buildings of that level only: read from the file baked ahead of time ("navmesh", inside the
// assets folder) when it still matches the level, else baked here.
class NavMeshBaker : public Component {
 public:
  std::filesystem::path file;

  void Start() override {
    auto* nav = GetEngine().GetSystem<NavigationWorld>();
    if (!nav) return;
    if (auto* physics = GetEngine().GetSystem<PhysicsWorld>()) physics->SyncTransforms();
    // A whole city: monotone regions bake it several times faster than the watershed split.
    NavMeshBuildSettings settings;
    settings.monotoneRegions = true;
    const bool ok = file.empty() ? nav->Bake(settings) : nav->LoadOrBake(file, settings);
    if (!ok) Log::Error("NavMeshBaker: the level's navmesh could not be baked; enemies walk straight");
  }
};

// A field of one kind's level only: refused by name on the other kind.
template <class Level>
bool ReadOf(axControlAICombat& ai, const Json& j, LoadContext& ctx, const std::string& p, float Level::*m, double min,
            double max) {
  auto* level = dynamic_cast<Level*>(&ai);
  if (!level) return ctx.Fail(p, "not a field of this kind of enemy");
  return ReadFloat(j, ctx, p, level->*m, min, max);
}

void RegisterEnemyComponents(ComponentRegistry& r) {
  auto melee = r.AddWith<axControlAICombat>(
      "EnemyMelee", [](SceneObject& o) -> axControlAICombat& { return MakeEnemy(o, EnemySettings::Kind::Melee); });
  EnemyFields(melee);
  melee
      .Field("windUpTime",
             [](axControlAICombat& ai, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadOf(ai, j, ctx, p, &AIMeleeCore::windUpTime, 0.0, 10.0);
             })
      .Field("maxAttackers", [](axControlAICombat& ai, const Json& j, LoadContext& ctx, const std::string& p) {
        auto* level = dynamic_cast<AIMeleeCore*>(&ai);
        std::int32_t v = 0;
        if (!level) return ctx.Fail(p, "not a field of this kind of enemy");
        if (!ReadInt(j, ctx, p, v, 1, 16)) return false;
        level->maxAttackers = v;
        return true;
      });
  auto shooter = r.AddWith<axControlAICombat>(
      "EnemyShooter", [](SceneObject& o) -> axControlAICombat& { return MakeEnemy(o, EnemySettings::Kind::Shooter); });
  EnemyFields(shooter);
  shooter
      .Field("spreadScale",
             [](axControlAICombat& ai, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadOf(ai, j, ctx, p, &AIShooterCore::spreadScale, 0.0, 100.0);
             })
      .Field("reloadTime",
             [](axControlAICombat& ai, const Json& j, LoadContext& ctx, const std::string& p) {
               auto* gun = ai.GetSceneObject().GetComponentInChildren<ShooterWeapon>(true);
               if (!gun) return ctx.Fail(p, "this enemy has no gun");
               return ReadFloat(j, ctx, p, gun->reloadTime, 0.0, 60.0);
             })
      .Field("clipSize", [](axControlAICombat& ai, const Json& j, LoadContext& ctx, const std::string& p) {
        auto* gun = ai.GetSceneObject().GetComponentInChildren<ShooterWeapon>(true);
        std::int32_t v = 0;
        if (!gun) return ctx.Fail(p, "this enemy has no gun");
        if (!ReadInt(j, ctx, p, v, 1, 1000)) return false;
        gun->clipSize = gun->ammo = v;
        return true;
      });
  r.Add<NavMeshBaker>("NavMeshBaker")
      .Field("navmesh", [](NavMeshBaker& b, const Json& j, LoadContext& ctx, const std::string& p) {
        std::string rel;
        if (!ReadAssetFile(j, ctx, p, rel)) return false;
        b.file = ctx.assetsRoot / rel;
        return true;
      });
}

}  // namespace vigil::content
