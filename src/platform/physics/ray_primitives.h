#pragma once
// Rays against spheres, capsules and rounded boxes, solved exactly. Pure functions on our own
// types, in the shape's local frame. Bullet's general ray test runs GJK on these shapes
// (about a microsecond each); these find the same surface in a few dozen flops.
//
// The ray is p + t d for t in [0, 1]. On a hit, `t` and the unit outward normal `n` are
// written; otherwise they are left alone. A ray that starts inside (or on) a shape does not
// see it, and one that only touches it tangentially may or may not count.
#include "platform/core/math.h"

namespace vigil::physics_detail {

// Sphere of centre c and radius r.
bool RaySphere(const Vec3& p, const Vec3& d, const Vec3& c, float r, float& t, Vec3& n);
// Capsule round the segment a..b with radius r. The caller rules out a start inside
// (SegmentDistance2(p, a, b) <= r * r).
bool RayCapsule(const Vec3& p, const Vec3& d, const Vec3& a, const Vec3& b, float r, float& t, Vec3& n);
// Squared distance from q to the segment a..b.
float SegmentDistance2(const Vec3& q, const Vec3& a, const Vec3& b);
// A box of core half extents e, centred on the origin, rounded by r (a box with its margin).
bool RayRoundedBox(const Vec3& p, const Vec3& d, const Vec3& e, float r, float& t, Vec3& n);

}  // namespace vigil::physics_detail
