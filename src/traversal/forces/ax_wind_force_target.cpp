#include "traversal/forces/ax_wind_force_target.h"

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/renderer.h"

namespace vigil {

void axWindForceTarget::Start() {
  // A body is looked for on this object only, a renderer also among its children.
  if (!targetRigidbody) targetRigidbody = GetSceneObject().GetComponent<Rigidbody>();
  if (!targetRenderer) targetRenderer = GetSceneObject().GetComponentInChildren<Renderer>();
}

Vec3 axWindForceTarget::Position() const {
  switch (windStormApplyTarget) {
    case ForceTargetType::CenterOfMass:
      if (const Rigidbody* rb = targetRigidbody.Get()) return rb->WorldCenterOfMass();
      break;
    case ForceTargetType::RendererBoundsCenter:
      if (const Renderer* r = targetRenderer.Get()) return r->GetBounds().center;
      break;
    default:
      break;
  }
  return GetTransform().Position();
}

void axWindForceTarget::WindStorm(const Vec3& origin, const Vec3& direction, float power) {
  Rigidbody* rb = targetRigidbody.Get();
  if (!rb) return;
  rb->AddForceAtPosition(direction * power, origin, ForceMode::Force);
  OnWindStorm.Invoke(direction * power);
}

}  // namespace vigil
