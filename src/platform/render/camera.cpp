#include "platform/render/camera.h"

#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <vector>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace vigil {

namespace {
// Every active, enabled camera of every engine in this process (tests run several).
std::vector<Camera*>& EnabledCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
void Forget(Camera* c) { std::erase(EnabledCameras(), c); }
}  // namespace

Camera::~Camera() { Forget(this); }

void Camera::OnEnable() {
  Forget(this);
  EnabledCameras().push_back(this);
}

void Camera::OnDisable() { Forget(this); }

Camera* Camera::Main(const Scene& scene) {
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  // Objects are listed in the order they were made, which is the order of their ids.
  auto earlier = [](const Camera* a, const Camera* b) {
    return !b || a->GetSceneObject().InstanceId() < b->GetSceneObject().InstanceId();
  };
  for (Camera* c : EnabledCameras()) {
    if (&c->GetScene() != &scene || !c->IsActiveAndEnabled()) continue;
    const SceneObject& o = c->GetSceneObject();
    if (o.IsBeingDestroyed() || !o.ActiveInHierarchy()) continue;
    if (o.CompareTag("MainCamera") && earlier(c, tagged)) tagged = c;
    if (earlier(c, first)) first = c;
  }
  return tagged ? tagged : first;
}

Mat4 Camera::WorldToCameraMatrix() const {
  const Transform& t = GetTransform();
  // Scale on a camera object must not squash the view.
  const Mat4 eye = glm::translate(Mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  return math::Inverse(eye);
}

Mat4 Camera::ProjectionMatrix() const {
  const float fov = math::Clamp(fieldOfView, 1.0f, 179.0f) * math::kDeg2Rad;
  // The far plane is held at least 0.1 percent beyond the near one, so the depth range the
  // projection divides by stays above zero.
  const float n = nearClipPlane > 1e-4f ? nearClipPlane : 1e-4f;
  const float f = farClipPlane > n * 1.001f ? farClipPlane : n * 1.001f;
  const float a = aspect > 1e-4f && std::isfinite(aspect) ? aspect : 1.0f;
  // View space looks along +z (left-handed), GL clip depth -1..1.
  return glm::perspectiveLH_NO(fov, a, n, f);
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  const Vec3 local = math::InverseRotate(GetTransform().Rotation(), world - GetTransform().Position());
  const float depth = local.z;
  const float tanHalf = std::tan(math::Clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * math::kDeg2Rad);
  const float a = aspect > 1e-4f && std::isfinite(aspect) ? aspect : 1.0f;
  // Points in the eye plane have no projection; keep them finite.
  const float d = std::fabs(depth) < 1e-6f ? (depth < 0.0f ? -1e-6f : 1e-6f) : depth;
  // At 90 degrees tanHalf is 1, so a point 5 up and 10 ahead gives ndcY 0.5 and viewport y 0.75.
  const float ndcX = local.x / (d * tanHalf * a);
  const float ndcY = local.y / (d * tanHalf);
  return {ndcX * 0.5f + 0.5f, ndcY * 0.5f + 0.5f, depth};
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewport) const {
  const float tanHalf = std::tan(math::Clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * math::kDeg2Rad);
  const float a = aspect > 1e-4f && std::isfinite(aspect) ? aspect : 1.0f;
  const Vec3 local{(viewport.x * 2.0f - 1.0f) * tanHalf * a * viewport.z,
                   (viewport.y * 2.0f - 1.0f) * tanHalf * viewport.z, viewport.z};
  return GetTransform().Position() + GetTransform().Rotation() * local;
}

Ray Camera::ViewportPointToRay(Vec2 viewport) const {
  const Vec3 origin = GetTransform().Position();
  const Vec3 through = ViewportToWorldPoint({viewport.x, viewport.y, 1.0f});
  Ray r;
  r.origin = origin;
  r.direction = math::Normalize(through - origin);
  return r;
}

Ray Camera::ScreenPointToRay(Vec2 pixel, Vec2 screenSize) const {
  const Vec2 size{screenSize.x > 0.0f ? screenSize.x : 1.0f, screenSize.y > 0.0f ? screenSize.y : 1.0f};
  return ViewportPointToRay(pixel / size);
}

}  // namespace vigil
