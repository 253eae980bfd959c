// The rope, flight and wind abilities, with the parts each brings along.
#include <algorithm>

#include "content/component_registry.h"
#include "platform/render/line_renderer.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/flying/ax_free_flying_effects.h"
#include "traversal/forces/ax_wind_force.h"
#include "traversal/forces/ax_wind_force_target.h"
#include "traversal/rope/ax_grappling_rope_collectable.h"
#include "traversal/rope/ax_grappling_rope_shooter.h"
#include "traversal/rope/ax_screen_crosshair.h"
#include "traversal/rope/rope_limit.h"
#include "traversal/rope/rope_setup.h"

namespace vigil::content {

// Declared ahead because the definition stands further down. It has to stay outside the unnamed
// namespace, or the two would be different functions.
void RegisterRopeRules(ComponentRegistry& r);

void RegisterTraversalComponents(ComponentRegistry& r) {
  r.AddWith<axGrapplingRopeShooter>(
       "axGrapplingRopeShooter",
       [](SceneObject& o) -> axGrapplingRopeShooter& {
         return static_cast<axGrapplingRopeShooter&>(*AddGrapplingRope<axGrapplingRopeShooter>(o).rope);
       })
      .Bool("useUnlimitedRope", &axGrapplingRopeShooter::useUnlimitedRope)
      .Field("ropeAmount", [](axGrapplingRopeShooter& g, const Json& j, LoadContext& ctx,
                              const std::string& p) { return ReadInt(j, ctx, p, g.ropeAmount, 0, 10000); })
      .Field("ropeMaxAmount", [](axGrapplingRopeShooter& g, const Json& j, LoadContext& ctx,
                                 const std::string& p) { return ReadInt(j, ctx, p, g.ropeMaxAmount, 0, 10000); })
      .Float("moveSpeed", &axGrapplingRopeShooter::moveSpeed, 0.0, 200.0)
      .Field("targetLayerMask", [](axGrapplingRopeShooter& g, const Json& j, LoadContext& ctx,
                                   const std::string& p) { return ReadLayerMask(j, ctx, p, g.targetLayerMask); })
      .Calls("OnRopeEmpty", &axGrapplingRopeShooter::OnRopeEmpty)
      // The drawn rope, so a level can make it stand out against the city.
      .Field("ropeColor",
             [](axGrapplingRopeShooter& g, const Json& j, LoadContext& ctx, const std::string& p) {
               axSpringRope* spring = g.springRope.Get();
               LineRenderer* line = spring ? spring->GetSceneObject().GetComponent<LineRenderer>() : nullptr;
               if (!line) return ctx.Fail(p, "the rope has no line to colour");
               if (!ReadColor(j, ctx, p, line->startColor)) return false;
               line->endColor = line->startColor;
               return true;
             })
      .Field("ropeWidth", [](axGrapplingRopeShooter& g, const Json& j, LoadContext& ctx, const std::string& p) {
        axSpringRope* spring = g.springRope.Get();
        if (!spring) return ctx.Fail(p, "the rope has no spring rope to size");
        return ReadFloat(j, ctx, p, spring->ropeWidth, 0.001, 1.0);
      });
  // The crosshair and the rope-amount display, made under a canvas object.
  r.AddWith<axScreenCrosshair>("GrapplingRopeHud",
                               [](SceneObject& o) -> axScreenCrosshair& { return *AddGrapplingRopeHud(o).crosshair; });
  r.Add<axGrapplingRopeCollectable>("axGrapplingRopeCollectable")
      .Field("amount", [](axGrapplingRopeCollectable& c, const Json& j, LoadContext& ctx,
                          const std::string& p) { return ReadInt(j, ctx, p, c.amount, 1, 1000); })
      .Calls("onCollected", &axGrapplingRopeCollectable::onCollected)
      .Method("CollectGrapplingRope", &axGrapplingRopeCollectable::CollectGrapplingRope);
  r.Add<axFreeFlyingShooter>("axFreeFlyingShooter");
  r.Add<axWindForce>("axWindForce")
      .Bool("usePhysicalForce", &axWindForce::usePhysicalForce)
      .Float("forceRadius", &axWindForce::forceRadius, 0.0, 1000.0)
      .Field("maxForceTargets", [](axWindForce& w, const Json& j, LoadContext& ctx,
                                   const std::string& p) { return ReadInt(j, ctx, p, w.maxForceTargets, 0, 1000); })
      .Float("force", &axWindForce::force, 0.0, 100000.0)
      .Float("continuousForceDelay", &axWindForce::continuousForceDelay, 0.0, 3600.0)
      .Field("forceTargetLayerMaks",
             [](axWindForce& w, const Json& j, LoadContext& ctx, const std::string& p) {
               return ReadLayerMask(j, ctx, p, w.forceTargetLayerMaks);
             })
      .Object("onGroundVfx", &axWindForce::onGroundVfx)
      .Object("onAirVfx", &axWindForce::onAirVfx)
      .Object("RightVfx", &axWindForce::RightVfx)
      .Object("LeftVfx", &axWindForce::LeftVfx)
      .Object("Parachute", &axWindForce::Parachute)
      .Object("Jet", &axWindForce::Jet)
      .MethodBool("StartOneTimeForce", &axWindForce::StartOneTimeForce)
      .MethodBool("StartContinuousForce", &axWindForce::StartContinuousForce)
      .Method("StopWindForce", &axWindForce::StopWindForce);
  r.Add<axWindForceTarget>("axWindForceTarget");
  r.Add<axFlightEffects>("axFlightEffects");
  RegisterRopeRules(r);
}

}  // namespace vigil::content

namespace vigil::content {

// The amount has the same 0 to 10000 range as the shooter's own "ropeAmount".
void RegisterRopeRules(ComponentRegistry& r) {
  r.Add<RopeLimit>("RopeLimit")
      .Ref<axGrapplingRope>("rope", &RopeLimit::rope)
      .Field("amount", [](RopeLimit& l, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadInt(j, ctx, p, l.amount, 0, 10000);
      });
}

}  // namespace vigil::content
