#pragma once
// The look of flight, built from render components, for levels to hang on the player and the
// wind emitter: speed trails while sprinting, the hard landing's dust ring and crater, and the
// emitter's side trails, parachute, jet and ground/air gusts.
#include "traversal/flying/ax_effect_template.h"

namespace vigil {

class SceneObject;
class axFreeFlying;
class axWindForce;

struct axFreeFlyingEffects {
  // A burst of dust spreading flat around the character (attached to it).
  static axEffectTemplate DustRing();
  // A dark scorched disc on the ground with a puff of debris.
  static axEffectTemplate Crater();
  // Two ribbons behind the hands, under the player, hidden until a sprint; set as airTrailsObj.
  static SceneObject& AddAirTrails(axFreeFlying& flying);
  // The emitter's six effect objects as children (hidden as a level starts, parachute shown),
  // wired into its fields.
  static void AddWindEffects(axWindForce& wind);
  // Both templates and the trails on a flying ability.
  static void Dress(axFreeFlying& flying);
};

}  // namespace vigil
