#pragma once
// Layout helpers shared by the interface's sources (not part of the public surface).
#include "platform/core/math.h"
#include "platform/ui/rect_transform.h"

namespace vigil {
class Canvas;
class SceneObject;

namespace ui_detail {

struct Frame {
  Vec2 pivotPos{0.0f, 0.0f};  // pivot in canvas units
  Vec2 scale{1.0f, 1.0f};     // accumulated x/y scale
  Vec2 size{0.0f, 0.0f};      // unscaled size
  Vec2 pivot{0.5f, 0.5f};
};

// The canvas on this object when it is the root of an interface tree.
const Canvas* RootCanvasOn(const SceneObject& object);
Frame FrameOf(const SceneObject& object);
Rect CanvasRectOf(const Frame& frame);
// The outermost canvas among the object and its ancestors.
const Canvas* CanvasOf(const SceneObject& object);

}  // namespace ui_detail
}  // namespace vigil
