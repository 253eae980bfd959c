#pragma once
// A configured value (origin) and a run-time value measured against it (current).
namespace vigil {

struct FloatOrigin {
  float origin = 0.0f;
  float current = 0.0f;

  constexpr FloatOrigin() = default;
  constexpr FloatOrigin(float originValue, float currentValue = 0.0f) : origin(originValue), current(currentValue) {}
};

}  // namespace vigil
