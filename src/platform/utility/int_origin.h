#pragma once
// A configured count (origin) and a run-time count measured against it (current).
#include <cstdint>

namespace vigil {

struct IntOrigin {
  std::int32_t origin = 0;
  std::int32_t current = 0;

  constexpr IntOrigin() = default;
  constexpr IntOrigin(std::int32_t originValue, std::int32_t currentValue = 0)
      : origin(originValue), current(currentValue) {}
};

}  // namespace vigil
