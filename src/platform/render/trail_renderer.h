#pragma once
// A ribbon left behind a moving object (flight speed trails, thrown objects): the object's
// position is sampled after each frame's updates whenever it has moved minVertexDistance,
// and samples fade out after `time` seconds of game time.
#include <vector>

#include "platform/render/renderer.h"

namespace vigil {

class TrailRenderer : public Renderer {
 public:
  TrailRenderer() { castShadows = false; }

  float time = 0.5f;  // seconds a point lives
  float minVertexDistance = 0.1f;
  float startWidth = 0.2f;  // at the object
  float endWidth = 0.0f;    // at the oldest point
  Vec4 startColor{1.0f, 1.0f, 1.0f, 0.8f};
  Vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
  bool emitting = true;
  // Points kept at most; the oldest go first when a fast object outruns it.
  int maxPoints = 128;

  void Clear();
  int PositionCount() const { return count_; }
  // 0 is the newest point (at the object), PositionCount() - 1 the oldest.
  Vec3 GetPosition(int index) const;
  float AgeOf(int index) const;

  Bounds GetBounds() const override;
  bool IsVisible() const override { return IsActiveAndEnabled() && count_ >= 2; }

  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;

 private:
  struct Point {
    Vec3 position;
    double born;
  };
  const Point& At(int index) const;
  void Push(const Vec3& p, double now);
  void SizeRing();
  std::vector<Point> ring_;
  int head_ = 0;  // index of the newest point in ring_
  int count_ = 0;
};

}  // namespace vigil
