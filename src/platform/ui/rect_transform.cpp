/*
 * Computes widget rectangles on demand from anchors, pivots and scales. FrameOf recurses up to the
 * root canvas, then composes each pivot position and scale in canvas units on the way back down;
 * the rectangle queries read the resulting frame. No frame is stored, so every query repeats the
 * walk and sees the current values.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_layout.h"

namespace vigil {

namespace ui_detail {

const Canvas* RootCanvasOn(const SceneObject& object) {
  const Canvas* canvas = object.GetComponent<Canvas>();
  if (!canvas) return nullptr;
  // A canvas inside another canvas lays out like any widget of the outer one.
  for (const Transform* t = object.GetTransform().Parent(); t; t = t->Parent())
    if (t->GetSceneObject().GetComponent<Canvas>()) return nullptr;
  return canvas;
}

namespace {
// Objects with neither component are skipped, so their own scale never reaches the widgets below
// them.
const SceneObject* LayoutParent(const SceneObject& object) {
  for (const Transform* t = object.GetTransform().Parent(); t; t = t->Parent()) {
    const SceneObject& g = t->GetSceneObject();
    if (g.GetComponent<RectTransform>() || g.GetComponent<Canvas>()) return &g;
  }
  return nullptr;
}
}  // namespace

Frame FrameOf(const SceneObject& object) {
  Frame f;
  if (const Canvas* canvas = RootCanvasOn(object)) {
    f.size = canvas->Size();
    f.pivot = Vec2(0.5f, 0.5f);
    // Puts the root's minimum corner at (0, 0), which lets ScreenRect convert to pixels by
    // multiplication alone.
    f.pivotPos = f.size * 0.5f;
    f.scale = Vec2(1.0f, 1.0f);
    return f;
  }
  const RectTransform* rt = object.GetComponent<RectTransform>();
  if (!rt) return f;  // not part of a layout: a zero rectangle at the origin
  Frame parent;
  if (const SceneObject* p = LayoutParent(object)) parent = FrameOf(*p);
  // Positions here are relative to the parent's pivot. For a parent 200 wide with pivot 0.5 this
  // is -100; anchors 0.25 and 0.75 land at -50 and 50, and a sizeDelta of 20 makes the width 120.
  const Vec2 parentMin = -parent.pivot * parent.size;
  const Vec2 anchorMinPos = parentMin + rt->anchorMin * parent.size;
  const Vec2 anchorMaxPos = parentMin + rt->anchorMax * parent.size;
  f.size = (anchorMaxPos - anchorMinPos) + rt->sizeDelta;
  f.pivot = rt->pivot;
  const Vec2 reference = anchorMinPos + (anchorMaxPos - anchorMinPos) * rt->pivot;
  const Vec2 local = reference + rt->anchoredPosition;
  // Only the parent's scale moves the pivot; the widget's own scale acts around it and passes on
  // to its children.
  f.pivotPos = parent.pivotPos + parent.scale * local;
  const Vec3 ls = object.GetTransform().LocalScale();
  f.scale = parent.scale * Vec2(ls.x, ls.y);
  return f;
}

Rect CanvasRectOf(const Frame& f) {
  const Vec2 a = f.pivotPos - f.scale * (f.pivot * f.size);
  const Vec2 b = f.pivotPos + f.scale * ((Vec2(1.0f, 1.0f) - f.pivot) * f.size);
  Rect r;
  // A negative scale swaps the corners, so sorting them keeps the size from going negative.
  r.min = Vec2(std::min(a.x, b.x), std::min(a.y, b.y));
  r.size = Vec2(std::max(a.x, b.x), std::max(a.y, b.y)) - r.min;
  return r;
}

const Canvas* CanvasOf(const SceneObject& object) {
  const Canvas* found = nullptr;
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent())
    if (const Canvas* c = t->GetSceneObject().GetComponent<Canvas>()) found = c;
  return found;  // the outermost one sets the scale
}

}  // namespace ui_detail

void RectTransform::StretchToParent(float left, float bottom, float right, float top) {
  anchorMin = Vec2(0.0f, 0.0f);
  anchorMax = Vec2(1.0f, 1.0f);
  pivot = Vec2(0.5f, 0.5f);
  // Insets of 10 left and 30 right in a 200-wide parent give width 160 and an x offset of -10, so
  // the widget spans -90 to 70 around the parent's centre.
  sizeDelta = Vec2(-(left + right), -(bottom + top));
  anchoredPosition = Vec2((left - right) * 0.5f, (bottom - top) * 0.5f);
}

// The origin is the widget's own pivot, and no scale is applied.
Rect RectTransform::LocalRect() const {
  const ui_detail::Frame f = ui_detail::FrameOf(GetSceneObject());
  Rect r;
  r.min = -f.pivot * f.size;
  r.size = f.size;
  return r;
}

Rect RectTransform::CanvasRect() const { return ui_detail::CanvasRectOf(ui_detail::FrameOf(GetSceneObject())); }

Rect RectTransform::ScreenRect() const {
  Rect r = CanvasRect();
  const Canvas* canvas = GetCanvas();
  const float s = canvas ? canvas->ScaleFactor() : 1.0f;
  r.min *= s;
  r.size *= s;
  return r;
}

Canvas* RectTransform::GetCanvas() const { return const_cast<Canvas*>(ui_detail::CanvasOf(GetSceneObject())); }

// Unlike LayoutParent, this passes over a canvas that has no RectTransform.
RectTransform* RectTransform::ParentRect() const {
  for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
    if (auto* rt = t->GetSceneObject().GetComponent<RectTransform>()) return rt;
  return nullptr;
}

}  // namespace vigil
