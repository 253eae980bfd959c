#pragma once
// The root of an interface tree and its scaler. The canvas's own rectangle covers the whole
// screen; the scaler decides how many canvas units a screen pixel is worth, so one layout
// serves a phone in portrait or landscape and a desktop window alike.
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/ui/rect_transform.h"

namespace vigil {

class CanvasScaler : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  CanvasScaler() = default;

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  // ConstantPixelSize: screen pixels per canvas unit.
  float scaleFactor = 1.0f;
  // ScaleWithScreenSize: the resolution the layout was made for, and how much the width
  // (0) or the height (1) decides the scale; values between blend in log space.
  Vec2 referenceResolution{1920.0f, 1080.0f};
  float matchWidthOrHeight = 0.5f;

  // Screen pixels per canvas unit for a screen of the given size (always > 0).
  float ComputeScaleFactor(Vec2 screenSize) const;
};

class Canvas : public Component {
 public:
  Canvas() = default;

  // Canvases with a higher order are drawn over (and hit before) lower ones; equal orders
  // go by scene order, later on top.
  int sortingOrder = 0;

  // Screen size in pixels: the UiSystem's screen when the engine has one, else the
  // scaler's reference resolution, else 1920 x 1080.
  Vec2 ScreenSize() const;
  // Pixels per canvas unit.
  float ScaleFactor() const;
  // Canvas size in canvas units (screen size / scale factor).
  Vec2 Size() const;

  // Canvas point -> screen pixel and back.
  Vec2 CanvasToScreen(Vec2 canvasPoint) const { return canvasPoint * ScaleFactor(); }
  Vec2 ScreenToCanvas(Vec2 screenPoint) const { return screenPoint / ScaleFactor(); }
};

}  // namespace vigil
