#pragma once
// An axis-aligned box in world space: what a collider or a renderer covers.
#include <cmath>

#include "platform/core/math.h"

namespace vigil {

struct Bounds {
  Vec3 center{0.0f};
  Vec3 extents{0.0f};  // half the size

  static Bounds FromMinMax(const Vec3& min, const Vec3& max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  Vec3 Min() const { return center - extents; }
  Vec3 Max() const { return center + extents; }
  Vec3 Size() const { return extents * 2.0f; }
  // Points on the faces count as inside.
  bool Contains(const Vec3& p) const {
    const Vec3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
  }
  bool Intersects(const Bounds& o) const {
    const Vec3 d = o.center - center, e = o.extents + extents;
    return std::fabs(d.x) <= e.x && std::fabs(d.y) <= e.y && std::fabs(d.z) <= e.z;
  }
};

}  // namespace vigil
