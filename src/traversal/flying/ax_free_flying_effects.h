#pragma once
// The look of flight, built from render components, for levels to hang on the player and the
// wind emitter: speed trails while sprinting, the hard landing's dust ring and crater, and the
// emitter's side trails, parachute, jet and ground/air gusts.
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"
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

// On the player: dresses his flying ability and carries the effects flight switches through
// the wind emitter (side trails, parachute, jet) on the hero himself, so they are seen where he
// is and not where an emitter stands. Each emitter that becomes the active one is pointed at
// them. The parachute opens as flight ends and folds once he stands on the ground or tumbles.
class axFlightEffects : public ActionBehaviour {
 public:
  Handle<SceneObject> leftVfx, rightVfx, parachute, jet;

  void Start() override;
  void Update() override;
  // Points the emitter's four flight effects at the hero's (hiding its own).
  void Adopt(axWindForce& wind);

 private:
  Handle<axFreeFlying> flying_;
  Handle<axWindForce> adopted_;
};

}  // namespace vigil
