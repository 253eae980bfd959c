/*
 * Builds solid-colour textures, measures sprites in texels and keeps an image's fill amount in
 * range.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <cmath>

namespace vigil {

std::shared_ptr<Texture> Texture::Solid(std::string name, int width, int height, std::uint8_t r, std::uint8_t g,
                                        std::uint8_t b, std::uint8_t a) {
  auto tex = std::make_shared<Texture>();
  tex->name = std::move(name);
  tex->width = std::max(width, 0);
  tex->height = std::max(height, 0);
  // Widening before the multiplication keeps large sizes from overflowing int; 2 x 3 texels take
  // 24 bytes.
  tex->rgba.resize(static_cast<std::size_t>(tex->width) * static_cast<std::size_t>(tex->height) * 4u);
  for (std::size_t i = 0; i < tex->rgba.size(); i += 4) {
    tex->rgba[i] = r;
    tex->rgba[i + 1] = g;
    tex->rgba[i + 2] = b;
    tex->rgba[i + 3] = a;
  }
  return tex;
}

Vec2 Sprite::Size() const {
  // Both sides must be positive, so a rectangle with one zero side also gets the whole texture's
  // size.
  if (rectSize.x > 0.0f && rectSize.y > 0.0f) return rectSize;
  if (!texture) return Vec2(0.0f, 0.0f);
  return Vec2(static_cast<float>(texture->width), static_cast<float>(texture->height));
}

// NaN needs its own test because clamp's comparisons would let it through.
void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

}  // namespace vigil
