#pragma once
// Interface rectangles. A RectTransform places a widget inside its parent rectangle with
// anchors (fractions of the parent), a pivot (fraction of its own size), an anchored position
// (pivot offset from the anchor reference point) and a size delta (size beyond the anchors'
// span). The root of every interface tree is a Canvas, whose rectangle covers the screen.
//
// Units: canvas units inside a canvas (screen pixels divided by the canvas scale factor);
// screen rectangles are in pixels with the origin at the bottom-left corner, y up.
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

class Canvas;

struct Rect {
  Vec2 min{0.0f, 0.0f};
  Vec2 size{0.0f, 0.0f};

  Vec2 Max() const { return min + size; }
  Vec2 Center() const { return min + size * 0.5f; }
  float Width() const { return size.x; }
  float Height() const { return size.y; }
  // Edges count as inside (a touch exactly on the border hits); an empty rectangle (a widget
  // scaled to nothing before it animates in) holds no point, not even its own corner.
  bool Contains(const Vec2& point) const {
    if (!(size.x > 0.0f && size.y > 0.0f)) return false;
    const Vec2 max = Max();
    return point.x >= min.x && point.y >= min.y && point.x <= max.x && point.y <= max.y;
  }
};

class RectTransform : public Component {
 public:
  RectTransform() = default;

  // Settings (the usual centred 100 x 100 widget by default).
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f, 0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // Convenience for content code: stretch over the whole parent with the given margins.
  void StretchToParent(float left = 0, float bottom = 0, float right = 0, float top = 0);

  // Own rectangle relative to the own pivot, before scale (like the layout sees it).
  Rect LocalRect() const;
  // Rectangle in canvas units, origin at the canvas's bottom-left corner; includes the
  // object's local x/y scale and that of its interface ancestors.
  Rect CanvasRect() const;
  // Rectangle on screen in pixels (bottom-left origin).
  Rect ScreenRect() const;
  // The canvas this widget belongs to (the outermost among itself and its ancestors, which
  // sets the scale), or null.
  Canvas* GetCanvas() const;
  // The nearest RectTransform among the ancestors (not itself), or null.
  RectTransform* ParentRect() const;
};

}  // namespace vigil
