#pragma once
// A view into the scene. The object's transform is the eye: its forward (+z) is the view
// direction. Cameras draw in order of `depth` (higher later, on top); a camera only sees the
// renderers whose object layer is in its `cullingMask`.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

class Scene;

struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  enum class ClearFlags { Sky, SolidColor, DepthOnly };

  Camera() = default;
  ~Camera() override;

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.1f;
  float farClipPlane = 1000.0f;
  // Width / height of the picture; the renderer keeps it equal to the target's.
  float aspect = 16.0f / 9.0f;
  std::uint32_t cullingMask = 0xFFFFFFFFu;
  float depth = 0.0f;
  ClearFlags clearFlags = ClearFlags::Sky;
  Vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  // The sky gradient, from the horizon up to the zenith; the ground side fades to fog.
  Vec3 skyZenithColor{0.24f, 0.45f, 0.78f};
  Vec3 skyHorizonColor{0.78f, 0.86f, 0.93f};
  // Linear distance fog; the far city melts into it.
  bool fog = true;
  Vec3 fogColor{0.74f, 0.82f, 0.90f};
  float fogStart = 60.0f;
  float fogEnd = 420.0f;

  // The camera tagged "MainCamera" that is active and enabled, else the first such camera
  // (first made, as the scene lists its objects). Only enabled cameras are looked at, so the
  // cost does not grow with the scene.
  static Camera* Main(const Scene& scene);

  void OnEnable() override;
  void OnDisable() override;

  Mat4 WorldToCameraMatrix() const;
  Mat4 ProjectionMatrix() const;
  // Projection followed by view: world point to clip space (GL depth range -1..1).
  Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * WorldToCameraMatrix(); }

  // x, y in 0..1 across the view (bottom-left origin); z the distance along the view
  // direction in metres, negative behind the camera.
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  // The point at viewport (x, y) that lies z metres in front of the camera.
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  // From the camera through viewport point (x, y).
  Ray ViewportPointToRay(Vec2 viewport) const;
  // Screen pixels (bottom-left origin) for a picture of the given size.
  Ray ScreenPointToRay(Vec2 pixel, Vec2 screenSize) const;
};

}  // namespace vigil
