#pragma once
// Something the wind can push: which point of the object counts as its position, and the
// rigid body that takes the push.
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class Rigidbody;
class Renderer;

class axWindForceTarget : public ActionBehaviour {
 public:
  enum class ForceTargetType { CenterOfMass = 0, Pivot = 1, RendererBoundsCenter = 2 };

  axWindForceTarget() = default;

  ForceTargetType windStormApplyTarget = ForceTargetType::CenterOfMass;
  // Found when first active (the scene may set them earlier).
  Handle<Rigidbody> targetRigidbody;
  Handle<Renderer> targetRenderer;

  // The point chosen by windStormApplyTarget; the pivot when that point cannot be had.
  Vec3 Position() const;
  // A continuous force of direction x power at `origin` (mass-dependent, over the next step).
  // A target without a rigid body cannot be pushed and is left alone.
  void WindStorm(const Vec3& origin, const Vec3& direction, float power);

  // Raised with the force of each push: a body that steers itself (a flying hero) hears of
  // the push here, since its own velocity writes would cancel the force.
  Event<Vec3> OnWindStorm;

  void Start() override;
};

}  // namespace vigil
