#pragma once
// Lights: one directional sun (the first active one casts the shadow map), an ambient term
// that lifts the shade, and a few point lights (lamps, muzzle flashes) with a range.
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"

namespace vigil {

class Scene;

class Light : public Component {
 public:
  enum class Type { Directional, Point, Ambient };
  enum class Shadows { None, Hard, Soft };

  Light() = default;
  explicit Light(Type t) : type(t) {}

  Type type = Type::Directional;
  Vec3 color{1.0f, 0.96f, 0.88f};
  float intensity = 1.0f;
  float range = 10.0f;  // point lights: no light beyond this distance
  Shadows shadows = Shadows::Soft;
  float shadowStrength = 0.75f;  // 1 = shadowed points get only the ambient light

  // The direction the light travels (directional lights shine along their forward).
  Vec3 Direction() const { return GetTransform().Forward(); }

  // Lights the renderer uses, for tests and the dump.
  static Light* Sun(const Scene& scene);
};

// At most this many point lights reach a frame; the nearest to the camera win.
inline constexpr int kMaxPointLights = 8;

}  // namespace vigil
