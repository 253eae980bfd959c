/*
 * Checks new time settings before storing them: a refused value is logged, leaves the old setting
 * in force and returns false.
 */
#include "platform/core/time.h"

#include <cmath>

#include "platform/core/log.h"

namespace vigil {

bool Time::SetTimeScale(float scale) {
  // NaN compares false with everything, so the range test alone would let it through; 0 is
  // accepted.
  if (!std::isfinite(scale) || scale < 0.0f) {
    Log::Error("Time scale must be a finite value of 0 or more");
    return false;
  }
  timeScale_ = scale;
  return true;
}

bool Time::SetFixedDeltaTime(float step) {
  if (!std::isfinite(step) || step < 0.0001f) {
    Log::Error("Fixed step must be a finite value of at least 0.0001 s");
    return false;
  }
  fixedDeltaTime_ = step;
  return true;
}

bool Time::SetMaximumDeltaTime(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0f) {
    Log::Error("Maximum frame interval must be a finite positive value");
    return false;
  }
  maximumDeltaTime_ = seconds;
  return true;
}

}  // namespace vigil
