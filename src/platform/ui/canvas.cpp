/*
 * Turns a screen size in pixels into a canvas size in layout units. Size divides ScreenSize by
 * ScaleFactor, which passes that same screen size to the scaler on the canvas's object. Nothing is
 * cached, so a changed screen or scaler shows at the next call.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui_system.h"

namespace vigil {

float CanvasScaler::ComputeScaleFactor(Vec2 screenSize) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize)
    return std::isfinite(scaleFactor) && scaleFactor > 0.0f ? scaleFactor : 1.0f;
  // The negated comparisons also catch NaN, which would pass a plain <= 0 test.
  if (!(referenceResolution.x > 0.0f) || !(referenceResolution.y > 0.0f) || !(screenSize.x > 0.0f) ||
      !(screenSize.y > 0.0f))
    return 1.0f;
  // Blending in log space keeps a 2x wider and 2x taller screen symmetric around 1.
  const float match = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
  const float logWidth = std::log2(screenSize.x / referenceResolution.x);
  const float logHeight = std::log2(screenSize.y / referenceResolution.y);
  // With a 1920x1080 reference, a 3840x1080 screen and match 0.5, the logs are 1 and 0, giving
  // 2^0.5, about 1.41.
  const float factor = std::exp2(logWidth + (logHeight - logWidth) * match);
  // An infinite resolution passes the checks above and blends into NaN.
  return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

Vec2 Canvas::ScreenSize() const {
  if (const UiSystem* ui = GetEngine().GetSystem<UiSystem>()) return ui->ScreenSize();
  // A disabled scaler still supplies its resolution here, although ScaleFactor ignores it.
  if (const CanvasScaler* scaler = GetSceneObject().GetComponent<CanvasScaler>())
    if (scaler->referenceResolution.x > 0.0f && scaler->referenceResolution.y > 0.0f)
      return scaler->referenceResolution;
  return Vec2(1920.0f, 1080.0f);
}

float Canvas::ScaleFactor() const {
  const CanvasScaler* scaler = GetSceneObject().GetComponent<CanvasScaler>();
  if (!scaler || !scaler->Enabled()) return 1.0f;
  return scaler->ComputeScaleFactor(ScreenSize());
}

Vec2 Canvas::Size() const { return ScreenSize() / ScaleFactor(); }

}  // namespace vigil
