#pragma once
// The game's math vocabulary. Everything above platform/ reaches vectors and rotations only
// through this header; glm stays an implementation detail of the types.
//
// World frame: x right, y up, z forward (left-handed). Rotations are unit quaternions and use
// glm's ordinary formulas; in this frame a positive angle turns clockwise as seen from the
// positive end of the axis looking back at the origin:
//   Euler(90, 0, 0) * forward = (0, -1, 0)   positive pitch looks down
//   Euler(0, 90, 0) * forward = (1, 0, 0)    positive yaw turns right
//   Euler(0, 0, 90) * right   = (0, 1, 0)
// Euler angles are degrees, applied z first, then x, then y: q = qy * qx * qz.
// q1 * q2 applies q2 first. Cross is the plain formula (a.y b.z - a.z b.y, ...), so
// Cross(right, up) = forward and Cross(forward, right) = up.
// Every translation unit must see glm configured the same way (vigil_core sets it publicly).
#if !defined(GLM_FORCE_XYZW_ONLY)
#error "build with GLM_FORCE_XYZW_ONLY (link vigil_core, which sets it)"
#endif

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vigil {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

inline constexpr Vec3 kVec3Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 kVec3One{1.0f, 1.0f, 1.0f};
inline constexpr Vec3 kVec3Up{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kVec3Down{0.0f, -1.0f, 0.0f};
inline constexpr Vec3 kVec3Forward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kVec3Back{0.0f, 0.0f, -1.0f};
inline constexpr Vec3 kVec3Right{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 kVec3Left{-1.0f, 0.0f, 0.0f};
inline constexpr Vec2 kVec2Zero{0.0f, 0.0f};
// glm's constructor takes w first.
inline constexpr Quat kQuatIdentity{1.0f, 0.0f, 0.0f, 0.0f};

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// Below this length a vector has no usable direction.
inline constexpr float kNormalizeEpsilon = 1e-5f;
// Vectors closer than this (squared distance) count as equal.
inline constexpr float kEqualSqrDistance = 1e-10f;

template <glm::length_t L>
using VecN = glm::vec<L, float, glm::defaultp>;

// ---- scalars -------------------------------------------------------------------------

constexpr float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
constexpr int Clamp(int value, int min, int max) { return value < min ? min : (value > max ? max : value); }
constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

// a + b held within the int range instead of overflowing.
constexpr int SaturatingAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
// Truncation toward zero held within the int range; NaN gives 0. A plain cast of an
// out-of-range float is undefined and on x86 yields INT_MIN.
inline int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kAboveMax = 2147483648.0f;  // 2^31, the first float past INT_MAX
  if (value >= kAboveMax) return std::numeric_limits<int>::max();
  if (value < -kAboveMax) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
constexpr float Lerp(float a, float b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }

// Where value lies between a and b, clamped to 0..1; 0 when a == b.
constexpr float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0.0f; }

// Relative tolerance for large values, a small absolute one near zero.
inline bool Approximately(float a, float b) {
  const float scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= std::max(1e-6f * scale, 1e-6f);
}

inline bool IsFinite(float value) { return std::isfinite(value); }

// t wrapped into [0, length).
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }

// t bounced back and forth between 0 and length.
inline float PingPong(float t, float length) {
  const float r = Repeat(t, length * 2.0f);
  return length - std::fabs(r - length);
}

// Shortest signed difference target - current, in (-180, 180].
inline float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

// Lerp that takes the short way round; the result is not wrapped into 0..360.
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

inline float MoveTowardsAngle(float current, float target, float maxDelta) {
  const float delta = DeltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

// Critically damped spring toward target (the usual game-engine smoothing): reaches the target
// in roughly smoothTime, never overshoots it, moves at most maxSpeed. velocity is the caller's
// state between calls. A deltaTime of 0 or less changes nothing.
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    velocity = 0.0f;
  }
  return output;
}

// ---- vectors -------------------------------------------------------------------------

template <glm::length_t L>
inline float Dot(const VecN<L>& a, const VecN<L>& b) {
  return glm::dot(a, b);
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) { return glm::cross(a, b); }

template <glm::length_t L>
inline float SqrMagnitude(const VecN<L>& v) {
  return glm::dot(v, v);
}
template <glm::length_t L>
inline float Magnitude(const VecN<L>& v) {
  return std::sqrt(glm::dot(v, v));
}
template <glm::length_t L>
inline float Distance(const VecN<L>& a, const VecN<L>& b) {
  return Magnitude(a - b);
}

// Unit vector along v, or zero when v is shorter than 1e-5.
template <glm::length_t L>
inline VecN<L> Normalize(const VecN<L>& v) {
  const float m = Magnitude(v);
  return m < kNormalizeEpsilon ? VecN<L>(0.0f) : v / m;
}

template <glm::length_t L>
inline bool Equal(const VecN<L>& a, const VecN<L>& b) {
  return SqrMagnitude(a - b) < kEqualSqrDistance;
}

template <glm::length_t L>
inline bool IsFinite(const VecN<L>& v) {
  for (glm::length_t i = 0; i < L; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}
inline bool IsFinite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

template <glm::length_t L>
inline VecN<L> LerpUnclamped(const VecN<L>& a, const VecN<L>& b, float t) {
  return a + (b - a) * t;
}
template <glm::length_t L>
inline VecN<L> Lerp(const VecN<L>& a, const VecN<L>& b, float t) {
  return LerpUnclamped(a, b, Clamp01(t));
}

// Moves current toward target by at most maxDistance, never past it.
template <glm::length_t L>
inline VecN<L> MoveTowards(const VecN<L>& current, const VecN<L>& target, float maxDistance) {
  const VecN<L> delta = target - current;
  const float sqr = SqrMagnitude(delta);
  if (sqr == 0.0f || (maxDistance >= 0.0f && sqr <= maxDistance * maxDistance)) return target;
  return current + delta / std::sqrt(sqr) * maxDistance;
}

template <glm::length_t L>
inline VecN<L> ClampMagnitude(const VecN<L>& v, float maxLength) {
  const float sqr = SqrMagnitude(v);
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * maxLength;
}

// Unsigned angle in degrees, 0..180; 0 when either vector has no length.
inline float Angle(const Vec3& a, const Vec3& b) {
  const double sa = double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
  const double sb = double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z;
  const double denom = std::sqrt(sa * sb);
  if (denom < 1e-15) return 0.0f;
  const double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  return float(std::acos(std::clamp(d / denom, -1.0, 1.0)) * (180.0 / 3.14159265358979323846));
}

// Angle from a to b, positive when turning a onto b is a positive rotation about axis.
inline float SignedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
  const float angle = Angle(a, b);
  return Dot(axis, Cross(a, b)) < 0.0f ? -angle : angle;
}

// v with its component along onNormal; zero when onNormal has no length.
inline Vec3 Project(const Vec3& v, const Vec3& onNormal) {
  const float sqr = SqrMagnitude(onNormal);
  if (sqr < std::numeric_limits<float>::epsilon()) return kVec3Zero;
  return onNormal * (Dot(v, onNormal) / sqr);
}

// v with its component along planeNormal removed; v itself when the normal has no length.
inline Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) {
  const float sqr = SqrMagnitude(planeNormal);
  if (sqr < std::numeric_limits<float>::epsilon()) return v;
  return v - planeNormal * (Dot(v, planeNormal) / sqr);
}

// Mirror of direction off a plane with the given unit normal.
inline Vec3 Reflect(const Vec3& direction, const Vec3& normal) {
  return direction - 2.0f * Dot(direction, normal) * normal;
}

// ---- rotations -----------------------------------------------------------------------

inline Quat Normalize(const Quat& q) { return glm::normalize(q); }
inline Quat Inverse(const Quat& q) { return glm::inverse(q); }
inline float Dot(const Quat& a, const Quat& b) { return glm::dot(a, b); }

inline Vec3 Rotate(const Quat& q, const Vec3& v) { return q * v; }
// The rotation undone: the vector in q's local frame. q must be unit length.
inline Vec3 InverseRotate(const Quat& q, const Vec3& v) { return glm::conjugate(q) * v; }

// Rotation of `degrees` about axis (need not be unit); identity for a zero axis.
inline Quat AngleAxis(float degrees, const Vec3& axis) {
  const Vec3 n = Normalize(axis);
  if (n == kVec3Zero) return kQuatIdentity;
  return glm::angleAxis(degrees * kDeg2Rad, n);
}

// Degrees applied z, then x, then y.
inline Quat Euler(const Vec3& degrees) {
  return AngleAxis(degrees.y, kVec3Up) * AngleAxis(degrees.x, kVec3Right) * AngleAxis(degrees.z, kVec3Forward);
}
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

namespace detail {
// Into [0, 360). Float noise just under 360 (or under 0) reads as 0, so an unrotated axis
// never shows up as 359.9999.
inline float WrapDegrees(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0.0) d += 360.0;
  if (d > 360.0 - 1e-4) d = 0.0;
  return float(d) + 0.0f;  // + 0 turns -0 into 0
}
}  // namespace detail

// Inverse of Euler: degrees each in [0, 360), pitch within [0, 90] or [270, 360). At a pitch
// of +-90 yaw and roll turn about the same axis; the roll is then reported as 0.
inline Vec3 EulerAngles(const Quat& rotation) {
  const Quat q = glm::normalize(rotation);
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  // Entries of the rotation matrix Ry * Rx * Rz: m12 = -sin(pitch) and
  // (m10, m11) = cos(pitch) (sin(roll), cos(roll)).
  const double m10 = 2.0 * (x * y + w * z);
  const double m11 = 1.0 - 2.0 * (x * x + z * z);
  const double m12 = 2.0 * (y * z - w * x);
  const double cosPitch = std::sqrt(m10 * m10 + m11 * m11);
  const double pitch = std::atan2(-m12, cosPitch);
  const double roll = cosPitch > 1e-6 ? std::atan2(m10, m11) : 0.0;
  // Yaw is what is left once pitch and roll are taken off: q * (qx * qz)^-1. Taking it from
  // the remainder, not from two more matrix entries, keeps the three angles consistent near
  // +-90 pitch, where roll is poorly defined and any error in it must land in yaw.
  const double sx = std::sin(pitch / 2), cx = std::cos(pitch / 2);
  const double sz = std::sin(roll / 2), cz = std::cos(roll / 2);
  // qx * qz = (w, x, y, z) = (cx cz, sx cz, -sx sz, cx sz); multiply q by its conjugate.
  const double bw = cx * cz, bx = -sx * cz, by = sx * sz, bz = -cx * sz;
  const double rw = w * bw - x * bx - y * by - z * bz;
  const double ry = w * by - x * bz + y * bw + z * bx;
  const double yaw = 2.0 * std::atan2(ry, rw);
  constexpr double kToDeg = 180.0 / 3.14159265358979323846;
  return Vec3(detail::WrapDegrees(pitch * kToDeg), detail::WrapDegrees(yaw * kToDeg),
              detail::WrapDegrees(roll * kToDeg));
}

// Shortest rotation taking direction `from` onto direction `to`; identity if either is zero.
inline Quat FromToRotation(const Vec3& from, const Vec3& to) {
  const Vec3 a = Normalize(from);
  const Vec3 b = Normalize(to);
  if (a == kVec3Zero || b == kVec3Zero) return kQuatIdentity;
  const float d = Dot(a, b);
  const Vec3 c = Cross(a, b);
  if (d < 0.0f && SqrMagnitude(c) < 1e-12f) {
    // Opposite: half a turn about any axis perpendicular to a.
    Vec3 axis = Cross(a, kVec3Right);
    if (SqrMagnitude(axis) < 1e-6f) axis = Cross(a, kVec3Up);
    return glm::angleAxis(kPi, glm::normalize(axis));
  }
  // (1 + cos, sin * axis) is the half-angle quaternion once normalised.
  return glm::normalize(Quat(1.0f + d, c.x, c.y, c.z));
}

// Orientation whose forward (+z) points along `forward` and whose up leans toward `up`.
// Identity for a zero forward. When forward is parallel to up there is no unique answer; the
// shortest turn from world forward is used, so looking straight up is a pure pitch.
inline Quat LookRotation(const Vec3& forward, const Vec3& up = kVec3Up) {
  const Vec3 f = Normalize(forward);
  if (f == kVec3Zero) return kQuatIdentity;
  Vec3 right = Cross(up, f);
  const float rightLength = Magnitude(right);
  if (rightLength < 1e-6f) return FromToRotation(kVec3Forward, f);
  right /= rightLength;
  const Vec3 trueUp = Cross(f, right);
  return glm::normalize(glm::quat_cast(Mat3(right, trueUp, f)));
}

// Angle in degrees between two orientations, 0..180.
inline float Angle(const Quat& a, const Quat& b) {
  const Quat r = glm::conjugate(a) * b;
  const double s = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
  return float(2.0 * std::atan2(s, std::fabs(double(r.w))) * (180.0 / 3.14159265358979323846));
}

// Spherical interpolation along the shorter arc; the result is unit length.
inline Quat SlerpUnclamped(const Quat& a, const Quat& b, float t) { return glm::normalize(glm::slerp(a, b, t)); }
inline Quat Slerp(const Quat& a, const Quat& b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

// Turns from toward to by at most maxDegrees, never past it.
inline Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

// Direction turns along the arc from a to b while the length is interpolated linearly.
// Falls back to Lerp when either vector has no direction.
inline Vec3 SlerpUnclamped(const Vec3& a, const Vec3& b, float t) {
  const float la = Magnitude(a);
  const float lb = Magnitude(b);
  if (la < kNormalizeEpsilon || lb < kNormalizeEpsilon) return LerpUnclamped(a, b, t);
  const Vec3 da = a / la;
  const Vec3 db = b / lb;
  const float angle = Angle(da, db);
  if (angle < 1e-4f) return LerpUnclamped(a, b, t);
  Vec3 axis = Cross(da, db);
  if (SqrMagnitude(axis) < 1e-12f) {
    // Opposite directions: any perpendicular axis will do.
    axis = Cross(da, kVec3Right);
    if (SqrMagnitude(axis) < 1e-6f) axis = Cross(da, kVec3Up);
  }
  return AngleAxis(angle * t, axis) * da * LerpUnclamped(la, lb, t);
}
inline Vec3 Slerp(const Vec3& a, const Vec3& b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

// Vector form of SmoothDamp: the spring acts along the line to the target, maxSpeed caps the
// speed along it.
inline Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float maxSpeed,
                       float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vec3 originalTarget = target;
  const Vec3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
  const Vec3 limitedTarget = current - change;
  const Vec3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  Vec3 output = limitedTarget + (change + temp) * decay;
  if (Dot(originalTarget - current, output - originalTarget) > 0.0f) {
    output = originalTarget;
    velocity = kVec3Zero;
  }
  return output;
}

// ---- matrices ------------------------------------------------------------------------

inline Mat4 ToMat4(const Quat& q) { return glm::mat4_cast(q); }
inline Quat ToQuat(const Mat4& m) { return glm::normalize(glm::quat_cast(m)); }
inline Mat4 Inverse(const Mat4& m) { return glm::inverse(m); }

// Translation * rotation * scale: scale first, then rotate, then move.
inline Mat4 TRS(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  Mat4 m = glm::mat4_cast(rotation);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

// Affine transforms (no perspective divide): points move with the translation, vectors don't.
inline Vec3 TransformPoint(const Mat4& m, const Vec3& p) { return Vec3(m * Vec4(p, 1.0f)); }
inline Vec3 TransformVector(const Mat4& m, const Vec3& v) { return Vec3(m * Vec4(v, 0.0f)); }

}  // namespace math
}  // namespace vigil
