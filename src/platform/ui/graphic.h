#pragma once
// Drawn widgets: texts and images. A Graphic with raycastTarget set catches pointer hits
// (it blocks the widgets under it unless a button above it in the hierarchy takes them).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

// Pixels in memory, RGBA 8 bits per channel, rows bottom-up. The renderer uploads these;
// the interface only references them.
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, or empty for a solid white one

  static std::shared_ptr<Texture> Solid(std::string name, int width, int height, std::uint8_t r, std::uint8_t g,
                                        std::uint8_t b, std::uint8_t a = 255);
};

// A part of a texture shown by an Image (the whole texture when rect is empty).
struct Sprite {
  std::string name;
  std::shared_ptr<const Texture> texture;
  Vec2 rectMin{0.0f, 0.0f};   // texels
  Vec2 rectSize{0.0f, 0.0f};  // texels; zero = whole texture
  Vec2 pivot{0.5f, 0.5f};     // within the rectangle, 0..1 (0.5, 0.5 = its centre)
  // Edges that keep their size when a sliced image stretches: left, bottom, right, top, texels.
  Vec4 border{0.0f, 0.0f, 0.0f, 0.0f};

  Sprite() = default;
  Sprite(std::string spriteName, std::shared_ptr<const Texture> tex)
      : name(std::move(spriteName)), texture(std::move(tex)) {}
  bool HasTexture() const { return texture != nullptr; }
  Vec2 Size() const;
};

class Graphic : public Component {
 public:
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  bool raycastTarget = true;
};

class Text : public Graphic {
 public:
  Text() = default;
  explicit Text(std::string initial) : text(std::move(initial)) {}

  enum class Alignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
  };

  std::string text;
  int fontSize = 14;
  Alignment alignment = Alignment::UpperLeft;

  void SetText(std::string_view value) { text = std::string(value); }
  const std::string& GetText() const { return text; }
};

class Image : public Graphic {
 public:
  // Sliced stretches the middle of the sprite and keeps its border (panels, buttons).
  enum class Type { Simple, Filled, Sliced };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  Image() = default;
  explicit Image(Sprite initial) : sprite(std::move(initial)) {}

  Sprite sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;

  // Portion shown of a filled image, 0..1 (out-of-range values are clamped, NaN reads 0).
  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);

 private:
  float fillAmount_ = 1.0f;
};

}  // namespace vigil
