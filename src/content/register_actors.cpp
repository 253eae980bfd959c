// Level actors (traffic, walkers, vehicles' knock-downs, building markers), the hookshot,
// the character controller it flies on, particles, and the top-down follow camera.
#include "character/ax_simple_follow_top_down.h"
#include "content/component_registry.h"
#include "game_flow/movement.h"
#include "game_flow/trigger_walk.h"
#include "game_flow/vehicle_impact.h"
#include "game_flow/way_points.h"
#include "platform/animation/animator.h"
#include "platform/core/scene.h"
#include "platform/physics/character_controller.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "traversal/rope/ax_rope.h"
#include "traversal/rope/ropebehaviour.h"
#include "world/building_colliderchk.h"

namespace vigil::content {
namespace {

template <class M>
void MoverFields(ComponentRegistry::Builder<M>& b) {
  b.ObjectList("waypoints", &M::waypoints)
      .Float("Speed", &M::Speed, 0.0, 1000.0)
      .Int("CurrentIndex", &M::CurrentIndex, 0, 100000);
}

// Lets a scene give one plain number where the particle module holds a ParticleRange. The number
// goes into a local first and out is assigned after a successful read, so a failed read leaves the
// earlier range in place. The lower bound is fixed at 0 and the caller supplies the upper one:
// 3600 for startLifetime, 10000 for startSpeed, 1000 for startSize.
bool ReadRange(const Json& j, LoadContext& ctx, const std::string& p, ParticleRange& out, double max) {
  float v = 0;
  if (!ReadFloat(j, ctx, p, v, 0.0, max)) return false;
  out = ParticleRange(v);
  return true;
}

}  // namespace

void RegisterActorComponents(ComponentRegistry& r) {
  auto loop = r.Add<WayPoints>("WayPoints");
  MoverFields(loop);
  auto once = r.Add<Movement>("Movement");
  MoverFields(once);
  r.Add<Trigger_Walk>("Trigger_Walk")
      .Ref<Animator>("Man1", &Trigger_Walk::Man1)
      .Ref<Animator>("Man2", &Trigger_Walk::Man2);
  r.Add<VehicleImpact>("VehicleImpact")
      .Float("damagePerSpeed", &VehicleImpact::damagePerSpeed, 0.0, 1000.0)
      .Float("minSpeed", &VehicleImpact::minSpeed, 0.0, 1000.0);
  r.Add<BuildingColliderchk>("BuildingColliderchk");
  r.Add<BuildingMarkerVolume>("BuildingMarkerVolume");
  // The hook's line is the wave rope: it spirals out to the hook point, then runs straight.
  r.AddWith<Ropebehaviour>("Ropebehaviour",
                           [](SceneObject& o) -> Ropebehaviour& {
                             Ropebehaviour& hook = o.AddComponent<Ropebehaviour>();
                             SceneObject& line = o.GetScene().CreateSceneObject("HookRope", &o);
                             LineRenderer& lr = line.AddComponent<LineRenderer>();
                             lr.startColor = lr.endColor = {0.3f, 0.95f, 1.0f, 1.0f};
                             lr.startWidth = lr.endWidth = 0.06f;
                             axRope& rope = line.AddComponent<axRope>();
                             // The hook flies at 500 m/s: the wave settles in a fifth of a second.
                             rope.animationSpeed = 5.0f;
                             rope.waveSizeMultiplier = 0.6f;
                             hook.waveRope = &rope;
                             return hook;
                           })
      .Object("Particle", &Ropebehaviour::Particle)
      .Object("hookshot", &Ropebehaviour::hookshot)
      .Ref<CharacterController>("characterController", &Ropebehaviour::characterController)
      .Object("playerCamera", &Ropebehaviour::playerCamera)
      .Method("Ropebtn", &Ropebehaviour::Ropebtn);
  r.Add<CharacterController>("CharacterController")
      .Field("radius",
             [](CharacterController& c, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.01, 100.0)) return false;
               c.SetRadius(v);
               return true;
             })
      .Field("height",
             [](CharacterController& c, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.0, 100.0)) return false;
               c.SetHeight(v);
               return true;
             })
      .Field("center", [](CharacterController& c, const Json& j, LoadContext& ctx, const std::string& p) {
        Vec3 v;
        if (!ReadVec3(j, ctx, p, v)) return false;
        c.SetCenter(v);
        return true;
      });
  r.Add<ParticleSystem>("ParticleSystem")
      .Field("duration", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                            const std::string& p) { return ReadFloat(j, ctx, p, s.main.duration, 0.01, 3600.0); })
      .Field("loop", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                        const std::string& p) { return ReadBool(j, ctx, p, s.main.loop); })
      .Field("playOnAwake", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                               const std::string& p) { return ReadBool(j, ctx, p, s.main.playOnAwake); })
      .Field("startLifetime", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                                 const std::string& p) { return ReadRange(j, ctx, p, s.main.startLifetime, 3600.0); })
      .Field("startSpeed", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                              const std::string& p) { return ReadRange(j, ctx, p, s.main.startSpeed, 10000.0); })
      .Field("startSize", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                             const std::string& p) { return ReadRange(j, ctx, p, s.main.startSize, 1000.0); })
      .Field("startColor", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                              const std::string& p) { return ReadColor(j, ctx, p, s.main.startColor); })
      .Field("gravityModifier",
             [](ParticleSystem& s, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, s.main.gravityModifier, -100.0, 100.0);
             })
      .Field("maxParticles", [](ParticleSystem& s, const Json& j, LoadContext& ctx,
                                const std::string& p) { return ReadInt(j, ctx, p, s.main.maxParticles, 0, 100000); })
      .Field("rateOverTime",
             [](ParticleSystem& s, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadFloat(j, ctx, p, s.emission.rateOverTime, 0.0, 100000.0);
             })
      .Field("coneAngle",
             [](ParticleSystem& s, const Json& j, LoadContext& ctx, const std::string& p) {
               s.shape.kind = ParticleSystem::ShapeModule::Kind::Cone;
               return ReadFloat(j, ctx, p, s.shape.angle, 0.0, 180.0);
             })
      .Field("fadeOut", [](ParticleSystem& s, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadBool(j, ctx, p, s.colorOverLifetime.enabled);
      });
  r.Add<axSimpleFollowTopDown>("axSimpleFollowTopDown")
      .Object("target", &axSimpleFollowTopDown::target)
      .Float("zoomSpeed", &axSimpleFollowTopDown::zoomSpeed, 0.0, 10000.0);
}

}  // namespace vigil::content
