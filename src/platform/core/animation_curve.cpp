/*
 * Stores keyframes sorted by time and blends between neighbours with a cubic Hermite curve. Keys
 * occupy the first count_ slots of keys_ at strictly rising, finite times; AddKey guards this, and
 * Evaluate relies on it to find a segment and to divide by its length. Outside the keyed range the
 * nearest end value holds.
 */
#include "platform/core/animation_curve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"

namespace vigil {

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) {
  std::size_t dropped = 0;
  for (const Keyframe& key : keys) {
    if (AddKey(key) < 0) ++dropped;
  }
  if (dropped > 0) {
    Log::Error("AnimationCurve: dropped " + std::to_string(dropped) + " key(s) (full, repeated time or bad time)");
  }
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  AnimationCurve curve;
  curve.AddKey(t0, value);
  curve.AddKey(t1, value);
  return curve;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  AnimationCurve curve;
  if (t0 == t1) {
    curve.AddKey(t0, v1);
    return curve;
  }
  // From (0, 2) to (4, 10) the slope is 2; with it at both ends the cubic is a straight line, and
  // time 1 gives 4.
  const float slope = (v1 - v0) / (t1 - t0);
  curve.AddKey(Keyframe{t0, v0, slope, slope});
  curve.AddKey(Keyframe{t1, v1, slope, slope});
  return curve;
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  AnimationCurve curve;
  if (t0 == t1) {
    curve.AddKey(t0, v1);
    return curve;
  }
  curve.AddKey(t0, v0);
  curve.AddKey(t1, v1);
  return curve;
}

int AnimationCurve::AddKey(const Keyframe& key) {
  if (count_ >= kMaxKeys || !std::isfinite(key.time)) return -1;
  const auto begin = keys_.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(count_);
  const auto at = std::lower_bound(begin, end, key.time, [](const Keyframe& k, float t) { return k.time < t; });
  if (at != end && at->time == key.time) return -1;
  // Adding time 2 to keys at 0, 1 and 3 moves the last one up and returns index 2; indices from
  // there on shift by one.
  std::move_backward(at, end, end + 1);
  *at = key;
  ++count_;
  return static_cast<int>(at - begin);
}

bool AnimationCurve::RemoveKey(std::size_t index) {
  if (index >= count_) return false;
  const auto at = keys_.begin() + static_cast<std::ptrdiff_t>(index);
  std::move(at + 1, keys_.begin() + static_cast<std::ptrdiff_t>(count_), at);
  --count_;
  return true;
}

float AnimationCurve::Evaluate(float time) const {
  if (count_ == 0) return 0.0f;
  const Keyframe& first = keys_[0];
  const Keyframe& last = keys_[count_ - 1];
  if (!(time > first.time)) return first.value;  // also NaN
  if (time >= last.time) return last.value;

  std::size_t i = 1;
  while (keys_[i].time <= time) ++i;  // ends before count_: time < last.time
  const Keyframe& a = keys_[i - 1];
  const Keyframe& b = keys_[i];

  // A non-finite tangent makes a step: the left value holds until the next key's time.
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;

  const float dt = b.time - a.time;
  const float s = (time - a.time) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = -2.0f * s3 + 3.0f * s2;
  const float h11 = s3 - s2;
  // Tangents are slopes per unit of time while s runs from 0 to 1, so dt rescales them.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

bool AnimationCurve::operator==(const AnimationCurve& other) const {
  const auto n = static_cast<std::ptrdiff_t>(count_);
  // Slots past count_ can hold leftovers of removed keys and are not compared.
  return count_ == other.count_ && std::equal(keys_.begin(), keys_.begin() + n, other.keys_.begin());
}

}  // namespace vigil
