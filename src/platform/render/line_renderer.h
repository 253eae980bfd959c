#pragma once
// A strip of points drawn as a flat ribbon that always faces the camera: ropes, hookshot
// lines, lane markings. Points are in world space, or in the object's space when
// useWorldSpace is off. Width and colour blend from the start to the end of the line.
#include <span>
#include <vector>

#include "platform/render/renderer.h"

namespace vigil {

class LineRenderer : public Renderer {
 public:
  LineRenderer() { castShadows = false; }

  bool useWorldSpace = true;
  bool loop = false;  // joins the last point back to the first
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1.0f;
  Vec4 startColor{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4 endColor{1.0f, 1.0f, 1.0f, 1.0f};

  int PositionCount() const { return static_cast<int>(points_.size()); }
  // Negative counts read as 0. New points start at the origin; shrinking keeps the storage,
  // so a rope that grows back to its length allocates nothing.
  void SetPositionCount(int count);
  // Storage for that many points made now, for a line that appears in the middle of play.
  void ReservePositions(int count) { points_.reserve(static_cast<std::size_t>(count > 0 ? count : 0)); }
  // Out-of-range indices are ignored (set) or read as the origin (get).
  void SetPosition(int index, const Vec3& position);
  Vec3 GetPosition(int index) const;
  // Replaces the points; the count becomes the span's size.
  void SetPositions(std::span<const Vec3> positions);
  std::span<const Vec3> Positions() const { return points_; }
  // Point i in world space, whatever useWorldSpace says.
  Vec3 WorldPosition(int index) const;
  // Width and colour at fraction t (0 start, 1 end) of the line.
  float WidthAt(float t) const;
  Vec4 ColorAt(float t) const;

  Bounds GetBounds() const override;
  bool IsVisible() const override { return IsActiveAndEnabled() && points_.size() >= 2; }

 private:
  std::vector<Vec3> points_;
};

}  // namespace vigil
