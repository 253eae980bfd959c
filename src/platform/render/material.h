#pragma once
// How a surface looks: a flat base colour lit by the sun, an emissive glow that ignores the
// light, an optional picture, and for buildings a grid of windows that light up at random.
#include <string>

#include "platform/core/math.h"

namespace vigil {

struct Material {
  Vec4 baseColor{0.8f, 0.8f, 0.8f, 1.0f};  // alpha < 1 draws blended, after the solid world
  Vec3 emissive{0.0f};
  // A PNG (or JPEG) loaded through the renderer; empty for none. Relative paths are taken
  // from the working folder; a file that cannot be read is logged once and drawn untextured.
  std::string texturePath;
  // Window grid on the vertical faces, in windows per metre (0 = no windows); litFraction of
  // them glow with windowColor.
  Vec2 windowsPerMetre{0.0f};
  float litFraction = 0.35f;
  Vec3 windowColor{1.0f, 0.85f, 0.55f};
  // How much the base colour may drift per object, so a street of one material is not a wall
  // of one colour (0 = exact).
  float colorVariation = 0.0f;
};

}  // namespace vigil
