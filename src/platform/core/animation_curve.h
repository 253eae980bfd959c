#pragma once
// A value over time shaped by keys: cubic Hermite between neighbouring keys, using the left
// key's out-tangent and the right key's in-tangent (slopes in value per unit of time). Outside
// the keys the curve holds the end keys' values.
//
// Keys live inline (at most kMaxKeys), so curves copy by value and Evaluate never allocates.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace vigil {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
  bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  static constexpr std::size_t kMaxKeys = 8;

  AnimationCurve() = default;
  // Keys in any order; they are kept sorted by time. Keys past kMaxKeys, at a time already
  // taken or at a non-finite time are dropped with one error line in the log.
  AnimationCurve(std::initializer_list<Keyframe> keys);

  // value from t0 to t1 (two flat keys).
  static AnimationCurve Constant(float t0, float t1, float value);
  // A straight line through (t0, v0) and (t1, v1); one key when the times are equal.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // An S from (t0, v0) to (t1, v1) with flat ends; one key when the times are equal.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  // Inserts in time order and returns the new key's index, or -1 (nothing changed) when the
  // curve is full, a key already sits at that time, or the time is not finite.
  int AddKey(const Keyframe& key);
  int AddKey(float time, float value) { return AddKey(Keyframe{time, value}); }
  // False when index is out of range.
  bool RemoveKey(std::size_t index);
  void Clear() { count_ = 0; }

  std::size_t length() const { return count_; }
  std::span<const Keyframe> keys() const { return {keys_.data(), count_}; }
  const Keyframe& operator[](std::size_t index) const { return keys_[index]; }

  // 0 with no keys; the key's value with one. A NaN time reads as the first key. A
  // non-finite tangent makes its segment a step holding the left key's value.
  float Evaluate(float time) const;

  bool operator==(const AnimationCurve& other) const;

 private:
  std::array<Keyframe, kMaxKeys> keys_{};
  std::size_t count_ = 0;
};

}  // namespace vigil
