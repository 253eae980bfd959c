/*
 * Wraps angles in degrees into one turn around zero, reading NaN and infinity as 0.
 */
#include "platform/utility/axs_math.h"

#include <cmath>

namespace vigil {

float AXSMath::NormalizeAngle(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  float a = std::fmod(degrees, 360.0f);
  // fmod keeps the sign: 270 becomes -90, -270 becomes 90, and -180 becomes 180.
  if (a <= -180.0f) a += 360.0f;
  else if (a > 180.0f) a -= 360.0f;
  return a + 0.0f;  // no -0
}

Vec3 AXSMath::NormalizeAngles(const Vec3& e) {
  return Vec3(NormalizeAngle(e.x), NormalizeAngle(e.y), NormalizeAngle(e.z));
}

float AXSMath::ClampAngle(float degrees, float min, float max) {
  return math::Clamp(NormalizeAngle(degrees), min, max);
}

}  // namespace vigil
