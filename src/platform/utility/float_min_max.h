#pragma once
// A paired setting with a range and a run-time value: min, max, current (copied by value).
namespace vigil {

struct FloatMinMax {
  float min = 0.0f;
  float max = 0.0f;
  float current = 0.0f;

  constexpr FloatMinMax() = default;
  constexpr FloatMinMax(float minValue, float maxValue, float currentValue = 0.0f)
      : min(minValue), max(maxValue), current(currentValue) {}

  // Bounds included: a value equal to min or max is in range. A range with min above max
  // holds nothing.
  constexpr bool IsInRange(float value) const { return value >= min && value <= max; }
};

}  // namespace vigil
