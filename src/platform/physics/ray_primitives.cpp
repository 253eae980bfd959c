/*
 * Reduces each ray test to a quadratic or a slab interval in t, and rejects hits past t = 1. The
 * rounded box clips the ray against a box grown by its radius, and tries capsules along the edges
 * when the entry point is not on a flat face. A capsule tries its side and then its two end
 * spheres, so the sphere test ends the chain. No state is kept between calls.
 */
#include "platform/physics/ray_primitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vigil::physics_detail {
namespace {
float Length2(const Vec3& v) { return glm::dot(v, v); }
}  // namespace

// Puts the ray into |m + t d|^2 = r^2 and takes the smaller root; b is half the usual linear term,
// so no factors 2 or 4 appear. With p = (-3, 0, 0), d = (4, 0, 0), c = 0 and r = 1: a = 16, b =
// -12, k = 8, disc = 16, t = (12 - 4) / 16 = 0.5, and n = (-1, 0, 0).
bool RaySphere(const Vec3& p, const Vec3& d, const Vec3& c, float r, float& t, Vec3& n) {
  const Vec3 m = p - c;
  const float a = Length2(d);
  const float b = glm::dot(m, d);
  const float k = Length2(m) - r * r;
  // With k > 0 and b < 0 both roots are positive, so only the upper limit of t needs checking
  // below.
  if (k <= 0 || a <= 0 || b >= 0) return false;  // starts inside, or points away
  const float disc = b * b - a * k;
  if (disc < 0) return false;
  const float hit = (-b - std::sqrt(disc)) / a;
  if (hit > 1) return false;
  t = hit;
  n = (m + d * hit) / r;
  return true;
}

bool RayCapsule(const Vec3& p, const Vec3& d, const Vec3& a, const Vec3& b, float r, float& t, Vec3& n) {
  const Vec3 axis = b - a;
  const float ll = Length2(axis);
  if (ll <= 0) return RaySphere(p, d, a, r, t, n);
  // The side: the part of the ray and offset across the axis.
  const Vec3 m = p - a;
  const float md = glm::dot(m, axis) / ll, dd = glm::dot(d, axis) / ll;
  const Vec3 mp = m - axis * md, dp = d - axis * dd;
  const float qa = Length2(dp), qb = glm::dot(mp, dp), qc = Length2(mp) - r * r;
  // Starting within the infinite cylinder, or running parallel to the axis, a ray can enter only
  // through a cap.
  if (qa > 0 && qc > 0 && qb < 0) {
    const float disc = qb * qb - qa * qc;
    if (disc >= 0) {
      const float hit = (-qb - std::sqrt(disc)) / qa;
      // Position of the hit along the axis as a fraction: 0 at a, 1 at b. Outside that range the
      // side has ended and the caps decide.
      const float s = md + dd * hit;
      if (hit <= 1 && s >= 0 && s <= 1) {
        t = hit;
        n = (mp + dp * hit) / r;
        return true;
      }
    }
  }
  // The end caps.
  float best = 2;
  Vec3 bn(0.0f);
  float ht = 0;
  Vec3 hn(0.0f);
  // From a start inside the capsule this could report the hidden part of an end sphere, hence the
  // caller's check.
  if (RaySphere(p, d, a, r, ht, hn) && ht < best) best = ht, bn = hn;
  if (RaySphere(p, d, b, r, ht, hn) && ht < best) best = ht, bn = hn;
  if (best > 1) return false;
  t = best;
  n = bn;
  return true;
}

float SegmentDistance2(const Vec3& q, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const float ll = Length2(ab);
  const float s = ll > 0 ? std::clamp(glm::dot(q - a, ab) / ll, 0.0f, 1.0f) : 0.0f;
  return Length2(q - (a + ab * s));
}

bool RayRoundedBox(const Vec3& p, const Vec3& d, const Vec3& e, float r, float& t, Vec3& n) {
  // Starting inside sees nothing.
  Vec3 out(0.0f);
  // Distance outside the core box per axis. The grown box would be too coarse: with e = 1 and r =
  // 0.1, a start at (1.09, 1.09, 0) is inside it, yet 0.0162 > 0.01 puts it outside the rounding.
  for (int i = 0; i < 3; ++i) out[i] = std::max(std::fabs(p[i]) - e[i], 0.0f);
  if (Length2(out) <= r * r) return false;
  // Slabs of the box grown by r.
  float enter = 0, exit = 1;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    const float h = e[i] + r;
    if (d[i] == 0) {
      if (std::fabs(p[i]) > h) return false;
      continue;
    }
    float t0 = (-h - p[i]) / d[i], t1 = (h - p[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    // The last slab entered gives the candidate face; axis stays -1 when the start is already
    // within the grown box.
    if (t0 > enter) enter = t0, axis = i;
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  if (axis >= 0) {
    const Vec3 q = p + d * enter;
    bool onFace = true;
    for (int i = 0; i < 3; ++i)
      if (i != axis && std::fabs(q[i]) > e[i]) onFace = false;
    if (onFace) {
      if (d[axis] * (q[axis] > 0 ? 1.0f : -1.0f) >= 0) return false;
      t = enter;
      n = Vec3(0.0f);
      n[axis] = q[axis] > 0 ? 1.0f : -1.0f;
      return true;
    }
  }
  // Near an edge or corner: the rounded edges are capsules along the box's twelve edges.
  float best = 2;
  Vec3 bn(0.0f);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    for (int sj = -1; sj <= 1; sj += 2)
      for (int sk = -1; sk <= 1; sk += 2) {
        Vec3 a(0.0f), b(0.0f);
        a[i] = -e[i];
        b[i] = e[i];
        a[j] = b[j] = static_cast<float>(sj) * e[j];
        a[k] = b[k] = static_cast<float>(sk) * e[k];
        float ht = 0;
        Vec3 hn(0.0f);
        // The start test above also rules out starts inside these capsules, as RayCapsule
        // requires.
        if (RayCapsule(p, d, a, b, r, ht, hn) && ht < best) best = ht, bn = hn;
      }
  }
  if (best > 1) return false;
  t = best;
  n = bn;
  return true;
}

}  // namespace vigil::physics_detail
